// The program's close as its user meets it. Each case runs the program (COrvantisMngPlatformApp::Run) in
// a process of its own on a program folder of the test's own: a termination signal in the middle of a
// workbook import of large pictures or of a transfer of persons to terminals, and an exit() on a thread
// of the terminal link (a status report, an event, a session's own loop, a helper of its events, the
// committer of its events), of a controller's worker, of a page's bulk job, of an import's syncer or
// committer, of a transfer's sender or of the start's mend, all end "closed in order" with 0,
// and an import leaves each person it stored with her attendance user; a close whose wait gives up (a
// callback of the link that never returns, a lock kept by a thread parked in exit()) ends with the status
// that names it. Loopback only (TestNet).
#include <gtest/gtest.h>

#include <QTimer>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/OrvantisMngPlatformApp.h"
#include "common/CraftedPictures.h"
#include "common/QtApp.h"
#include "common/SimTerminals.h"
#include "common/TempDir.h"
#include "common/TestHome.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/GroupInfoMngControl.h"
#include "personnel/PersonImportDlg.h"
#include "personnel/PersonInfoMngDlg.h"
#include "personnel/core/AttendanceMirror.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonDistributeControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/PersonImportControl.h"
#include "platform/excel/Xls.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"
#include "ui/FileDialog.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {

constexpr int kImportRows = 300;
constexpr int kTransferPersons = 160;  // more than a batch and the queue hold

COrvantisMngPlateformControl* Control() { return COrvantisMngPlateformControl::GetInstance(); }

// Runs `then` on the UI thread once `ready` holds, looked at every 20 ms.
void When(std::function<bool()> ready, std::function<void()> then)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), then = std::move(then)] {
        if (!ready()) return;
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start(20);
}

// Simulated terminals (1, 2, ... on 127.x.y.10, .11, ...) at the program's centre, started once the
// link listens; they live until the process ends.
sim::Simulator* g_terminal = nullptr;
std::atomic<bool> g_eventAnswered{false};  // a terminal heard the answer to an event
void StartTerminal(const std::string& centre, int port, int count = 1)
{
    When([] { return ORVANTIS_ext_GetListenPort() > 0; },
         [centre, port, count] {
             g_terminal = new sim::Simulator(LoopbackTerminals(count, testnet::Get().Ip(10), centre, port),
                                             [](const std::string& line) {
                                                 if (line.find("dir=in type=EVENT") != std::string::npos)
                                                     g_eventAnswered = true;
                                             });
             if (!g_terminal->Start()) std::_Exit(97);
         });
}
std::vector<_stDeviceInfo> Online()
{
    std::vector<_stDeviceInfo> online;
    Control()->GetOnlineDeviceList(online);
    return online;
}
bool TerminalOnline() { return !Online().empty(); }

// Services of the link that end the process, or never return, where the case says.
struct ExitingLiveVideo : ILiveVideoServices {
    std::function<void()> onOnline;
    void OnDeviceStatus(int status, _stDeviceInfo) override
    {
        if (status == 1) onOnline();
    }
};
struct ExitingRecords : IRecordServices {
    int SavePassRecord(const _stRecordItem*, const char*, int, int) override { return 2; }
    int SaveSnapshot(const _stSnapItem*, const char*, int) override { return 2; }
    void PrepareEvent(CLiveEvent&) override { std::exit(0); }
};
struct ExitingHomePage : IHomePageServices {
    void OnDeviceStatus(int, _stDeviceInfo) override {}
    void OnPassRecord(const _stRecordItem*, void*, const char*) override { std::exit(0); }
    void ReloadOnlineDevices() override {}
};
// Every pass a known person's, stored: its punch and watermark go to the helper threads.
struct KnownPasses : IRecordServices {
    int SavePassRecord(const _stRecordItem*, const char*, int, int) override { return 1; }
    int SaveSnapshot(const _stSnapItem*, const char*, int) override { return 1; }
    void PrepareEvent(CLiveEvent& e) override
    {
        e.bKnownPerson = e.nType == kEventPass;
        e.nStored = CLiveEvent::kPending;
    }
    void CommitEvents(const std::vector<CLiveEvent*>& events) override
    {
        for (CLiveEvent* e : events) e->nStored = CLiveEvent::kStored;
    }
};
struct ExitingPunches : IPassStoredHook {
    bool OnPassStored(const _stRecordItem&, int, int) override { return true; }
    void OnPassesStored(const std::vector<CLiveEvent*>&) override { std::exit(0); }
};
// Every pass a known person's, whose group's commit ends the process.
struct ExitingCommits : KnownPasses {
    void CommitEvents(const std::vector<CLiveEvent*>&) override { std::exit(0); }
};
// An attendance database whose user writes end the process.
struct ExitingUsers : personnel::AttendanceMirror {
    bool FollowUser(unsigned, const char*, unsigned) override { std::exit(0); }
};
struct ExitingWatermarks : ISyncServices {
    void OnDeviceStatus(int, _stDeviceInfo) override {}
    void ReloadOnlineDevices() override {}
    bool IsRunning() override { return false; }
    void UpdateSynchronousBeginTime(const _stDateTime&, int) override {}
    void UpdateSynchronousBeginTimes(const std::vector<CLiveEvent*>&) override { std::exit(0); }
    void OnSearchData(void*, int, const char*, int) override {}
};

