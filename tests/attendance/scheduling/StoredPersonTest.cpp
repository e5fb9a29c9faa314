// The scheduling page and its pop-ups act on the person as she is stored now: a person deleted by
// another writer or on another page of the program is never written for, her row empties and the
// operator is told, while the persons still stored are scheduled as before.

#include "SchedulingFixture.h"
#include "attendance/AttPersonnelAddSche.h"
#include "attendance/kit/AttRecordEditor.h"

namespace {
const std::vector<std::string> kGone{"The person was deleted elsewhere"};

std::vector<std::string> Items(CComboboxEx* combo)
{
    std::vector<std::string> out;
    for (int i = 0; i < combo->GetCount(); ++i) out.push_back(combo->EntryText(i).toStdString());
    return out;
}

// A batch pop-up's check list of persons, as the record pages' batch dialogs have it.
att::AttRecordEditorSpec BatchSpec()
{
    return {.editor = {.frame = att::AttEditorLook({.width = 480, .height = 400, .ok = {255, 350}, .cancel = {95, 350}})},
            .picker = att::PersonPickerSpec{.departmentComboId = 1189,
                                            .departmentAt = {100, 40},
                                            .allText = LANG_KEY("All", "PERSONNEL SCHEDULE"),
                                            .noPerson = LANG_KEY("Please Choose people first", "PERSONNEL SCHEDULE")}};
}
}  // namespace

TEST_F(SchedulingTest, AClickOrAClearOnAPersonDeletedElsewhereWritesNothingAndSaysSo)
{
    g_AttStartDate = MakeAttTime(2024, 5, 6);
    g_AttEndDate = MakeAttTime(2024, 5, 8);
    const std::string wang = User("101").UID, li = User("102").UID;
    Page();
    ASSERT_TRUE(ShowCalendarOf(0));

    // Clear on the row shown, its person deleted meanwhile: no question, nothing written.
    DeletedElsewhere(wang);
    page->OnCommand(CAttPersonSchedulingDlg::IDC_CLEAR, 0);
    EXPECT_EQ(TakeMessages(), kGone);
    ASSERT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
    EXPECT_EQ(RowsOf(wang), 0);
    EXPECT_EQ(Staff(0, 3), "") << "her row empties";
    EXPECT_EQ(page->CalendarGrid()->GetItemCount(), 0);
    EXPECT_EQ(Staff(1, 3), "Li Lei") << "the other rows stay";

    // A click on a row whose person was deleted meanwhile asks for no calendar. (The page with the
    // box that says so is shot.)
    const std::string zhao = User("103").UID;
    DeletedElsewhere(zhao);
    const uint64_t calendar = page->CalendarJob();
    plat::SetModalResponder([&](QWidget* w) {
        SaveShotWith(page.get(), w, "attendance-personnel-scheduling-person-gone");
        return Answer(w);
    });
    ClickStaff(2);
    plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
    EXPECT_EQ(TakeMessages(), kGone);
    EXPECT_EQ(page->CalendarJob(), calendar);
    EXPECT_EQ(Staff(2, 3), "");

    // Deleted between the question and its answer: still nothing written.
    ASSERT_TRUE(ShowCalendarOf(1));
    onModal = nullptr;
    plat::SetModalResponder([&](QWidget* w) {
        DeletedElsewhere(li);
        return Answer(w);
    });
    page->OnCommand(CAttPersonSchedulingDlg::IDC_CLEAR, 0);
    plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "Are you sure want to clear the schedule of Li Lei from 2024-05-06 to 2024-05-08?", kGone[0]}));
    ASSERT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
    EXPECT_EQ(RowsOf(li), 0);
}

TEST_F(SchedulingTest, APersonChangedElsewhereIsAskedAboutAndClearedAsStored)
{
    g_AttStartDate = MakeAttTime(2024, 5, 6);
    g_AttEndDate = MakeAttTime(2024, 5, 8);
    Page();
    ASSERT_TRUE(ShowCalendarOf(0));
    OtherWriter("UPDATE tb_USERINFO SET NAME = 'Wang Fei' WHERE USERID = '101'");
    page->OnCommand(CAttPersonSchedulingDlg::IDC_CLEAR, 0);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Are you sure want to clear the schedule of Wang Fei from 2024-05-06 to 2024-05-08?"});
    ASSERT_TRUE(Until([&] { return TempRows("101").size() == 3; }));
    EXPECT_EQ(Staff(0, 3), "Wang Fei");
}

