// platform-data: what a person trying the platform without a screen needs of its data.
//   platform-data [--home DIR] add-department NAME
//   platform-data [--home DIR] add-person ID NAME PICTURE
//   platform-data [--home DIR] counts
// add-department adds a department as the department page does, in the platform's and the attendance
// database; add-person saves a staff member with that customize id and face picture in the first
// department as the person editor saves one, attendance user included (the terminals keep lists of
// their own: the simulator's enroll registers the person at a terminal); counts prints how many
// terminals, departments, persons, pass records, snapshots and attendance punches are stored. The
// program folder is DIR, else ORVANTIS_HOME, else the folder of this executable (the platform's own,
// build/bin). The platform may run meanwhile; its attendance pages read departments and persons at
// its start.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AttendanceLink.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/VXAttendanceDB.h"
#include "personnel/core/PersonSave.h"
#include "personnel/core/PictureFile.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"
#include "store/Db.h"
#include "store/FileProblem.h"
#include "tools/ToolUsage.h"

namespace {

const char kUsage[] =
    "usage: platform-data [--home DIR] add-department NAME\n"
    "       platform-data [--home DIR] add-person ID NAME PICTURE\n"
    "       platform-data [--home DIR] counts\n"
    "  add-department NAME  adds a department (at most 63 bytes in the platform's code page)\n"
    "  add-person ID NAME PICTURE\n"
    "                       adds a staff member with customize id ID and a face picture file of at\n"
    "                       most 512 KB (build/tool-bin/picgen --face FILE draws one) to the first\n"
    "                       department, attendance user included\n"
    "  counts               terminals, departments, persons, pass records, snapshots and punches stored\n"
    "  --home DIR           the program folder (default: ORVANTIS_HOME, else the folder of this program)\n";

int Usage(const char* why) { return ToolUsage("platform-data", kUsage, why); }

// An empty database among data that an open made anew, said as the platform's start says it.
void SayMadeAnew(const std::string& path)
{
    std::fprintf(stderr, "platform-data: %s\n", store::EmptiedText(path).c_str());
}

// Opens the platform database as the platform's start opens it: true, or false after naming the
// file that failed and why.
bool OpenStore(CDataBaseOperation& db)
{
    const int rc = db.OpenDataBase();
    for (const std::string& path : db.MadeAnew()) SayMadeAnew(path);
    if (rc == 1) return true;
    const CDataBaseOperation::OpenFailure failure = db.LastOpenFailure();
    std::fprintf(stderr, "platform-data: the platform database file %s could not be opened: %s\n",
                 failure.path.c_str(), failure.detail.c_str());
    return false;
}

// Opens the attendance database as the platform's start opens it (made when missing) and reads its
// departments and users: true, or false after saying why not.
bool OpenAttendance()
{
    const std::string path = CDataBaseOperation::DataFolder() + "/vxattendance.db";
    if (CVXAttendanceDB::GetInstance()->Open(path.c_str()) != 0) {
        std::fprintf(stderr, "platform-data: the attendance database %s could not be opened: %s\n", path.c_str(),
                     CVXAttendanceDB::GetLastErrorText());
        return false;
    }
    if (CVXAttendanceDB::GetInstance()->MadeAnew()) SayMadeAnew(path);
    CAttDepartmentMng::GetInstance()->Load();
    return true;
}

// The attendance module knows a department under its platform row id, as the department page tells it.
int MirrorToAttendance(unsigned id, const std::string& name)
{
    if (!OpenAttendance()) return 1;
    _stAttDepartment dept;
    dept.DEPTID = std::to_string(id);
    dept.DEPTNAME = ToAnsi(name);
    const int rc = CAttDepartmentMng::GetInstance()->AddDepartment(dept);
    CVXAttendanceDB::GetInstance()->Close();
    if (rc == 0) return 0;
    std::fprintf(stderr, "platform-data: the department could not be added to the attendance database (%d)\n", rc);
    return 1;
}

int AddDepartment(const std::string& name)
{
    if (name.empty() || ToAnsi(name).size() > 63) return Usage("a department name has 1 to 63 bytes");
    CDataBaseOperation db;
    if (!OpenStore(db)) return 1;
    _stGroupItem existing{};
    int rc = 0;
    if (db.QueryGroupItemByName(name.c_str(), existing) == 1) {
        std::fprintf(stderr, "platform-data: the department %s exists already\n", name.c_str());
        rc = 1;
    } else if (db.InsertGroupItem(name.c_str()) != 1) {
        std::fprintf(stderr, "platform-data: the department %s could not be stored\n", name.c_str());
        rc = 1;
    } else {
        std::printf("department %s added\n", name.c_str());
        _stGroupItem added{};
        if (db.QueryGroupItemByName(name.c_str(), added) == 1) rc = MirrorToAttendance(added.dwID, name);
    }
    db.CloseDataBase();
    return rc;
}

// A staff member saved as the person editor saves one (the person save with its attendance user),
// without terminals: the simulator's enroll registers the person at a terminal.
int AddPerson(const std::string& idText, const std::string& name, const std::string& picturePath)
{
    char* end = nullptr;
    const unsigned long id = std::strtoul(idText.c_str(), &end, 10);
    if (idText.empty() || *end || id == 0 || id > 0x7FFFFFFF) return Usage("a customize id is a number from 1");
    if (name.empty() || ToAnsi(name).size() > 31) return Usage("a person's name has 1 to 31 bytes");
    personnel::PersonSaveTask task;
    switch (personnel::ReadPictureFile(picturePath, plat::Links::Followed, task.picture)) {
    case personnel::PictureRead::Ok: break;
    case personnel::PictureRead::TooLarge:
        std::fprintf(stderr, "platform-data: the picture %s has more than 512 KB\n", picturePath.c_str());
        return 1;
    case personnel::PictureRead::Unreadable:
        std::fprintf(stderr, "platform-data: the picture %s cannot be read\n", picturePath.c_str());
        return 1;
    }
    CDataBaseOperation* db = CDataBaseOperation::GetInstance();
    if (!OpenStore(*db)) return 1;
    std::vector<_stGroupItem> groups;
    int rc = 1;
    if (db->QueryGroupItems(groups) != 1 || groups.empty()) {
        std::fprintf(stderr, "platform-data: add a department first\n");
    } else if (db->IsCustomizeIDExist(uint32_t(id)) == 1) {
        std::fprintf(stderr, "platform-data: the person %lu exists already\n", id);
    } else if (OpenAttendance()) {
        // The save takes the platform's code page, as the editor hands it over.
        task.person.dwCustomizeID = uint32_t(id);
        task.person.dwPicSize = int32_t(task.picture.size());
        CopyToField(task.person.szName, sizeof task.person.szName, ToAnsi(name));
        CopyToField(task.extra.szGroupInfo, sizeof task.extra.szGroupInfo,
                    ToAnsi(FieldText(groups.front().szGroupInfo, sizeof groups.front().szGroupInfo)));
        const store::LocalTime today = store::Now();
        task.extra.stBoardingDay = _stDate{uint16_t(today.year), uint8_t(today.month), uint8_t(today.day)};
        app::InstallAttendanceMirror();
        personnel::PersonSaver saver(personnel::SaveKind::Staff);
        if (saver.SavePerson(task) != 1) {
            std::fprintf(stderr, "platform-data: the person %lu could not be stored (is the id taken?)\n", id);
        } else {
            std::printf("person %lu %s added\n", id, name.c_str());
            rc = 0;
        }
        CVXAttendanceDB::GetInstance()->Close();
    }
    db->CloseDataBase();
    return rc;
}

// Live rows of a table in its file; 0 when the file does not exist yet.
long long Count(const std::string& file, const char* sql)
{
    if (!std::filesystem::exists(file)) return 0;
    store::Db db;
    if (db.Open(file) != 0) return -1;
    store::Stmt s = db.PrepareOnce(sql);
    return s.Next() ? s.Int64(0) : -1;
}

int Counts()
{
    const std::string folder = CDataBaseOperation::DataFolder() + "/";
    auto table = [&](CDataBaseOperation::Table t, const char* sql) {
        return Count(folder + CDataBaseOperation::FileName(t), sql);
    };
    std::printf("terminals %lld\n", table(CDataBaseOperation::TB_DEVICEINFO, "SELECT COUNT(*) FROM DeviceInfoTable WHERE dwbDelete = 0"));
    std::printf("departments %lld\n", table(CDataBaseOperation::TB_GROUPITEM, "SELECT COUNT(*) FROM GroupItemTable WHERE dwbDelete = 0"));
    std::printf("persons %lld\n", table(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable WHERE dwbDelete = 0"));
    std::printf("pass records %lld\n", table(CDataBaseOperation::TB_RECORDITEM, "SELECT COUNT(*) FROM RecordItemTable WHERE dwbDelete = 0"));
    std::printf("snapshots %lld\n", table(CDataBaseOperation::TB_SNAPITEM, "SELECT COUNT(*) FROM SnapItemTable WHERE dwbDelete = 0"));
    std::printf("punches %lld\n", Count(folder + "vxattendance.db", "SELECT COUNT(*) FROM tb_acc_monitor_log"));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int i = 1;
    if (i < argc && AsksForHelp(argv[i])) return Usage(nullptr);
    if (i + 1 < argc && std::strcmp(argv[i], "--home") == 0) {
        plat::SetProgramFolder(argv[i + 1]);
        i += 2;
    }
    if (i >= argc) return Usage("a command is needed");
    const std::string command = argv[i];
    if (command == "add-department" && i + 2 == argc) return AddDepartment(argv[i + 1]);
    if (command == "add-person" && i + 4 == argc) return AddPerson(argv[i + 1], argv[i + 2], argv[i + 3]);
    if (command == "counts" && i + 1 == argc) return Counts();
    return Usage(("cannot read the command " + command).c_str());
}
