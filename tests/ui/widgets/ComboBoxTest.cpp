/*
 * Drives the combo box as a user and its owner page would: filling the list, opening it, picking
 * rows and reading what the page was told. Each test builds a Fixture, whose page records the
 * commands and messages it receives. The command for a pick is posted, so events must be processed
 * before it can be seen, while a linked window has its message without that. Heights follow from
 * rows of 20 pixels plus a 2-pixel edge above and below.
 */
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <thread>

#include "Helpers.h"
#include "common/QtApp.h"
#include "platform/win/Window.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
// Stands in for the owner and keeps each notification in order of arrival, so a test can check
// that none came as well as which one did.
struct Page : plat::Window {
    std::vector<std::pair<int, int>> commands;
    std::vector<std::pair<int, intptr_t>> messages;
    void OnCommand(int id, int code) override { commands.push_back({id, code}); }
    void OnMessage(int msg, intptr_t, intptr_t l) override { messages.push_back({msg, l}); }
};

struct Fixture {
    Page page;
    // Created with the page as its parent, which deletes it; the fixture must not.
    CComboboxEx* combo = new CComboboxEx(&page);
    Fixture()
    {
        page.setGeometry(100, 100, 600, 400);
        // Ties the combo to the id 3001, under which the page later receives its commands.
        page.Bind(3001, combo);
        widgets::SetCtrlId(combo, 3001);
        combo->move(20, 30);
        combo->SetStyle(140, 2);
        page.show();
        QCoreApplication::processEvents();
    }
    // The point is in the coordinates of the list's viewport, which is where the mouse events go.
    // The drop-down should be open, so that the rows are laid out.
    QPoint RowCentre(int row)
    {
        CMyListBox* list = combo->DropDown()->List();
        return list->visualItemRect(list->item(row)).center();
    }
    // The user moves over a row and releases the button on it.
    void Pick(int row)
    {
        CMyListBox* list = combo->DropDown()->List();
        const QPoint at = RowCentre(row);
        // The move comes first because hovering is what makes a row the current one, as the hover
        // test below shows.
        QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(list->viewport(), &move);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
};
}  // namespace

TEST(ComboBox, StyleRowsAndDropDownPlace)
{
    Fixture f;
    EXPECT_EQ(f.combo->size(), QSize(140, 29));
    f.combo->SetVisibleRows(5);
    EXPECT_EQ(f.combo->ListHeight(), 100);
    f.combo->ShowDropDown();
    const QPoint under = f.combo->mapToGlobal(QPoint(0, 29));
    // The pop-up starts right under the 29-pixel face and is 5 * 20 + 4 = 104 high. No string was
    // added: an empty list keeps its full height.
    EXPECT_EQ(f.combo->DropDown()->geometry(), QRect(under, QSize(140, 104)));
    EXPECT_TRUE(f.combo->DropDown()->isVisible());
    EXPECT_EQ(f.combo->DropDown()->List()->geometry(), QRect(2, 2, 136, 116));  // clipped by the pop-up

    Fixture g;
    g.combo->SetDropDownHeight(0);
    g.combo->ShowDropDown();
    EXPECT_FALSE(g.combo->DropDown()->isVisible());  // no list height, no drop-down
}

TEST(ComboBox, SetCurSelIsGreyAndSilentAPickIsWhiteAndNotifies)
{
    Fixture f;
    f.combo->SetVisibleRows(5);
    for (const char* t : {"one", "two", "three", "four"}) f.combo->AddString(t);
    Page linked;
    f.combo->SetNotifyWindow(&linked, 10);

    // Selecting from code changes the face text and the index but doesn't count as the user's
    // choice: the list has no current row and no command reaches the page.
    EXPECT_TRUE(f.combo->SetCurSel(2));
    EXPECT_EQ(f.combo->FaceText(), "three");
    EXPECT_FALSE(f.combo->IsChosen());
    EXPECT_EQ(f.combo->DropDown()->List()->currentRow(), -1);  // the list row is not selected
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.page.commands.empty());

    // An index out of range blanks the face and returns false, yet GetCurSel still gives the last
    // valid index, 2.
    EXPECT_FALSE(f.combo->SetCurSel(7));
    EXPECT_EQ(f.combo->FaceText(), "");
    EXPECT_EQ(f.combo->GetCurSel(), 2);
    EXPECT_FALSE(f.combo->SetCurSel(-1));

    f.combo->ShowDropDown();
    f.Pick(0);
    EXPECT_FALSE(f.combo->DropDown()->isVisible());
    EXPECT_TRUE(f.combo->IsChosen());
    EXPECT_EQ(f.combo->FaceText(), "one");
    EXPECT_EQ(f.combo->GetCurSel(), 0);
    EXPECT_TRUE(f.page.commands.empty());  // posted, not sent
    QCoreApplication::processEvents();
    ASSERT_EQ(f.page.commands.size(), 1u);
    EXPECT_EQ(f.page.commands[0], std::make_pair(3001, 103));

    f.combo->ShowDropDown();
    f.Pick(3);
    ASSERT_EQ(linked.messages.size(), 2u);
    // The linked window gets the base number given to SetNotifyWindow plus the picked row: 10 + 3
    // = 13. No events are processed between the pick and this check.
    EXPECT_EQ(linked.messages[1], std::make_pair(103, intptr_t(13)));

    // Face text of a chosen combo is white, a fresh one grey.
    QImage face = f.combo->grab().toImage();
    // Glyph edges are blended with the background, so the test looks for any pure white pixel in
    // the text area and not at one fixed point.
    bool white = false;
    for (int x = 5; x < 60; ++x)
        for (int y = 5; y < 25; ++y) white |= face.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
}

