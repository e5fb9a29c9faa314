// Changes for many persons from the personnel scheduling page: an assignment, temporary schedules
// (added, cancelled, days without periods) and a clear run on the controller's worker a group at a
// time while the page goes on; the page shows their progress, a Stop ends them between two whole
// groups, and the staff grid and the line under the calendar show what they wrote. The pop-ups name
// everybody without reading them.
#include "SchedulingFixture.h"
#include "attendance/AttPersonnelAddSche.h"
#include "attendance/AttPersonnelAddTempSche.h"
#include "attendance/kit/CheckList.h"
#include "common/TextFit.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
using AssignDlg = CAttPersonnelAddSche;
using TempDlg = CAttPersonnelAddTempSche;
using Control = CAttPersonSchedulingControl;
constexpr int kGroup = Control::kChangeGroupPersons;

// Holds a change on its worker after each group written but its last, until the test lets it go.
void HoldAfterEachGroup(const Gate& gate)
{
    Control::GetInstance()->SetChangeGroupHook([wait = gate.Waiter()](uint64_t, const Control::ChangeProgress& p) {
        if (p.done < p.total) wait();
    });
}
}  // namespace

class SchedulingChanges : public SchedulingTest {
protected:
    void SetUp() override
    {
        SchedulingTest::SetUp();
        // A department of 1 200 beside the five persons: 1 205 persons, three groups of persons.
        AddDepartment("4", "Plant", {});
        AddManyUsers("4", 10000, 1200);
    }
    void TearDown() override
    {
        if (held) held->Open();
        SchedulingTest::TearDown();
        Control::GetInstance()->SetChangeGroupHook(nullptr);
    }

    template <class Dlg>
    void Answer(std::function<void(Dlg&)> fill)
    {
        onModal = [fill](QWidget* w) {
            auto* dlg = dynamic_cast<Dlg*>(w);
            EXPECT_TRUE(dlg);
            if (!dlg) return plat::IDCANCEL;
            if (fill) fill(*dlg);
            dlg->OnCommand(dlg->Spec().okId, 0);
            return plat::IDCANCEL;
        };
    }
    int Count(const std::string& sql) { return std::stoi(Column(sql).at(0)); }
    // The UID of a person AddManyUsers made.
    static std::string ManyUid(int number)
    {
        char uid[33];
        std::snprintf(uid, sizeof uid, "%032X", number);
        return uid;
    }
    bool StaffColumnIs(int column, const QString& text)
    {
        for (int r = 0; r < page->StaffGrid()->GetItemCount(); ++r)
            if (Staff(r, column) != text) return false;
        return page->StaffGrid()->GetItemCount() > 0;
    }
    std::string Line() const { return page->ProgressLine()->text().toStdString(); }
    // A temporary-schedule change of button over 2024-05-02 and 2024-05-04 with the pop-up's third
    // period: everybody had a morning on both days before (the day off replaces it; a cancel
    // removes it), nothing before an add.
    void TwoDaysFor(int button)
    {
        Sql("DELETE FROM tb_USER_TEMP_SCH");
        if (button != CAttPersonSchedulingDlg::IDC_ADD_TEMP)
            Sql("INSERT INTO tb_USER_TEMP_SCH SELECT u.UID, d.day, '" + morning.UID + "' FROM tb_USERINFO u, "
                "(SELECT '2024-05-02 00:00:00' day UNION ALL SELECT '2024-05-04 00:00:00') d");
        Answer<TempDlg>([](TempDlg& dlg) {
            dlg.DateList()->SetChecked(1, true);
            dlg.DateList()->SetChecked(3, true);
            dlg.Combo(TempDlg::IDC_PERIOD)->SetCurSel(2);
        });
    }
    bool StopShown() const { return page->Button(CAttPersonSchedulingDlg::IDC_STOP)->isVisible(); }

