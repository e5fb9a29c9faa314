// The terminal library's options as a site writes them in ORVANTIS_OPTIONS (read once, at their first
// use) and as the platform applies them later (ORVANTIS_ext_SetOptions): names no longer used are taken
// and said once; an unknown name or a bad value is said and left out, and the options around it apply.
// Each case in a process of its own, whose first use of the options reads the case's environment.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "platform/orvantis/Options.h"
#include "platform/orvantis/OrvantisApi.h"

namespace {

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// In the case's process: the options ORVANTIS_OPTIONS=env gives, then what applying `more` answers and
// leaves, and how many lines of the library's log hold each of `said`; the log after it.
std::string Report(const char* env, const char* more, const std::vector<std::string>& said)
{
    ::setenv("ORVANTIS_OPTIONS", env, 1);
    TempDir dir;
    const std::string file = dir.File("log");
    std::fflush(stderr);
    const int err = ::dup(2);
    if (!std::freopen(file.c_str(), "w", stderr)) std::_Exit(90);
    const Options first = GetOptions();
    const int applied = ORVANTIS_ext_SetOptions(more);
    const Options then = GetOptions();
    std::fflush(stderr);
    ::dup2(err, 2);
    std::stringstream log;
    log << std::ifstream(file).rdbuf();
    std::string report = "first: frame_ms=" + std::to_string(first.frameMs) +
                         " heartbeat_ms=" + std::to_string(first.heartbeatMs) + " targets=";
    for (size_t i = 0; i < first.discoveryTargets.size(); ++i) report += (i ? "," : "") + first.discoveryTargets[i];
    report += "; applied " + std::to_string(applied) + ": request_ms=" + std::to_string(then.requestMs) +
              " frame_ms=" + std::to_string(then.frameMs) + ";";
    for (const std::string& s : said) report += " [" + s + "] " + std::to_string(Occurrences(log.str(), s));
    return report + "\n" + log.str();
}

TEST(OptionsTest, RetiredNamesAreSaidOnceAndAnUnknownNameOrValueLeavesTheOthersApplied)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the environment is read at first use
    const std::vector<std::string> said = {"frame_floor is no longer used", "frame_floor_ms is no longer used",
                                           "is no option", "is refused", "is no name=value"};
    const struct Case {
        const char* what;
        const char* env;
        const char* more;
        const char* report;
    } cases[] = {
        {"the retired names of an older site, around options that apply",
         "frame_floor=0;frame_ms=1234;discovery_targets=127.0.0.1;frame_floor_ms=500",
         "frame_floor=0;request_ms=777",
         "first: frame_ms=1234 heartbeat_ms=5000 targets=127.0.0.1; applied 1: request_ms=777 frame_ms=1234; "
         "\\[frame_floor is no longer used\\] 1 \\[frame_floor_ms is no longer used\\] 1 \\[is no option\\] 0 "
         "\\[is refused\\] 0 \\[is no name=value\\] 0"},
        {"an unknown name between options that apply, in the environment and applied later",
         "heartbeat_ms=2000;frame_flor=0;frame_ms=1234", "request_ms=777;bogus=1;frame_ms=4321",
         "first: frame_ms=1234 heartbeat_ms=2000 targets=broadcast; applied 2: request_ms=777 frame_ms=4321; "
         "\\[frame_floor is no longer used\\] 0 \\[frame_floor_ms is no longer used\\] 0 \\[is no option\\] 2 "
         "\\[is refused\\] 0 \\[is no name=value\\] 0"},
        {"bad values and an item without a value",
         "frame_ms=abc;heartbeat_ms=0;discovery_targets=127.0.0.1;dead_ms", "frame_ms=-5;request_ms=777",
         "first: frame_ms=30000 heartbeat_ms=5000 targets=127.0.0.1; applied 2: request_ms=777 frame_ms=30000; "
         "\\[frame_floor is no longer used\\] 0 \\[frame_floor_ms is no longer used\\] 0 \\[is no option\\] 0 "
         "\\[is refused\\] 3 \\[is no name=value\\] 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                std::fprintf(stderr, "\n%s", Report(c.env, c.more, said).c_str());
                std::fflush(stderr);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), c.report);
    }
}

}  // namespace
