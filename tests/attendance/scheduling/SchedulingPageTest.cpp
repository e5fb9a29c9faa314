// The personnel scheduling page against its controller's real jobs: the staff grid of the chosen
// department, the calendar of the clicked person with its bands, only the latest choice shown while
// earlier jobs are slow, departments that go away, and the clear of a person's range.
#include <atomic>
#include <future>

#include <QScrollBar>

#include "SchedulingFixture.h"
#include "attendance/AttDepartmentSche.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
// The texts of columns 1 to 12 of a staff row.
std::vector<std::string> RowTexts(CMyListCtrl* grid, int row)
{
    std::vector<std::string> out;
    for (int c = 1; c <= 12; ++c) out.push_back(grid->GetItemText(row, c).toStdString());
    return out;
}

// Holds one job at its start until released (the test's slow job): the one named by Hold, which
// the test calls right after the request. Jobs that start before it wait for the name; a job still
// held when the test ends is let go then.
class HeldJob {
public:
    HeldJob()
    {
        CAttPersonSchedulingControl::GetInstance()->SetJobStartHook([held = held_, wait = release_.Waiter()](uint64_t job) {
            if (job == held.get()) wait();
        });
    }
    ~HeldJob()
    {
        Hold(0);
        Release();
    }
    void Hold(uint64_t job)
    {
        if (!named_) hold_.set_value(job);
        named_ = true;
    }
    void Release() { release_.Open(); }

private:
    std::promise<uint64_t> hold_;
    std::shared_future<uint64_t> held_ = hold_.get_future().share();
    Gate release_;
    bool named_ = false;
};
}  // namespace

TEST_F(SchedulingTest, TheStaffGridListsTheChosenDepartmentsActivePersons)
{
    ASSERT_EQ(Control()->AssignSchedule({User("102").UID, nights.UID, "2024-03-01", "2024-09-30"}), 0);
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->SetUserTempScheduleDay({User("102").UID, "2024-05-04", ""}), 0);
    Page();
    EXPECT_EQ(page->CurrentDepartmentUid(), front.UID) << "the first department at start";
    ASSERT_EQ(page->StaffGrid()->GetItemCount(), 3);
    EXPECT_EQ(RowTexts(page->StaffGrid(), 1),
              (std::vector<std::string>{"2", "102", "Li Lei", "Weekend nights", "2024-03-01", "2024-09-30", "Yes", "2024-01-01",
                                        "2024-12-31", "1", "1", User("102").UID}));
    EXPECT_EQ(RowTexts(page->StaffGrid(), 2),
              (std::vector<std::string>{"3", "103", "Zhao Min", "", "", "", "", "", "", "-1", "-1", User("103").UID}))
        << "nobody assigned";

    page->ChooseDepartment(2);  // Archive: nobody
    EXPECT_EQ(page->StaffGrid()->GetItemCount(), 0);
    page->ChooseDepartment(1);
    ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == 2; }));
    EXPECT_EQ(Staff(0, 3), "Chen Jie");
    ASSERT_NE(page->StaffRow(1), nullptr);
    EXPECT_EQ(page->StaffRow(1)->USERID, "202") << "row r of the grid is staff row r";
}

