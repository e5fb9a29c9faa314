// Data clearance: each kind deletes exactly its files (with their journal sidecars and blob files),
// persons take their records with them, departments are refused while a person has one, what is
// not a kind survives, a failure is reported, the program's close stops it between two kinds, a second
// clearance is refused, and the page tells the user the program restarts.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "platform/win/ProgramFolder.h"
#include "store/BlobStore.h"
#include "store/Redundance.h"
#include "system/DataClearanceDlg.h"
#include "system/core/DataClearanceControl.h"
#include "tests/system/SystemFixture.h"
#include "ui/widgets/PngButton.h"

namespace fs = std::filesystem;

namespace {

class Clearance : public SystemPageTest {
protected:
    void SetUp() override
    {
        SystemPageTest::SetUp();
        hooks = {};
        CDataClearanceControl::Hooks h;
        h.stopLink = [this] { calls.push_back("stop link"); };
        h.deleteAllDepartments = [this] { calls.push_back("departments"); return true; };
        h.clearAttendanceRecordsAndUsers = [this] { calls.push_back("users and punches"); return true; };
        h.clearAttendanceRecords = [this] { calls.push_back("attendance records"); return true; };
        CDataClearanceControl::GetInstance()->SetHooks(h);
        // Every database file with a sidecar, and a blob file of every kind.
        for (int t = 0; t < CDataBaseOperation::TB_COUNT; ++t)
            Touch(Data(CDataBaseOperation::FileName(CDataBaseOperation::Table(t))) + "-journal");
        for (int kind : {0, 1, 2, 3}) {
            fs::create_directories(blob::Folder(kind));
            Touch(blob::Folder(kind) + "/pic_1.data");
        }
    }
    void TearDown() override
    {
        CDataClearanceControl::GetInstance()->SetHooks({});
        CDataClearanceControl::GetInstance()->SetResultCallback({});
        SystemPageTest::TearDown();
    }
    static std::string Data(const std::string& name) { return CDataBaseOperation::DataFolder() + "/" + name; }
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
    // The files left below Data, relative to it (the write-ahead logs of open files aside: a clean
    // close takes them away).
    std::set<std::string> Files() const
    {
        std::set<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(dir.Path() + "/Data")) {
            const std::string name = fs::relative(e.path(), dir.Path() + "/Data").string();
            const bool log = name.ends_with("-wal") || name.ends_with("-shm");
            if (e.is_regular_file() && !log) out.insert(name);
        }
        return out;
    }
    int Clear(std::vector<int> kinds)
    {
        int flags[CDataClearanceControl::kKindCount] = {};
        for (int k : kinds) flags[k] = 1;
        int result = 0;
        CDataClearanceControl::GetInstance()->SetResultCallback([&](int r) { result = r; });
        EXPECT_TRUE(CDataClearanceControl::GetInstance()->Start(flags));
        EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        return result;
    }
    CDataClearanceControl::Hooks hooks;
    std::vector<std::string> calls;
};

TEST_F(Clearance, EachKindDeletesExactlyItsFilesAndPersonsTakeTheirRecords)
{
    using C = CDataClearanceControl;
    const struct {
        std::vector<int> kinds;
        std::set<std::string> gone;
        std::vector<std::string> calls;
    } cases[] = {
        {{C::kFirstPage}, {"data/FPStaInfoEx.db", "data/FPVtInfoEx.db"}, {}},
        {{C::kAccess}, {"data/DeviceInfoEx.db"}, {}},
        {{C::kGroup}, {"data/GroupItemEx.db"}, {"departments"}},
        {{C::kPerson},
         {"data/PersonItemEx.db", "data/OperationErrorInfoEx.db", "Picture/User/pic_1.data", "ModUserDev/pic_1.data",
          "data/RecordItemEx.db", "Picture/Record/pic_1.data"},
         {"users and punches"}},
        {{C::kRecord}, {"data/RecordItemEx.db", "Picture/Record/pic_1.data"}, {}},
        {{C::kSnap}, {"data/SnapItemEx.db", "Picture/Snap/pic_1.data"}, {}},
        {{C::kAttendance}, {}, {"attendance records"}},
        {{C::kLog}, {"data/LogItemEx.db"}, {}},
    };
    for (const auto& k : cases) {
        TearDown();
        SetUp();
        calls.clear();
        // A hot journal's companions beside a file of the kind go too.
        for (const std::string& f : k.gone)
            if (f.starts_with("data/")) Touch(dir.Path() + "/Data/" + f + "-wal");
        const std::set<std::string> before = Files();
        EXPECT_EQ(Clear(k.kinds), 1);
        std::set<std::string> expected;
        for (const std::string& f : before) {
            const bool sidecar = f.size() > 8 && f.compare(f.size() - 8, 8, "-journal") == 0;
            if (!k.gone.count(sidecar ? f.substr(0, f.size() - 8) : f)) expected.insert(f);
        }
        EXPECT_EQ(Files(), expected) << k.kinds[0];
        for (const std::string& f : k.gone)
            EXPECT_FALSE(fs::exists(dir.Path() + "/Data/" + f + "-wal")) << f;
        std::vector<std::string> want{"stop link"};
        want.insert(want.end(), k.calls.begin(), k.calls.end());
        EXPECT_EQ(calls, want) << k.kinds[0];
        EXPECT_FALSE(Store()->IsOpen(CDataBaseOperation::TB_ACCOUNTINFO)) << "closed before the files went";
        // Accounts, centre link, rules, watermarks and settings survive every kind.
        for (const char* kept : {"AccountInfoEx.db", "CenterLinkEx.db", "FPUpdateEx.db", "SynchronousEx.db", "SysParamEx.db"})
            EXPECT_TRUE(fs::exists(Data(kept))) << kept;
    }
}

