// The pop-ups of the personnel scheduling page, opened from its buttons and answered through the
// modal responder: assigning a schedule, the department's default schedule, and the temporary
// schedules in their three modes; what each writes (or refuses to), and the page's tips after them.
#include "SchedulingFixture.h"
#include "attendance/AttDepartmentSche.h"
#include "attendance/AttPersonnelAddSche.h"
#include "attendance/AttPersonnelAddTempSche.h"
#include "attendance/kit/CheckList.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
using AssignDlg = CAttPersonnelAddSche;
using TempDlg = CAttPersonnelAddTempSche;
using DefaultDlg = CAttDepartmentSche;

std::vector<std::string> Items(CComboboxEx* combo)
{
    std::vector<std::string> out;
    for (int i = 0; i < combo->GetCount(); ++i) out.push_back(combo->EntryText(i).toStdString());
    return out;
}
}  // namespace

class SchedulingDialogs : public SchedulingTest {
protected:
    // Answers the next pop-up with fill(pop-up), then presses OK (when ok).
    template <class Dlg>
    void Answer(std::function<void(Dlg&)> fill, bool ok = true)
    {
        onModal = [fill, ok](QWidget* w) {
            auto* dlg = dynamic_cast<Dlg*>(w);
            EXPECT_TRUE(dlg);
            if (!dlg) return plat::IDCANCEL;
            if (fill) fill(*dlg);
            if (ok) dlg->OnCommand(dlg->Spec().okId, 0);
            return plat::IDCANCEL;
        };
    }
    std::string AssignedTo(const char* userId)
    {
        auto rows = Column("SELECT r.NAME || ' ' || a.STARTDATE || ' ' || a.ENDDATE FROM tb_USER_OF_RUN a JOIN tb_NUM_RUN r "
                           "ON r.UID = a.NUM_OF_RUN_UID WHERE a.USERUID = '" + User(userId).UID + "'");
        return rows.empty() ? "" : rows[0];
    }
    static void Pick(CComboboxEx* combo, int index)
    {
        combo->SetCurSel(index);
        emit combo->Selected(index);
    }
};