TEST(ComboBox, FacePressTogglesAndAnOutsidePressClosesWithoutSwallowingIt)
{
    Fixture f;
    f.combo->SetVisibleRows(3);
    f.combo->AddString("a");
    auto* button = new QPushButton("x", &f.page);
    button->setGeometry(300, 300, 50, 20);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    QTest::mouseClick(f.combo, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(f.combo->DropDown()->isVisible());
    // A press on the face of an open combo must act once; treated as an outside press and then as
    // a face press, it would close the list and open it again.
    QTest::mouseClick(f.combo, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(f.combo->DropDown()->isVisible());

    QTest::mouseClick(f.combo, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(f.combo->DropDown()->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(f.combo->DropDown()->isVisible());
    EXPECT_EQ(clicks, 1);  // the closing press reached the button
    // Closing without a pick leaves the combo unchosen, and even after events are processed no
    // command has come.
    EXPECT_FALSE(f.combo->IsChosen());
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.page.commands.empty());

    // A disabled face ignores presses.
    f.combo->EnableCombo(false);
    QTest::mouseClick(f.combo, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(f.combo->DropDown()->isVisible());
}

TEST(ComboBox, ListEditing)
{
    Fixture f;
    f.combo->SetFaceText("SELECT UPDATE MODE");
    f.combo->AddString("a");
    f.combo->AddString("b");
    // The list holds two rows here, so position 5 is refused and the count doesn't change.
    // Position 1 is accepted and gives a, m, b.
    EXPECT_EQ(f.combo->InsertString(5, "x"), -1);  // past the end: nothing
    EXPECT_EQ(f.combo->InsertString(1, "m"), 1);
    EXPECT_EQ(f.combo->GetCount(), 3);
    EXPECT_EQ(f.combo->DeleteString(9), -1);
    // Returns the number of rows left, 2, and not the index removed.
    EXPECT_EQ(f.combo->DeleteString(0), 2);
    f.combo->ResetContent();
    EXPECT_EQ(f.combo->GetCount(), 0);
    // Emptying the list leaves the face text alone.
    EXPECT_EQ(f.combo->FaceText(), "SELECT UPDATE MODE");
    EXPECT_FALSE(f.combo->IsChosen());
    f.combo->SetStyle(140, 4);  // unknown style keeps the bitmap
    EXPECT_EQ(f.combo->size(), QSize(140, 29));
}

// The open list shows the rows it holds, up to its visible rows, also when it is filled later or
// while it is open; an empty list keeps its height.
TEST(ComboBox, TheOpenListShowsTheRowsItHoldsUpToItsVisibleRows)
{
    // With 3 visible rows, one item gives a pop-up of 1 * 20 + 4 = 24 pixels, and seven items give
    // 3 * 20 + 4 = 64.
    const struct {
        int items, shown;
    } cases[] = {{0, 3}, {1, 1}, {2, 2}, {3, 3}, {7, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        Fixture f;
        f.combo->SetVisibleRows(3);
        for (int i = 0; i < c.items; ++i) f.combo->AddString(QString::number(i));
        f.combo->ShowDropDown();
        EXPECT_EQ(f.combo->DropDown()->height(), c.shown * 20 + 4);
        // The set height stays at 3 * 20 whatever the number of items; only the pop-up shrinks.
        EXPECT_EQ(f.combo->ListHeight(), 60);
    }
    Fixture f;
    f.combo->SetVisibleRows(3);
    f.combo->AddString("All");
    f.combo->ShowDropDown();
    f.combo->AddString("Gate");
    // Adding the second row grows the open pop-up from 24 to 44 pixels.
    EXPECT_EQ(f.combo->DropDown()->height(), 44);
    EXPECT_EQ(f.combo->DropDown()->List()->geometry(), QRect(2, 2, 136, 56));
}

TEST(ComboBox, OnlyTheFirstAddStringOfTheProcessGivesFourRows)
{
    // The first-add mark is shared by the whole process, and earlier tests may have used it up.
    // Both combos exist before either add, so the order of the AddString calls decides, not the
    // order of construction.
    CComboboxEx::ResetFirstAddForTest();
    Fixture f, g;
    f.combo->AddString("first");
    EXPECT_EQ(f.combo->ListHeight(), 80);
    g.combo->AddString("second");
    EXPECT_EQ(g.combo->ListHeight(), 0);
}

TEST(ComboBox, HoverLightsTheFaceAndTheRowUnderTheMouse)
{
    // Declared before the fixture, so the manual timers are in place when the combo is made and
    // outlive it. Time moves only through Advance.
    ScopedManualTimers timers;
    Fixture f;
    f.combo->SetVisibleRows(4);
    f.combo->AddString("a");
    f.combo->AddString("b");
    Enter(f.combo);
    timers.Advance(1);
    EXPECT_TRUE(f.combo->IsHover());
    // Leaving takes the light away at once, with no time advanced.
    Leave(f.combo);
    EXPECT_FALSE(f.combo->IsHover());

    f.combo->ShowDropDown();
    CMyListBox* list = f.combo->DropDown()->List();
    const QPoint at = f.RowCentre(1);
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(list->viewport(), &move);
    EXPECT_EQ(list->currentRow(), 1);
    QImage rows = list->viewport()->grab().toImage();
    // Eight pixels above the centre is still inside the 20-pixel row but off its middle line,
    // where a glyph could cover the background.
    EXPECT_EQ(rows.pixel(at.x(), at.y() - 8), qRgb(6, 214, 162));
}

TEST(ComboBox, AddStringFromAWorkerIsCarriedOutOnTheUiThread)
{
    Fixture f;
    std::thread worker([&] { f.combo->AddString("from worker"); });
    // The join returns although this thread processes no events meanwhile, so AddString must not
    // wait for the UI thread; the row appears only once events are pumped.
    worker.join();
    EXPECT_EQ(f.combo->GetCount(), 0);
    ASSERT_TRUE(PumpUntil([&] { return f.combo->GetCount() == 1; }));
}

TEST(ComboBox, ARowSourceFillsTheDropDownWithoutHoldingItsRows)
{
    Fixture f;
    int counted = 0;
    std::vector<int> asked;
    // The source's rows follow the head rows and count from 0 on their own: entry 0 is "All",
    // entry 1 is source row 0, and entry 50000 is source row 49999, shown as "50000  Person".
    f.combo->SetRowSource({"All"}, [&counted] { return ++counted, 50000; }, [&asked](int row) {
        asked.push_back(row);
        return QString("%1  Person").arg(row + 1);
    });
    f.combo->SetVisibleRows(5);
    EXPECT_TRUE(f.combo->SetCurSel(0));
    EXPECT_EQ(f.combo->FaceText(), "All");
    EXPECT_EQ(counted, 0) << "the head row needs no count";
    EXPECT_EQ(f.combo->DropDown()->List()->count(), 0) << "no item is made";

    f.combo->ShowDropDown();
    QCoreApplication::processEvents();
    EXPECT_EQ(counted, 1);
    // One head row plus 50000 from the source.
    EXPECT_EQ(f.combo->GetCount(), 50001);
    EXPECT_EQ(f.combo->ShownListHeight(), 100);
    ASSERT_FALSE(asked.empty());
    EXPECT_LT(*std::max_element(asked.begin(), asked.end()), 20) << "only the rows in view are asked for";

    // The operator scrolls to the end and picks the last person.
    QAbstractItemView* list = f.combo->DropDown()->Shown();
    const QModelIndex last = list->model()->index(50000, 0);
    // The row must be scrolled into view first, or its rectangle would give no point in the
    // viewport to click on.
    list->scrollTo(last);
    const QPoint at = list->visualRect(last).center();
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(f.combo->GetCurSel(), 50000);
    EXPECT_EQ(f.combo->FaceText(), "50000  Person");
    EXPECT_FALSE(f.combo->DropDown()->isVisible());
    EXPECT_EQ(f.combo->EntryText(3), "3  Person");

    // An empty source takes the head row away too, so the one string added next is the whole list.
    f.combo->SetRowSource({}, {}, {});
    f.combo->AddString("plain");
    EXPECT_EQ(f.combo->GetCount(), 1) << "strings again";
}
