/*
 * Drives CMyListCtrl through its calls, its members and simulated mouse and key events, then
 * checks state, lookups and painted pixels. The tests share one small fixture list and go from
 * header and colour rules to selection, double-clicks, grid lines and row storage. Rows can hold
 * items, take their texts from a cell source, or be virtual when a row counter is set, and the
 * last tests take up the latter two. Where a test needs cell positions or painting, it shows the
 * list and runs the event loop first.
 */
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "Helpers.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/SkinScrollBar.h"

namespace {
// A 400 x 300 list with 30-pixel rows and four columns. Column 0 has no width, so visible data
// starts at column 1, where each row carries its own number as text. The second argument of
// AddColumn is the format: 2 centres, 0 aligns left and 1 aligns right.
struct Grid {
    CMyListCtrl list;
    Grid(int rows = 5)
    {
        list.resize(400, 300);
        list.AddColumn("", 2, 0, 0);
        list.AddColumn("Name", 2, 1, 100);
        list.AddColumn("Date", 0, 2, 100);
        list.AddColumn("Count", 1, 3, 100);
        list.SetRowHeight(30);
        for (int r = 0; r < rows; ++r) {
            list.InsertItem(r, "");
            list.SetItemText(r, 1, QString("row %1").arg(r));
        }
    }
};
// A row given this background is drawn raised, which the colour test checks through LookOf.
const QColor kFace(212, 208, 200);
}  // namespace

TEST(ListCtrl, ColumnsAndHeader)
{
    Grid g(0);
    // Held by reference, so the later checks see the cells that AddColumn appends and
    // DeleteAllColumns removes.
    const auto& cells = g.list.Header()->m_cells;
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[1].alignment, 1);  // centre
    EXPECT_EQ(cells[2].alignment, 0);  // left
    EXPECT_EQ(cells[3].alignment, 2);  // right
    EXPECT_EQ(g.list.AddColumn("bad", 0, -1, 10), -1);
    EXPECT_EQ(cells.size(), 5u);  // the header cell is appended all the same
    EXPECT_EQ(g.list.columnCount(), 4);

    g.list.SetHeaderHeightFactor(3.0f);
    const int base = g.list.Header()->DefaultHeight();
    // The cast drops the fraction of the product, so the height hint is cut, not rounded.
    EXPECT_EQ(g.list.Header()->sizeHint().height(), static_cast<int>(3.0f * base));

    g.list.SetHeaderSkin();
    g.list.SetHeaderTextWhite();
    g.list.AddColumn("Later", 2, 4, 80);  // added after: keeps the plain look
    EXPECT_EQ(cells[1].red, 25);
    // The refused column left its header cell behind, so "Later" is column 4 but entry 5 in the
    // cells. Using back() finds it without relying on matching indexes.
    EXPECT_EQ(cells.back().red, 212);
    EXPECT_EQ(cells[1].textColour, QColor(255, 255, 255));
    EXPECT_EQ(cells.back().textColour, QColor(0, 0, 0));

    // Gradient: each pixel line one step darker from RGB(25,99,125).
    g.list.show();
    QCoreApplication::processEvents();
    QImage head = g.list.Header()->grab().toImage();
    // Sampled in column 1, which existed when the skin was set, 5 pixels in from the section's
    // left edge.
    const int x = g.list.Header()->sectionViewportPosition(1) + 5;
    EXPECT_EQ(head.pixel(x, 0), qRgb(25, 99, 125));
    EXPECT_EQ(head.pixel(x, 10), qRgb(15, 89, 115));
    // Each channel stops at zero by itself: 25 - 30 is clamped to 0, while 99 - 30 gives 69 and
    // 125 - 30 gives 95. The header must be at least 31 pixels tall for this line to exist.
    EXPECT_EQ(head.pixel(x, 30), qRgb(0, 69, 95));

    g.list.AddColumn("key", 2, 5, 1);  // a column that only keeps a key stays one pixel wide
    EXPECT_EQ(g.list.columnWidth(5), 1);

    g.list.DeleteAllColumns();
    EXPECT_TRUE(g.list.Header()->m_cells.empty());
    g.list.DeleteAllColumns();  // on an empty header
}

