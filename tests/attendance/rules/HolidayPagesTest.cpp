// The holiday page and its editor over a database of their own: the editor's order of checks and its
// add and modify values; the page's appended rows, Refresh's order, renumbering deletes, Clear with
// its question, refusals it now reports, rows bound to their holidays while the manager's order
// moves, dates another program left unreadable, and a posted holiday row.
#include <QTest>

#include <memory>

#include "RulePagesFixture.h"
#include "attendance/AttEditHolidayDlg.h"
#include "attendance/AttHolidayMngDlg.h"
#include "ui/EditorFrame.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"

namespace {

// These tests press the holiday page's buttons by sending it commands, then compare the list with
// what the manager and the database hold. Pop-ups are modal, so a test registers the editor's
// answer first and sends the command afterwards; the answer runs inside that command. Holidays
// stored before OpenPage are in the list from the start, while later ones reach it only through
// the page's own actions or a posted row. Messages gather until TakeMessages is called, so an
// expected list also shows that nothing else was reported in between.
class HolidayPages : public RulePagesTest {
protected:
    // The qualified call is needed because this method hides the fixture's template of the same
    // name. The fixture owns the page and deletes it at the next OpenPage or in TearDown, so page
    // must not be deleted here.
    void OpenPage() { page = RulePagesTest::OpenPage<CAttHolidayMngDlg>(); }
    // The editor's answer: fill, then OK.
    void AnswerEditor(std::function<void(CAttEditHolidayDlg&)> fill)
    {
        // fill is copied into the handler, which runs after this method has returned. A later
        // AnswerEditor in the same test takes precedence over this one, and the IDCANCEL below
        // counts only when OK was refused and the editor is still open.
        OnPopup<CAttEditHolidayDlg>([fill](CAttEditHolidayDlg& e) {
            if (fill) fill(e);
            e.OnCommand(plat::IDOK, plat::BN_CLICKED);
            return plat::IDCANCEL;
        });
    }
    // "number:name:start:end" of every row.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> out;
        for (int r = 0; r < page->RowCount(); ++r) {
            std::string row;
            for (int c = 1; c <= 4; ++c) row += (c > 1 ? ":" : "") + page->List()->GetItemText(r, c).toStdString();
            out.push_back(row);
        }
        return out;
    }

    CAttHolidayMngDlg* page = nullptr;
};

TEST_F(HolidayPages, TheEditorAsksForATimePeriodBeforeAName)
{
    {
        CAttEditHolidayDlg editor;  // no time periods at all
        OnPopup<CAttEditHolidayDlg>([this](CAttEditHolidayDlg& e) {
            e.OnCommand(plat::IDOK, plat::BN_CLICKED);
            e.SetText(CAttEditHolidayDlg::IDC_NAME, "Labour Day");
            // The first OK lacked both a period and a name and was told only of the period. This
            // one has a name and gets the same text, so the name makes no difference until a
            // period exists.
            e.OnCommand(plat::IDOK, plat::BN_CLICKED);
            EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please set up a time period first", "Please set up a time period first"}));
            return plat::IDCANCEL;
        });
        EXPECT_EQ(plat::DoModal(&editor), plat::IDCANCEL);
    }
    _stAttSchClass day = AddPeriod("Day", "09:00:00", "18:00:00");
    AddPeriod("Night", "22:00:00", "06:00:00");
    CAttEditHolidayDlg editor;
    OnPopup<CAttEditHolidayDlg>([this](CAttEditHolidayDlg& e) {
        const QDate today = QDate::currentDate();
        for (int box = 0; box < 2; ++box)
            EXPECT_EQ(e.Dates()->DateOf(box), (plat::Date{today.year(), today.month(), today.day()})) << box;
        EXPECT_EQ(e.Combo(CAttEditHolidayDlg::IDC_PERIOD)->FaceText(), "Day") << "the first period";
        e.OnCommand(plat::IDOK, plat::BN_CLICKED);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The holiday needs a name"});
        e.SetText(CAttEditHolidayDlg::IDC_NAME, "May Day");
        e.Dates()->SetDate(0, 2024, 5, 10);  // after the end: taken as it is
        e.Dates()->SetDate(1, 2024, 5, 1);
        QTest::keyClick(e.Edit(CAttEditHolidayDlg::IDC_NAME), Qt::Key_Return);
        QCoreApplication::processEvents();
        return plat::IDCANCEL;
    });
    ASSERT_EQ(plat::DoModal(&editor), plat::IDOK) << "Enter is OK";
    EXPECT_EQ(editor.Name(), "May Day");
    // The start takes the first second of its day and the end the last, so a one-day holiday
    // covers its whole day. A start of 10 May with an end of 1 May comes out just so, neither
    // swapped nor refused.
    EXPECT_EQ(FormatAttDateTime(editor.Start()), "2024-05-10 00:00:00");
    EXPECT_EQ(FormatAttDateTime(editor.End()), "2024-05-01 23:59:59");
    EXPECT_EQ(editor.PeriodUid(), day.UID);
}

