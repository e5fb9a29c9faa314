// The schedule page with its schedule editor and the dialog that places time periods on days, over a
// database of their own: the editor's values and checks, the dialog's days per unit and its checks;
// how a period is drawn on the hour grid (also one ending at midnight, one past midnight and day
// numbers the unit has no row for), refused days reported in one message, deletes refused while
// persons are assigned, removing and clearing days, and a monthly and a daily schedule.
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <map>
#include <set>

#include "RulePagesFixture.h"
#include "attendance/AttAddSchedulingDlg.h"
#include "attendance/AttSchePeriodAdd.h"
#include "attendance/AttSchedulingMnfDlg.h"
#include "ui/widgets/ColorEdit.h"

namespace {

// These are the unit numbers as a schedule stores them. They decide the day rows: 7 for a week, 31
// for a month, none for a day.
constexpr int kWeek = 1, kMonth = 2, kDay = 0;
// The fill of an hour cell without a period. Coloured() counts every cell that differs from it, so
// it has to match the colour the page gives its grid.
const QColor kGrid(19, 60, 91);

// No page is opened in SetUp: a test first stores its periods and schedules, then calls
// OpenPage(). Until then `page` is null, and Coloured(), Texts() and DayNames() must not be
// called.
class SchedulePages : public RulePagesTest {
protected:
    _stAttNumRun AddSchedule(const std::string& name, int unit = kWeek)
    {
        // The UID goes in empty. Callers use run.UID of the returned record to place days, so they
        // rely on AddSchedule having filled it in.
        _stAttNumRun run{"", name, "2024-01-01", "2024-12-31", 1, unit};
        EXPECT_EQ(Schedules()->AddSchedule(run), 0);
        return run;
    }
    // `day` is the stored day number, counted from 1 (Monday is 1, Sunday 7), whereas the grid and
    // dialog rows count from 0. A refusal, such as for crossing periods, fails the test here.
    void Place(const _stAttNumRun& run, const _stAttSchClass& period, int day)
    {
        EXPECT_TRUE(Schedules()->AddDayByUid({run.UID, day, period.UID, "", "", 0}).Ok()) << period.SCHNAME << " on " << day;
    }
    // The base's name has to be spelled out: this function hides the base's template of the same
    // name.
    void OpenPage() { page = RulePagesTest::OpenPage<CAttSchedulingMnfDlg>(); }
    // The add-periods dialog's answer: the period of row `period` (-1: none) on the days of those rows.
    void AnswerDays(int period, std::vector<int> rows)
    {
        // The answer runs later, when the dialog opens, so the row numbers are captured by value;
        // references to the parameters would be dangling by then.
        OnPopup<CAttSchePeriodAdd>([period, rows](CAttSchePeriodAdd& d) {
            if (period >= 0) d.PeriodList()->setCurrentRow(period);
            for (int r : rows) d.DayList()->item(r)->setCheckState(Qt::Checked);
            // An accepted OK ends the dialog with IDOK. The IDCANCEL returned next takes effect
            // when the OK was refused, so a test can tell the two apart by what DoModal returns.
            d.OnCommand(plat::IDOK, plat::BN_CLICKED);
            return plat::IDCANCEL;
        });
    }
    // The hours of a day row that have a colour, and the texts of its hour cells.
    std::set<int> Coloured(int row) const
    {
        std::set<int> out;
        // There are 25 hour columns, 0 to 24 inclusive, starting at COL_FIRST_HOUR.
        for (int h = 0; h <= 24; ++h)
            if (page->DayGrid()->LookOf(row, CAttSchedulingMnfDlg::COL_FIRST_HOUR + h).background != kGrid) out.insert(h);
        return out;
    }
    std::map<int, std::string> Texts(int row) const
    {
        std::map<int, std::string> out;
        // Empty cells are left out, so comparing the whole map also proves that no other hour
        // carries a text.
        for (int h = 0; h <= 24; ++h)
            if (QString t = page->DayGrid()->GetItemText(row, CAttSchedulingMnfDlg::COL_FIRST_HOUR + h); !t.isEmpty())
                out[h] = t.toStdString();
        return out;
    }
    std::vector<std::string> DayNames() const { return ColumnTexts(page->DayGrid(), 1); }

