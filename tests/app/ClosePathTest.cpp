// The ways the process ends once the program has set its close path: an exit() that a library calls on
// the UI thread, or on another thread (handed to the UI thread), takes the close path once and ends with
// its code; one during the close path ends at once with its own status, one after it with the close
// path's code; without a close path exit() is the C library's. Each case ends a process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "common/QtApp.h"
#include "platform/post/Post.h"
#include "platform/win/Process.h"

namespace {

int SayWhereItRuns(bool byExit)
{
    std::fprintf(stderr, "close path: ui %d, by exit %d\n", plat::IsUiThread(), byExit);
    return 7;
}

TEST(ClosePathTest, AnExitTakesTheClosePathOnceOnTheUiThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the close path is set once a run
    TestApp();
    const struct Case {
        const char* route;
        std::function<void()> run;
        int code;
        const char* said;
    } cases[] = {
        {"on the UI thread",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             plat::ProgramExit(1);
         },
         7, "ended \\(status 1\\) while it ran: closing in order first.*close path: ui 1, by exit 1"},
        {"on another thread",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             std::thread([] { plat::ProgramExit(1); }).detach();
             PumpUntil([] { return false; });
         },
         7, "closing on the UI thread.*close path: ui 1, by exit 1"},
        {"during the close path",
         [] {
             plat::SetClosePath([](bool) {
                 plat::ProgramExit(3);
                 return 7;
             });
             plat::TakeClosePath();
         },
         3, "ended \\(status 3\\) during its close path: ending at once"},
        {"after the close path",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             plat::TakeClosePath();
             plat::ProgramExit(1);
         },
         7, "close path: ui 1, by exit 0"},
        {"without a close path",
         [] {
             std::atexit([] { std::fputs("exit-time handlers ran\n", stderr); });
             plat::ProgramExit(5);
         },
         5, "exit-time handlers ran"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(c.code), c.said);
    }
}

}  // namespace
