// Paging, page-number buttons, check-box layouts and tip pictures of a list page.
#include <gtest/gtest.h>

#include <vector>

#include "ui/core/PageModel.h"

namespace {
// Checks the arithmetic behind a list page without creating a widget: which page numbers the pager
// shows, where its buttons lie, which check boxes a layout has and which tip picture belongs to a
// language. The pager keeps its state in plain fields that the tests set directly. A button press
// only reports whether the page has to be loaded; UpdatePageNumbers is then called to renumber and
// mark the buttons.
std::vector<int> Shown(const PagerModel& m)
{
    return std::vector<int>(m.numbers, m.numbers + m.shown);
}

// Sets the page count directly instead of through SetTotal, so a case can name its pages without
// working out a row total.
PagerModel At(int pages, int current)
{
    PagerModel m;
    m.pageCount = pages;
    m.currentPage = current;
    m.UpdatePageNumbers();
    return m;
}
}  // namespace

TEST(PagerModel, PressesRenumberAndMarkTheShownPage)
{
    // Each step: a button press, then the page, the numbers shown and the marked button.
    struct Step { int button; int page; std::vector<int> numbers; int marked; };
    // Buttons 1 to 5 carry numbers, 6 goes back and 7 goes forward. Up to five numbers are shown
    // with the current page in the middle, held within the ends: page 7 of 10 shows 5 to 9 and
    // marks button 3, but page 9 cannot be centred, so 6 to 10 stay and button 4 is marked.
    struct Case { int pages, current; std::vector<int> before; std::vector<Step> steps; } cases[] = {
        {6, 5, {2, 3, 4, 5, 6}, {{1, 2, {1, 2, 3, 4, 5}, 2}}},
        {10, 6, {4, 5, 6, 7, 8}, {{7, 7, {5, 6, 7, 8, 9}, 3}, {7, 8, {6, 7, 8, 9, 10}, 3}, {7, 9, {6, 7, 8, 9, 10}, 4}}},
        {6, 3, {1, 2, 3, 4, 5}, {{3, 3, {1, 2, 3, 4, 5}, 3}}},  // the shown page again: reloads, stays marked
        {3, 1, {1, 2, 3}, {{7, 2, {1, 2, 3}, 2}, {6, 1, {1, 2, 3}, 1}, {3, 3, {1, 2, 3}, 3}}},
        {7, 7, {3, 4, 5, 6, 7}, {{6, 6, {3, 4, 5, 6, 7}, 4}, {6, 5, {3, 4, 5, 6, 7}, 3}, {6, 4, {2, 3, 4, 5, 6}, 3}}},
    };
    for (const auto& c : cases) {
        PagerModel m = At(c.pages, c.current);
        EXPECT_EQ(Shown(m), c.before) << c.pages << "/" << c.current;
        for (const auto& s : c.steps) {
            // A number button is read against the numbers shown before the press: with 2 to 6
            // shown, button 1 means page 2. Renumbering must therefore come after the press.
            ASSERT_TRUE(m.OnPagerButton(s.button));
            m.UpdatePageNumbers();
            EXPECT_EQ(m.currentPage, s.page);
            EXPECT_EQ(Shown(m), s.numbers) << "page " << s.page;
            EXPECT_EQ(m.marked, s.marked) << "page " << s.page;
        }
    }
}

TEST(PagerModel, ArrowsAtTheEndsDoNothing)
{
    PagerModel first = At(3, 1);
    // Set by hand to a known value, so the check below shows that a refused press leaves the mark
    // alone.
    first.marked = 1;
    EXPECT_FALSE(first.OnPagerButton(6));
    EXPECT_EQ(first.currentPage, 1);
    EXPECT_EQ(first.marked, 1);
    PagerModel last = At(3, 3);
    last.marked = 3;
    EXPECT_FALSE(last.OnPagerButton(7));
    EXPECT_EQ(last.currentPage, 3);
    EXPECT_EQ(last.marked, 3);
    // A button with no number (2 pages, button 4) and an unknown button change nothing either.
    PagerModel two = At(2, 1);
    EXPECT_FALSE(two.OnPagerButton(4));
    EXPECT_FALSE(two.OnPagerButton(9));
    EXPECT_EQ(two.currentPage, 1);
}

TEST(PagerModel, CountsPagesAndHidesBelowTwo)
{
    // Sixteen rows make a page and a started page counts: 17 rows give 2. A single page shows no
    // numbers. For the largest int, adding 15 before dividing by 16 would overflow; the right
    // count is 134217728.
    struct Case { int total, pages, shown; } cases[] = {{0, 0, 0}, {1, 1, 0}, {16, 1, 0}, {17, 2, 2}, {32, 2, 2}, {33, 3, 3}, {37, 3, 3}, {2147483647, 134217728, 5}};
    for (const auto& c : cases) {
        PagerModel m;
        m.SetTotal(c.total);
        EXPECT_EQ(m.pageCount, c.pages) << c.total;
        EXPECT_EQ(m.shown, c.shown) << c.total;
        EXPECT_EQ(m.currentPage, 1);
        EXPECT_EQ(m.Layout(0, 0, 1000, 600).shown, c.shown) << c.total;
    }
}