TEST_F(HolidayPages, AddAppendsRefreshSortsDeleteRenumbersAndClearAsksFirst)
{
    _stAttSchClass day = AddPeriod("Day", "09:00:00", "18:00:00");
    AddHoliday("Labour Day", "2024-05-01", "2024-05-03", day.UID);
    AddHoliday("National Day", "2024-10-01", "2024-10-07", day.UID);
    OpenPage();
    AnswerEditor([](CAttEditHolidayDlg& e) {
        EXPECT_EQ(e.Mode(), 0);
        e.SetText(CAttEditHolidayDlg::IDC_NAME, "New Year's Day");
        e.Dates()->SetDate(0, 2024, 1, 1);
        e.Dates()->SetDate(1, 2024, 1, 1);
    });
    page->OnCommand(CAttHolidayMngDlg::IDC_ADD, plat::BN_CLICKED);
    // New Year's Day starts before the other two yet stands last with number 3, because adding
    // appends a row and does not sort.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:Labour Day:2024-05-01:2024-05-03", "2:National Day:2024-10-01:2024-10-07",
                                                "3:New Year's Day:2024-01-01:2024-01-01"}));
    page->OnCommand(CAttHolidayMngDlg::IDC_REFRESH, plat::BN_CLICKED);
    EXPECT_EQ(ColumnTexts(page->List(), 2), (std::vector<std::string>{"New Year's Day", "Labour Day", "National Day"}));

    // After the refresh row 1 is Labour Day. Deleting it moves National Day from number 3 to 2, so
    // the numbers stay without gaps.
    page->List()->SelectRow(1);
    page->OnCommand(CAttHolidayMngDlg::IDC_DELETE, plat::BN_CLICKED);  // no question
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:New Year's Day:2024-01-01:2024-01-01", "2:National Day:2024-10-01:2024-10-07"}));
    EXPECT_EQ(Column("SELECT HOLIDAYNAME FROM tb_HOLIDAYS ORDER BY STARTTIME"),
              (std::vector<std::string>{"New Year's Day", "National Day"}));

    // The question offers Cancel (pressed on the box), and Cancel clears nothing.
    answer = plat::IDCANCEL;
    page->OnCommand(CAttHolidayMngDlg::IDC_CLEAR, plat::BN_CLICKED);
    EXPECT_EQ(page->RowCount(), 2);
    EXPECT_EQ(Column("SELECT COUNT(*) FROM tb_HOLIDAYS"), std::vector<std::string>{"2"});
    answer = plat::IDOK;
    page->OnCommand(CAttHolidayMngDlg::IDC_CLEAR, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Are you sure you want to clear every holiday?",
                                                        "Are you sure you want to clear every holiday?"}));
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_EQ(page->SelectedRow(), -1);
    EXPECT_TRUE(Column("SELECT UID FROM tb_HOLIDAYS").empty());
}