    CAttSchedulingMnfDlg* page = nullptr;
};

TEST_F(SchedulePages, TheEditorsValuesAndChecks)
{
    {
        CAttAddSchedulingDlg editor;
        OnPopup<CAttAddSchedulingDlg>([this](CAttAddSchedulingDlg& e) {
            const QDate today = QDate::currentDate();
            EXPECT_EQ(e.Dates()->DateOf(1), (plat::Date{today.year(), today.month(), today.day()}));
            EXPECT_EQ(e.Text(CAttAddSchedulingDlg::IDC_CYCLE), "1");
            EXPECT_EQ(e.Combo(CAttAddSchedulingDlg::IDC_UNIT)->FaceText(), "Week");
            // Name and cycle are both empty at the first OK, yet it gives one message, about the
            // name. The cycle is complained about at the second OK, once a name is there: the
            // checks stop at the first that fails.
            e.SetText(CAttAddSchedulingDlg::IDC_CYCLE, "");
            e.OnCommand(plat::IDOK, plat::BN_CLICKED);
            e.SetText(CAttAddSchedulingDlg::IDC_NAME, "Office");
            e.OnCommand(plat::IDOK, plat::BN_CLICKED);
            EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"The schedule needs a name", "Please enter the cycle"}));
            // The leading digits are taken and the rest dropped, so the cycle becomes 12.
            e.SetText(CAttAddSchedulingDlg::IDC_CYCLE, "12abc");
            e.Dates()->SetDate(0, 2024, 5, 10);  // after the end: taken as it is
            e.Dates()->SetDate(1, 2024, 5, 1);
            e.OnCommand(plat::IDOK, plat::BN_CLICKED);
            return plat::IDCANCEL;
        });
        ASSERT_EQ(plat::DoModal(&editor), plat::IDOK);
        EXPECT_EQ(editor.Cycle(), 12);
        EXPECT_EQ(editor.Unit(), kWeek);
        EXPECT_EQ(FormatAttDateTime(editor.Start()), "2024-05-10 00:00:00");
        // The start is given the first second of its day and the end the last one, so the end date
        // itself still belongs to the schedule.
        EXPECT_EQ(FormatAttDateTime(editor.End()), "2024-05-01 23:59:59");
    }
    // A stored unit with no entry shows none and comes back as Day.
    _stAttNumRunEntry stored{{"U", "Odd", "2024-03-01", "2024-03-31", -3, 5}, {}};
    // Built from a stored entry, the dialog starts with that entry's values and the title for
    // editing.
    CAttAddSchedulingDlg editor(stored);
    OnPopup<CAttAddSchedulingDlg>([](CAttAddSchedulingDlg& e) {
        EXPECT_EQ(e.Combo(CAttAddSchedulingDlg::IDC_UNIT)->FaceText(), "");
        EXPECT_EQ(e.Text(CAttAddSchedulingDlg::IDC_CYCLE), "-3");
        EXPECT_EQ(e.Dates()->DateOf(0), (plat::Date{2024, 3, 1}));
        EXPECT_EQ(e.Ctrl<CColorStatic>(e.Spec().titleId)->text(), "Edit shift");
        e.OnCommand(plat::IDOK, plat::BN_CLICKED);
        return plat::IDCANCEL;
    });
    ASSERT_EQ(plat::DoModal(&editor), plat::IDOK);
    // Unit 5 left the box blank and nothing was picked, so OK yields 0, which is Day. The cycle of
    // -3 passes: the check above refuses an empty field, not a negative number.
    EXPECT_EQ(editor.Unit(), kDay);
    EXPECT_EQ(editor.Cycle(), -3);
    EXPECT_EQ(editor.Name(), "Odd");
}

