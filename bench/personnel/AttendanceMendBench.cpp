// The start's mend of the attendance database (personnel::MendAttendance) on 50 000 staff persons in
// one department, in two measurements:
//  1. The databases agree (every start after an orderly close): both tables read, nothing written.
//     Baseline in the same run, alternating: the same reads by bare code (bench/BareSql.h) on the same
//     files, the persons' current rows and the users, compared in a hash map.
//  2. Every user is missing (an attendance database made anew): 50 000 users with their assignments
//     written in one transaction. No baseline; the figure says what such a start costs its worker.
// Prints min and median of each side and the ratio of the medians.
// Usage: bench_attendance_mend [runs] [persons]   (default 10, 50 000)
#include <QCoreApplication>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "app/AttendanceLink.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/VXAttendanceDB.h"
#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "common/FillPersons.h"
#include "common/TempDir.h"
#include "personnel/core/AttendanceMirror.h"
#include "personnel/core/DepartmentAdd.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"

namespace {

void Print(const char* what, const bench::Series& measured, const bench::Series* base)
{
    std::printf("%-40s min %8.2f median %8.2f ms", what, measured.Min(), measured.Median());
    if (base)
        std::printf(" | baseline min %8.2f median %8.2f ms | ratio %.2f", base->Min(), base->Median(),
                    measured.Median() / base->Median());
    std::printf("\n");
}

personnel::MendCounts Mend()
{
    personnel::MendCounts counts;
    std::string why;
    if (!personnel::MendAttendance(counts, why)) std::fprintf(stderr, "the mend failed: %s\n", why.c_str());
    return counts;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    const int persons = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50000;
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    CDataBaseOperation* store = CDataBaseOperation::GetInstance();
    if (store->OpenDataBase() != 1) return 1;
    const std::string attendance = CDataBaseOperation::DataFolder() + "/vxattendance.db";
    if (CVXAttendanceDB::GetInstance()->Open(attendance.c_str()) != 0) return 1;
    CAttDepartmentMng::GetInstance()->Load();
    app::InstallAttendanceMirror();
    if (personnel::AddDepartment("Sales").outcome != personnel::DepartmentAdd::Added) return 1;
    const std::string personFile = CDataBaseOperation::DataFolder() + "/" +
                                   CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM);
    FillPersons(personFile, persons);
    std::printf("persons: %d staff in one department, runs: %d\n", persons, runs);
    std::printf("baseline: the persons' current rows and the users read by bare code on the same files and compared "
                "in a hash map\n");

    bench::Series added;
    for (int i = 0; i < runs; ++i) {
        {
            bare::Db db(attendance);
            db.Exec("DELETE FROM tb_USER_OF_RUN; DELETE FROM tb_USERINFO");
        }
        personnel::MendCounts counts;
        added.ms.push_back(bench::Ms([&] { counts = Mend(); }));
        if (counts.usersAdded != size_t(persons)) std::fprintf(stderr, "%zu users added\n", counts.usersAdded);
    }

    bench::Series agreeing, bareRead;
    for (int i = 0; i < runs; ++i) {
        personnel::MendCounts counts;
        agreeing.ms.push_back(bench::Ms([&] { counts = Mend(); }));
        if (counts.Total() != 0) std::fprintf(stderr, "%zu changes where none were due\n", counts.Total());
        bareRead.ms.push_back(bench::Ms([&] {
            bare::Db people(personFile), users(attendance);
            std::unordered_map<int64_t, std::string> wanted;
            sqlite3_stmt* p = people.Stmt(
                "SELECT dwCustomizeID, szName FROM PersonItemTable WHERE dwbDelete = 0 AND szGroupInfo = 'Sales'");
            while (sqlite3_step(p) == SQLITE_ROW)
                wanted[sqlite3_column_int64(p, 0)] = reinterpret_cast<const char*>(sqlite3_column_text(p, 1));
            sqlite3_stmt* u = users.Stmt("SELECT USERID, NAME FROM tb_USERINFO");
            size_t differ = 0;
            while (sqlite3_step(u) == SQLITE_ROW) {
                const auto it = wanted.find(sqlite3_column_int64(u, 0));
                differ += it == wanted.end() || it->second != reinterpret_cast<const char*>(sqlite3_column_text(u, 1));
            }
            if (differ) std::fprintf(stderr, "bare: %zu differ\n", differ);
        }));
    }
    Print("mend, the databases agree", agreeing, &bareRead);
    Print("mend, every user missing", added, nullptr);
    CVXAttendanceDB::GetInstance()->Close();
    store->CloseDataBase();
    return 0;
}