TEST_F(SchedulingTest, TheCalendarOfTheClickedPersonShowsEveryDateWithItsBands)
{
    g_AttStartDate = MakeAttTime(2024, 5, 1);
    g_AttEndDate = MakeAttTime(2024, 5, 31);
    // A Saturday morning on top of Wang Fang's office week.
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->SetUserTempScheduleDay({User("101").UID, "2024-05-04", morning.UID}), 0);
    Page();
    ASSERT_TRUE(ShowCalendarOf(0));
    CMyListCtrl* cal = page->CalendarGrid();
    ASSERT_EQ(cal->GetItemCount(), 31);
    EXPECT_EQ(Cal(0, 0), "2024-05-01");
    EXPECT_EQ(Cal(1, 1).toStdString(), "2024-05-02 " + GetWeekdayName(4));

    // Thursday: 08:00-12:00 green in hours 8 to 11, 13:30-17:30 blue in 13 to 17, noon free.
    const QColor green(0, 0xC0, 0), blue(0, 0x80, 0xD0);
    for (int h = 8; h <= 11; ++h) EXPECT_EQ(cal->LookOf(1, Hour(h)).background, green) << h;
    for (int h = 13; h <= 17; ++h) EXPECT_EQ(cal->LookOf(1, Hour(h)).background, blue) << h;
    EXPECT_NE(cal->LookOf(1, Hour(12)).background, green);
    EXPECT_EQ(Cal(1, Hour(8)), "08:00");
    EXPECT_EQ(Cal(1, Hour(11)), "12:00");
    EXPECT_EQ(Cal(1, Hour(13)), "13:30");
    EXPECT_EQ(Cal(1, Hour(17)), "17:30");
    EXPECT_EQ(cal->LookOf(1, Hour(8)).text, QColor(255, 0x3F, 255)) << "the band's inverse";
    EXPECT_EQ(Cal(1, CAttPersonSchedulingDlg::kPeriodColumn).toStdString(), afternoon.UID) << "the last entry's period";

    // Labour Day: a row without bands; Saturday: the temporary morning; Sunday: free.
    auto bands = [&](int row) {
        int n = 0;
        for (int h = 0; h < 24; ++h) n += cal->FindCellBkColor(Hour(h), row, nullptr) >= 0;
        return n;
    };
    EXPECT_EQ(bands(0), 0);
    EXPECT_EQ(bands(3), 4);
    EXPECT_EQ(Cal(3, Hour(8)), "08:00");
    EXPECT_EQ(bands(4), 0);
    cal->SelectRow(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(cal->horizontalScrollBar()->isVisible()) << "the filler column leaves room for the rows' scroll bar";
    SaveShot(page.get(), "attendance-personnel-scheduling");

    // Li Lei's weekend nights run past midnight: the Saturday row from 22 on and from 0 to 5, with
    // the date columns untouched.
    ASSERT_TRUE(ShowCalendarOf(1));
    EXPECT_EQ(bands(3), 8);
    EXPECT_EQ(Cal(3, Hour(22)), "22:00");
    EXPECT_EQ(Cal(3, Hour(5)), "06:00");
    EXPECT_EQ(Cal(3, 0), "2024-05-04");
    EXPECT_EQ(Cal(3, 1).toStdString(), "2024-05-04 " + GetWeekdayName(6));
}

TEST_F(SchedulingTest, OnlyTheLatestChoiceIsShownWhileEarlierJobsAreSlow)
{
    Page();
    {
        // Wang Fang's calendar is slow; Li Lei is clicked meanwhile: only his calendar is painted,
        // and the page went on working while the first job was held.
        HeldJob held;
        ClickStaff(0);
        held.Hold(page->CalendarJob());
        ClickStaff(1);
        ASSERT_TRUE(Until([&] { return page->CalendarGrid()->GetItemCount() > 0; }));
        held.Release();
        ASSERT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->CalendarGrid()->FindCellBkColor(Hour(8), 0, nullptr), -1) << "no office morning of Wang Fang";
    }
    {
        // A calendar still on its way when another department is chosen is not painted.
        HeldJob held;
        ClickStaff(0);
        held.Hold(page->CalendarJob());
        page->ChooseDepartment(1);
        ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == 2; }));
        held.Release();
        ASSERT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->CalendarGrid()->GetItemCount(), 0);
    }
    {
        // Archive is slow, Front desk chosen meanwhile: only Front desk's staff appear.
        HeldJob held;
        page->ChooseDepartment(2);
        held.Hold(page->StaffJob());
        page->ChooseDepartment(0);
        ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == 3; }));
        held.Release();
        ASSERT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->StaffGrid()->GetItemCount(), 3);
        EXPECT_EQ(page->CurrentDepartmentUid(), front.UID);
    }
}

