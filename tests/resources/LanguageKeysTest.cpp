// Every language key the code reads must exist in all three language files.
// The code's look-ups are found by scanning the sources for GetText("key", "section"),
// GetLangText("key", "section") and LANG_KEY("key", "section") with literal texts. The wrappers take a
// LangKey, which only LANG_KEY makes; the scan also makes sure nothing else calls its maker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/text/Text.h"
#include "platform/win/IniFile.h"

namespace fs = std::filesystem;

namespace {
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A C++ string literal's text: \" and \\ stand for the character itself.
std::string Unescape(const std::string& literal)
{
    std::string out;
    for (size_t i = 0; i < literal.size(); ++i) out += literal[i] == '\\' && i + 1 < literal.size() ? literal[++i] : literal[i];
    return out;
}

std::set<std::pair<std::string, std::string>> ScanKeys(const std::string& root, std::vector<std::string>* makers)
{
    static const std::regex call(R"re(\b(?:GetText|GetLangText|LANG_KEY)\s*\(\s*"((?:[^"\\]|\\.)*)"\s*,\s*"((?:[^"\\]|\\.)*)")re");
    std::set<std::pair<std::string, std::string>> keys;
    for (const char* top : {"app", "ui", "store", "device", "personnel", "records", "system", "attendance", "platform"}) {
        fs::path dir = fs::path(root) / top;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream f(entry.path());
            std::stringstream ss;
            ss << f.rdbuf();
            std::string text = ss.str();
            for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
                keys.insert({Unescape((*it)[2].str()), Unescape((*it)[1].str())});
            if (text.find("FromLiterals_") != std::string::npos && entry.path().filename() != "Language.h")
                makers->push_back(entry.path().string());
        }
    }
    return keys;
}
}  // namespace

TEST(LanguageFiles, HoldEveryKeyTheCodeReads)
{
    std::string src = Env("ORV_SOURCE_DIR"), bin = Env("ORV_BIN_DIR");
    ASSERT_FALSE(src.empty());
    std::vector<std::string> makers;
    auto keys = ScanKeys(src, &makers);
    ASSERT_FALSE(keys.empty());
    EXPECT_TRUE(makers.empty()) << "a LangKey made without LANG_KEY in " << makers.front();
    for (const char* file : {"English.ini", "Chinese.ini", "Big5_Chinese.ini"}) {
        plat::IniData data;
        ASSERT_TRUE(data.Load(bin + "/Config/" + file)) << file;
        for (const auto& [section, key] : keys)
            EXPECT_NE(data.Find(section, key), nullptr) << file << " lacks [" << section << "] " << key;
    }
}

// A log row holds 79 bytes of text in the platform's code page, and many rows put a person's name (up
// to 31 bytes) and a colon before the text of their key: every text of the log's section fits after
// them, so that no row is cut.
TEST(LanguageFiles, LogTextsFitALogRowAfterTheLongestName)
{
    std::string src = Env("ORV_SOURCE_DIR"), bin = Env("ORV_BIN_DIR");
    ASSERT_FALSE(src.empty());
    std::vector<std::string> makers;
    size_t checked = 0;
    for (const char* file : {"English.ini", "Chinese.ini", "Big5_Chinese.ini"}) {
        plat::IniData data;
        ASSERT_TRUE(data.Load(bin + "/Config/" + file)) << file;
        for (const auto& [section, key] : ScanKeys(src, &makers)) {
            const std::string* text = section == "SYSTEM LOG" ? data.Find(section, key) : nullptr;
            if (!text) continue;
            ++checked;
            EXPECT_LE(ToAnsi(*text).size(), 79u - 32u) << file << " [" << section << "] " << key << "=" << *text;
        }
    }
    EXPECT_GT(checked, 100u);
}
