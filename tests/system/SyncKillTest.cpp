// Record synchronisation killed (SIGKILL) halfway through a pull: every item the run reported as
// stored is in the databases the next start opens, once, with its picture and its punch, and the
// databases are whole. The pull runs in a child process (this program again, its Child test alone),
// which writes a line for each page the controller reports; the test kills it halfway.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "attendance/db/AttPassPunch.h"
#include "attendance/db/VXAttendanceDB.h"
#include "common/FillPersons.h"
#include "common/SimTerminals.h"
#include "common/TempDir.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/ProgramFolder.h"
#include "records/core/RecordServices.h"
#include "store/BlobStore.h"
#include "store/Db.h"
#include "store/Redundance.h"
#include "system/core/SystemParamControl.h"
#include "tools/terminal-sim/Simulator.h"

extern char** environ;

namespace {

constexpr const char* kChildFolder = "ORV_SYNC_KILL_FOLDER";
constexpr int kTerminals = 2, kPersons = 5, kItemsPerTerminal = 800;  // records with pictures, 8 a page

CDataBaseOperation* Store() { return CDataBaseOperation::GetInstance(); }

// The first column of the first row; ?1, where the statement has it, is the terminal.
std::string Value(store::Db& db, const std::string& sql, int terminal = 0)
{
    store::Stmt s = db.PrepareOnce(sql);
    if (sql.find("?1") != std::string::npos) s.Bind(1, terminal);
    return s.Next() ? s.Text(0) : std::string();
}

}  // namespace

// The child: the store, the terminal link and the synchronisation controller over simulated terminals
// with stored records, one pull of them all. Each progress report becomes a line
// "stored <terminal id> <items done>" on standard output, written once the controller has reported it.
TEST(SyncKill, DISABLED_Child)
{
    const char* folder = std::getenv(kChildFolder);
    if (!folder) GTEST_SKIP() << "run by SyncKill.EveryItemReportedStoredSurvivesAKillHalfway";
    plat::SetProgramFolder(folder);
    ASSERT_EQ(Store()->OpenDataBase(), 1);  // the tables made, the persons the terminals know written in
    Store()->CloseDataBase();
    FillPersons(std::string(folder) + "/Data/data/PersonItemEx.db", kPersons);
    ASSERT_EQ(Store()->OpenDataBase(), 1);
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open((std::string(folder) + "/Data/data/vxattendance.db").c_str()), 0);
    ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
    auto control = std::make_unique<COrvantisMngPlateformControl>();
    ASSERT_EQ(control->Init(), 1);
    plat::SetProgramFolder(folder);
    CRecordServices records;
    CAttPassPunch punch;
    control->Services().SetRecords(&records);
    control->Services().SetPassStored(&punch);
    const std::string centre = testnet::Get().Ip(1);
    const int port = testnet::Get().Port(centre);
    _stCenterLink address{};
    std::snprintf(address.szIPAddr, sizeof address.szIPAddr, "%s", centre.c_str());
    address.dwPort = port;
    ASSERT_EQ(Store()->SaveCenterLink(address), 1);
    control->StartSdk();
    CSystemParamControl sync;
    sync.Attach(control.get());
    sync.SetPageDelayMs(0);
    sim::Simulator simulator(LoopbackTerminals(kTerminals, testnet::Get().Ip(30), centre, port), [](const std::string&) {});
    ASSERT_TRUE(simulator.Start());
    for (int wait = 0; int(sync.Devices().size()) < kTerminals; ++wait) {
        ASSERT_LT(wait, 2000) << "the simulated terminals did not come online";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sync.ReloadOnlineDevices();
    }
    for (int id = 1; id <= kPersons; ++id)
        for (int k = 1; k <= kTerminals; ++k) simulator.Command("enroll " + std::to_string(k) + " id=" + std::to_string(id));
    // Each terminal its own days, so that no two items make the same punch.
    for (int k = 1; k <= kTerminals; ++k) {
        char days[64];
        std::snprintf(days, sizeof days, " 2024-03-%02dT00:00:00 2024-03-%02dT23:59:59", 10 * k - 9, 10 * k);
        ASSERT_EQ(simulator.Command("history " + std::to_string(k) + " 18 " + std::to_string(kItemsPerTerminal) + days),
                  "history " + std::to_string(kItemsPerTerminal));
    }
    const std::vector<_stDeviceInfo> devices = sync.Devices();
    sync.SetProgressCallback([&](int code, int terminalId, int done, int) {
        if (code != CSystemParamControl::kCodeProgress) return;
        std::printf("stored %d %d\n", terminalId, done);
        std::fflush(stdout);
    });
    auto rows = std::make_shared<CSyncSelection>();
    std::vector<int> ids;
    for (const _stDeviceInfo& d : devices) ids.push_back(int(d.dwDeviceID));
    rows->Choose(ids);
    _stSearchAllCond q{};
    q.nType = 19;
    q.stBeginTime = {2024, 3, 1, 0, 0, 0, 0};
    q.stEndTime = {2024, 3, 28, 0, 23, 59, 59};
    q.nParam60 = 2;
    q.nParam68 = 200;
    ASSERT_TRUE(sync.StartSync(q, rows));
    ASSERT_TRUE(sync.WaitIdle(600000));
    std::printf("finished\n");
    std::fflush(stdout);
    std::_Exit(0);  // the parent has its answer; nothing more to end cleanly
}