TEST_F(SchedulingTest, ADeletedDepartmentIsNeverAddressed)
{
    Page();
    // The department shown goes away: the page shows the first remaining one.
    ASSERT_EQ(Cache()->DeleteDepartment(1), 0);
    ASSERT_TRUE(Until([&] { return page->Departments().size() == 2 && page->StaffGrid()->GetItemCount() == 2; }));
    EXPECT_EQ(page->CurrentDepartmentUid(), workshop.UID);
    EXPECT_EQ(page->DepartmentCombo()->GetCount(), 2);

    // The department of the default-schedule pop-up goes away while it is open.
    page->ChooseDepartment(1);
    ASSERT_TRUE(Until([&] { return page->CurrentDepartmentUid() == empty.UID; }));
    onModal = [&](QWidget* w) {
        EXPECT_EQ(Cache()->DeleteDepartment(3), 0);
        auto* dlg = static_cast<att::AttEditor*>(w);
        dlg->Combo(CAttDepartmentSche::IDC_SCHEDULE)->SetCurSel(0);
        emit dlg->Combo(CAttDepartmentSche::IDC_SCHEDULE)->Selected(0);
        dlg->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    page->OnCommand(CAttPersonSchedulingDlg::IDC_DEPT_DEFAULT, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The record was deleted elsewhere"});
    EXPECT_FALSE(page->IsTipShown(TIP_SUCCESS));
}

// The department box names the department the staff grid lists, and "Department schedule" acts on
// it, whatever departments are added or deleted elsewhere meanwhile.
TEST_F(SchedulingTest, TheBoxNamesTheDepartmentListedAfterDepartmentsChangeElsewhere)
{
    Page();
    page->ChooseDepartment(1);
    ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == 2; }));
    int changes = 0;
    onModal = [&](QWidget* w) {
        auto* dlg = dynamic_cast<CAttDepartmentSche*>(w);
        if (!dlg) return plat::IDCANCEL;
        dlg->Combo(CAttDepartmentSche::IDC_SCHEDULE)->SetCurSel(changes);
        emit dlg->Combo(CAttDepartmentSche::IDC_SCHEDULE)->Selected(changes++);
        dlg->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    auto defaultOf = [&](const char* deptId) {
        const std::vector<std::string> uid = Column(std::string("SELECT DefaultSchUID FROM tb_DEPARTMENTS WHERE DEPTID = '") + deptId + "'");
        return uid.empty() ? std::string("?") : uid[0];
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a department added", [&] { AddDepartment("4", "Accounts", {}); }},
        {"a department before it deleted", [&] { ASSERT_EQ(Cache()->DeleteDepartment(1), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = page->Departments().size();
        c.change();
        ASSERT_TRUE(Until([&] { return page->Departments().size() != before; }));
        EXPECT_EQ(page->DepartmentCombo()->FaceText().toStdString(), "Workshop");
        EXPECT_EQ(page->CurrentDepartmentUid(), workshop.UID);
        EXPECT_EQ(page->StaffGrid()->GetItemCount(), 2);
        EXPECT_EQ(Staff(0, 3), "Chen Jie");
        const std::string frontDefault = defaultOf("1");
        page->OnCommand(CAttPersonSchedulingDlg::IDC_DEPT_DEFAULT, 0);
        EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
        EXPECT_NE(defaultOf("2"), "") << "the department listed";
        EXPECT_EQ(defaultOf("1"), frontDefault);
        Sql("UPDATE tb_DEPARTMENTS SET DefaultSchUID = '' WHERE DEPTID = '2'");
    }
}

// The page is built hidden, as the main window builds it, and a person is reported into a
// department before its first view, which lists her: into the first department, listed when the
// page was built, and on a fresh folder (no department when the page was built; one is added, then
// her).
TEST_F(SchedulingTest, TheFirstViewListsTheStaffOfTheDepartmentTheComboShowsAsTheyAreThen)
{
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "a fresh folder" : "the first department");
        if (fresh) {
            ASSERT_EQ(Cache()->DeleteAllDepartments(), 0);
        }
        page = std::make_unique<CAttPersonSchedulingDlg>();
        page->EnsureInitialised();
        page->resize(1756, 906);
        ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == (fresh ? 0 : 3); }));
        EXPECT_EQ(page->StaffJob() == 0, fresh) << "nobody to list on a fresh folder";
        const _stAttDepartment shown = fresh ? AddDepartment("7", "Reception", {}) : front;
        if (fresh) AddDepartment("8", "Kitchen", {});
        _stAttUser qian{"", "701", "Qian Yu", shown.DEPTID, 0, ""};
        ASSERT_EQ(Cache()->AddUser(qian), 0);
        ASSERT_TRUE(PumpUntilIdle());

        page->show();
        const int listed = fresh ? 1 : 4;
        ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == listed; }));
        EXPECT_EQ(page->DepartmentCombo()->FaceText().toStdString(), ToUtf8(shown.DEPTNAME));
        EXPECT_EQ(page->CurrentDepartmentUid(), shown.UID);
        EXPECT_EQ(Staff(listed - 1, 3), "Qian Yu");
        page.reset();
        ASSERT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
        ASSERT_EQ(Cache()->DeleteUser(701), 0);
    }
}

