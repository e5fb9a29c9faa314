// How the attendance lists scroll, in the kit's list look: Home and End (and their Ctrl forms) in a
// grid of items and in a windowed grid, and where the skinned bars stand (a bar alone runs the whole
// side, so its thumb reaches the list's last row; the corner square only between two bars).
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "KitFixture.h"
#include "attendance/kit/AttShell.h"
#include "platform/win/Pictures.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/SkinScrollBar.h"

namespace {

// A list in the attendance look, 600 x 300, with `columns` columns of 200 pixels after the hidden one,
// over `rows` rows: windowed (read as they show) or items.
struct Grid : WithApp {
    CMyListCtrl list;
    Grid(int columns, int rows, bool windowed)
    {
        std::vector<att::AttColumn> spec{{{}, 0}};
        for (int c = 1; c <= columns; ++c) spec.push_back({{}, 200, QString("C%1").arg(c)});
        att::StyleAttList(&list, spec, {}, {}, {.rowHeight = 30});
        list.resize(600, 300);
        if (windowed) {
            list.SetRowCounter([rows] { return rows; });
            list.SetCellTextSource([](int row, int column) { return QString("%1/%2").arg(row).arg(column); });
        } else {
            for (int r = 0; r < rows; ++r) {
                list.InsertItem(r, QString());
                list.SetItemText(r, 1, QString::number(r));
            }
        }
        list.show();
        QCoreApplication::processEvents();
    }
    // The lowest row the view shows (below the last row of a list scrolled to its end: nothing).
    int LastShownRow() const
    {
        for (int y = list.viewport()->height() - 1; y >= 0; --y)
            if (list.RowAtY(y) >= 0) return list.RowAtY(y);
        return -1;
    }
};

TEST(AttListScroll, HomeAndEndGoToTheFirstAndLastRowAndNeverSideways)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toEnd;
    } keys[] = {{Qt::Key_End, {}, true},
                {Qt::Key_Home, {}, false},
                {Qt::Key_End, Qt::ControlModifier, true},
                {Qt::Key_Home, Qt::ControlModifier, false}};
    for (bool windowed : {true, false}) {
        const int rows = windowed ? 100000 : 500;
        Grid g(8, rows, windowed);
        QScrollBar *down = g.list.verticalScrollBar(), *across = g.list.horizontalScrollBar();
        ASSERT_GT(across->maximum(), 0);
        across->setValue(across->maximum() / 2);
        const int sideways = across->value();
        // A row chosen in the middle, as the operator clicks it.
        down->setValue(rows / 2);
        QRect cell;
        g.list.GetCellRect(rows / 2 + 1, 4, &cell);
        QTest::mouseClick(g.list.viewport(), Qt::LeftButton, {}, cell.center());
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(windowed ? "windowed" : "items") + (k.modifiers ? " Ctrl+" : " ") +
                         (k.toEnd ? "End" : "Home"));
            QTest::keyClick(&g.list, k.key, k.modifiers);
            g.list.viewport()->grab();
            EXPECT_EQ(down->value(), k.toEnd ? down->maximum() : 0);
            if (k.toEnd) EXPECT_EQ(g.LastShownRow(), rows - 1);
            else EXPECT_EQ(g.list.FirstShownRow(), 0);
            EXPECT_EQ(across->value(), sideways) << "the columns in view stay";
        }
    }
}

// The rectangle of a widget in the coordinates of `in`.
QRect RectIn(const QWidget* w, const QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); }

TEST(AttListScroll, ABarAloneRunsTheWholeSideAndItsThumbEndsAtTheLastRow)
{
    for (bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "windowed" : "items");
        Grid g(2, windowed ? 100000 : 500, windowed);  // the columns fit: no bar across
        ASSERT_FALSE(g.list.horizontalScrollBar()->isVisibleTo(&g.list));
        auto* bar = dynamic_cast<widgets::SkinScrollBar*>(g.list.verticalScrollBar());
        ASSERT_NE(bar, nullptr);
        bar->setValue(bar->maximum());
        const QRect side = RectIn(bar, &g.list), frame = g.list.contentsRect();
        EXPECT_EQ(side.top(), frame.top());
        EXPECT_EQ(side.bottom(), frame.bottom()) << "no corner below a bar alone";
        EXPECT_EQ(bar->PartRect(3).bottom() + 1, bar->PartRect(2).top()) << "the thumb meets the lower arrow";
    }
    // With both bars the corner square stands between them, drawn from the skin.
    Grid g(8, 500, false);
    const QRect down = RectIn(g.list.verticalScrollBar(), &g.list), across = RectIn(g.list.horizontalScrollBar(), &g.list);
    ASSERT_TRUE(g.list.horizontalScrollBar()->isVisibleTo(&g.list));
    EXPECT_EQ(down.bottom() + 1, across.top());
    EXPECT_EQ(across.right() + 1, down.left());
    const QPoint corner(down.left() + 8, across.top() + 8);
    EXPECT_EQ(g.list.grab().toImage().pixel(corner), plat::Bitmap(723).pixel(8, 40));
}

}  // namespace
