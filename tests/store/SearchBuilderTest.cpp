#include <gtest/gtest.h>

#include "store/SearchBuilder.h"

namespace {

using search::Value;

TEST(SearchBuilder, PatternsAreEscapedAndCutAtACharacterBoundary)
{
    struct Case { std::string text; std::string pattern; };
    const std::string c3 = "\xE4\xB8\xAD";  // one three-byte character
    const Case cases[] = {
        {"", "%%"},
        {"Li", "%Li%"},
        {"50%_a\\b", "%50\\%\\_a\\\\b%"},
        {"O'Brien", "%O'Brien%"},
        {std::string(61, 'a'), "%" + std::string(61, 'a') + "%"},
        {std::string(62, 'a'), "%" + std::string(61, 'a') + "%"},
        {std::string(200, 'a'), "%" + std::string(61, 'a') + "%"},
        {std::string(59, 'a') + c3, "%" + std::string(59, 'a') + "%"},  // 62 bytes: the character goes whole
    };
    for (const Case& c : cases) EXPECT_EQ(search::ContainsPattern(c.text), c.pattern) << c.text;
}

TEST(SearchBuilder, BirthdayBoundsOfAnAgeRange)
{
    EXPECT_EQ(search::BirthdayLowerBound(2024, 30), 68620);
    EXPECT_EQ(search::BirthdayUpperBound(2024, 20), 76650);
    EXPECT_EQ(search::BirthdayLowerBound(2024, 200), 0);
}

TEST(SearchBuilder, AdvancedSearchBindsEachTextInItsOwnPattern)
{
    search::Params p;
    p.name = "Alice";
    // GCC 12 at -O3 takes the copy of this short literal for a read of uninitialised bytes: a known
    // false positive of that compiler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    p.idCard = "42";
#pragma GCC diagnostic pop
    p.fromNo = 1;
    p.toNo = 2;
    p.birthFrom = 3;
    p.birthTo = 4;
    search::Query q;
    ASSERT_TRUE(search::Build(5, p, q));
    EXPECT_EQ(q.values, (std::vector<Value>{Value::Number(1), Value::Number(2), Value::Number(3), Value::Number(4),
                                            Value::Text("%Alice%"), Value::Text("%42%")}));
    // No value ever enters the SQL text.
    EXPECT_EQ(q.where.find("Alice"), std::string::npos);
    EXPECT_EQ(q.where.find("42"), std::string::npos);

    search::Query none;
    for (int kind : {-1, 6, 15, 22, 31, 38, 47, 54, 63, 67, 255}) EXPECT_FALSE(search::Build(kind, p, none)) << kind;
}

}  // namespace
