// The program's close as its user meets it. Each case runs the program (COrvantisMngPlatformApp::Run) in
// a process of its own on a program folder of the test's own: a termination signal in the middle of a
// workbook import of large pictures, and an exit() on a thread of the terminal link (a status report,
// an event) or of a controller's worker, all end "closed in order" with 0, and the import leaves each
// person it stored with her attendance user; a close whose wait gives up (a callback of the link that
// never returns) ends with the status that names it. Loopback only (TestNet).
#include <gtest/gtest.h>

#include <QTimer>

#include <signal.h>
#include <sqlite3.h>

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
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonImportControl.h"
#include "platform/excel/Xls.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"

namespace {

constexpr int kImportRows = 300;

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

// One simulated terminal at the program's centre, started once the link listens; it lives until the
// process ends.
sim::Simulator* g_terminal = nullptr;
void StartTerminal(const std::string& centre, int port)
{
    When([] { return ORVANTIS_ext_GetListenPort() > 0; },
         [centre, port] {
             g_terminal = new sim::Simulator(LoopbackTerminals(1, testnet::Get().Ip(10), centre, port), [](const std::string&) {});
             if (!g_terminal->Start()) std::_Exit(97);
         });
}
bool TerminalOnline()
{
    std::vector<_stDeviceInfo> online;
    Control()->GetOnlineDeviceList(online);
    return !online.empty();
}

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

    TempDir home, runtime;
};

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

    const std::vector<long long> persons =
        Ids(home.File("Data/data/PersonItemEx.db"), "SELECT dwCustomizeID FROM PersonItemTable WHERE dwbDelete = 0 ORDER BY 1");
    const std::vector<long long> users =
        Ids(home.File("Data/data/vxattendance.db"), "SELECT CAST(USERID AS INTEGER) FROM tb_USERINFO ORDER BY 1");
    EXPECT_GT(persons.size(), 0u);
    EXPECT_LT(persons.size(), size_t(kImportRows)) << "the import was not stopped";
    EXPECT_EQ(persons, users);
}

// exit(0) on a thread of the terminal link, inside a callback (a terminal's status report, its
// event) or on a controller's worker (the home page's, with a pass): the close path waits for none of
// them, and the program closes in order, once, with 0. A callback that never returns is left after the
// link's bound, and the close says so with its own status.
TEST_F(CloseTest, AnExitOnAThreadOfTheLinkOrOfAControllerClosesInOrder)
{
    const struct Case {
        const char* thread;
        std::function<void()> install;  // on the UI thread, once the program runs
        bool pass;                      // the terminal sends a pass once online
        int code;
        const char* said;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        EXPECT_EXIT(RunProgram([&](const std::string& centre, int port) {
                        c.install();
                        StartTerminal(centre, port);
                        if (c.pass) When(TerminalOnline, [] { g_terminal->Command("pass 1 stranger"); });
                    }),
                    ::testing::ExitedWithCode(c.code), c.said);
    }
}

}  // namespace