// Every event refused by the store, answered at once by the thread that delivered it, whose id it
// keeps: the thread then goes back to the session's loop, outside any callback.
std::atomic<pid_t> g_eventThread{0};
struct RefusingRecords : IRecordServices {
    int SavePassRecord(const _stRecordItem*, const char*, int, int) override { return 2; }
    int SaveSnapshot(const _stSnapItem*, const char*, int) override { return 2; }
    void PrepareEvent(CLiveEvent& e) override
    {
        g_eventThread = pid_t(::syscall(SYS_gettid));
        e.nStored = CLiveEvent::kFailed;
    }
};
// Whether the thread waits in a blocking call (receiving, or on a condition or a lock), where an
// exit() from a signal handler is safe to take.
bool Blocked(pid_t thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;
    return number == SYS_recvfrom || number == SYS_futex || number == SYS_ppoll
#ifdef SYS_poll
           || number == SYS_poll
#endif
        ;
}

// A workbook of `rows` persons of the department "Sales", each with the picture `picture` of the
// folder "Picture" beside it.
void WriteWorkbook(const std::string& book, const std::string& picture, int rows)
{
    enum { NAME = 1, DEPT = 10, IMAGE = 14 };
    std::vector<xls::Column> columns;
    for (LangKey k : personnel::ImportColumnKeys()) columns.push_back({ToUtf8(GetLangText(k))});
    xls::Writer w;
    if (!w.create(book) || !w.addSheet("Sheet1", columns)) std::_Exit(96);
    for (int i = 0; i < rows; ++i) {
        std::vector<std::string> cells(personnel::kImportColumnCount);
        cells[NAME] = "P" + std::to_string(i);
        cells[DEPT] = "Sales";
        cells[IMAGE] = picture;
        if (!w.appendRow(cells).IsWritten()) std::_Exit(96);
    }
    if (!w.close()) std::_Exit(96);
}

// Once the terminal is online: the staff page's import dialog, in which the operator imports three rows
// of `book` to the database and the terminal, whose calls are `calls`; the dialog stays open (its save
// job waits for the import).
void ImportThroughTheDialog(const std::string& book, personnel::BulkCalls calls)
{
    When(TerminalOnline, [book, calls] {
        CGroupInfoMngControl::GetInstance()->AddGroup("Sales");
        CGroupInfoMngControl::GetInstance()->ReloadGroupList();
        WriteWorkbook(book, "face.jpg", 3);
        CPersonImportControl::GetInstance()->SetCalls(calls);
        ui::SetFileDialogResponder([book](const ui::FileDialogRequest&) { return book; });
        plat::SetModalResponder([](QWidget* w) {
            auto* dialog = dynamic_cast<CPersonImportDlg*>(w);
            if (!dialog) return plat::IDCANCEL;
            dialog->OnMessage(widgets::CBEX_SELECT, 0, 0);                            // the workbook
            dialog->OnCommand(CPersonImportDlg::IDC_ROW_FIRST, plat::BN_CLICKED);      // the terminal
            dialog->OnCommand(CPersonImportDlg::IDC_IMPORT, plat::BN_CLICKED);
            PumpUntil([] { return false; }, 600000);
            return plat::IDCANCEL;
        });
        TSingleton<CPersonInfoMngDlg>::GetInstance()->OnCommand(CPersonInfoMngDlg::IDC_IMPORT, plat::BN_CLICKED);
    });
}