TEST(SyncKill, EveryItemReportedStoredSurvivesAKillHalfway)
{
    TempDir dir;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(std::string(kChildFolder) + "=" + dir.Path());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=SyncKill.DISABLED_Child",
                disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // Halfway through the items, the child is killed where it stands.
    std::map<unsigned, int> reported;  // terminal id -> items reported stored
    int total = 0;
    bool finished = false;
    FILE* lines = ::fdopen(out[0], "r");
    char line[256];
    while (total < kTerminals * kItemsPerTerminal / 2 && std::fgets(line, sizeof line, lines)) {
        unsigned terminal = 0;
        int done = 0;
        if (std::sscanf(line, "stored %u %d", &terminal, &done) == 2) {
            total += done - reported[terminal];
            reported[terminal] = done;
        }
        finished = finished || std::string(line).rfind("finished", 0) == 0;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(lines);
    ASSERT_FALSE(finished) << "the pull ended before it could be killed";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own before the kill, status " << status;
    ASSERT_GE(total, kTerminals * kItemsPerTerminal / 2);

    // The next start: what was reported is there, once, with its picture and punch.
    plat::SetProgramFolder(dir.Path());
    store::Db recordsDb, punchesDb;
    ASSERT_EQ(recordsDb.Open(dir.Path() + "/Data/data/RecordItemEx.db"), 0);
    ASSERT_EQ(punchesDb.Open(dir.Path() + "/Data/data/vxattendance.db"), 0);
    EXPECT_EQ(Value(recordsDb, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Value(punchesDb, "PRAGMA integrity_check"), "ok");
    for (const auto& [terminal, done] : reported) {
        SCOPED_TRACE("terminal " + std::to_string(terminal));
        const std::string of = " FROM RecordItemTable WHERE dwDeviceID = ?1";
        EXPECT_GE(std::stoi(Value(recordsDb, "SELECT COUNT(*)" + of, terminal)), done);
        EXPECT_EQ(Value(recordsDb, "SELECT COUNT(*)" + of, terminal),
                  Value(recordsDb, "SELECT COUNT(DISTINCT createTimeNO)" + of, terminal));
        store::Stmt refs = recordsDb.PrepareOnce("SELECT szPicPath1" + of);
        refs.Bind(1, terminal);
        std::vector<char> buffer(blob::kPictureBufferSize);
        int unreadable = 0;
        while (refs.Next()) {
            int length = 0;
            unreadable += CRedundance::ReadPicture(refs.Text(0).c_str(), blob::kRecordPicture, buffer.data(), length) != 1 ||
                          length == 0;
        }
        EXPECT_EQ(unreadable, 0);
    }
    EXPECT_GE(std::stoi(Value(punchesDb, "SELECT COUNT(*) FROM tb_acc_monitor_log")), total);
    plat::SetProgramFolder("");
}