    // Presses the page's button, waits for the change's first group, presses Stop: true once the
    // change has ended on the page.
    bool RunAndStop(int button, const std::string& progress)
    {
        held = std::make_unique<Gate>();
        HoldAfterEachGroup(*held);
        const uint64_t before = page->ChangeJob();
        page->OnCommand(button, 0);
        // The page's own loop shows where the change stands while the worker holds.
        EXPECT_TRUE(Until([&] { return Line() == progress && StopShown(); })) << Line();
        textfit::ExpectTextsFit(page.get(), "attendance-personnel-scheduling-change");
        SaveShot(page.get(), "attendance-personnel-scheduling-change");
        QTest::mouseClick(page->Button(CAttPersonSchedulingDlg::IDC_STOP), Qt::LeftButton);
        held->Open();
        const bool ended = Until([&] { return page->ChangeJob() > before && !page->IsChanging(); });
        EXPECT_FALSE(StopShown());
        return ended;
    }

    std::unique_ptr<Gate> held;
};

TEST_F(SchedulingChanges, TheStaffGridShowsTheTemporarySchedulesOfEverybodyAsTheyChange)
{
    Page();
    ASSERT_TRUE(StaffColumnIs(7, ""));
    Answer<TempDlg>([](TempDlg& dlg) { dlg.DateList()->ToggleAll(); });
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_ADD_TEMP));
    EXPECT_EQ(Line(), "Written 1205 of 1205");
    EXPECT_TRUE(Until([&] { return StaffColumnIs(7, "Yes"); })) << "no department picked again";

    Answer<TempDlg>([](TempDlg& dlg) { dlg.DateList()->ToggleAll(); });
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_CANCEL_TEMP));
    EXPECT_TRUE(Until([&] { return StaffColumnIs(7, ""); }));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_TEMP_SCH"), 0);
}

// Everybody under "All" and "All", departments in the cache's order: Front desk (3), Workshop (2),
// Archive (nobody), Plant (1 200). The first group is Front desk's, Workshop's and Plant's first 495.
TEST_F(SchedulingChanges, AnAssignmentForEverybodyStopsBetweenWholeGroups)
{
    Page();
    Answer<AssignDlg>([&](AssignDlg& dlg) {
        dlg.Combo(AssignDlg::IDC_SCHEDULE)->SetCurSel(2);
        EXPECT_TRUE(dlg.ChosenPersons().uids.empty());
    });
    ASSERT_TRUE(RunAndStop(CAttPersonSchedulingDlg::IDC_ASSIGN, "Writing: 500 of 1205"));
    EXPECT_EQ(Line(), "Stopped: 500 of 1205 written");
    SaveShot(page.get(), "attendance-personnel-scheduling-stopped");
    const std::string assigned = "FROM tb_USER_OF_RUN a JOIN tb_USERINFO u ON u.UID = a.USERUID WHERE a.NUM_OF_RUN_UID = '" +
                                 monthly.UID + "'";
    EXPECT_EQ(Count("SELECT COUNT(*) " + assigned), kGroup);
    EXPECT_EQ(Count("SELECT COUNT(*) " + assigned + " AND u.DEFAULTDEPTID = '2'"), 2);
    EXPECT_EQ(Count("SELECT MAX(CAST(u.USERID AS INTEGER)) " + assigned), 10494);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_OF_RUN WHERE USERUID IN (SELECT UID FROM tb_USERINFO WHERE "
                    "DEFAULTDEPTID = '4')"),
              495)
        << "one assignment each";
    // Front desk's grid shows the new schedule without a department picked again.
    EXPECT_TRUE(Until([&] { return StaffColumnIs(4, "Month ends"); }));
}