TEST_F(SchedulePages, TheDaysDialogOffersTheUnitsDaysAndChecksItsChoice)
{
    {
        CAttSchePeriodAdd none(kWeek, {});
        // A day is ticked but there is no period to choose, so the message is about the period.
        // The refused OK leaves the dialog to be ended by the answer's IDCANCEL.
        AnswerDays(-1, {0});
        EXPECT_EQ(plat::DoModal(&none), plat::IDCANCEL);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a time period"});
    }
    _stAttSchClass early = AddPeriod("Early", "06:00:00", "14:00:00");
    _stAttSchClass late = AddPeriod("Late", "14:00:00", "22:00:00");
    CAttSchePeriodAdd week(kWeek, {early, late});
    OnPopup<CAttSchePeriodAdd>([this](CAttSchePeriodAdd& d) {
        EXPECT_EQ(d.PeriodList()->item(0)->text(), "Early (06:00:00-14:00:00)");
        EXPECT_EQ(d.DayList()->count(), 7);
        EXPECT_EQ(d.DayList()->item(6)->text(), "Sun");
        d.PeriodList()->setCurrentRow(1);
        d.OnCommand(plat::IDOK, plat::BN_CLICKED);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please tick at least one day"});
        d.DayList()->item(6)->setCheckState(Qt::Checked);
        // A real click moves the focus to the day list, and the period's mark must survive that.
        // The tick is then set explicitly, so the result does not depend on whether the click
        // itself changed it.
        QTest::mouseClick(d.DayList()->viewport(), Qt::LeftButton, {}, d.DayList()->visualItemRect(d.DayList()->item(1)).center());
        d.DayList()->item(1)->setCheckState(Qt::Checked);
        EXPECT_TRUE(d.PeriodList()->item(1)->isSelected()) << "the chosen period stays marked";
        d.OnCommand(plat::IDOK, plat::BN_CLICKED);
        return plat::IDCANCEL;
    });
    ASSERT_EQ(plat::DoModal(&week), plat::IDOK);
    // Rows 6 and 1 were ticked in that order. The result is row + 1 for each, in the order of the
    // list: 2 for Tuesday, 7 for Sunday.
    EXPECT_EQ(week.Days(), (std::vector<int>{2, 7}));
    EXPECT_EQ(week.ChosenPeriod().UID, late.UID);

    // One registered answer serves both dialogs below, as it stays in place for later openings.
    OnPopup<CAttSchePeriodAdd>([](CAttSchePeriodAdd&) { return plat::IDCANCEL; });
    CAttSchePeriodAdd month(kMonth, {early}), daily(kDay, {early});
    EXPECT_EQ(plat::DoModal(&month), plat::IDCANCEL);
    // A monthly schedule offers 31 days whatever the month, and a daily one offers none. The lists
    // can still be read after the dialog has ended.
    EXPECT_EQ(month.DayList()->count(), 31);
    EXPECT_EQ(month.DayList()->item(30)->text(), "31");
    plat::DoModal(&daily);
    EXPECT_EQ(daily.DayList()->count(), 0);
}