TEST_F(Clearance, MissingFoldersAreMadeAndAFailureIsReportedNotHidden)
{
    fs::remove_all(blob::Folder(blob::kSnapPicture));
    EXPECT_EQ(Clear({CDataClearanceControl::kSnap}), 1);
    EXPECT_TRUE(fs::is_directory(blob::Folder(blob::kSnapPicture)));
    // A blob folder that cannot be made (a file stands in its place) fails the clearance.
    fs::remove_all(blob::Folder(blob::kRecordPicture));
    Touch(blob::Folder(blob::kRecordPicture));
    EXPECT_EQ(Clear({CDataClearanceControl::kRecord}), 2);
}

// The program's close stops a clearance between two kinds: the kinds cleared are whole, the others are
// left as they were, and the result says the clearance failed (2).
TEST_F(Clearance, TheProgramsCloseStopsTheClearanceBetweenTwoKinds)
{
    using C = CDataClearanceControl;
    C::Hooks h;
    h.deleteAllDepartments = [this] {
        calls.push_back("departments");
        plat::RequestStop();
        return true;
    };
    h.clearAttendanceRecordsAndUsers = [this] { calls.push_back("users and punches"); return true; };
    C::GetInstance()->SetHooks(h);
    const int result = Clear({C::kGroup, C::kPerson, C::kSnap});
    plat::ResetStopForTests();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(calls, std::vector<std::string>{"departments"});
    EXPECT_FALSE(fs::exists(Data("GroupItemEx.db-journal")));
    for (const char* kept : {"PersonItemEx.db-journal", "RecordItemEx.db-journal", "SnapItemEx.db-journal"})
        EXPECT_TRUE(fs::exists(Data(kept))) << kept;
    EXPECT_TRUE(fs::exists(blob::Folder(blob::kPersonPicture) + "/pic_1.data"));
}

TEST_F(Clearance, ThePageRefusesNothingTickedAndDepartmentsInUseThenSaysTheProgramRestarts)
{
    auto page = std::make_unique<CDataClearanceDlg>();
    page->resize(1400, 800);
    page->EnsureInitialised();
    int restarts = 0;
    CDataClearanceDlg::SetRestartHandler([&] { ++restarts; });
    page->OnClear();
    // A person in a department: departments alone are refused, with persons they go.
    _stPersonItem p{};
    _stPersonExtraItem e{};
    p.dwCustomizeID = 4;
    std::snprintf(e.szGroupInfo, sizeof e.szGroupInfo, "Front desk");
    CRedundance::PersonToUTF8(p, e);
    ASSERT_EQ(Store()->InsertPersonItem("", "", p, e), 1);
    Press(page->Box(int(CDataClearanceDlg::IDC_FIRST_KIND) + int(CDataClearanceControl::kGroup)));
    page->OnClear();
    EXPECT_TRUE(page->Control(CDataClearanceDlg::IDC_CLEAR)->isEnabled());
    EXPECT_EQ(messages, (std::vector<std::string>{"Please tick the data to clear first",
                                                  "People are in this department. Delete or move them first"}));
    EXPECT_TRUE(calls.empty()) << "nothing closed or deleted";
    EXPECT_TRUE(SaveShot(page.get(), "system-data-clearance"));

    messages.clear();
    CDataClearanceControl::Hooks slow;  // the first clearance is still stopping the link
    std::promise<void> linkStopped;
    slow.stopLink = [this, stopped = linkStopped.get_future().share()] {
        stopped.wait();
        calls.push_back("stop link");
    };
    slow.deleteAllDepartments = [this] { calls.push_back("departments"); return true; };
    slow.clearAttendanceRecordsAndUsers = [this] { calls.push_back("users and punches"); return true; };
    CDataClearanceControl::GetInstance()->SetHooks(slow);
    Press(page->Box(int(CDataClearanceDlg::IDC_FIRST_KIND) + int(CDataClearanceControl::kPerson)));
    page->OnClear();
    EXPECT_EQ(page->m_nFlags[1 + CDataClearanceControl::kGroup], 0) << "the choice is forgotten at the start";
    int again[CDataClearanceControl::kKindCount] = {1};
    EXPECT_FALSE(CDataClearanceControl::GetInstance()->Start(again)) << "a second clearance while one runs";
    linkStopped.set_value();
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    Settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"stop link", "departments", "users and punches"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"The data is cleared. The program restarts now."}));
    EXPECT_GE(restarts, 1);
    EXPECT_FALSE(fs::exists(Data("PersonItemEx.db")));
    EXPECT_FALSE(fs::exists(Data("RecordItemEx.db")));
    CDataClearanceDlg::SetRestartHandler({});
}

}  // namespace