TEST_F(SchedulingDialogs, AssigningAScheduleToChosenPersons)
{
    Page();
    int runs = 0;
    Answer<AssignDlg>([&](AssignDlg& dlg) {
        ++runs;
        EXPECT_EQ(dlg.Dates()->DateText(0), "2018-01-01");
        EXPECT_EQ(dlg.Dates()->DateText(1), "2099-12-31");
        EXPECT_EQ(Items(dlg.Picker()->PersonCombo()), std::vector<std::string>{"All"}) << "all departments: persons all";
        EXPECT_EQ(dlg.Combo(AssignDlg::IDC_SCHEDULE)->FaceText(), "Office week");
        dlg.Picker()->PickDepartment(1);
        EXPECT_EQ(Items(dlg.Picker()->PersonCombo()),
                  (std::vector<std::string>{"All", "101  Wang Fang", "102  Li Lei", "103  Zhao Min"}));
        dlg.Picker()->PersonCombo()->SetCurSel(3);
        dlg.Combo(AssignDlg::IDC_SCHEDULE)->SetCurSel(2);
        dlg.Dates()->SetDate(0, 2024, 5, 1);
        SaveShot(&dlg, "attendance-personnel-scheduling-assign");
    });
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_ASSIGN));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(AssignedTo("103"), "Month ends 2024-05-01 2099-12-31");
    ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == 3 && Staff(2, 4) == "Month ends"; }))
        << "the staff again";

    // "All" and "All": everybody, department by department; a refused insert keeps the old
    // assignment and the line counts it, the others assigned (no failure picture: the change held).
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON tb_USER_OF_RUN WHEN NEW.USERUID = '" + User("202").UID +
        "' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    std::vector<std::string> chosen;
    Answer<AssignDlg>([&](AssignDlg& dlg) { dlg.Combo(AssignDlg::IDC_SCHEDULE)->SetCurSel(1); });
    onModal = [&, inner = onModal](QWidget* w) {
        const int r = inner(w);
        chosen = NumbersOf(static_cast<AssignDlg*>(w)->ChosenPersons());
        return r;
    };
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_ASSIGN));
    EXPECT_EQ(chosen, (std::vector<std::string>{"101", "102", "103", "201", "202"}));
    EXPECT_EQ(AssignedTo("201"), "Weekend nights 2018-01-01 2099-12-31");
    EXPECT_EQ(AssignedTo("202"), "") << "unassigned before, unassigned now";
    EXPECT_EQ(page->ProgressLine()->text().toStdString(), "Written 4 of 5; 1 not written");
    EXPECT_FALSE(page->IsTipShown(TIP_FAILED));

    // A department without persons: nothing to assign, and the page says so.
    Answer<AssignDlg>([&](AssignDlg& dlg) { dlg.Picker()->PickDepartment(3); });
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_ASSIGN));
    EXPECT_TRUE(page->IsTipShown(TIP_NO_DATA));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(SchedulingDialogs, AnyNumberOfDepartmentsCanBeChosen)
{
    for (int d = 10; d < 120; ++d) AddDepartment(std::to_string(d), "Team " + std::to_string(d), {{std::to_string(1000 + d), "Member " + std::to_string(d)}});
    AssignDlg dlg;
    Answer<AssignDlg>([&](AssignDlg& d) {
        CComboboxEx* departments = d.Picker()->DepartmentCombo();
        ASSERT_EQ(departments->GetCount(), 1 + 3 + 110);
        Pick(departments, 113);  // past the hundredth entry
        EXPECT_EQ(Items(d.Picker()->PersonCombo()), (std::vector<std::string>{"All", "1119  Member 119"}));
        d.Picker()->PersonCombo()->SetCurSel(1);
    });
    EXPECT_EQ(plat::DoModal(&dlg), plat::IDOK);
    EXPECT_EQ(NumbersOf(dlg.ChosenPersons()), std::vector<std::string>{"1119"});
}

TEST_F(SchedulingDialogs, WithoutSchedulesTheAssignPopUpAsksForOne)
{
    Sql("DELETE FROM tb_NUM_RUN_DEIL");
    Sql("DELETE FROM tb_USER_OF_RUN");
    Sql("DELETE FROM tb_NUM_RUN");
    Schedules()->Load();
    AssignDlg dlg;
    Answer<AssignDlg>([&](AssignDlg& d) {
        EXPECT_EQ(d.Combo(AssignDlg::IDC_SCHEDULE)->FaceText(), "");
        d.OnCommand(plat::IDOK, 0);
    }, false);
    EXPECT_EQ(plat::DoModal(&dlg), plat::IDCANCEL) << "still open after the refusal";
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a schedule first"});
}