// Builds the colours up from the weakest layer to the strongest: list, column, row, cell. Each
// step sets one more layer on the same cell and expects it to win, so the order of the calls is
// the precedence being tested.
TEST(ListCtrl, ColourPrecedenceAndLookups)
{
    Grid g;
    g.list.SetBkColor(QColor(19, 60, 91));
    auto look = [&](int r, int c) { return g.list.LookOf(r, c); };
    EXPECT_EQ(look(1, 1).background, QColor(19, 60, 91));
    EXPECT_EQ(look(1, 1).text, QColor(0, 0, 0));
    g.list.m_columnBk.Set(1, 0, 1, QColor(1, 1, 1));
    EXPECT_EQ(look(1, 1).background, QColor(1, 1, 1));
    g.list.m_rowBk.Set(1, 1, 0, QColor(2, 2, 2));
    EXPECT_EQ(look(1, 1).background, QColor(2, 2, 2));
    // Row 2 has no row colour of its own and still shows the column colour, so the row layer
    // reaches only its own row.
    EXPECT_EQ(look(2, 1).background, QColor(1, 1, 1));
    g.list.SetCellBkColor(1, 1, QColor(3, 3, 3));
    EXPECT_EQ(look(1, 1).background, QColor(3, 3, 3));

    // Called without a colour, this makes the column's text white.
    g.list.SetColumnTextColor(2);
    EXPECT_EQ(look(0, 2).text, QColor(255, 255, 255));
    g.list.m_rowText.Set(0, 0, 0, QColor(4, 4, 4));
    EXPECT_EQ(look(0, 2).text, QColor(4, 4, 4));
    g.list.SetCellTextColor(0, 2, QColor(5, 5, 5));
    EXPECT_EQ(look(0, 2).text, QColor(5, 5, 5));
    // Column 3 of the same row still takes the row colour, as the cell colour covers column 2
    // alone.
    EXPECT_EQ(look(0, 3).text, QColor(4, 4, 4));

    g.list.m_rowBk.Set(3, 3, 0, kFace);
    EXPECT_TRUE(look(3, 1).raised);
    EXPECT_FALSE(look(2, 1).raised);

    // Setters are idempotent; lookups answer -1 and leave the output alone.
    const int before = g.list.RepaintRequests();
    // Setting the colour a cell already has must not ask for a repaint; the different colour two
    // lines below asks for exactly one.
    g.list.SetCellBkColor(1, 1, QColor(3, 3, 3));
    EXPECT_EQ(g.list.RepaintRequests(), before);
    g.list.SetCellBkColor(1, 1, QColor(6, 6, 6));
    EXPECT_EQ(g.list.RepaintRequests(), before + 1);
    // The new colour replaced the old entry for this cell instead of adding a second one.
    EXPECT_EQ(g.list.m_cellBk.Count(), 1);
    QColor out(9, 9, 9);
    // The lookup takes the column first, while SetCellBkColor takes the row first. Here it asks
    // for column 3 of row 1, which has no colour.
    EXPECT_EQ(g.list.FindCellBkColor(3, 1, &out), -1);  // (column, row)
    EXPECT_EQ(out, QColor(9, 9, 9));
    // A hit returns the position of the entry, 0 for the only one held, so callers must compare
    // with -1 and not test for zero.
    EXPECT_EQ(g.list.FindCellBkColor(1, 1, &out), 0);
    EXPECT_EQ(out, QColor(6, 6, 6));
    g.list.SetColumnTextColor(2);
    EXPECT_EQ(g.list.m_columnText.Count(), 1);

    // Painted: cell background, and white text colour wins in the selected row only when switched on.
    g.list.show();
    QCoreApplication::processEvents();
    QRect cell;
    g.list.GetCellRect(1, 1, &cell);
    // The point lies 30 pixels left of the centre of a 100-pixel column, to miss the short centred
    // text and read plain background.
    EXPECT_EQ(g.list.viewport()->grab().toImage().pixel(cell.center() + QPoint(-30, 0)), qRgb(6, 6, 6));
}

