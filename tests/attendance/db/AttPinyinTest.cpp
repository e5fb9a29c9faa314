#include <gtest/gtest.h>

#include "attendance/db/AttPinyin.h"
#include "platform/text/Text.h"

TEST(AttPinyin, Initials)
{
    struct Case { std::string nameUtf8; std::string initials; } cases[] = {
        {"张三李四", "ZSLS"},
        {"王a1小b明", "WXM"},            // ASCII is skipped
        {"John Smith", ""},
        {"张，三", ToAnsi("Z，S")},       // a full-width mark keeps its two bytes
        {"亍丌兀乜", "CJWN"},            // second level (0xD8..)
        {"張三", "S"},                   // 張 is a GBK extension: skipped whole, 三 still S
        {"測試王", "W"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MakePinyinInitials(ToAnsi(c.nameUtf8)), c.initials) << c.nameUtf8;

    // 40 characters give 32 initials; kept marks never end cut in half.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "王";
    EXPECT_EQ(MakePinyinInitials(ToAnsi(many)), std::string(32, 'W'));
    std::string marks = "王";
    for (int i = 0; i < 20; ++i) marks += "，";
    std::string got = MakePinyinInitials(ToAnsi(marks));
    EXPECT_EQ(got.size(), 31u);
    EXPECT_EQ(got[0], 'W');
    // A lead byte cut off at the end is ignored.
    EXPECT_EQ(MakePinyinInitials(ToAnsi("王") + "\xD5"), "W");
}

TEST(AttPinyin, SecondLevelTable)
{
    // The first row of the second level; positions of the radical strokes are left free.
    const std::string expected = "CJWGNSPGCGNE?Y?BTYYZDXYKYGT?JNNJQ";
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != '?') {
            EXPECT_EQ(kAttPinyinLevel2[i], expected[i]) << i;
        }
    for (int i = 0; i < 3008; ++i) {
        char c = kAttPinyinLevel2[i];
        EXPECT_TRUE((c >= 'A' && c <= 'Z' && c != 'I' && c != 'U' && c != 'V') || c == '[') << i;
    }
    EXPECT_EQ(kAttPinyinLevel2[3008], '\0');
}