TEST_F(SchedulingDialogs, TheDepartmentsDefaultScheduleIsChosenOnPurpose)
{
    Page();
    // No default yet: the pop-up shows none chosen, and OK asks for a choice instead of setting one.
    Answer<DefaultDlg>([&](DefaultDlg& dlg) {
        EXPECT_EQ(dlg.FieldLabel(DefaultDlg::IDC_CURRENT)->text().toStdString(), "Current default schedule:  ");
        EXPECT_EQ(dlg.Combo(DefaultDlg::IDC_SCHEDULE)->FaceText(), "");
        dlg.OnCommand(plat::IDOK, 0);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a schedule first"});
        Pick(dlg.Combo(DefaultDlg::IDC_SCHEDULE), 1);
    });
    page->OnCommand(CAttPersonSchedulingDlg::IDC_DEPT_DEFAULT, 0);
    EXPECT_EQ(Column("SELECT DefaultSchUID FROM tb_DEPARTMENTS WHERE DEPTID = '1'"), std::vector<std::string>{nights.UID});
    EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));

    // The current default is chosen when the pop-up opens; Cancel writes nothing.
    Answer<DefaultDlg>([&](DefaultDlg& dlg) {
        EXPECT_EQ(dlg.CurrentDefaultName(), "Weekend nights");
        EXPECT_EQ(dlg.Combo(DefaultDlg::IDC_SCHEDULE)->GetCurSel(), 1);
        EXPECT_EQ(dlg.Combo(DefaultDlg::IDC_SCHEDULE)->FaceText(), "Weekend nights");
        Pick(dlg.Combo(DefaultDlg::IDC_SCHEDULE), 2);
        SaveShot(&dlg, "attendance-personnel-scheduling-department-default");
        dlg.OnCommand(plat::IDCANCEL, 0);
    }, false);
    page->OnCommand(CAttPersonSchedulingDlg::IDC_DEPT_DEFAULT, 0);
    EXPECT_EQ(Column("SELECT DefaultSchUID FROM tb_DEPARTMENTS WHERE DEPTID = '1'"), std::vector<std::string>{nights.UID});

    // A refused change shows the failure picture for two seconds.
    Sql("CREATE TRIGGER refuse BEFORE UPDATE ON tb_DEPARTMENTS BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    Answer<DefaultDlg>([&](DefaultDlg& dlg) { Pick(dlg.Combo(DefaultDlg::IDC_SCHEDULE), 2); });
    page->OnCommand(CAttPersonSchedulingDlg::IDC_DEPT_DEFAULT, 0);
    EXPECT_TRUE(page->IsTipShown(TIP_FAILED));
    EXPECT_FALSE(page->IsTipShown(TIP_SUCCESS)) << "one tip at a time";
    EXPECT_TRUE(Until([&] { return !page->IsTipShown(TIP_FAILED); }));
}

// With no schedule to choose, OK changes nothing the operator could see: the default stays as stored.
TEST_F(SchedulingDialogs, WithoutSchedulesOkLeavesTheDepartmentsDefaultAsStored)
{
    Page();
    _stAttDepartment dept = front;
    dept.DefaultSchUID = nights.UID;
    ASSERT_EQ(Cache()->ModifyDepartmentByUid(dept), 0);
    QCoreApplication::processEvents();  // the page reads the departments again
    Sql("DELETE FROM tb_NUM_RUN_DEIL");
    Sql("DELETE FROM tb_USER_OF_RUN");
    Sql("DELETE FROM tb_NUM_RUN");
    Schedules()->Load();
    Answer<DefaultDlg>([&](DefaultDlg& dlg) {
        EXPECT_EQ(dlg.Combo(DefaultDlg::IDC_SCHEDULE)->GetCount(), 0);
        EXPECT_EQ(dlg.Combo(DefaultDlg::IDC_SCHEDULE)->FaceText(), "");
    });
    page->OnCommand(CAttPersonSchedulingDlg::IDC_DEPT_DEFAULT, 0);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(Column("SELECT DefaultSchUID FROM tb_DEPARTMENTS WHERE DEPTID = '1'"), std::vector<std::string>{nights.UID});
    EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
}