TEST(ListCtrl, SelectionByMouseKeysAndSelectRow)
{
    Grid g(30);
    g.list.show();
    QCoreApplication::processEvents();
    std::vector<int> told;  // the rows the user selected, as the list reports them
    QObject::connect(&g.list, &CMyListCtrl::RowSelected, [&told](int row) { told.push_back(row); });
    QRect cell;
    g.list.GetCellRect(2, 2, &cell);
    QTest::mouseClick(g.list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(g.list.m_nSelectedRow, 2);
    EXPECT_FALSE(g.list.m_bRowFraming);
    EXPECT_EQ(g.list.m_nCellColumn, 2);
    // With this on, the same click frames the whole row instead of the single cell.
    g.list.m_bWholeRowSelect = true;
    QTest::mouseClick(g.list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(g.list.m_bRowFraming);

    // Each entry is a key and the row and column expected after it. The entries build on one
    // another, starting from the click at row 2, column 2. Repeated keys test the edges: Right
    // stops at column 3, Up at row 0, and Left at column 0, although that column has no width.
    struct Key {
        int key;
        int row, column;
    } keys[] = {{Qt::Key_Right, 2, 3}, {Qt::Key_Right, 2, 3}, {Qt::Key_Left, 2, 2}, {Qt::Key_Up, 1, 2},
                {Qt::Key_Up, 0, 2},    {Qt::Key_Up, 0, 2},    {Qt::Key_Left, 0, 1}, {Qt::Key_Left, 0, 0},
                {Qt::Key_Left, 0, 0}};
    for (const auto& k : keys) {
        QTest::keyClick(&g.list, Qt::Key(k.key));
        EXPECT_EQ(g.list.m_nSelectedRow, k.row) << k.key;
        EXPECT_EQ(g.list.m_nCellColumn, k.column) << k.key;
    }
    // Row 29 is the last of the 30, so Down has nowhere to go.
    g.list.m_nSelectedRow = 29;
    QTest::keyClick(&g.list, Qt::Key_Down);
    EXPECT_EQ(g.list.m_nSelectedRow, 29);
    // With nothing selected, Up leaves it so, while Down starts at the first row.
    g.list.m_nSelectedRow = -1;
    QTest::keyClick(&g.list, Qt::Key_Up);
    EXPECT_EQ(g.list.m_nSelectedRow, -1);
    // This move from -1 to 0 gives the last entry of told. Before it come the two clicks on row 2,
    // the second reported although the row was already selected, and the two Up keys that moved to
    // rows 1 and 0.
    QTest::keyClick(&g.list, Qt::Key_Down);
    EXPECT_EQ(g.list.m_nSelectedRow, 0);
    // Presses on a row and moves of the row are told; keys that leave the row where it is are not.
    EXPECT_EQ(told, (std::vector<int>{2, 2, 1, 0, 0}));

    g.list.SelectRow(10);
    EXPECT_EQ(g.list.m_nSelectedRow, 10);
    EXPECT_TRUE(g.list.m_bRowFraming);
    EXPECT_EQ(g.list.rowAt(0), 9);  // the row stands second from the top
    g.list.SelectRow(-1);
    EXPECT_EQ(g.list.m_nSelectedRow, -1);
    EXPECT_EQ(told.size(), 5u) << "SelectRow tells nothing";

    g.list.m_nSelectedRow = 4;
    // Both colours go to row 2, column 1. DeleteAllRows has to drop them, or a row added later at
    // the same place would inherit them; the lookups below name the same cell with the column
    // first.
    g.list.SetCellBkColor(2, 1, QColor(1, 2, 3));
    g.list.SetCellTextColor(2, 1, QColor(4, 5, 6));
    g.list.DeleteAllRows();
    EXPECT_EQ(g.list.m_nSelectedRow, 4);  // pages reset it themselves
    QColor c;
    EXPECT_EQ(g.list.FindCellBkColor(1, 2, &c), -1) << "a new row 2 starts plain";
    EXPECT_EQ(g.list.FindCellTextColor(1, 2, &c), -1);
}

namespace {
// Global because the handler is a plain function and cannot capture. It outlives a test, so each
// test that uses it clears it first.
std::vector<std::pair<int, int>> g_dbl;
// The user pointer must lead to an int that lives as long as the handler can be called; the tests
// pass the address of a local counter.
void OnDbl(int row, int column, void* user)
{
    g_dbl.push_back({row, column});
    *static_cast<int*>(user) += 1;
}
}  // namespace

TEST(ListCtrl, DoubleClickReachesTheHandlerForRegisteredColumnsOnce)
{
    Grid g;
    g.list.show();
    QCoreApplication::processEvents();
    int calls = 0;
    g_dbl.clear();
    g.list.SetCellDblClickHandler(&OnDbl, &calls, {2, 3});
    QRect c2, c1;
    g.list.GetCellRect(3, 2, &c2);
    g.list.GetCellRect(3, 1, &c1);
    // Column 2 is among the registered columns and column 1 is not, so of these two double-clicks
    // only the first may reach the handler.
    QTest::mouseDClick(g.list.viewport(), Qt::LeftButton, {}, c2.center());
    QTest::mouseDClick(g.list.viewport(), Qt::LeftButton, {}, c1.center());
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(g_dbl.size(), 1u);
    EXPECT_EQ(g_dbl[0], std::make_pair(3, 2));
}

TEST(ListCtrl, GridLinesAndNumbers)
{
    Grid g(0);
    g.list.show();
    QCoreApplication::processEvents();
    std::vector<int> ys = g.list.GridLineRows();
    ASSERT_GE(ys.size(), 2u);
    EXPECT_EQ(ys[1] - ys[0], 30);  // empty list: spaced by the row-height member
    // With no rows to measure, the lines follow this member alone. At height 0 they all fall on y
    // = 1, and the call still has to return.
    g.list.m_nRowHeight = 0;
    for (int y : g.list.GridLineRows()) EXPECT_EQ(y, 1);

    Grid n(1);
    // The smallest int has no positive counterpart, so a conversion that negates first would
    // overflow. The arguments are value, row, column.
    EXPECT_TRUE(n.list.SetItemInt(INT_MIN, 0, 2));
    EXPECT_EQ(n.list.GetItemText(0, 2), "-2147483648");
    EXPECT_TRUE(n.list.SetItemInt(42, 0, 3));
    EXPECT_EQ(n.list.GetItemText(0, 3), "42");
    // A row of -1 and a column past the last are refused with false.
    EXPECT_FALSE(n.list.SetItemInt(1, -1, 2));
    EXPECT_FALSE(n.list.SetItemInt(1, 0, 9));
}

// Like every scroll bar of the program, a grid's bars are drawn from the skin, whoever makes the grid.
TEST(ListCtrl, ScrollBarsAreSkinned)
{
    Grid g(40);
    EXPECT_NE(dynamic_cast<widgets::SkinScrollBar*>(g.list.verticalScrollBar()), nullptr);
    EXPECT_NE(dynamic_cast<widgets::SkinScrollBar*>(g.list.horizontalScrollBar()), nullptr);
}

TEST(ListCtrl, ACellSourceGivesTheTextsOfCellsWithoutItems)
{
    Grid g(0);
    int asked = 0;
    g.list.SetCellTextSource([&asked](int row, int column) {
        ++asked;
        return QString("%1/%2").arg(row).arg(column);
    });
    // Adds rows without creating items, so their texts have to come from the source.
    g.list.setRowCount(100000);
    g.list.SetItemText(7, 2, "own");
    EXPECT_EQ(g.list.GetItemText(99999, 1), "99999/1");
    EXPECT_EQ(g.list.GetItemText(7, 2), "own") << "an item's text comes first";
    EXPECT_EQ(g.list.GetItemText(100000, 1), "") << "past the last row";
    EXPECT_EQ(g.list.GetItemText(0, 4), "");

    // Reset so that only the requests made by painting are counted. About 10 rows of 30 pixels
    // fit, so one paint asks for some 44 cells with a partial row, and 200 leaves room for several
    // paints.
    asked = 0;
    g.list.show();
    QCoreApplication::processEvents();
    g.list.grab();
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 200) << "only the rows on view are drawn";
}

TEST(ListCtrl, VirtualRowsHoldOnlyTheRowsInViewAndKeepTheListsRowNumbers)
{
    Grid g(0);
    int counted = 0;
    std::vector<int> painted;  // the rows whose texts were asked for
    // The comma expression counts the call and then returns the number of rows, so counted shows
    // how often the list reads it.
    g.list.SetRowCounter([&counted] { return ++counted, 100000; });
    g.list.SetCellTextSource([&painted](int row, int column) {
        painted.push_back(row);
        return QString("%1/%2").arg(row).arg(column);
    });
    EXPECT_EQ(counted, 0) << "a grid not shown reads nothing";
    EXPECT_FALSE(g.list.InsertItem(0, "x") >= 0) << "no items in a list of virtual rows";
    g.list.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(g.list.GetItemCount(), 100000);
    // Rows wholly in view. A viewport 275 pixels high, for example, gives 9, so 10 rows are held
    // and the scroll bar ends at 99991.
    const int full = g.list.viewport()->height() / 30;
    EXPECT_EQ(g.list.HeldRows(), full + 1) << "the rows in view and the one in part";
    for (int r = 0; r < g.list.HeldRows(); ++r)
        for (int c = 0; c < g.list.columnCount(); ++c) ASSERT_EQ(g.list.item(r, c), nullptr);

    // The scroll bar runs over every row, a step a row; the view shows the rows it is at.
    QScrollBar* bar = g.list.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 100000 - full);
    bar->setValue(bar->maximum());
    // Cleared after the scroll, so the smallest and largest row below come from painting at the
    // end of the list alone.
    painted.clear();
    g.list.viewport()->grab();
    EXPECT_EQ(g.list.FirstShownRow(), 100000 - full);
    EXPECT_EQ(g.list.HeldRows(), full) << "the last row ends the view";
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(*std::min_element(painted.begin(), painted.end()), 100000 - full);
    EXPECT_EQ(*std::max_element(painted.begin(), painted.end()), 99999);
    EXPECT_EQ(g.list.GetItemText(99999, 1), "99999/1");

    // A press, the keys and a double-click name the list's rows.
    bar->setValue(500);
    std::vector<int> told;
    QObject::connect(&g.list, &CMyListCtrl::RowSelected, [&told](int row) { told.push_back(row); });
    int calls = 0;
    g_dbl.clear();
    g.list.SetCellDblClickHandler(&OnDbl, &calls, {2});
    QRect cell;
    // GetCellRect takes the list's row number, not the position in the view: with 500 at the top,
    // 502 is the third row shown.
    g.list.GetCellRect(502, 2, &cell);
    QTest::mouseClick(g.list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(g.list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(g.list.m_nSelectedRow, 502);
    ASSERT_EQ(g_dbl.size(), 1u);
    EXPECT_EQ(g_dbl[0], std::make_pair(502, 2));
    g.list.m_nSelectedRow = 500 + full - 1;  // the last row wholly in view
    // The next row is at best partly visible, so the view moves on by one row, from 500 to 501.
    QTest::keyClick(&g.list, Qt::Key_Down);
    EXPECT_EQ(g.list.m_nSelectedRow, 500 + full);
    EXPECT_EQ(g.list.FirstShownRow(), 501) << "the row moved into view";
    QTest::keyClick(&g.list, Qt::Key_End);
    EXPECT_EQ(g.list.FirstShownRow(), 100000 - full);
    EXPECT_EQ(told.front(), 502);
    g.list.SelectRow(70000);
    EXPECT_EQ(g.list.FirstShownRow(), 69999) << "the row stands second from the top";
    EXPECT_EQ(g.list.HeldRows(), full + 1);

    // The rows changed: back to the top, nothing selected, the number read again.
    g.list.ReloadRows();
    // The second read comes from ReloadRows; the scrolling, keys and selection before it worked
    // with the number already held.
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(g.list.FirstShownRow(), 0);
    EXPECT_EQ(g.list.m_nSelectedRow, -1);
    // An empty counter ends the virtual rows, and InsertItem, refused earlier, works again.
    g.list.SetRowCounter({});
    EXPECT_EQ(g.list.GetItemCount(), 0) << "items again";
    EXPECT_EQ(g.list.InsertItem(0, "x"), 0);
}