TEST_F(SchedulingChanges, TemporarySchedulesForEverybodyStopBetweenWholeGroups)
{
    g_AttStartDate = MakeAttTime(2024, 5, 1);
    g_AttEndDate = MakeAttTime(2024, 5, 31);
    // Persons by their rows: n rows, free of them without a period.
    const std::string persons = "SELECT COUNT(*) FROM (SELECT USERUID, COUNT(*) n, SUM(SCHCLASSUID = '') free "
                                "FROM tb_USER_TEMP_SCH GROUP BY USERUID) WHERE ";
    struct Case {
        int button;
        const char* changed;  // the rows of a person changed, of a person changed on one day only
        const char* half;
        const char* grid;  // Front desk's temporary-schedule column afterwards
    } cases[] = {
        {CAttPersonSchedulingDlg::IDC_ADD_TEMP, "n = 2", "n = 1", "Yes"},
        {CAttPersonSchedulingDlg::IDC_DAY_OFF, "free = 2", "free = 1", "Yes"},
        {CAttPersonSchedulingDlg::IDC_CANCEL_TEMP, nullptr, "n = 1", ""},
    };
    Page();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        TwoDaysFor(c.button);
        ASSERT_TRUE(RunAndStop(c.button, "Writing: 500 of 1205"));
        EXPECT_EQ(Line(), "Stopped: 500 of 1205 written");
        const int changed = c.changed ? Count(persons + c.changed)
                                      : 1205 - Count("SELECT COUNT(DISTINCT USERUID) FROM tb_USER_TEMP_SCH");
        EXPECT_EQ(changed, kGroup) << "the persons of whole groups";
        EXPECT_EQ(Count(persons + c.half), 0) << "every person whole";
        EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_TEMP_SCH WHERE ONEDATE NOT IN ('2024-05-02 00:00:00', "
                        "'2024-05-04 00:00:00')"),
                  0);
        EXPECT_TRUE(Until([&] { return StaffColumnIs(7, c.grid); }));
    }
}

TEST_F(SchedulingChanges, AClearOfTenYearsStopsBetweenWholeGroups)
{
    g_AttStartDate = MakeAttTime(2015, 1, 1);
    g_AttEndDate = MakeAttTime(2024, 12, 31);  // 3 653 days: two groups of dates
    Page();
    ClickStaff(0);
    ASSERT_TRUE(RunAndStop(CAttPersonSchedulingDlg::IDC_CLEAR, "Writing: 2000 of 3653"));
    EXPECT_EQ(Line(), "Stopped: 2000 of 3653 written");
    EXPECT_EQ(Column("SELECT COUNT(*) || ' ' || MIN(ONEDATE) || ' ' || MAX(ONEDATE) FROM tb_USER_TEMP_SCH WHERE SCHCLASSUID = '' "
                     "AND USERUID = '" + User("101").UID + "'"),
              std::vector<std::string>{"2000 2015-01-01 00:00:00 2020-06-22 00:00:00"});
}

// What the page says at the end of a change: how much it wrote and how many persons a refusal left
// as they were; "Failed" and the failed tip only when the change itself failed (a group was lost),
// with the groups before it written.
TEST_F(SchedulingChanges, TheLineSaysWhatAChangeWrote)
{
    Page();
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON tb_USER_OF_RUN WHEN NEW.USERUID = '" + User("202").UID +
        "' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    Answer<AssignDlg>([&](AssignDlg& dlg) {});
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_ASSIGN));
    EXPECT_EQ(Line(), "Written 1204 of 1205; 1 not written");
    EXPECT_FALSE(page->IsTipShown(TIP_FAILED));

    Answer<AssignDlg>([&](AssignDlg& dlg) { dlg.Picker()->PickDepartment(1); });  // Front desk
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_ASSIGN));
    EXPECT_EQ(Line(), "Written 3 of 3");
    EXPECT_TRUE(TakeMessages().empty());

    // A trigger that rolls the whole transaction back (as a full disk or an I/O error would) in the
    // second group.
    Sql("DROP TRIGGER refuse");
    Sql("DELETE FROM tb_USER_OF_RUN");
    Sql("CREATE TRIGGER lose BEFORE INSERT ON tb_USER_OF_RUN WHEN NEW.USERUID = '" + ManyUid(11100) +
        "' BEGIN SELECT RAISE(ROLLBACK, 'lost by the test'); END");
    Answer<AssignDlg>([&](AssignDlg& dlg) { dlg.Combo(AssignDlg::IDC_SCHEDULE)->SetCurSel(2); });
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_ASSIGN));
    EXPECT_EQ(Line(), "Failed: 1000 of 1205 written");
    EXPECT_TRUE(page->IsTipShown(TIP_FAILED));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_OF_RUN WHERE NUM_OF_RUN_UID = '" + monthly.UID + "'"), 1000)
        << "the groups before it, whole";
}

