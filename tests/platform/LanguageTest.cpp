/*
 * Checks how the shared CLanguage object picks a language file, returns its texts in CP936 and
 * maps a nation's name to an index. The fixture writes three small files into a temporary program
 * folder. Each test calls SetLanguage before it reads, because the object and its chosen language
 * outlive a single test.
 */
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "platform/text/Language.h"
#include "platform/win/ProgramFolder.h"

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetProgramFolder(dir.Path());
        dir.Write("Config/English.ini", "[COMMON]\nHan=Han\nOther=Other\n[TIPS]\nLong=" + std::string(250, 'L') + "\n");
        dir.Write("Config/Chinese.ini", "[COMMON]\nHan=汉族\nOther=其他\n[TIPS]\nHello=你好\n");
        dir.Write("Config/Big5_Chinese.ini", "[TIPS]\nHello=妳好\n");
    }
    void TearDown() override
    {
        // The last probe refers to an array inside a finished test, so it must not stay installed.
        CLanguage::SetLocaleProbe(nullptr);
        plat::SetProgramFolder("");
    }
    TempDir dir;
    CLanguage* lang = TSingleton<CLanguage>::GetInstance();
};

TEST_F(LanguageTest, ChoosesTheFile)
{
    // With a request of -1 the probed locale decides, and its values count together: {2052, 936,
    // 2052} stores 1, but a third value of 1033 stores 0 and a second of 866 stores 3.
    struct Case { int requested; LocaleInfo locale; int stored; const char* file; } cases[] = {
        {0, {}, 0, "English.ini"},
        {2, {}, 2, "Big5_Chinese.ini"},
        {5, {}, 1, "Chinese.ini"},
        {1, {}, 1, "Chinese.ini"},
        {-1, {1036, 1252, 1036}, 5, "English.ini"},
        {-1, {2052, 936, 1049}, 3, "English.ini"},
        {-1, {2052, 936, 2052}, 1, "Chinese.ini"},
        {-1, {2052, 936, 1033}, 0, "English.ini"},
        {-1, {2052, 866, 2052}, 3, "English.ini"},
        {-1, {1045, 1250, 1045}, 6, "English.ini"},
        {-1, {1028, 950, 1028}, 0, "English.ini"},
    };
    for (const auto& c : cases) {
        CLanguage::SetLocaleProbe([&c] { return c.locale; });
        lang->SetLanguage(c.requested);
        EXPECT_EQ(lang->GetLanguageType(), c.stored) << c.requested;
        EXPECT_EQ(std::string(lang->GetFile().GetFileName()), dir.Path() + "/Config/" + c.file);
    }
}

TEST_F(LanguageTest, ReadsTextsInAnsi)
{
    lang->SetLanguage(1);
    EXPECT_EQ(lang->GetText("Hello", "TIPS"), "\xC4\xE3\xBA\xC3");  // 你好 in CP936
    EXPECT_EQ(GetLangText("Missing", "TIPS"), "");                 // a missing key is empty, not the key
    lang->SetLanguage(0);
    char out[200];
    lang->GetText("Long", "TIPS", out);
    EXPECT_EQ(std::string(out), std::string(199, 'L'));  // cut to the 200-byte buffer
}

TEST_F(LanguageTest, NationIndex)
{
    // Names are matched in CP936 against the chosen file's texts, not its keys, so "Han" gives 0
    // here.
    lang->SetLanguage(1);
    EXPECT_EQ(GetNationIndex("\xBA\xBA\xD7\xE5"), 1);   // 汉族
    EXPECT_EQ(GetNationIndex("\xC6\xE4\xCB\xFB"), 57);  // 其他
    EXPECT_EQ(GetNationIndex("Han"), 0);
    EXPECT_EQ(GetNationIndex(""), 0);
}