TEST_F(SchedulingDialogs, TemporarySchedulesInTheirThreeModes)
{
    g_AttStartDate = MakeAttTime(2024, 5, 1);
    g_AttEndDate = MakeAttTime(2024, 5, 31);
    Page();
    ASSERT_TRUE(ShowCalendarOf(0));

    // Add: "All" and "All", three dates: every person, dates in list order inside each person,
    // written in one job whose end brings the calendar again.
    Answer<TempDlg>([&](TempDlg& dlg) {
        ASSERT_EQ(ItemCount(dlg.DateList()->List()), 31);
        EXPECT_EQ(ItemText(dlg.DateList()->List(), 0).toStdString(), "2024-05-01 " + GetWeekdayName(3));
        for (int row : {4, 0, 2}) dlg.DateList()->SetChecked(row, true);
        dlg.Combo(TempDlg::IDC_PERIOD)->SetCurSel(2);
        SaveShot(&dlg, "attendance-personnel-scheduling-temporary");
    });
    page->OnCommand(CAttPersonSchedulingDlg::IDC_ADD_TEMP, 0);
    ASSERT_TRUE(Until([&] { return Column("SELECT COUNT(*) FROM tb_USER_TEMP_SCH") == std::vector<std::string>{"15"}; }));
    std::vector<std::string> written = Column(
        "SELECT u.USERID || ' ' || substr(t.ONEDATE, 1, 10) FROM tb_USER_TEMP_SCH t JOIN tb_USERINFO u ON u.UID = t.USERUID ORDER BY t.rowid");
    EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + 4),
              (std::vector<std::string>{"101 2024-05-01", "101 2024-05-03", "101 2024-05-05", "102 2024-05-01"}));
    EXPECT_EQ(written.back(), "202 2024-05-05");
    ASSERT_TRUE(Until([&] { return Cal(0, Hour(22)) == "22:00"; })) << "Wang Fang's calendar shows the night";

    // Delete (days without periods) on a date with two rows leaves one row without a period.
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->InsertUserTempSchedules({{User("101").UID, "2024-05-03", morning.UID}}), 0);
    Answer<TempDlg>([&](TempDlg& dlg) {
        EXPECT_EQ(dlg.Ctrl<CColorStatic>(dlg.Spec().titleId)->text(), "Days without periods");
        EXPECT_TRUE(dlg.Combo(TempDlg::IDC_PERIOD)->isHidden());
        dlg.Picker()->PickDepartment(1);
        dlg.Picker()->PersonCombo()->SetCurSel(1);
        dlg.DateList()->SetChecked(2, true);
    });
    page->OnCommand(CAttPersonSchedulingDlg::IDC_DAY_OFF, 0);
    ASSERT_TRUE(Until([&] { return TempRows("101") == std::vector<std::string>{"2024-05-01:Night", "2024-05-05:Night", "2024-05-03:"}; }))
        << "only one row on 2024-05-03, without a period";

    // Cancel: the rows of the date go for everybody chosen.
    Answer<TempDlg>([&](TempDlg& dlg) { dlg.DateList()->SetChecked(4, true); });
    page->OnCommand(CAttPersonSchedulingDlg::IDC_CANCEL_TEMP, 0);
    ASSERT_TRUE(Until([&] { return Column("SELECT COUNT(*) FROM tb_USER_TEMP_SCH WHERE ONEDATE LIKE '2024-05-05%'") == std::vector<std::string>{"0"}; }));
    EXPECT_EQ(TempRows("102"), (std::vector<std::string>{"2024-05-01:Night", "2024-05-03:Night"}));

    // No date checked: OK closes, nothing is written, and the page says there was nothing to do.
    Answer<TempDlg>([&](TempDlg&) {});
    page->OnCommand(CAttPersonSchedulingDlg::IDC_ADD_TEMP, 0);
    ASSERT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
    EXPECT_EQ(Column("SELECT COUNT(*) FROM tb_USER_TEMP_SCH"), std::vector<std::string>{"10"});
    EXPECT_TRUE(page->IsTipShown(TIP_NO_DATA));
}

// A temporary change is whole for each person: one whose row is refused keeps none of the change,
// every other one gets all of it.
TEST_F(SchedulingDialogs, ATemporaryChangeIsWholeForEachPerson)
{
    Page();
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON tb_USER_TEMP_SCH WHEN NEW.USERUID = '" + User("202").UID +
        "' AND NEW.ONEDATE > '2024-05-05' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    Answer<TempDlg>([&](TempDlg& dlg) { dlg.DateList()->ToggleAll(); });
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_ADD_TEMP));
    EXPECT_EQ(page->ProgressLine()->text().toStdString(), "Written 4 of 5; 1 not written");
    EXPECT_FALSE(page->IsTipShown(TIP_FAILED));
    EXPECT_EQ(TempRows("202"), std::vector<std::string>{}) << "none of her days";
    EXPECT_EQ(Column("SELECT COUNT(*) FROM tb_USER_TEMP_SCH"), std::vector<std::string>{"56"}) << "14 days of the others";
}