// A terminal's calls of a bulk transfer that take every person.
personnel::BulkCalls TakingCalls()
{
    return {[](void*, unsigned* free) {
                *free = 1000;
                return 1;
            },
            [](void*, const _stPersonItem*, const char*) { return 1; }, [](void*) { return 1; }};
}

// Once the program listens: an import of three rows of `book` (each person with the picture face.jpg
// beside it) to one terminal whose calls are `calls`.
void ImportToTerminal(const std::string& book, personnel::BulkCalls calls)
{
    When([] { return ORVANTIS_ext_GetListenPort() > 0; },
         [book, calls] {
             CGroupInfoMngControl::GetInstance()->AddGroup("Sales");
             CGroupInfoMngControl::GetInstance()->ReloadGroupList();
             WriteWorkbook(book, "face.jpg", 3);
             _stDeviceInfo terminal{};
             terminal.hHandle = reinterpret_cast<void*>(uintptr_t(1));
             terminal.dwDeviceID = 7;
             CPersonImportControl* import = CPersonImportControl::GetInstance();
             import->SetCalls(calls);
             import->SetDevices({terminal});
             import->SetImportSource(book, IMPORT_MODE_WORKBOOK);
             if (import->SelectItem(0) != 1 || !import->StartImport(true)) std::_Exit(95);
         });
}

// The task of a transfer says when its outcome comes.
void SayWhenEnded(ui::BulkTask<_stDeviceProgress>& task)
{
    task.SetSinks(nullptr, [](const ui::BulkOutcome&) { std::fputs("the transfer ended\n", stderr); });
}

// The progress row of the simulator's terminal n in the running transfer (a distribution's, or an
// import's to terminals).
_stDeviceProgress RowOf(bool distribution, int n)
{
    std::vector<_stDeviceProgress> rows;
    if (distribution) rows = CPersonDistributeControl::GetInstance()->ProgressRows();
    else
        for (int i = 0; i < 2; ++i) rows.push_back(CPersonImportControl::GetInstance()->DeviceRow(i));
    for (const _stDeviceProgress& row : rows)
        if (FieldText(row.szIP, sizeof row.szIP) == testnet::Get().Ip(9 + n)) return row;
    std::_Exit(92);
}

// Sends the kTransferPersons persons of `book` to the two online terminals, by an import to them, or
// by a distribution of the staff list once an import has stored them; `started` runs once the transfer
// runs. Its task says when it ends.
void Transfer(const std::string& book, bool distribution, std::function<void()> started)
{
    const std::vector<_stDeviceInfo> online = Online();
    CGroupInfoMngControl::GetInstance()->AddGroup("Sales");
    CGroupInfoMngControl::GetInstance()->ReloadGroupList();
    WriteWorkbook(book, "face.jpg", kTransferPersons);
    CPersonImportControl* import = CPersonImportControl::GetInstance();
    import->SetDevices(distribution ? std::vector<_stDeviceInfo>{} : online);
    if (!distribution && (import->SelectItem(0) != 1 || import->SelectItem(1) != 1)) std::_Exit(95);
    import->SetImportSource(book, IMPORT_MODE_WORKBOOK);
    if (!distribution) SayWhenEnded(import->ImportTask());
    if (!import->StartImport(true)) std::_Exit(95);
    if (!distribution) return started();
    // Every person stored, the staff list's search of them all goes out.
    When([import] { return !import->Running(); }, [=] {
        CPersonInfoMngControl* staff = CPersonInfoMngControl::GetInstance();
        if (import->DatabaseRow().dwSuccess != uint32_t(kTransferPersons) ||
            !staff->SetSearchCondition({}, {}, ST_PERSON_ALL))
            std::_Exit(93);
        staff->StartSearch(5);
        When([staff] { return staff->GetItemCount() == kTransferPersons && staff->IsItemValid(0); }, [=] {
            CPersonDistributeControl* distribute = CPersonDistributeControl::GetInstance();
            distribute->LoadDevices(online, *staff);
            SayWhenEnded(distribute->Task());
            if (distribute->SelectItem(0) != 1 || distribute->SelectItem(1) != 1 || !distribute->Start())
                std::_Exit(93);
            started();
        });
    });
}