// The program's own delete (the Personnel page's) while the page is out of view: the next view lists
// the staff without her, and a Clear on the row she had clears its person of now.
TEST_F(SchedulingTest, APersonDeletedOnAnotherPageIsGoneFromThePageWhenItIsShownAgain)
{
    g_AttStartDate = MakeAttTime(2024, 5, 6);
    g_AttEndDate = MakeAttTime(2024, 5, 8);
    const std::string wang = User("101").UID;
    Page();
    ASSERT_TRUE(ShowCalendarOf(0));
    page->hide();
    ASSERT_EQ(Cache()->DeleteUser(101), 0);
    AddManyUsers("1", 900, 1);  // and one added by another hand
    ASSERT_TRUE(PumpUntilIdle());
    page->show();
    ASSERT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() == 3 && Staff(2, 3) == "Person 900"; }));
    EXPECT_EQ(Staff(0, 3), "Li Lei");

    page->StaffGrid()->SelectRow(0);
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_CLEAR));
    EXPECT_EQ(RowsOf(wang), 0);
    EXPECT_EQ(TempRows("102").size(), 3u) << "the person the row shows now";
}

// The person picked in the assignment pop-up is deleted before OK: OK is refused and says so, she is
// offered no more, and the person chosen then is assigned.
TEST_F(SchedulingTest, ThePersonPickedInAPopUpAndDeletedMeanwhileIsNotScheduled)
{
    const std::string zhao = User("103").UID;
    Page();
    int oks = 0;
    onModal = [&](QWidget* w) {
        auto* dlg = dynamic_cast<CAttPersonnelAddSche*>(w);
        if (!dlg) return plat::IDCANCEL;
        dlg->Picker()->PickDepartment(1);
        dlg->Picker()->PersonCombo()->SetCurSel(3);  // Zhao Min
        dlg->Combo(CAttPersonnelAddSche::IDC_SCHEDULE)->SetCurSel(2);
        DeletedElsewhere(zhao);
        dlg->OnCommand(dlg->Spec().okId, 0);
        EXPECT_EQ(TakeMessages(), kGone);
        EXPECT_EQ(Items(dlg->Picker()->PersonCombo()), (std::vector<std::string>{"All", "101  Wang Fang", "102  Li Lei"}));
        dlg->Picker()->PersonCombo()->SetCurSel(2);  // Li Lei, still stored
        dlg->OnCommand(dlg->Spec().okId, 0);
        ++oks;
        return plat::IDCANCEL;
    };
    ASSERT_TRUE(RunChange(CAttPersonSchedulingDlg::IDC_ASSIGN));
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(RowsOf(zhao), 0);
    EXPECT_EQ(Column("SELECT r.NAME FROM tb_USER_OF_RUN a JOIN tb_NUM_RUN r ON r.UID = a.NUM_OF_RUN_UID WHERE a.USERUID = '" +
                     User("102").UID + "'"),
              std::vector<std::string>{"Month ends"});
}

// Persons checked one by one in a batch pop-up, one deleted before OK: OK is refused and says so,
// her check goes, and the OK after it chooses the others.
TEST_F(SchedulingTest, APersonCheckedInABatchPopUpAndDeletedMeanwhileIsNotChosen)
{
    const std::string zhao = User("103").UID;
    att::AttRecordEditor dlg(BatchSpec(), {});
    onModal = [&](QWidget* w) {
        auto* d = static_cast<att::AttRecordEditor*>(w);
        att::PersonPicker* picker = d->Picker();
        picker->PickDepartment(1);
        EXPECT_EQ(ItemCount(picker->List()), 3);
        for (int i : {0, 2}) picker->SetChecked(i, true);  // Wang Fang, Zhao Min
        DeletedElsewhere(zhao);
        d->OnCommand(d->Spec().okId, 0);
        EXPECT_EQ(TakeMessages(), kGone);
        EXPECT_EQ(ItemCount(picker->List()), 2);
        d->OnCommand(d->Spec().okId, 0);
        return plat::IDCANCEL;
    };
    ASSERT_EQ(plat::DoModal(&dlg), plat::IDOK);
    EXPECT_TRUE(TakeMessages().empty());
    const std::vector<_stAttUser> chosen = dlg.Chosen();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].USERID, "101");
}
