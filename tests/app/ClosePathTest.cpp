// The ways the process ends once the program has set its close path: an exit() that a library calls on
// the UI thread, or on another thread (handed to the UI thread), takes the close path once and ends with
// its code; one during the close path ends at once with its own status, one after it with the close
// path's code; without a close path exit() is the C library's. Every route ends: a close path that
// never returns (the log names the wait it was in) and a UI thread that never takes it are left after
// their bounds, each with a status of its own, and a terminal link whose threads never end (the exit()
// came on one of them, and the library was not told) is left after its bound. Each case ends a process
// of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "common/QtApp.h"
#include "common/TestNet.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/post/Post.h"
#include "platform/win/Process.h"
#include "platform/win/Singleton.h"
#include "tests/orvantis/Hello.h"

namespace {

int SayWhereItRuns(bool byExit)
{
    std::fprintf(stderr, "close path: ui %d, by exit %d\n", plat::IsUiThread(), byExit);
    return 7;
}

// In the process of a case: a case that has not ended it after a generous while hung, and says so.
void FailOnHang()
{
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(2));
        std::fputs("the case hung\n", stderr);
        ::_exit(99);
    }).detach();
}

// A static object made after the close path was set: its destructor, run before the close path, would
// end the case with 42.
struct MadeLater {
    ~MadeLater() { std::_Exit(42); }
};
// The same as a singleton, first used after the close path was set.
struct SingletonMadeLater : MadeLater, TSingleton<SingletonMadeLater> {};

[[noreturn]] void Block()
{
    for (;;) ::pause();
}

TEST(ClosePathTest, AnExitTakesTheClosePathOnceOnTheUiThreadAndEveryRouteEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the close path is set once a run
    TestApp();
    const struct Case {
        const char* route;
        std::function<void()> run;
        int code;
        const char* said;
    } cases[] = {
        {"on the UI thread, before the static objects made since",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             static MadeLater later;
             std::exit(1);
         },
         7, "exit\\(1\\) was called while the program ran.*close path: ui 1, by exit 1"},
        {"on another thread, before the static objects made until the handler's renewal",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             static MadeLater later;
             plat::RenewExitHandler();
             std::thread([] { std::exit(1); }).detach();
             PumpUntil([] { return false; }, 600000);
         },
         7, "exit\\(1\\) was called on a thread other than the UI thread.*close path: ui 1, by exit 1"},
        {"on another thread, before a singleton made after the close path was set",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             SingletonMadeLater::GetInstance();
             std::thread([] { std::exit(1); }).detach();
             PumpUntil([] { return false; }, 600000);
         },
         7, "exit\\(1\\) was called on a thread other than the UI thread.*close path: ui 1, by exit 1"},
        {"during the close path",
         [] {
             plat::SetClosePath([](bool) -> int { std::exit(3); });
             plat::TakeClosePath();
         },
         3, "exit\\(3\\) was called during the program's close path: the program ends at once with 3"},
        {"after the close path",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             plat::TakeClosePath();
             std::exit(1);
         },
         7, "close path: ui 1, by exit 0"},
        {"without a close path",
         [] {
             std::atexit([] { std::fputs("exit-time handlers ran\n", stderr); });
             plat::SetClosePath(SayWhereItRuns);
             plat::SetClosePath({});
             std::exit(5);
         },
         5, "exit-time handlers ran"},
        {"a close path that never returns",
         [] {
             plat::SetClosePath(
                 [](bool) -> int {
                     plat::ClosePathWaitsFor("a wait that never ends");
                     Block();
                 },
                 200);
             std::exit(1);
         },
         plat::kCloseOverBound,
         "the close path did not end within 200 ms: it still waited for a wait that never ends; the program ends "
         "without it \\(status 5\\)"},
        {"a UI thread that never takes the close path",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             std::thread([] { std::exit(1); }).detach();
             Block();
         },
         plat::kCloseNotTaken, "the UI thread did not begin the close path within 10000 ms of exit\\(1\\).*\\(status 6\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        EXPECT_EXIT(
            {
                FailOnHang();
                c.run();
            },
            ::testing::ExitedWithCode(c.code), c.said);
    }
}

// exit() on a thread of the terminal library (here in the status report of a terminal that comes
// online), while the close path stops the link: the link's stop waits for that thread, which never
// ends, and gives up after its bound; the close path then ends the process.
TEST(ClosePathTest, AnExitOnATerminalLinkThreadEndsTheProcessThoughTheLinkWaitsForIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestApp();
    EXPECT_EXIT(
        {
            FailOnHang();
            plat::SetClosePath([](bool) {
                std::fprintf(stderr, "the link's stop: %d\n", ORVANTIS_UnInit());
                return 7;
            });
            const std::string centre = testnet::Get().Ip(1);
            ORVANTIS_ext_SetCentreAccount("kelvo", "kelvo");
            const auto exitOnline = [](int, void*, const char*) -> int { std::exit(1); };
            const auto storeNothing = [](void*, const void*, const char*) { return 2; };
            if (ORVANTIS_Init(0, exitOnline, storeNothing, centre.c_str()) != 1) std::_Exit(98);
            orv::proto::Link terminal(
                orv::proto::Connect(centre, ORVANTIS_ext_GetListenPort(), 2000, testnet::Get().Ip(10)));
            orvtest::SendHello(terminal, 1001);
            PumpUntil([] { return false; }, 600000);
        },
        ::testing::ExitedWithCode(7),
        "exit\\(1\\) was called on a thread other than the UI thread.*thread\\(s\\) of the terminal library "
        "still run.*the link's stop: 500");
}

}  // namespace