TEST_F(SchedulingTest, ClearingMakesEveryDateOfTheRangeFreeForTheChosenPerson)
{
    g_AttStartDate = MakeAttTime(2024, 5, 6);
    g_AttEndDate = MakeAttTime(2024, 5, 8);
    Page();
    page->OnCommand(CAttPersonSchedulingDlg::IDC_CLEAR, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a person first"});

    ASSERT_TRUE(ShowCalendarOf(0));
    answer = plat::IDCANCEL;
    page->OnCommand(CAttPersonSchedulingDlg::IDC_CLEAR, 0);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Are you sure want to clear the schedule of Wang Fang from 2024-05-06 to 2024-05-08?"});
    ASSERT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
    EXPECT_TRUE(TempRows("101").empty()) << "cancelled: nothing written";

    answer = plat::IDOK;
    page->OnCommand(CAttPersonSchedulingDlg::IDC_CLEAR, 0);
    ASSERT_TRUE(Until([&] { return TempRows("101").size() == 3; }));
    EXPECT_EQ(TempRows("101"), (std::vector<std::string>{"2024-05-06:", "2024-05-07:", "2024-05-08:"}));
    // The calendar comes again without its bands.
    ASSERT_TRUE(Until([&] { return page->CalendarGrid()->FindCellBkColor(Hour(8), 0, nullptr) == -1; }));
    EXPECT_EQ(page->CalendarGrid()->GetItemCount(), 3);
}

TEST_F(SchedulingTest, ARangeTheJobsRefuseAsksForOtherDatesAndStartsNothing)
{
    Page();
    ASSERT_TRUE(ShowCalendarOf(0));
    struct Case {
        AttTime start, end;
    } cases[] = {{MakeAttTime(2000, 1, 1), MakeAttTime(2024, 12, 31)},  // 25 years
                 {-1, MakeAttTime(2024, 5, 31)}};                         // a start that did not convert
    for (const Case& c : cases) {
        page->SetDateRange(c.start, c.end);
        page->ChooseDepartment(1);
        EXPECT_EQ(page->StaffJob(), 0u);
        EXPECT_EQ(page->StaffGrid()->GetItemCount(), 0);
        page->OnCommand(CAttPersonSchedulingDlg::IDC_ADD_TEMP, 0);
        EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"The time is not valid, please set it again",
                                                            "The time is not valid, please set it again"}));
    }
}

TEST_F(SchedulingTest, ADepartmentOfThousandsCostsThePageOnlyTheRowsInView)
{
    AddDepartment("4", "Plant", {});
    AddManyUsers("4", 10000, 5000);
    page = std::make_unique<CAttPersonSchedulingDlg>();
    page->EnsureInitialised();
    page->resize(1756, 906);
    ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == 3; }));  // the first department's, counted
    EXPECT_EQ(page->HeldStaffRows(), 0) << "a page built and not shown has read no row";

    page->show();
    page->ChooseDepartment(3);
    ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == 5000; }));
    CMyListCtrl* grid = page->StaffGrid();
    const int inView = grid->viewport()->height() / 30 + 1;
    grid->viewport()->grab();
    EXPECT_EQ(Staff(0, 2), "10000");
    EXPECT_LE(grid->HeldRows(), inView);
    // Scrolled through to the end: the last person shows, and a window of the rows is held.
    WalkList(grid);
    EXPECT_EQ(Staff(4999, 2), "14999");
    EXPECT_EQ(Staff(4999, 1), "5000");
    EXPECT_LE(grid->HeldRows(), inView);
    EXPECT_LE(page->HeldStaffRows(), 8 * 64) << "the rows near the view, not the department";

    // The last row clicked is the person whose calendar is asked for.
    ClickStaff(4999);
    EXPECT_EQ(page->SelectedRow(), 4999);
    ASSERT_NE(page->StaffRow(4999), nullptr);
    EXPECT_EQ(page->StaffRow(4999)->USER_NAME, "Person 14999");
    EXPECT_NE(page->CalendarJob(), 0u);
}
