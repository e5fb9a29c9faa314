// The main of a subsystem's test executable, which holds the tests of several CTest tests. Each CTest
// test names its own source files in ORV_TEST_SOURCES (paths below the source folder, separated by
// ':'); only the tests defined in those files run, so each CTest test keeps a process of its own as
// before. Without the variable (a person running the executable by hand) every test runs; a
// --gtest_filter given on the command line wins over the variable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/Allocator.h"

namespace {

// A source path as the compiler saw it, without leading "./" and "../".
std::string Plain(std::string path)
{
    for (;;) {
        if (path.rfind("./", 0) == 0) path.erase(0, 2);
        else if (path.rfind("../", 0) == 0) path.erase(0, 3);
        else return path;
    }
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0 &&
           (text.size() == tail.size() || text[text.size() - tail.size() - 1] == '/');
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* listed = std::getenv("ORV_TEST_SOURCES");
    if (listed && *listed && GTEST_FLAG_GET(filter) == "*") {
        std::vector<std::string> sources;
        std::istringstream in(listed);
        for (std::string source; std::getline(in, source, ':');)
            if (!source.empty()) sources.push_back(source);
        std::string filter;
        const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
        for (int s = 0; s < all.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *all.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& test = *suite.GetTestInfo(t);
                const std::string file = Plain(test.file());
                for (const std::string& source : sources)
                    if (EndsWith(file, source)) {
                        filter += (filter.empty() ? "" : ":") + std::string(test.test_suite_name()) + "." + test.name();
                        break;
                    }
            }
        }
        if (filter.empty()) {
            std::fprintf(stderr, "no test is defined in %s\n", listed);
            return 1;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    // The allocator as the program's main sets it: no thread's arena keeps what the picture checks gave
    // back (the tests of their memory budget measure the process's peak).
    plat::SetProgramAllocator();
    return RUN_ALL_TESTS();
}