// The customize ids of a statement's rows on a database of the program folder.
std::vector<long long> Ids(const std::string& file, const char* sql)
{
    std::vector<long long> ids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return ids;
}

class CloseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");  // the case's process is this one as it is now
        testhome::Fill(home.Path());
        std::filesystem::create_directories(home.File("import/Picture"));
    }

    // In the case's process: the program on the test's folders, its centre on loopback; `during`
    // runs on the UI thread once the program's event loop runs. Ends the process with the program's
    // code, as its main does.
    [[noreturn]] void RunProgram(const std::function<void(const std::string& centre, int port)>& during)
    {
        // A case that has not ended after a generous while hung, and says so.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::minutes(3));
            std::fputs("the case hung\n", stderr);
            std::_Exit(99);
        }).detach();
        ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        TestApp();
        plat::SetProgramFolder(home.Path());
        CLanguage::SetLocaleProbe([] { return LocaleInfo{}; });  // an English system
        const std::string centre = testnet::Get().Ip(1);
        const int port = testnet::Get().Port(centre);
        COrvantisMngPlatformApp program(
            {"OrvantisMngPlatform", "--centre", QString::fromStdString(centre + ":" + std::to_string(port))});
        QTimer::singleShot(0, [&] { during(centre, port); });
        plat::EndProcess(program.Run());
    }

    // The customize ids of the stored persons, and of the attendance database's users.
    std::vector<long long> StoredPersons()
    {
        return Ids(home.File("Data/data/PersonItemEx.db"),
                   "SELECT dwCustomizeID FROM PersonItemTable WHERE dwbDelete = 0 ORDER BY 1");
    }
    std::vector<long long> AttendanceUsers()
    {
        return Ids(home.File("Data/data/vxattendance.db"),
                   "SELECT CAST(USERID AS INTEGER) FROM tb_USERINFO ORDER BY 1");
    }

    // A program folder whose platform knows the department "Sales" and whose attendance database is
    // gone: the next start makes it again.
    void LoseAttendance()
    {
        std::filesystem::remove_all(home.File("Data"));
        EXPECT_EXIT(RunProgram([](const std::string&, int) {
                        if (CGroupInfoMngControl::GetInstance()->AddGroup("Sales") != 1) std::_Exit(91);
                        ::raise(SIGTERM);
                    }),
                    ::testing::ExitedWithCode(0), "closed in order");
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(home.File(std::string("Data/data/vxattendance.db") + suffix));
    }

    TempDir home, runtime;
};

