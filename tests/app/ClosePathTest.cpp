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
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/QtApp.h"
#include "common/TestNet.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/post/Post.h"
#include "platform/win/Process.h"
#include "platform/win/Singleton.h"
#include "platform/win/Workers.h"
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

// Hands each line that `command` writes to `line`; false when it could not run, failed or wrote nothing.
bool EachLine(const std::string& command, const std::function<void(std::string_view)>& line)
{
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return false;
    char* buffer = nullptr;
    size_t size = 0;
    bool any = false;
    for (ssize_t n; (n = ::getline(&buffer, &size, out)) > 0; any = true) {
        std::string_view l(buffer, size_t(n));
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
        line(l);
    }
    std::free(buffer);
    return ::pclose(out) == 0 && any;
}

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// An exit-time destructor that the code registers once it runs, not before main: what it destroys
// (empty when the code does not name it), its destructor and the function that made the object.
struct LateDestructor {
    std::string object, destructor, madeIn;
};

// The exit-time destructors (calls of __cxa_atexit in objdump's disassembly, demangled) that the code of
// `file` registers while the program runs: in the program, those of function-local static objects other
// than the singletons (TSingleton: its making registers the close path's handler again, after it); in a
// module loaded at run time, every one. *read: the disassembly was read.
std::vector<LateDestructor> LateDestructors(const std::string& file, bool module, bool* read)
{
    std::set<std::string> singletons;  // the classes of TSingleton<X>
    constexpr std::string_view kHead = "TSingleton<", kTail = ">::GetInstance()::instance";
    EachLine("nm -C '" + file + "'", [&](std::string_view l) {
        const size_t at = l.find(kHead);
        if (at != std::string_view::npos && l.size() > kTail.size() && l.substr(l.size() - kTail.size()) == kTail)
            singletons.insert(std::string(l.substr(at + kHead.size(), l.size() - kTail.size() - at - kHead.size())));
    });
    std::vector<LateDestructor> late;
    std::string function;
    std::vector<std::string> names;  // the symbols named since the function began or the last registration
    *read = EachLine("objdump -d --no-show-raw-insn -C '" + file + "'", [&](std::string_view l) {
        if (!l.empty() && l.find_first_not_of("0123456789abcdef") == l.find(" <") && l.size() > 2 &&
            l.substr(l.size() - 2) == ">:") {
            const size_t open = l.find(" <");
            function = std::string(l.substr(open + 2, l.size() - open - 4));
            names.clear();
            return;
        }
        if (l.find("<__cxa_atexit@") != std::string_view::npos && !StartsWith(function, "__cxa_atexit@")) {
            std::string destructor, object;
            bool singleton = StartsWith(function, kHead);
            for (const std::string& name : names) {
                if (name.find("::~") != std::string::npos) destructor = name;
                singleton = singleton || StartsWith(name, kHead);
                // A function-local static object: "f(...)::name" or "f(...) const::name".
                std::string plain = name;
                for (size_t a; (a = plain.find("(anonymous namespace)")) != std::string::npos;)
                    plain.replace(a, 21, "{}");
                const size_t colons = plain.rfind("::");
                if (colons == std::string::npos || plain.find_first_of("()<> ", colons) != std::string::npos) continue;
                size_t end = colons;
                if (end >= 6 && plain.compare(end - 6, 6, " const") == 0) end -= 6;
                if (end > 0 && plain[end - 1] == ')') object = name;
            }
            // The destructor tells whose object it is; without it, a singleton named nearby.
            if (!destructor.empty()) {
                singleton = StartsWith(function, kHead);
                for (const std::string& s : singletons) singleton = singleton || StartsWith(destructor, s + "::~");
            }
            const bool init = StartsWith(function, "_GLOBAL__sub_I") || StartsWith(function, "__static_initialization");
            if (module || !(init || singleton)) late.push_back({object, destructor, function});
            names.clear();
            return;
        }
        const size_t hash = l.find("# ");
        const size_t open = hash == std::string_view::npos ? hash : l.find(" <", hash);
        if (open == std::string_view::npos || l.back() != '>') return;
        std::string name(l.substr(open + 2, l.size() - open - 3));
        if (const size_t plus = name.rfind("+0x"); plus != std::string::npos) name.erase(plus);
        if (name != "__dso_handle") names.push_back(std::move(name));
    });
    return late;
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
        {"on a worker, before the static objects made since (a library's, made without a renewal)",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             static MadeLater later;
             plat::StartWorker("exiting", [] { std::exit(1); });
             PumpUntil([] { return false; }, 600000);
         },
         7, "exit\\(1\\) was called on a thread other than the UI thread.*worker exiting called exit\\(\\).*close path: ui 1, by exit 1"},
        {"on a thread of the program's own, before the static objects made since",
         [] {
             plat::SetClosePath(SayWhereItRuns);
             static MadeLater later;
             plat::Thread([] { std::exit(1); }).detach();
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
        {"on another thread, the terminal library's options first used after the handler's renewal",
         [] {
             // What the link's threads read while the close path runs: never destroyed by the exit().
             plat::SetClosePath([](bool) {
                 std::fprintf(stderr, "options in the close path: %d\n", ORVANTIS_ext_SetOptions("heartbeat_ms=2000"));
                 return 7;
             });
             plat::RenewExitHandler();
             if (ORVANTIS_ext_SetOptions("heartbeat_ms=1000") != 1) std::_Exit(98);
             std::thread([] { std::exit(1); }).detach();
             PumpUntil([] { return false; }, 600000);
         },
         7, "exit\\(1\\) was called on a thread other than the UI thread.*options in the close path: 1"},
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

// Nothing the program makes once it runs is destroyed by an exit() on another thread: that thread runs
// the destructors of the static objects made after the close path's handler before the handler, while
// the terminal link, the workers and the UI thread still use them. Such objects are made once and kept
// (a pointer to them in static storage), and the modules loaded while the program runs have no static
// object with a destructor. Read from the code of the program and of its modules.
TEST(ClosePathTest, NothingMadeWhileTheProgramRunsHasAnExitTimeDestructor)
{
    const std::filesystem::path bin = std::getenv("ORV_BIN_DIR");
    std::vector<std::pair<std::string, bool>> files{{(bin / "OrvantisMngPlatform").string(), false}};
    for (const auto& entry : std::filesystem::directory_iterator(bin))
        if (entry.path().extension() == ".so") files.emplace_back(entry.path().string(), true);
    for (const auto& [file, module] : files) {
        SCOPED_TRACE(file);
        bool read = false;
        std::string found;
        for (const LateDestructor& d : LateDestructors(file, module, &read))
            found += "\n  " + (d.object.empty() ? "an object" : d.object) + ", made in " + d.madeIn +
                     ", destroyed by " + (d.destructor.empty() ? "a destructor not named" : d.destructor);
        EXPECT_TRUE(read) << "objdump could not read it";
        EXPECT_EQ(found, "") << "static objects an exit() would destroy under the threads that use them:" << found;
    }
}

}  // namespace
