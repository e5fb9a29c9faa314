// Every question the attendance pages ask before they delete or clear, walked page by page: the
// program's message box offers OK and Cancel, Cancel changes nothing, OK goes ahead.
#include <memory>

#include "SchedulingFixture.h"
#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttHolidayMngDlg.h"
#include "attendance/AttSchedulingMnfDlg.h"
#include "attendance/mng/AttAskForLeaveMng.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {

// Initialises, sizes and shows a page, then runs the queued events, so the test presses buttons on
// a page that has settled. The caller owns the page.
template <class Page>
std::unique_ptr<Page> Shown()
{
    auto page = std::make_unique<Page>();
    page->EnsureInitialised();
    page->resize(1756, 906);
    page->show();
    QCoreApplication::processEvents();
    return page;
}

}  // namespace

// The cases share one database and run in table order, some building on the one before: deleting
// Monday's periods leaves 7 rows of the office schedule, which the next case clears to 0; deleting
// Li Lei's leave takes 3 records to 2, and the last case removes those. Moving a case can
// therefore break its afterOk or that of a later one.
TEST_F(SchedulingTest, EveryQuestionOffersCancelWhichChangesNothingAndOkGoesAhead)
{
    CAttAskForLeaveMng::GetInstance()->LoadLeaveClasses();
    // One leave each for three persons, on a day inside the range that the leave questions name,
    // so that a delete for one person and a delete for everybody end in different counts.
    for (const char* id : {"101", "102", "201"}) {
        _stAttUserSpeday leave{"", User(id).UID, "2024-05-06 09:00:00", "2024-05-06 18:00:00", "2", "Dentist"};
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->InsertUserSpeday(leave), 0);
    }
    auto schedulePage = Shown<CAttSchedulingMnfDlg>();
    auto holidayPage = Shown<CAttHolidayMngDlg>();
    auto leavePage = Shown<CAttAskForLeaveDlg>();
    // The leave page takes the same dates as the scheduling page; the expected questions quote
    // them as 2024-04-29 to 2024-05-12.
    leavePage->SetDateRange(g_AttStartDate, g_AttEndDate);
    Page();
    ASSERT_TRUE(ShowCalendarOf(0));  // Wang Fang
    auto count = [&](const std::string& sql) { return std::stoi(Column(sql).at(0)); };
    // Runs again before each press, so the Cancel and the OK pass both act on this schedule; the
    // row is looked up by UID instead of assuming a position.
    auto chooseSchedule = [&](const _stAttNumRun& run) {
        schedulePage->List()->SelectRow(Schedules()->FindScheduleIndex(run.UID.c_str()));
    };
    auto chooseLeavePerson = [&](const char* userId) {
        // Entry 0 is the choice for everybody, as the last case uses it, so a result of 0 is not
        // selected here and the combo keeps its choice.
        if (const int entry = EntryOf(leavePage->Persons(), userId)) leavePage->PersonCombo()->SetCurSel(entry);
    };
    const std::string officeDays = "SELECT COUNT(*) FROM tb_NUM_RUN_DEIL WHERE NUM_RUNUID = '" + office.UID + "'";
    // The leave records as stored once the leave page's job has ended (it deletes on its worker).
    auto leaves = [&] {
        // EXPECT and not ASSERT, because a lambda that returns a value cannot hold a fatal
        // assertion.
        EXPECT_TRUE(PumpUntil([&] { return !leavePage->BatchRunning(); }));
        return count("SELECT COUNT(*) FROM tb_USER_SPEDAY");
    };
    const struct Case {
        const char* question;
        std::function<void()> ask;
        std::function<int()> held;  // what the question is about, as stored
        int afterOk;
    } cases[] = {
        {"Remove every time period of this day?",
         [&] {
             chooseSchedule(office);
             schedulePage->DayGrid()->SelectRow(0);  // Monday: two periods
             schedulePage->OnCommand(CAttSchedulingMnfDlg::IDC_DELETE_PERIOD, 0);
         },
         [&] { return count(officeDays); }, 7},
        {"Remove every time period of this schedule?",
         [&] {
             chooseSchedule(office);
             schedulePage->OnCommand(CAttSchedulingMnfDlg::IDC_CLEAR_PERIODS, 0);
         },
         [&] { return count(officeDays); }, 0},
        {"A deleted schedule cannot be restored. Delete this schedule?",
         [&] {
             chooseSchedule(monthly);  // nobody is assigned to it
             schedulePage->OnCommand(CAttSchedulingMnfDlg::IDC_DELETE, 0);
         },
         [&] { return count("SELECT COUNT(*) FROM tb_NUM_RUN"); }, 2},
        {"Are you sure you want to clear every holiday?",
         [&] { holidayPage->OnCommand(CAttHolidayMngDlg::IDC_CLEAR, 0); },
         [&] { return count("SELECT COUNT(*) FROM tb_HOLIDAYS"); }, 0},
        {"Are you sure want to clear the schedule of Wang Fang from 2024-04-29 to 2024-05-12?",
         [&] { page->OnCommand(CAttPersonSchedulingDlg::IDC_CLEAR, 0); },
         [&] {
             // The clear runs on the controller's worker, so the rows are counted only once it is
             // idle. The count grows here: the clear stores a row for each day, and 29 April to 12
             // May is 14 days.
             EXPECT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
             return static_cast<int>(TempRows("101").size());
         },
         14},
        {"Are you sure you want to delete the leave records of Li Lei from 2024-04-29 to 2024-05-12?",
         [&] {
             chooseLeavePerson("102");
             leavePage->OnCommand(CAttAskForLeaveDlg::IDC_BATCH_DELETE, 0);
         },
         leaves, 2},
        {"Are you sure want to delete all leave records from 2024-04-29 to 2024-05-12?",
         [&] {
             leavePage->PersonCombo()->SetCurSel(0);
             leavePage->OnCommand(CAttAskForLeaveDlg::IDC_BATCH_DELETE, 0);
         },
         leaves, 0},
    };
    for (const Case& c : cases) {
        const int before = c.held();
        // Were the two counts equal, the final check would pass even if OK did nothing.
        ASSERT_NE(before, c.afterOk) << c.question;
        // Drops messages left from earlier steps, so the comparisons below see this case's
        // question alone.
        TakeMessages();
        answer = plat::IDCANCEL;  // pressed on the box's Cancel button when it has one
        c.ask();
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.question});
        EXPECT_EQ(c.held(), before) << "cancelled: " << c.question;
        answer = plat::IDOK;
        c.ask();
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.question});
        // Polls, since a confirmed change may end on a worker after the command has returned.
        EXPECT_TRUE(Until([&] { return c.held() == c.afterOk; })) << "confirmed: " << c.question;
    }
}