// Whether a worker of that name runs.
bool LiveWorker(const std::string& name)
{
    const std::vector<std::string> names = plat::LiveWorkerNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// SIGTERM while a workbook import reads rows of large pictures (progressive, 4:4:4, 4096 x 4096: each
// check takes the whole memory budget of the checks, and seconds): the import ends between two rows
// without waiting for the pictures still being read, the close ends in order within its wait for the
// workers, and every person it stored has her attendance user.
TEST_F(CloseTest, ATerminationSignalDuringAnImportEndsItBetweenTwoRowsAndClosesInOrder)
{
    {
        std::ofstream(home.File("import/Picture/face.jpg"), std::ios::binary)
            << crafted::WrittenPhoto(4096, 4096, {.progressive = true, .fullColour = true});
    }
    const std::string book = home.File("import/list.xls");
    EXPECT_EXIT(RunProgram([&](const std::string&, int) {
                    When([] { return ORVANTIS_ext_GetListenPort() > 0; },
                         [&] {
                             CGroupInfoMngControl::GetInstance()->AddGroup("Sales");
                             CGroupInfoMngControl::GetInstance()->ReloadGroupList();
                             WriteWorkbook(book, "face.jpg", kImportRows);
                             CPersonImportControl* import = CPersonImportControl::GetInstance();
                             import->SetDevices({});
                             import->SetImportSource(book, IMPORT_MODE_WORKBOOK);
                             if (!import->StartImport(true)) std::_Exit(95);
                             // Once its first rows are stored.
                             When([import] { return import->DatabaseRow().dwSuccess > 0 || !import->Running(); },
                                  [] { ::raise(SIGTERM); });
                         });
                }),
                ::testing::ExitedWithCode(0), "closed in order: terminal link stopped, workers ended, databases closed");

    const std::vector<long long> persons = StoredPersons();
    EXPECT_GT(persons.size(), 0u);
    EXPECT_LT(persons.size(), size_t(kImportRows)) << "the import was not stopped";
    EXPECT_EQ(persons, AttendanceUsers());
}

// A close while persons go to two terminals, the second of which takes its batches and never answers
// them, in a distribution and in an import to terminals alike: while the silent terminal's batch is still
// within its answer time, and while it is waited for past that time (answer times made short, the honest
// terminal done). The wait ends as the link stops (what is left fails on the terminals, or stops at the
// program's stop), the transfer ends with its outcome, and the close ends in order with 0 within its
// wait for the workers; every person stored has her attendance user.
TEST_F(CloseTest, ACloseDuringATransferToASilentAndAnHonestTerminalClosesInOrder)
{
    {
        // About 270 kB: a batch of the transfer holds some 38 persons.
        std::ofstream(home.File("import/Picture/face.jpg"), std::ios::binary)
            << crafted::WrittenPhoto(1200, 1500, {.fullColour = true}, 24);
    }
    const std::string book = home.File("import/list.xls");
    const struct Case {
        const char* what;
        bool distribution;
        bool late;  // the close comes while the silent terminal's batch is waited for past its answer time
    } cases[] = {
        {"a distribution, the silent terminal's batch awaited", true, false},
        {"a distribution, the silent terminal's batch waited for past its answer time", true, true},
        {"an import to terminals, the silent terminal's batch awaited", false, false},
        {"an import to terminals, the silent terminal's batch waited for past its answer time", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home.File("Data"));
        EXPECT_EXIT(RunProgram([&](const std::string& centre, int port) {
                        // Heartbeats as often as the simulated terminals send theirs: they take a link
                        // that brings nothing for four of their beats for lost, and the platform sends
                        // nothing else while it waits for the silent terminal.
                        if (ORVANTIS_ext_SetOptions("heartbeat_ms=1000") != 1) std::_Exit(94);
                        StartTerminal(centre, port, 2);
                        When([] { return Online().size() == 2; }, [&] {
                            g_terminal->Command("silent 2 import");
                            // A batch's answer time about 3 s.
                            if (c.late && ORVANTIS_ext_SetOptions("request_ms=2000;import_ms_per_mib=100") != 1)
                                std::_Exit(94);
                            Transfer(book, c.distribution, [distribution = c.distribution, late = c.late] {
                                using Clock = std::chrono::steady_clock;
                                auto honestDone = std::make_shared<Clock::time_point>();
                                When([=] {
                                         const _stDeviceProgress h = RowOf(distribution, 1), s = RowOf(distribution, 2);
                                         if (!late) return h.dwSuccess > 0 && s.dwFailed == 0;
                                         if (h.dwSuccess != uint32_t(kTransferPersons) || s.dwFailed != 0) return false;
                                         // The silent terminal's first batch went long before the honest
                                         // terminal's last: 4 s later it is past its answer time.
                                         if (*honestDone == Clock::time_point{}) *honestDone = Clock::now();
                                         return Clock::now() - *honestDone >= std::chrono::seconds(4);
                                     },
                                     [] { ::raise(SIGTERM); });
                            });
                        });
                    }),
                    ::testing::ExitedWithCode(0),
                    "the transfer ended.*closed in order: terminal link stopped, workers ended, databases "
                    "closed");

        const std::vector<long long> persons = StoredPersons();
        EXPECT_GT(persons.size(), 0u);
        EXPECT_EQ(persons, AttendanceUsers());
    }
}

// exit(0) on a thread of the terminal link, inside a callback (a terminal's status report, its
// event) or outside one (a session's own loop), on a controller's worker (the home page's, with a pass), on a helper of the link's events
// (the punch, the watermark: the event's group waits for them), on the committer of the link's events
// or on the syncer or the committer of an import (the others wait for them, and the close joins them),
// in the body of a bulk task or on a terminal's sender of a bulk transfer (the transfer waits for its
// senders), on the start's mend between two of its groups (a change of both databases made after it
// waits for nothing): the close path waits for none of them, and the program closes in order, once,
// with 0. A callback that never returns is left
// after the link's bound, and the close says so with its own status; so is an exit() by a thread that
// holds the store's lock, which no step of the close could then take: the close names that lock. The
// mend's exit() inside a group keeps the group for good: a change the UI thread begins then takes the
// close in its wait, which names the lock the mend kept.
TEST_F(CloseTest, AnExitOnAThreadOfTheLinkOrOfAControllerClosesInOrder)
{
    std::ofstream(home.File("import/Picture/face.jpg"), std::ios::binary)
        << crafted::WrittenPhoto(120, 150, {.fullColour = true});
    const std::string book = home.File("import/list.xls");
    const struct Case {
        const char* thread;
        std::function<void()> install;  // on the UI thread, once the program runs
        bool pass;                      // the terminal sends a pass once online
        int code;
        const char* said;
        const char* exitAt = nullptr;  // ORV_EXIT_AT of the case's process
        bool attendanceLost = false;   // its attendance database is made again at the start
    } cases[] = {
        {"a status report of the link",
         [] {
             auto* video = new ExitingLiveVideo;
             video->onOnline = [] { std::exit(0); };
             Control()->Services().SetLiveVideo(video);
         },
         false, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*closed in order: terminal link stopped, workers "
         "ended, databases closed"},
        {"an event callback of the link", [] { Control()->Services().SetRecords(new ExitingRecords); }, true, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*closed in order: terminal link stopped, workers "
         "ended, databases closed"},
        {"the home page's worker", [] { Control()->Services().SetHomePage(new ExitingHomePage); }, true, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*home page passes: a job called exit\\(\\).*closed "
         "in order: terminal link stopped, workers ended, databases closed"},
        {"a status report that never returns",
         [] {
             static std::atomic<bool> entered{false};
             auto* video = new ExitingLiveVideo;
             video->onOnline = [] {
                 entered = true;
                 for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
             };
             Control()->Services().SetLiveVideo(video);
             When([] { return entered.load(); }, [] { ::raise(SIGTERM); });
         },
         false, plat::kCloseLeftLinkCallback,
         "a callback of the terminal link had not returned when the link stopped; ending without closing the "
         "databases \\(status 4\\)"},
        {"the helper that punches the link's events",
         [] {
             Control()->Services().SetRecords(new KnownPasses);
             Control()->Services().SetPassStored(new ExitingPunches);
         },
         true, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*event punches: a job called exit\\(\\).*closed "
         "in order: terminal link stopped, workers ended, databases closed"},
        {"the helper that moves the link's watermarks", [] { Control()->Services().SetSync(new ExitingWatermarks); },
         true, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*event watermarks: a job called "
         "exit\\(\\).*closed in order: terminal link stopped, workers ended, databases closed"},
        {"the body of a page's bulk task (the import dialog's, in its free-count query)",
         [&book] {
             personnel::BulkCalls calls = TakingCalls();
             calls.reqCount = [](void*, unsigned*) -> int { std::exit(0); };
             ImportThroughTheDialog(book, calls);
         },
         false, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*worker person import called exit\\(\\).*closed "
         "in order: terminal link stopped, workers ended, databases closed"},
        {"a terminal session's own thread, outside a callback (a signal's handler)",
         [] {
             Control()->Services().SetRecords(new RefusingRecords);
             struct sigaction action {};
             action.sa_handler = [](int) { std::exit(0); };
             sigemptyset(&action.sa_mask);
             ::sigaction(SIGUSR2, &action, nullptr);
             When([] { return g_eventAnswered && g_eventThread != 0 && Blocked(g_eventThread); },
                  [] { ::syscall(SYS_tgkill, ::getpid(), g_eventThread.load(), SIGUSR2); });
         },
         true, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*closed in order: terminal link stopped, workers "
         "ended, databases closed"},
        {"a thread that holds the store's lock",
         [] {
             When(TerminalOnline, [] {
                 std::thread([] {
                     std::vector<int> results;
                     std::string error;
                     TSingleton<CDataBaseOperation>::GetInstance()->RunGrouped(
                         CDataBaseOperation::TB_LOGITEM, {[]() -> int { std::exit(0); }}, results, error);
                 }).detach();
             });
         },
         false, plat::kCloseLockHeldByExit,
         "exit\\(0\\) was called on a thread other than the UI thread.*a thread parked in exit\\(\\) holds the "
         "store's lock.*\\(status 7\\)"},
        {"a terminal's sender of a bulk transfer",
         [&book] {
             personnel::BulkCalls calls = TakingCalls();
             calls.importPerson = [](void*, const _stPersonItem*, const char*) -> int { std::exit(0); };
             ImportToTerminal(book, calls);
         },
         false, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*bulk transfer: the sender of terminal 7 called "
         "exit\\(\\).*closed in order: terminal link stopped, workers ended, databases closed"},
        {"the committer of the link's events, in a group's commit",
         [] { Control()->Services().SetRecords(new ExitingCommits); }, true, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*the committer of the link's events called "
         "exit\\(\\).*closed in order: terminal link stopped, workers ended, databases closed"},
        {"the committer of an import, in a person's attendance user",
         [&book] {
             personnel::InstallAttendanceMirror(new ExitingUsers);
             ImportToTerminal(book, TakingCalls());
         },
         false, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*the import's committer called "
         "exit\\(\\).*closed in order: terminal link stopped, workers ended, databases closed"},
        {"the syncer of an import, once a group's pictures are synced",
         [&book] { ImportToTerminal(book, TakingCalls()); }, false, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*the import's syncer called "
         "exit\\(\\).*closed in order: terminal link stopped, workers ended, databases closed",
         "an import group synced"},
        {"the start's mend of the attendance database, between two groups, and a change of both databases after it "
         "(a department added on the UI thread before the close)",
         [this] {
             // Held here, so that the close the exit() asked for comes after the add: once the mend made
             // its first group (the department) and called exit().
             while (Ids(home.File("Data/data/vxattendance.db"), "SELECT DEPTID FROM tb_DEPARTMENTS").empty() ||
                    LiveWorker("attendance mend"))
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
             if (CGroupInfoMngControl::GetInstance()->AddGroup("Visitors") != 1) std::_Exit(91);
         },
         false, 0,
         "exit\\(0\\) was called on a thread other than the UI thread.*worker attendance mend called "
         "exit\\(\\).*closed in order: terminal link stopped, workers ended, databases closed",
         "a group mended", true},
        {"the start's mend inside a group, holding the attendance database's lock, and a department added on the UI "
         "thread meanwhile (its change waits for the group, which is never given back)",
         [] {
             while (!plat::LockHeldByParkedThread()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
             CGroupInfoMngControl::GetInstance()->AddGroup("Guests");
             std::_Exit(91);  // the close the exit() asked for is taken in the add's wait, which never returns
         },
         false, plat::kCloseLockHeldByExit,
         "exit\\(0\\) was called on a thread other than the UI thread.*worker attendance mend called "
         "exit\\(\\).*a thread parked in exit\\(\\) holds the attendance database's lock.*\\(status 7\\)",
         "the attendance database's lock held by attendance mend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        if (c.attendanceLost) LoseAttendance();
        EXPECT_EXIT(
            {
                if (c.exitAt) ::setenv("ORV_EXIT_AT", c.exitAt, 1);
                RunProgram([&](const std::string& centre, int port) {
                    c.install();
                    StartTerminal(centre, port);
                    if (c.pass) When(TerminalOnline, [] { g_terminal->Command("pass 1 stranger"); });
                });
            },
            ::testing::ExitedWithCode(c.code), c.said);
    }
}

}  // namespace
