// The time-period page and its editor over a database of their own: the editor's add-mode values, its
// one check, the lunch switch, the colour dialog and the fields that end time typing; the page's
// twelve columns, where an added period stands, edits that reach the schedules' day rows, deletes
// refused while a period is in use, and a selection left past the end.
#include <QColorDialog>
#include <QScrollBar>
#include <QTest>

#include <climits>
#include <memory>

#include "RulePagesFixture.h"
#include "attendance/AttSchedulingPeriodDlg.h"
#include "attendance/SetupSchedulPeriod.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/PngButton.h"

namespace {

// The tests work the period page and its editor through commands, key presses and mouse events,
// then check the list, the manager and the database. A handler registered with OnPopup must be in
// place before the action that opens the pop-up, as it runs inside that action's modal call. The
// editor deals in texts, and the page's PeriodOf turns such texts into the values of a period. The
// fixture's popupRuns counts the pop-ups that opened, so a test can also prove that none did.
class PeriodPages : public RulePagesTest {
protected:
    void OpenPage() { page = RulePagesTest::OpenPage<CAttSchedulingPeriodDlg>(); }
    // The editor's answer: its fields set by fill, then OK.
    void AnswerEditor(std::function<void(CSetupSchedulPeriod&)> fill)
    {
        OnPopup<CSetupSchedulPeriod>([fill](CSetupSchedulPeriod& e) {
            if (fill) fill(e);
            e.OnCommand(CSetupSchedulPeriod::IDC_OK, plat::BN_CLICKED);
            return plat::IDCANCEL;  // OK did not close it
        });
    }
    std::vector<std::string> Names() const { return ColumnTexts(page->List(), 1); }
    static std::vector<std::string> Times(CSetupSchedulPeriod& e)
    {
        std::vector<std::string> out;
        // Box order matters to the tests: box 0 is the period's start and box 2 the start of the
        // check-in window, as the values read back below show.
        for (int i = 0; i < e.Times()->Count(); ++i) out.push_back(e.Times()->Box(i)->Text().toStdString());
        return out;
    }

