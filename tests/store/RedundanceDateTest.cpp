/*
 * Checks a date step that changes day, year and month in place: month ends, the century leap rule
 * (1900 no, 2000 yes) and a month 13 left as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "store/Redundance.h"

TEST(Redundance, AddOneDay)
{
    struct Case { int d, y, m, ed, ey, em; } cases[] = {
        {28, 2023, 2, 1, 2023, 3},  {28, 2024, 2, 29, 2024, 2}, {29, 2024, 2, 1, 2024, 3},
        {28, 1900, 2, 1, 1900, 3},  {28, 2000, 2, 29, 2000, 2}, {30, 2024, 4, 1, 2024, 5},
        {31, 2024, 12, 1, 2025, 1}, {5, 2024, 13, 5, 2024, 13}, {15, 2024, 7, 16, 2024, 7},
    };
    for (auto c : cases) {
        EXPECT_EQ(CRedundance::AddOneDay(c.d, c.y, c.m), 1);
        EXPECT_EQ(std::vector<int>({c.d, c.y, c.m}), std::vector<int>({c.ed, c.ey, c.em}));
    }
}