// A person deleted by another writer while a change for everybody runs (after its first group) is
// skipped alone: every other person is changed, and the line counts her and says why, in every kind
// of change for many.
TEST_F(SchedulingChanges, APersonDeletedElsewhereDuringAChangeForEverybodyIsSkippedAndTold)
{
    g_AttStartDate = MakeAttTime(2024, 5, 1);
    g_AttEndDate = MakeAttTime(2024, 5, 31);
    const std::string gone = ManyUid(11100);  // Plant's, in the third group
    const std::string rows = "(SELECT IFNULL(group_concat(SCHCLASSUID, ','), '-') FROM tb_USER_TEMP_SCH t WHERE t.USERUID = u.UID)";
    struct Case {
        int button;
        std::string changed;  // a person changed, as a condition on her user row u
    } cases[] = {
        {CAttPersonSchedulingDlg::IDC_ASSIGN,
         "(SELECT group_concat(NUM_OF_RUN_UID) FROM tb_USER_OF_RUN a WHERE a.USERUID = u.UID) = '" + monthly.UID + "'"},
        {CAttPersonSchedulingDlg::IDC_ADD_TEMP, "(SELECT COUNT(*) FROM tb_USER_TEMP_SCH t WHERE t.USERUID = u.UID) = 2"},
        {CAttPersonSchedulingDlg::IDC_DAY_OFF, rows + " = ','"},
        {CAttPersonSchedulingDlg::IDC_CANCEL_TEMP, rows + " = '-'"},
    };
    Page();
    Control()->SetChangeGroupHook([&](uint64_t, const Control::ChangeProgress& p) {
        if (p.done == kGroup) DeletedElsewhere(gone);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (c.button == CAttPersonSchedulingDlg::IDC_ASSIGN)
            Answer<AssignDlg>([](AssignDlg& dlg) { dlg.Combo(AssignDlg::IDC_SCHEDULE)->SetCurSel(2); });
        else
            TwoDaysFor(c.button);
        ASSERT_TRUE(RunChange(c.button));
        EXPECT_EQ(Line(), "Written 1204 of 1205; 1 person was deleted elsewhere");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USERINFO u WHERE " + c.changed), 1204) << "every other person";
        EXPECT_EQ(RowsOf(gone), 0) << "nothing written for her";
        EXPECT_FALSE(page->IsTipShown(TIP_FAILED));
        EXPECT_TRUE(TakeMessages().empty());
        Sql("INSERT INTO tb_USERINFO VALUES('" + gone + "', '11100', 'Person 11100', '4', 0, 'P')");
    }
}

// The pop-ups' person combos hold the rows in view of a department of thousands, and their OK
// names everybody without reading them.
TEST_F(SchedulingChanges, ThePopUpsHoldAWindowOfTheirPersons)
{
    AddManyUsers("4", 20000, 5000);
    Page();
    int runs = 0;
    auto check = [&](att::PersonPicker* picker) {
        ++runs;
        picker->PickDepartment(4);  // Plant
        ASSERT_TRUE(Until([&] { return !picker->Offered().Counting(); })) << "counted on a worker";
        CComboboxEx* persons = picker->PersonCombo();
        ASSERT_EQ(persons->GetCount(), 1 + 6200);
        persons->ShowDropDown();
        WalkList(persons->DropDown()->Shown());
        EXPECT_EQ(persons->EntryText(6200).toStdString(), "24999  Person 24999");
        EXPECT_LE(picker->Offered().HeldRows(), 8 * 64) << "the rows near the view";
        persons->DropDown()->hide();
        picker->PickDepartment(0);
    };
    Answer<AssignDlg>([&](AssignDlg& dlg) { check(dlg.Picker()); });
    onModal = [&, inner = onModal](QWidget* w) {
        const int r = inner(w);
        const AttPersonSet& chosen = static_cast<AssignDlg*>(w)->ChosenPersons();
        EXPECT_TRUE(chosen.list.has_value());
        EXPECT_TRUE(chosen.uids.empty()) << "everybody named, nobody held";
        EXPECT_EQ(NumbersOf(chosen).size(), 6205u);
        return r;
    };
    page->OnCommand(CAttPersonSchedulingDlg::IDC_ASSIGN, 0);
    Answer<TempDlg>([&](TempDlg& dlg) { check(dlg.Picker()); });
    page->OnCommand(CAttPersonSchedulingDlg::IDC_ADD_TEMP, 0);
    EXPECT_EQ(runs, 2);
}