    CAttSchedulingPeriodDlg* page = nullptr;
};

TEST_F(PeriodPages, TheEditorOpensWithTheNewPeriodsValuesAndAsksOnlyForAName)
{
    CSetupSchedulPeriod editor;
    OnPopup<CSetupSchedulPeriod>([this](CSetupSchedulPeriod& e) {
        EXPECT_EQ(Times(e), (std::vector<std::string>{"09:00:00", "18:00:00", "09:00:00", "18:00:00", "09:00:00", "18:00:00",
                                                       "09:00:00", "18:00:00"}));
        // The same colour as 0x0080FF00 read as 0x00BBGGRR: blue 0x80 is 128, green 0xFF is 255
        // and red is 0.
        EXPECT_EQ(e.FieldLabel(CSetupSchedulPeriod::IDC_COLOUR)->BkColor(), QColor(0, 255, 128));
        EXPECT_FALSE(e.LunchOn());
        e.OnCommand(CSetupSchedulPeriod::IDC_OK, plat::BN_CLICKED);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The time period needs a name"});
        EXPECT_TRUE(e.isVisible()) << "stays open";

        // The check-in window after the working hours is taken as it is.
        e.Times()->SetTime(2, {20, 0, 0});
        e.SetText(CSetupSchedulPeriod::IDC_NAME, "Day");
        // Lunch switches on the press itself, with no release needed. It starts off, so two
        // presses bring it back to off and Values().lunch to 0.
        QTest::mousePress(e.Ctrl<PNGButton>(CSetupSchedulPeriod::IDC_LUNCH), Qt::LeftButton);
        QTest::mousePress(e.Ctrl<PNGButton>(CSetupSchedulPeriod::IDC_LUNCH), Qt::LeftButton);
        QTest::keyClick(e.Edit(CSetupSchedulPeriod::IDC_NAME), Qt::Key_Return);  // Enter is OK
        QCoreApplication::processEvents();
        return plat::IDCANCEL;
    });
    ASSERT_EQ(plat::DoModal(&editor), plat::IDOK);
    EXPECT_EQ(editor.Values().name, "Day");
    EXPECT_EQ(editor.Values().checkInStart, "20:00:00");
    EXPECT_EQ(editor.Values().lunch, 0) << "toggled twice";
    EXPECT_EQ(editor.Values().colour, CSetupSchedulPeriod::kNewColour);
}

TEST_F(PeriodPages, DigitsGoToTheTimeUntilEitherFieldIsPressed)
{
    CSetupSchedulPeriod editor;
    OnPopup<CSetupSchedulPeriod>([](CSetupSchedulPeriod& e) {
        for (int field : {CSetupSchedulPeriod::IDC_NAME, CSetupSchedulPeriod::IDC_MINUTES}) {
            // Selecting part of a time sends the digits there even though the keys go to the text
            // field. Pressing the field ends that, so each round has to select the hour again.
            e.Times()->Select(0, ui::TIME_HOUR);
            QTest::keyClicks(e.Edit(field), "23");
            EXPECT_EQ(e.Times()->Box(0)->Text(), "23:00:00") << field;
            EXPECT_EQ(e.Edit(field)->text(), "") << field;
            QTest::mouseClick(e.Edit(field), Qt::LeftButton);
            QTest::keyClicks(e.Edit(field), "45");
            EXPECT_EQ(e.Edit(field)->text(), "45") << field;
            EXPECT_EQ(e.Times()->Box(0)->Text(), "23:00:00") << field;
        }
        return plat::IDCANCEL;
    });
    EXPECT_EQ(plat::DoModal(&editor), plat::IDCANCEL);
}

TEST_F(PeriodPages, AnAddedPeriodStandsLastWithItsMinutesLunchAndColour)
{
    AddPeriod("Morning", "08:00:00", "12:00:00");
    OpenPage();
    // The colour dialog opens while the editor's handler is still running. Handlers are matched by
    // the pop-up's type, so the two do not clash; without this one the dialog would be cancelled.
    OnPopup<QColorDialog>([](QColorDialog& d) {
        d.setCurrentColor(QColor(10, 20, 30));
        return plat::IDOK;
    });
    AnswerEditor([](CSetupSchedulPeriod& e) {
        e.SetText(CSetupSchedulPeriod::IDC_NAME, "A early");
        e.SetText(CSetupSchedulPeriod::IDC_MINUTES, "12abc");
        e.OnCommand(CSetupSchedulPeriod::IDC_LUNCH, plat::BN_CLICKED);
        e.OnCommand(CSetupSchedulPeriod::IDC_COLOUR, plat::BN_CLICKED);
        EXPECT_EQ(e.FieldLabel(CSetupSchedulPeriod::IDC_COLOUR)->BkColor(), QColor(10, 20, 30));
    });
    page->OnCommand(CAttSchedulingPeriodDlg::IDC_ADD, plat::BN_CLICKED);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Morning", "A early"})) << "added last, whatever its name";
    _stAttSchClass stored;
    // The UID is made during the add, so the test takes it from the page's shown periods, where
    // index 1 is the row just added.
    ASSERT_TRUE(Periods()->FindSchClass(stored, page->Shown()[1].UID.c_str()));
    EXPECT_EQ(stored.WORKMINS, 12);
    EXPECT_EQ(stored.USED_SLEEPTIME, 1);
    EXPECT_EQ(stored.WORKDAY, 1);
    // Red 10 is 0x0A, green 20 is 0x14 and blue 30 is 0x1E, so the value reads 1E 14 0A from high
    // to low.
    EXPECT_EQ(stored.COLOR, 0x001E140Au) << "0x00BBGGRR";
    EXPECT_EQ(page->List()->GetItemText(1, 8), "On");
    EXPECT_EQ(page->List()->GetItemText(0, 8), "Off");
    EXPECT_EQ(page->List()->GetItemText(1, 11), "12");
    EXPECT_EQ(page->List()->LookOf(1, CAttSchedulingPeriodDlg::COL_COLOUR).background, QColor(10, 20, 30));
    EXPECT_EQ(page->List()->LookOf(0, CAttSchedulingPeriodDlg::COL_COLOUR).background, QColor(0, 255, 128));
}

TEST_F(PeriodPages, RecordedMinutesAreTheTextsLeadingNumber)
{
    struct Case {
        const char* text;
        int minutes;
    } cases[] = {{"480", 480}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-5", -5}, {" 7", 7}, {"99999999999", INT_MAX}};
    // Parsing skips a leading blank, keeps a minus sign and stops at the first character that is
    // no digit. Text with no number gives 0, and 99999999999, too big for an int, is held at
    // INT_MAX and does not wrap.
    for (const Case& c : cases) {
        SchClassTexts t;
        t.minutes = c.text;
        EXPECT_EQ(CAttSchedulingPeriodDlg::PeriodOf(t).WORKMINS, c.minutes) << '"' << c.text << '"';
    }
}

TEST_F(PeriodPages, EditingARowChangesThatPeriodAndTheSchedulesDays)
{
    _stAttSchClass day = AddPeriod("Day", "09:00:00", "18:00:00");
    _stAttSchClass night = AddPeriod("Night", "22:00:00", "06:00:00");
    _stAttNumRun run{"", "Office", "2024-01-01", "2024-12-31", 1, 1};
    ASSERT_EQ(Schedules()->AddSchedule(run), 0);
    // The schedule's day uses Night, so the change made to Night below has to reach it too.
    ASSERT_TRUE(Schedules()->AddDayByUid({run.UID, 1, night.UID, "", "", 0}).Ok());
    OpenPage();

    // The colour column opens nothing; another column opens the row's period with its values.
    QRect cell;
    // A double click on a column scrolled out of view would reach no cell. Scrolling first and
    // asserting that the point is inside the viewport makes a popupRuns of 0 mean that the column
    // was hit and ignored.
    QScrollBar* across = page->List()->horizontalScrollBar();
    across->setValue(across->maximum());
    page->List()->GetCellRect(1, CAttSchedulingPeriodDlg::COL_COLOUR, &cell);
    ASSERT_TRUE(page->List()->viewport()->rect().contains(cell.center()));
    QTest::mouseDClick(page->List()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(popupRuns, 0);
    // Back to the left before the next GetCellRect, as cell positions move with the scrolling.
    across->setValue(0);
    AnswerEditor([](CSetupSchedulPeriod& e) {
        EXPECT_EQ(e.Mode(), 2);
        EXPECT_EQ(e.Text(CSetupSchedulPeriod::IDC_NAME), "Night");
        EXPECT_EQ(e.Text(CSetupSchedulPeriod::IDC_MINUTES), "480");
        EXPECT_FALSE(e.LunchOn());
        e.Times()->SetTime(0, {21, 30, 0});
        // The name mixes quotes, a percent sign, an underscore and an apostrophe, some of which
        // have a meaning in SQL text or patterns; it has to be stored and read back unchanged.
        e.SetText(CSetupSchedulPeriod::IDC_NAME, "Late \"night\" 50%_off, O'Brien");
    });
    page->List()->GetCellRect(1, 2, &cell);
    QTest::mouseDClick(page->List()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(popupRuns, 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Day", "Late \"night\" 50%_off, O'Brien"}));
    _stAttSchClass stored;
    ASSERT_EQ(Db()->GetSchClass(night.UID.c_str(), stored), 0);
    EXPECT_EQ(stored.SCHNAME, "Late \"night\" 50%_off, O'Brien");
    EXPECT_EQ(stored.STARTTIME, "21:30:00");
    ASSERT_EQ(Db()->GetSchClass(day.UID.c_str(), stored), 0);
    EXPECT_EQ(stored.SCHNAME, "Day");
    _stAttNumRunEntry entry;
    ASSERT_TRUE(Schedules()->FindSchedule(run.UID.c_str(), entry));
    ASSERT_EQ(entry.days.size(), 1u);
    EXPECT_EQ(entry.days[0].STARTTIME, "21:30:00") << "the schedule's day shows the new time";
}

TEST_F(PeriodPages, ANameLongerThan64CharactersIsCutWhereItIsTyped)
{
    CSetupSchedulPeriod editor;
    OnPopup<CSetupSchedulPeriod>([](CSetupSchedulPeriod& e) {
        e.Edit(CSetupSchedulPeriod::IDC_NAME)->insert(QString(70, QChar(0x73ED)));  // 70 x "班", as pasted
        e.OnCommand(CSetupSchedulPeriod::IDC_OK, plat::BN_CLICKED);
        return plat::IDCANCEL;
    });
    ASSERT_EQ(plat::DoModal(&editor), plat::IDOK);
    // The limit counts characters, not bytes: 64 of these are 192 bytes in UTF-8, and the last 6
    // of the 70 are dropped. ToAnsi brings the expected text into the encoding that Values()
    // holds.
    std::string expected;
    for (int i = 0; i < 64; ++i) expected += "班";
    EXPECT_EQ(editor.Values().name, ToAnsi(expected));
}

TEST_F(PeriodPages, APeriodInUseStaysAndAnEmptyListSelectsNothing)
{
    _stAttSchClass used = AddPeriod("Used", "09:00:00", "18:00:00");
    AddPeriod("Spare", "08:00:00", "17:00:00");
    AddHoliday("Labour Day", "2024-05-01", "2024-05-03", used.UID);
    OpenPage();
    page->List()->SelectRow(0);
    page->OnCommand(CAttSchedulingPeriodDlg::IDC_DELETE, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The time period is in use and cannot be deleted"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Used", "Spare"}));

