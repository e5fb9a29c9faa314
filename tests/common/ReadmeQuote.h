#pragma once
// The words of the program that the README quotes, checked against what the program printed: the README
// holds the quote (wrapped over its lines as it may be), and each run of the quote between its "..." stands
// in the printed text, in that order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline void ExpectReadmeQuotes(const std::string& quote, const std::string& printed)
{
    std::ifstream file(std::string(std::getenv("ORV_SOURCE_DIR")) + "/README.md");
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::string readme;  // white space folded, as the lines wrap a quote
    for (const char c : bytes.str()) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || (!readme.empty() && readme.back() != ' ')) readme += blank ? ' ' : c;
    }
    EXPECT_NE(readme.find("`" + quote + "`"), std::string::npos) << "the README does not quote: " << quote;
    size_t at = 0;
    for (size_t from = 0; from <= quote.size();) {
        const size_t end = std::min(quote.find("...", from), quote.size());
        const std::string run = quote.substr(from, end - from);
        from = end + 3;
        if (run.empty()) continue;
        at = printed.find(run, at);
        EXPECT_NE(at, std::string::npos) << "not printed: " << run << "\nin: " << printed;
        if (at == std::string::npos) return;
        at += run.size();
    }
}