TEST_F(SchedulingDialogs, TheTemporaryPopUpWithoutPeriodsOrDates)
{
    Sql("DELETE FROM tb_NUM_RUN_DEIL");
    Sql("DELETE FROM tb_HOLIDAYS");
    Sql("DELETE FROM tb_SCHCLASS");
    Periods()->Load();
    TempDlg add(TempDlg::kAdd, MakeAttTime(2024, 5, 1), MakeAttTime(2024, 5, 2));
    Answer<TempDlg>([&](TempDlg& dlg) { dlg.DateList()->SetChecked(0, true); });
    EXPECT_EQ(plat::DoModal(&add), plat::IDCANCEL);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a time period first"});

    // Cancelling needs no period; a start after the end lists no date and writes nothing.
    TempDlg reversed(TempDlg::kCancel, MakeAttTime(2024, 5, 2), MakeAttTime(2024, 5, 1));
    Answer<TempDlg>([&](TempDlg& dlg) { EXPECT_EQ(ItemCount(dlg.DateList()->List()), 0); });
    EXPECT_EQ(plat::DoModal(&reversed), plat::IDOK);
    EXPECT_EQ(reversed.Job(), 0u);
    TempDlg one(TempDlg::kCancel, MakeAttTime(2024, 5, 2), MakeAttTime(2024, 5, 2));
    Answer<TempDlg>([&](TempDlg& dlg) {
        EXPECT_EQ(ItemCount(dlg.DateList()->List()), 1);
        dlg.DateList()->SetChecked(0, true);
    });
    EXPECT_EQ(plat::DoModal(&one), plat::IDOK);
    EXPECT_NE(one.Job(), 0u);
    EXPECT_TRUE(TakeMessages().empty());
}

// The scheduling pop-ups put their captions in their own places, one line each.
TEST_F(SchedulingDialogs, CaptionsStandInTheirPlaces)
{
    Page();
    struct Place {
        const char* what;
        int id;
        QRect place;
    };
    auto expectPlaces = [](ui::EditorFrame& dlg, std::vector<Place> places) {
        for (const Place& p : places) {
            QWidget* control = dlg.FieldLabel(p.id) ? dlg.FieldLabel(p.id) : dlg.Control(p.id);
            ASSERT_NE(control, nullptr) << p.what;
            EXPECT_EQ(control->geometry(), p.place) << p.what;
            if (auto* label = dynamic_cast<QLabel*>(control)) {
                EXPECT_FALSE(label->wordWrap()) << p.what;
            }
        }
    };
    int runs = 0;
    Answer<AssignDlg>([&](AssignDlg& dlg) {
        ++runs;
        expectPlaces(dlg, {{"title", 1114, {15, 10, 300, 30}},
                           {"department", 1107, {10, 72, 130, 29}},
                           {"person", 1150, {10, 122, 130, 29}},
                           {"schedule", AssignDlg::IDC_SCHEDULE, {10, 172, 130, 29}},
                           {"dates", 1151, {60, 227, 80, 30}}});
    }, false);
    page->OnCommand(CAttPersonSchedulingDlg::IDC_ASSIGN, 0);
    Answer<DefaultDlg>([&](DefaultDlg& dlg) {
        ++runs;
        expectPlaces(dlg, {{"title", DefaultDlg::IDC_TITLE, {15, 10, 300, 30}},
                           {"current default", DefaultDlg::IDC_CURRENT, {15, 70, 350, 30}},
                           {"choice", 1041, {15, 130, 350, 30}}});
    }, false);
    page->OnCommand(CAttPersonSchedulingDlg::IDC_DEPT_DEFAULT, 0);
    EXPECT_EQ(runs, 2);
}