    page->List()->SelectRow(1);
    page->OnCommand(CAttSchedulingPeriodDlg::IDC_DELETE, plat::BN_CLICKED);
    EXPECT_EQ(Names(), std::vector<std::string>{"Used"});
    // Deleting the last row leaves the selection at 1 with one row remaining, so Delete and Edit
    // must compare it with the row count before using it; both ask for a choice instead.
    EXPECT_EQ(page->SelectedRow(), 1) << "past the end now";
    page->OnCommand(CAttSchedulingPeriodDlg::IDC_DELETE, plat::BN_CLICKED);
    page->OnCommand(CAttSchedulingPeriodDlg::IDC_EDIT, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose a time period", "Please choose a time period"}));
    EXPECT_EQ(popupRuns, 0);

    // With the holiday gone nothing uses the period any more, and the same delete goes through.
    // Emptying the list does reset the selection to -1.
    Holidays()->ClearHolidays();
    page->List()->SelectRow(0);
    page->OnCommand(CAttSchedulingPeriodDlg::IDC_DELETE, plat::BN_CLICKED);
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_EQ(page->SelectedRow(), -1);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PeriodPages, Screenshots)
{
    AddPeriod("Day shift", "09:00:00", "18:00:00", 0x0080FF00);
    AddPeriod("Early shift", "06:00:00", "14:00:00", 0x00FFB040);
    // Colours are 0x00BBGGRR, so 0x004040FF is blue 64, green 64 and red 255.
    AddPeriod("Late shift", "14:00:00", "22:00:00", 0x004040FF);
    AddPeriod("Night shift", "22:00:00", "06:00:00", 0x00A03070);
    Periods()->Load();
    OpenPage();
    page->List()->SelectRow(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(SaveShot(page, "attendance-time-periods"));

    OnPopup<CSetupSchedulPeriod>([](CSetupSchedulPeriod& e) {
        e.Times()->Select(2, ui::TIME_MINUTE);
        QCoreApplication::processEvents();
        EXPECT_TRUE(SaveShot(&e, "attendance-time-period-dialog"));
        return plat::IDCANCEL;
    });
    page->OnCommand(CAttSchedulingPeriodDlg::IDC_EDIT, plat::BN_CLICKED);
    // Proves that the editor opened, since the picture check inside its handler would otherwise be
    // skipped without a failure.
    EXPECT_EQ(popupRuns, 1);
}

}  // namespace