TEST(PagerModel, ARecountKeepsThePageShownWhileItExists)
{
    // current page before, new total -> current page, marked button, first number shown
    struct Case { int page, total, current, marked, first; } cases[] = {
        {2, 33, 2, 2, 1}, {2, 16, 1, 1, 0}, {1, 40, 1, 1, 1}, {7, 200, 7, 3, 5}, {7, 96, 1, 1, 1}, {3, 0, 1, 1, 0}};
    for (const auto& c : cases) {
        PagerModel m;
        m.SetTotal(200);
        m.currentPage = c.page;
        m.Recount(c.total);
        EXPECT_EQ(m.currentPage, c.current) << c.page << " " << c.total;
        EXPECT_EQ(m.marked, c.marked) << c.page << " " << c.total;
        EXPECT_EQ(m.numbers[0], c.first) << c.page << " " << c.total;
    }
}

TEST(PagerModel, DigitFontHeights)
{
    // The height depends on the number of digits: 26 for one, 22 for two, 18 for three and 16 from
    // four on, so longer numbers get a smaller font.
    struct Case { int number, height; } cases[] = {{1, 26}, {8, 26}, {9, 26}, {10, 22}, {99, 22}, {100, 18}, {999, 18}, {1000, 16}, {123456, 16}};
    for (const auto& c : cases) EXPECT_EQ(PagerModel::DigitFontHeight(c.number), c.height) << c.number;
}

TEST(PagerModel, LayoutPositions)
{
    PagerModel m;
    m.pageCount = 9;
    PagerLayout l = m.Layout(0, 0, 1756, 906);
    // y = trunc(0.85 * 906 + 15) = 785; button 5 at trunc(0.923 * 1756 - 63) = 1557, each earlier 34 left.
    ASSERT_EQ(l.shown, 5);
    EXPECT_EQ(l.buttons[4], (PagerRect{1557, 785, 29, 29}));
    EXPECT_EQ(l.buttons[0], (PagerRect{1421, 785, 29, 29}));
    EXPECT_EQ(l.previous, (PagerRect{1387, 785, 29, 29}));
    EXPECT_EQ(PagerModel::NextArrow(1756, 906), (PagerRect{1591, 785, 29, 29}));
    // Offset rectangles use their width and height only; three pages give three buttons.
    m.pageCount = 3;
    // The rectangle is 1000 by 600, so the last button lies at 0.923 * 1000 - 63 = 860 and y is
    // 0.85 * 600 + 15 = 525. The last shown button keeps the right-hand place; fewer pages shorten
    // the row from the left, and the previous arrow follows.
    l = m.Layout(100, 50, 1100, 650);
    ASSERT_EQ(l.shown, 3);
    EXPECT_EQ(l.buttons[2], (PagerRect{860, 525, 29, 29}));
    EXPECT_EQ(l.buttons[0], (PagerRect{792, 525, 29, 29}));
    EXPECT_EQ(l.previous.x, 758);

    PagerLayout f = m.LayoutFixed();
    EXPECT_EQ(f.buttons[2], (PagerRect{753, 498, 29, 29}));
    EXPECT_EQ(f.buttons[0], (PagerRect{685, 498, 29, 29}));
    EXPECT_EQ(f.previous, (PagerRect{651, 498, 29, 29}));
}

TEST(CheckBoxes, LayoutsPositionsAndItems)
{
    // Creating and resetting are separate rules: layouts 2 and 7 create boxes but reset none.
    // Layout 7 has no box 0, and an unknown layout has no boxes at all.
    struct Case { int layout; std::vector<int> created; std::vector<int> reset; } cases[] = {
        {0, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {1, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
        {2, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}},
        {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {5, {}, {}},
        {-1, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> created, reset;
        for (int i = 0; i <= 16; ++i) {
            if (checkboxes::Creates(c.layout, i)) created.push_back(i);
            if (checkboxes::Resets(c.layout, i)) reset.push_back(i);
        }
        EXPECT_EQ(created, c.created) << c.layout;
        EXPECT_EQ(reset, c.reset) << c.layout;
    }
    EXPECT_EQ(checkboxes::BoxY(0), 76);
    EXPECT_EQ(checkboxes::BoxY(1), 106);
    // From box 1 on the step is 31: 106 + 14 * 31 = 540. Box 16 breaks that step.
    EXPECT_EQ(checkboxes::BoxY(15), 540);
    EXPECT_EQ(checkboxes::BoxY(16), 573);  // not 571
    // Page and box both count from 1 with 16 rows to a page: (3 - 1) * 16 + (2 - 1) = 33.
    EXPECT_EQ(checkboxes::ItemIndex(3, 2), 33);
    EXPECT_EQ(checkboxes::ItemIndex(1, 1), 0);
}

TEST(Tips, PicturesByLanguage)
{
    struct Case { int kind; int type0, type1, type2; } cases[] = {
        {1, 645, 646, 646}, {2, 641, 647, 736}, {3, 643, 648, 737}, {4, 644, 649, 738}, {6, 642, 650, 650}, {5, 0, 0, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(tips::Picture(c.kind, 0), c.type0) << c.kind;
        EXPECT_EQ(tips::Picture(c.kind, 1), c.type1) << c.kind;
        EXPECT_EQ(tips::Picture(c.kind, 2), c.type2) << c.kind;
        // Languages beyond the three known ones give 0, no picture, whatever the kind.
        for (int type = 3; type <= 6; ++type) EXPECT_EQ(tips::Picture(c.kind, type), 0);
    }
    EXPECT_EQ(tips::ControlId(6), 9015);
    EXPECT_TRUE(tips::HidesItself(6));
    EXPECT_FALSE(tips::HidesItself(4));
}