TEST_F(HolidayPages, ARowActsOnItsHolidayWhateverTheManagersOrderBecame)
{
    _stAttSchClass day = AddPeriod("Day", "09:00:00", "18:00:00");
    _stAttHoliday labour = AddHoliday("Labour Day", "2024-05-01", "2024-05-03", day.UID);
    _stAttHoliday national = AddHoliday("National Day", "2024-10-01", "2024-10-07", day.UID);
    OpenPage();
    // Another holiday reaches the manager and comes first in its order; the list still shows its fill.
    AddHoliday("New Year's Day", "2024-01-01", "2024-01-01", day.UID);
    // Confirms that the manager has the new holiday, so its position 0 is New Year's Day while row
    // 0 of the list is still Labour Day.
    EXPECT_TRUE(Holidays()->IsHoliday(MakeAttTime(2024, 1, 1)));
    page->List()->SelectRow(0);
    AnswerEditor([](CAttEditHolidayDlg& e) {
        EXPECT_EQ(e.Mode(), 1);
        EXPECT_EQ(e.Text(CAttEditHolidayDlg::IDC_NAME), "Labour Day");
        EXPECT_EQ(e.Dates()->DateOf(1), (plat::Date{2024, 5, 3}));
        e.SetText(CAttEditHolidayDlg::IDC_NAME, "May Day");
    });
    page->OnCommand(CAttHolidayMngDlg::IDC_EDIT, plat::BN_CLICKED);
    // The edit rewrites only its own row: had the list been filled again, New Year's Day would
    // stand here.
    EXPECT_EQ(Rows()[0], "1:May Day:2024-05-01:2024-05-03") << "rewritten in place";
    _stAttHoliday h;
    ASSERT_TRUE(Holidays()->FindHoliday(labour.UID.c_str(), h));
    EXPECT_EQ(h.HOLIDAYNAME, "May Day");
    EXPECT_EQ(Column("SELECT HOLIDAYNAME FROM tb_HOLIDAYS ORDER BY STARTTIME"),
              (std::vector<std::string>{"New Year's Day", "May Day", "National Day"}));

    // Row 1 shows National Day, but the manager's order is New Year's Day, May Day, National Day.
    // Deleting by position would take May Day, so the row has to stay tied to its own holiday.
    page->List()->SelectRow(1);
    page->OnCommand(CAttHolidayMngDlg::IDC_DELETE, plat::BN_CLICKED);
    EXPECT_FALSE(Holidays()->FindHoliday(national.UID.c_str(), h)) << "the row's holiday went, not position 1";
    // A delete does fill the list again from the manager, so New Year's Day appears now, although
    // it was added after the page was opened.
    EXPECT_EQ(ColumnTexts(page->List(), 2), (std::vector<std::string>{"New Year's Day", "May Day"}));
}

TEST_F(HolidayPages, RefusedChangesAreReported)
{
    _stAttSchClass day = AddPeriod("Day", "09:00:00", "18:00:00");
    AddHoliday("Labour Day", "2024-05-01", "2024-05-03", day.UID);
    OpenPage();
    // SQLite runs these triggers for each affected row, so the one stored holiday is what makes
    // the statements fail; on an empty table nothing would be refused.
    Refuse("DELETE", "tb_HOLIDAYS");
    Refuse("UPDATE", "tb_HOLIDAYS");
    page->List()->SelectRow(0);
    page->OnCommand(CAttHolidayMngDlg::IDC_DELETE, plat::BN_CLICKED);
    AnswerEditor([](CAttEditHolidayDlg& e) { e.SetText(CAttEditHolidayDlg::IDC_NAME, "May Day"); });
    page->OnCommand(CAttHolidayMngDlg::IDC_EDIT, plat::BN_CLICKED);
    page->OnCommand(CAttHolidayMngDlg::IDC_CLEAR, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Deleting failed", "Changing failed",
                                                        "Are you sure you want to clear every holiday?", "Clearing failed"}));
    // The row keeps its old name although the editor was closed with OK, because a refused change
    // must not show in the list.
    EXPECT_EQ(ColumnTexts(page->List(), 2), std::vector<std::string>{"Labour Day"});
}

