/*
 * Checks the conversions between UTF-8 and CP936, the cutting of text to fixed-size fields, the
 * length limits, and the reading of a file into a buffer. A cut keeps a character whole or drops
 * it whole, and bytes that cannot be converted become question marks instead of ending the text.
 * The Chinese samples take three bytes a character in UTF-8 and two in CP936, so the same text can
 * fit a field in one form and not in the other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/TempDir.h"
#include "platform/text/Counted.h"
#include "platform/text/Text.h"

namespace {
const std::string kZhongUtf8 = "中";      // U+4E2D
const std::string kZhongAnsi = "\xD6\xD0";  // its CP936 form
}  // namespace

TEST(Text, ACountTakesItsNounInTheNumberItNeeds)
{
    EXPECT_EQ(Counted(0, "user", "users"), "0 users");
    EXPECT_EQ(Counted(1, "user", "users"), "1 user");
    EXPECT_EQ(Counted(2, "person", "persons"), "2 persons");
}

TEST(Text, ConvertsBothWays)
{
    EXPECT_EQ(ToAnsi("abc " + kZhongUtf8 + "文"), "abc " + kZhongAnsi + "\xCE\xC4");
    EXPECT_EQ(ToUtf8("abc " + kZhongAnsi), "abc " + kZhongUtf8);
    EXPECT_EQ(ToAnsi(""), "");
    // No CP936 form (emoji, Thai) becomes '?', one per character; the rest is kept.
    EXPECT_EQ(ToAnsi("a\xF0\x9F\x98\x80" "b\xE0\xB8\x81" "c"), "a?b?c");
    // Broken input never stops the conversion.
    EXPECT_EQ(ToUtf8("x\xD6"), "x?");
    EXPECT_EQ(ToAnsi("x\xE4\xB8"), "x?");
    std::string s = kZhongUtf8;
    UTF8ToAnsi(s);
    EXPECT_EQ(s, kZhongAnsi);
    AnsiToUTF8(s);
    EXPECT_EQ(s, kZhongUtf8);
}

TEST(Text, AnInvalidByteBecomesOneQuestionMarkAndTheNextByteIsKept)
{
    // Literals such as "\x81" "0" are split because a hex escape takes every hex digit that
    // follows, so "\x810" would be a single escape.
    struct Case {
        const char* name;
        std::string ansi, utf8;
    } cases[] = {
        {"lead byte before a space", "\x81 z", "? z"},
        {"lead byte before a control byte", "\x81\x7Fz", "?\x7Fz"},
        {"lead byte before a digit", "\x81" "0" + kZhongAnsi, "?0" + kZhongUtf8},
        {"lead byte at the end", "ab\x81", "ab?"},
        {"a byte that never starts a character", "\xFF" "a", "?a"},
        {"two bad bytes", "\xFF\xFF", "??"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.ansi), c.utf8) << c.name;
}

TEST(Text, FieldsCutAtCharacterBoundaries)
{
    char field[6];
    // The X filling shows that CopyToField clears the tail: "ab" and one character fill bytes 0 to
    // 3, a second character would leave no room for the NUL, and bytes 4 and 5 must read 0.
    std::memset(field, 'X', sizeof(field));
    CopyToField(field, sizeof(field), "ab" + kZhongAnsi + kZhongAnsi);  // 6 bytes into 5 + NUL
    EXPECT_EQ(FieldText(field, sizeof(field)), "ab" + kZhongAnsi);
    EXPECT_EQ(field[4], 0);
    EXPECT_EQ(field[5], 0);

    char name[32] = {};
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += kZhongAnsi;
    CopyToField(name, sizeof(name), ten);
    FieldToUTF8(name, sizeof(name));  // 30 UTF-8 bytes fit
    EXPECT_EQ(std::strlen(name), 30u);
    FieldFromUTF8(name, sizeof(name));
    EXPECT_EQ(FieldText(name, sizeof(name)), ten);

    std::string eleven = ten + kZhongAnsi;
    CopyToField(name, sizeof(name), eleven);
    FieldToUTF8(name, sizeof(name));  // 33 bytes do not fit: 10 whole characters remain
    EXPECT_EQ(std::strlen(name), 30u);
    EXPECT_EQ(Utf8PrefixLength(kZhongUtf8 + kZhongUtf8, 5), 3u);
    EXPECT_EQ(AnsiPrefixLength("a" + kZhongAnsi, 2), 1u);
}

TEST(Text, LengthCheck)
{
    // Plain ASCII may take 31 bytes, but text with Chinese in it is held to 20 CP936 bytes in all:
    // ten characters make 20 and pass, while 19 letters and one character make 21 and fail.
    struct Case { std::string text; bool ok; } cases[] = {
        {std::string(31, 'a'), true},
        {std::string(32, 'a'), false},
        {[] { std::string s; for (int i = 0; i < 10; ++i) s += "\xD6\xD0"; return s; }(), true},
        {[] { std::string s; for (int i = 0; i < 11; ++i) s += "\xD6\xD0"; return s; }(), false},
        {std::string(19, 'a') + "\xD6\xD0", false},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextLengthAcceptable(c.text.c_str(), 31, 20, false), c.ok) << c.text.size();
    EXPECT_FALSE(TextLengthAcceptable("", 31, 20, true));
}

TEST(Text, ReadFileToBuffer)
{
    TempDir dir;
    std::vector<char> buffer(kFileBufferSize);
    std::string almost = dir.Write("a.jpg", std::string(0x7FFFF, 'x'));
    std::string full = dir.Write("b.jpg", std::string(0x80000, 'y'));
    std::string empty = dir.Write("c.jpg", "");
    EXPECT_EQ(ReadFileToBuffer(almost.c_str(), buffer.data()), 0x7FFFF);
    EXPECT_EQ(buffer[0x7FFFE], 'x');
    // Clears the x left by the first read, so that a 0 afterwards proves the larger file was only
    // measured. A caller must check the result before using the buffer.
    buffer[0] = 0;
    EXPECT_EQ(ReadFileToBuffer(full.c_str(), buffer.data()), 0x80000);
    EXPECT_EQ(buffer[0], 0);  // not read
    EXPECT_EQ(ReadFileToBuffer(empty.c_str(), buffer.data()), 0);
    EXPECT_EQ(ReadFileToBuffer(dir.File("none").c_str(), buffer.data()), 0);
}