TEST_F(SchedulePages, PeriodsAreDrawnOnTheirHoursAndNeverOutsideThem)
{
    // An end within an hour colours that hour: 08:30 to 10:15 fills 8, 9 and 10. An end on the
    // full hour belongs to the cell before it: 08:00 to 12:00 fills 8 to 11, with "12:00" in cell
    // 11. 00:00 counts as hour 24, so 18:00 to 00:00 fills 18 to 23. A period past midnight gets
    // its two texts and no colour.
    struct Case {
        const char *start, *end;
        int day;
        std::set<int> coloured;
        std::map<int, std::string> texts;
    } cases[] = {
        {"08:30:00", "10:15:00", 1, {8, 9, 10}, {{8, "08:30"}, {10, "10:15"}}},
        {"08:00:00", "12:00:00", 2, {8, 9, 10, 11}, {{8, "08:00"}, {11, "12:00"}}},
        {"09:00:00", "10:00:00", 3, {9}, {{9, "10:00"}}},  // the end's text replaces the start's
        {"22:00:00", "06:00:00", 4, {}, {{22, "22:00"}, {5, "06:00"}}},
        {"18:00:00", "00:00:00", 5, {18, 19, 20, 21, 22, 23}, {{18, "18:00"}, {23, "00:00"}}},
    };
    _stAttNumRun run = AddSchedule("Office");
    // Each period goes on a day of its own, so none can cross another and the row to check is day
    // - 1.
    for (const Case& c : cases) Place(run, AddPeriod(std::string(c.start) + "-" + c.end, c.start, c.end, 0x00804020), c.day);
    // Day rows of numbers a weekly schedule has no row for (another program's, or a monthly schedule's).
    _stAttSchClass extra = AddPeriod("Extra", "01:00:00", "02:00:00");
    // The two rows go straight into the table, past the schedule store, which is why the days have
    // to be reloaded before the page opens.
    Sql("INSERT INTO tb_NUM_RUN_DEIL (NUM_RUNUID, DAYS, SCHCLASSUID) VALUES ('" + run.UID + "', 0, '" + extra.UID + "'), ('" +
        run.UID + "', 9, '" + extra.UID + "')");
    Schedules()->ReloadAllDays();
    OpenPage();
    ASSERT_EQ(page->ShownSchedule(), 0) << "the first schedule is shown at once";
    EXPECT_EQ(DayNames(), (std::vector<std::string>{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    for (const Case& c : cases) {
        EXPECT_EQ(Coloured(c.day - 1), c.coloured) << c.start << "-" << c.end;
        EXPECT_EQ(Texts(c.day - 1), c.texts) << c.start << "-" << c.end;
    }
    const int hour8 = CAttSchedulingMnfDlg::COL_FIRST_HOUR + 8;
    // The stored colour 0x00804020 has red in its lowest byte, so it reads red 0x20, green 0x40,
    // blue 0x80.
    EXPECT_EQ(page->DayGrid()->LookOf(0, hour8).background, QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(page->DayGrid()->LookOf(0, hour8).text, QColor(255 - 0x20, 255 - 0x40, 255 - 0x80)) << "the colour's complement";
    // Row 6, Sunday, has no period of its own. It has to stay empty, which shows that neither day
    // 0 nor day 9 was moved onto the last row, and the grid must not grow for them.
    EXPECT_TRUE(Coloured(6).empty());
    EXPECT_EQ(page->DayGrid()->GetItemCount(), 7);
}

TEST_F(SchedulePages, RefusedDaysAreListedInOneMessage)
{
    _stAttNumRun run = AddSchedule("Office");
    Place(run, AddPeriod("Morning", "08:00:00", "12:00:00"), 3);
    AddPeriod("Noon", "12:00:00", "14:00:00");  // touches Morning: crossed
    OpenPage();
    // Period row 1 is Noon; rows 0, 2 and 4 are the days 1, 3 and 5. Morning is already on day 3
    // and ends at 12:00, just where Noon starts, so that day alone is refused.
    AnswerDays(1, {0, 2, 4});
    page->OnCommand(CAttSchedulingMnfDlg::IDC_ADD_PERIOD, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Crossing periods, not added on:Wednesday,"});
    // One refused day does not undo the others: Monday and Friday have Noon, and Wednesday keeps
    // just its Morning.
    EXPECT_EQ(Texts(0), (std::map<int, std::string>{{12, "12:00"}, {13, "14:00"}}));
    EXPECT_EQ(Texts(4), (std::map<int, std::string>{{12, "12:00"}, {13, "14:00"}}));
    EXPECT_EQ(Texts(2), (std::map<int, std::string>{{8, "08:00"}, {11, "12:00"}}));
}

TEST_F(SchedulePages, SchedulesAreChosenByClickAndDeletedAfterTheQuestion)
{
    _stAttSchClass day = AddPeriod("Day", "09:00:00", "18:00:00");
    _stAttNumRun office = AddSchedule("Office"), plant = AddSchedule("Plant");
    Place(plant, day, 6);
    ASSERT_EQ(sqlite3_exec(Db()->Connection(), "INSERT INTO tb_USERINFO VALUES('SOMEBODY', '99', 'Somebody', '', 0, '')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);  // the person assigned is stored
    // This assignment is what makes Office impossible to delete further down; Plant has none.
    ASSERT_EQ(Db()->InsertUserOfRun({"SOMEBODY", office.UID, "2024-01-01", "2024-12-31"}), 0);
    OpenPage();
    QRect cell;
    // The row is chosen through a real click in its name column, so the page's own handling of
    // clicks is what switches the day grid to Plant.
    page->List()->GetCellRect(1, 2, &cell);
    QTest::mouseClick(page->List()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(page->ShownSchedule(), 1);
    EXPECT_EQ(Coloured(5), (std::set<int>{9, 10, 11, 12, 13, 14, 15, 16, 17}));

    page->List()->SelectRow(0);
    // `answer` is what the question box returns. Cancelled, the delete ends with the question;
    // confirmed, it goes on to the refusal. That gives the question twice and the refusal once, in
    // that order.
    answer = plat::IDCANCEL;
    page->OnCommand(CAttSchedulingMnfDlg::IDC_DELETE, plat::BN_CLICKED);
    answer = plat::IDOK;
    page->OnCommand(CAttSchedulingMnfDlg::IDC_DELETE, plat::BN_CLICKED);
    const std::string question = "A deleted schedule cannot be restored. Delete this schedule?";
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{question, question, "The schedule is assigned to persons and cannot be deleted"}));
    EXPECT_EQ(page->RowCount(), 2);

    page->List()->SelectRow(1);
    page->OnCommand(CAttSchedulingMnfDlg::IDC_DELETE, plat::BN_CLICKED);
    // The answer is still IDOK from above, so Plant goes without further ado, and the page falls
    // back to the row that is left.
    EXPECT_EQ(ColumnTexts(page->List(), 2), std::vector<std::string>{"Office"});
    EXPECT_EQ(page->SelectedRow(), 0) << "the first row is chosen again";
    EXPECT_EQ(page->ShownSchedule(), 0);

    // With the assignment gone the same delete succeeds. It was the last schedule, so row and
    // shown schedule become -1 while the grid keeps seven bare day rows.
    Sql("DELETE FROM tb_USER_OF_RUN");
    page->OnCommand(CAttSchedulingMnfDlg::IDC_DELETE, plat::BN_CLICKED);
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_EQ(page->SelectedRow(), -1);
    EXPECT_EQ(page->ShownSchedule(), -1);
    EXPECT_EQ(page->DayGrid()->GetItemCount(), 7) << "an empty week";
    EXPECT_TRUE(Coloured(5).empty());
}

TEST_F(SchedulePages, ARowWhoseScheduleWentActsOnNoOtherSchedule)
{
    AddPeriod("Day", "09:00:00", "18:00:00");
    _stAttNumRun office = AddSchedule("Office");
    AddSchedule("Plant");
    OpenPage();
    // The page still lists Office in row 0, while Plant is now the first schedule in the store.
    // Acting by row number would hit Plant, so the page must go by the schedule the row was filled
    // from.
    ASSERT_TRUE(Schedules()->DeleteScheduleByUid(office.UID.c_str()).Ok());  // behind the page's back
    page->List()->SelectRow(0);
    page->OnCommand(CAttSchedulingMnfDlg::IDC_ADD_PERIOD, plat::BN_CLICKED);
    page->OnCommand(CAttSchedulingMnfDlg::IDC_DELETE, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"The schedule is gone, please choose one again",
                                                        "A deleted schedule cannot be restored. Delete this schedule?",
                                                        "The schedule is assigned to persons and cannot be deleted"}));
    // The days dialog is not opened at all for a schedule that is gone, and Plant is still stored.
    EXPECT_EQ(popupRuns, 0);
    EXPECT_EQ(Column("SELECT NAME FROM tb_NUM_RUN"), std::vector<std::string>{"Plant"});
}

TEST_F(SchedulePages, DaysAreRemovedOneAtATimeOrAllAfterTheQuestion)
{
    _stAttSchClass day = AddPeriod("Day", "09:00:00", "18:00:00");
    _stAttNumRun office = AddSchedule("Office");
    for (int d : {1, 2, 3}) Place(office, day, d);
    OpenPage();
    page->OnCommand(CAttSchedulingMnfDlg::IDC_DELETE_PERIOD, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a day"});
    // Row 1 is day 2. Its periods go and day 3 keeps its own.
    page->DayGrid()->SelectRow(1);
    page->OnCommand(CAttSchedulingMnfDlg::IDC_DELETE_PERIOD, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Remove every time period of this day?"});
    EXPECT_TRUE(Texts(1).empty());
    EXPECT_FALSE(Texts(2).empty());
    // After the removal no day is chosen, so pressing the button again would ask for a day first.
    EXPECT_EQ(page->DayGrid()->m_nSelectedRow, -1);

    page->List()->SelectRow(-1);
    page->OnCommand(CAttSchedulingMnfDlg::IDC_CLEAR_PERIODS, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a schedule"}) << "asked before the question";
    page->List()->SelectRow(0);
    page->OnCommand(CAttSchedulingMnfDlg::IDC_CLEAR_PERIODS, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Remove every time period of this schedule?"});
    EXPECT_TRUE(Texts(0).empty());
    EXPECT_TRUE(Texts(2).empty());
    // The rows are gone from the table as well, not just from the grid.
    EXPECT_TRUE(Column("SELECT DAYS FROM tb_NUM_RUN_DEIL").empty());
}

TEST_F(SchedulePages, MonthlySchedulesUseTheDaysOfTheMonthAndDailyOnesHaveNone)
{
    _stAttSchClass day = AddPeriod("Day", "09:00:00", "18:00:00");
    _stAttNumRun month = AddSchedule("Month end", kMonth);
    AddSchedule("Every day", kDay);
    OpenPage();
    EXPECT_EQ(page->DayGrid()->GetItemCount(), 31);
    EXPECT_EQ(DayNames()[30], "31");
    // Rows 14 and 30 are the days 15 and 31, the numbers expected in the table.
    AnswerDays(0, {14, 30});
    page->OnCommand(CAttSchedulingMnfDlg::IDC_ADD_PERIOD, plat::BN_CLICKED);
    EXPECT_EQ(Column("SELECT DAYS FROM tb_NUM_RUN_DEIL WHERE NUM_RUNUID = '" + month.UID + "' ORDER BY DAYS"),
              (std::vector<std::string>{"15", "31"}));
    EXPECT_EQ(Texts(14), (std::map<int, std::string>{{9, "09:00"}, {17, "18:00"}}));

    page->List()->SelectRow(1);
    // The day grid is switched by an explicit call here, after the row has been selected in code.
    page->ShowScheduleDays(1);
    EXPECT_EQ(page->DayGrid()->GetItemCount(), 0);
    page->OnCommand(CAttSchedulingMnfDlg::IDC_ADD_PERIOD, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Time periods go on the days of a weekly or monthly schedule"});
    // The one popup counted is that of the monthly schedule; the refusal comes before a dialog is
    // made.
    EXPECT_EQ(popupRuns, 1) << "no days dialog for a daily schedule";
}

TEST_F(SchedulePages, Screenshots)
{
    _stAttSchClass early = AddPeriod("Early shift", "06:00:00", "11:30:00", 0x0040B0FF);
    _stAttSchClass late = AddPeriod("Late shift", "13:00:00", "18:00:00", 0x0080FF00);
    _stAttSchClass evening = AddPeriod("Evening", "19:00:00", "22:00:00", 0x00A03070);
    _stAttNumRun office = AddSchedule("Office");
    AddSchedule("Warehouse", kMonth);
    AddSchedule("Weekend guards");
    // Monday to Friday get two periods that do not touch, and Wednesday a third, so the picture
    // shows several colours in one row.
    for (int d = 1; d <= 5; ++d) {
        Place(office, early, d);
        Place(office, late, d);
    }
    Place(office, evening, 3);
    OpenPage();
    QCoreApplication::processEvents();
    // At full screen the schedule list shows every column whole, never scrolls sideways, also once
    // its rows need a scroll bar, and stops before the day grid.
    CMyListCtrl* list = page->List();
    // Column 6 is measured against the viewport, which shrinks when a vertical scroll bar appears.
    // The same check is therefore run again after the list has grown.
    auto wholeColumns = [&] {
        QCoreApplication::processEvents();
        EXPECT_LE(list->columnViewportPosition(6) + list->columnWidth(6), list->viewport()->width());
        EXPECT_FALSE(list->horizontalScrollBar()->isVisibleTo(list));
    };
    wholeColumns();
    EXPECT_LT(list->geometry().right(), page->DayGrid()->geometry().left());
    // The day grid shows the week whole: the hour 24 ends inside it, with no scroll bar beneath.
    CMyListCtrl* days = page->DayGrid();
    const int hour24 = CAttSchedulingMnfDlg::COL_FIRST_HOUR + 24;
    EXPECT_LE(days->columnViewportPosition(hour24) + days->columnWidth(hour24), days->viewport()->width());
    EXPECT_FALSE(days->horizontalScrollBar()->isVisibleTo(days));
    EXPECT_LE(days->geometry().right(), page->width());
    EXPECT_TRUE(SaveShot(page, "attendance-schedules"));

    OnPopup<CAttAddSchedulingDlg>([](CAttAddSchedulingDlg& e) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(SaveShot(&e, "attendance-schedule-dialog"));
        return plat::IDCANCEL;
    });
    // Both dialogs below are answered with IDCANCEL, so the pictures are taken without changing
    // the schedules.
    page->OnCommand(CAttSchedulingMnfDlg::IDC_EDIT, plat::BN_CLICKED);
    OnPopup<CAttSchePeriodAdd>([](CAttSchePeriodAdd& d) {
        d.PeriodList()->setCurrentRow(2);
        for (int r : {5, 6}) d.DayList()->item(r)->setCheckState(Qt::Checked);
        QCoreApplication::processEvents();
        EXPECT_TRUE(SaveShot(&d, "attendance-schedule-days-dialog"));
        return plat::IDCANCEL;
    });
    page->OnCommand(CAttSchedulingMnfDlg::IDC_ADD_PERIOD, plat::BN_CLICKED);
    EXPECT_EQ(popupRuns, 2);

    for (int i = 0; i < 20; ++i) AddSchedule("Rota " + std::to_string(i + 1));
    // The twenty schedules went into the store directly, so the page has to be told to fill its
    // list again.
    page->Refill();
    // The scroll bar comes with a later layout pass, so events are pumped until it is there;
    // measuring at once could still see the wider viewport.
    ASSERT_TRUE(PumpUntil([&] { return list->verticalScrollBar()->isVisibleTo(list); }));
    wholeColumns();
    EXPECT_TRUE(textfit::Offenders(page).empty());
}

}  // namespace