TEST_F(HolidayPages, AHolidayWithAMissingPeriodOrAnUnreadableDateMustBeSetAgain)
{
    AddPeriod("Day", "09:00:00", "18:00:00");
    // Rows another program wrote: a period that is gone, and a month 13.
    Sql("INSERT INTO tb_HOLIDAYS (UID, HOLIDAYNAME, STARTTIME, ENDTIME, SCHCLASSUID) VALUES "
        "('00000000000000000000000000000AAA', 'Gone', '2024-03-01 00:00:00', '2024-03-02 00:00:00', 'NO SUCH PERIOD'),"
        "('00000000000000000000000000000BBB', 'Odd', '2024-13-01 00:00:00', '2024-04-02 00:00:00', 'NO SUCH PERIOD')");
    // The rows went in by SQL and not through the manager, so it has to read the table again
    // before the page fills its list.
    Holidays()->Load();
    OpenPage();
    EXPECT_EQ(ColumnTexts(page->List(), 3), (std::vector<std::string>{"2024-03-01", "2024-13-01"}));
    EXPECT_EQ(page->List()->LookOf(1, 3).text, QColor(255, 0, 0)) << "marked";
    EXPECT_EQ(page->List()->LookOf(1, 4).text, QColor(255, 255, 255));

    page->List()->SelectRow(0);
    AnswerEditor([this](CAttEditHolidayDlg& e) {
        // A period UID that matches nothing leaves the combo blank instead of falling back to the
        // first period, as it does for a new holiday. The user has to choose, so OK cannot quietly
        // assign one.
        EXPECT_EQ(e.Combo(CAttEditHolidayDlg::IDC_PERIOD)->FaceText(), "") << "no choice";
        e.OnCommand(plat::IDOK, plat::BN_CLICKED);
        EXPECT_EQ(TakeMessages().back(), "Please set up a time period first");
        PickItem(e.Combo(CAttEditHolidayDlg::IDC_PERIOD), 0);
    });
    page->OnCommand(CAttHolidayMngDlg::IDC_EDIT, plat::BN_CLICKED);
    // The join keeps only holidays whose period exists: Gone has been given Day, and Odd still
    // points at a missing one.
    EXPECT_EQ(Column("SELECT h.HOLIDAYNAME FROM tb_HOLIDAYS h JOIN tb_SCHCLASS p ON p.UID = h.SCHCLASSUID"),
              std::vector<std::string>{"Gone"});

    page->List()->SelectRow(1);
    AnswerEditor([this](CAttEditHolidayDlg& e) {
        EXPECT_EQ(e.Dates()->DateOf(0), (plat::Date{0, 0, 0}));
        // The period is set first because its check comes first; without it OK would complain
        // about the period and not reach the date. The unreadable start arrives as 0, 0, 0, which
        // the check then refuses.
        PickItem(e.Combo(CAttEditHolidayDlg::IDC_PERIOD), 0);
        e.OnCommand(plat::IDOK, plat::BN_CLICKED);
        EXPECT_EQ(TakeMessages().back(), "The time is not valid, please set it again");
        e.Dates()->SetDate(0, 2024, 4, 1);
    });
    page->OnCommand(CAttHolidayMngDlg::IDC_EDIT, plat::BN_CLICKED);
    EXPECT_EQ(page->List()->GetItemText(1, 3), "2024-04-01");
    EXPECT_EQ(page->List()->LookOf(1, 3).text, QColor(255, 255, 255));
}

TEST_F(HolidayPages, APostedHolidayRowIsAppendedWithTheNextNumber)
{
    _stAttSchClass day = AddPeriod("Day", "09:00:00", "18:00:00");
    AddHoliday("Labour Day", "2024-05-01", "2024-05-03", day.UID);
    OpenPage();
    // The holiday is handed over by raw pointer and the test does not delete it afterwards. It was
    // not added through the manager, so the new row comes from the message alone.
    plat::PostMsg(page, CAttHolidayMngDlg::WM_ATT_HOLIDAY_ROW,
                  reinterpret_cast<intptr_t>(new _stAttHoliday{"X", "Dragon Boat", "2024-06-10", "2024-06-10", day.UID}), 0);
    plat::PostMsg(page, CAttHolidayMngDlg::WM_ATT_HOLIDAY_ROW, 0, 0);  // nothing: ignored
    QCoreApplication::processEvents();
    // The list had one row, so the new one gets number 2; the null message adds no third row.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:Labour Day:2024-05-01:2024-05-03", "2:Dragon Boat:2024-06-10:2024-06-10"}));
}

TEST_F(HolidayPages, Screenshots)
{
    _stAttSchClass day = AddPeriod("Day shift", "09:00:00", "18:00:00");
    AddPeriod("Early shift", "06:00:00", "14:00:00");
    AddHoliday("New Year's Day", "2024-01-01", "2024-01-01", day.UID);
    AddHoliday("Spring Festival", "2024-02-10", "2024-02-17", day.UID);
    AddHoliday("Qingming Festival", "2024-04-04", "2024-04-06", day.UID);
    AddHoliday("Labour Day", "2024-05-01", "2024-05-05", day.UID);
    AddHoliday("Dragon Boat Festival", "2024-06-10", "2024-06-10", day.UID);
    AddHoliday("Mid-Autumn Festival", "2024-09-15", "2024-09-17", day.UID);
    AddHoliday("National Day", "2024-10-01", "2024-10-07", day.UID);
    OpenPage();
    page->List()->SelectRow(3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(SaveShot(page, "attendance-holidays"));

    OnPopup<CAttEditHolidayDlg>([](CAttEditHolidayDlg& e) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(SaveShot(&e, "attendance-holiday-dialog"));
        return plat::IDCANCEL;
    });
    page->OnCommand(CAttHolidayMngDlg::IDC_EDIT, plat::BN_CLICKED);
    // The dialog's picture is checked inside the handler, which does not run when no editor opens;
    // the count makes the test fail in that case.
    EXPECT_EQ(popupRuns, 1);
}

}  // namespace
