// The attendance pop-up frame on editors of the tests' own (a leave-like editor with stacked dates
// and two time boxes, a holiday-like one whose Enter is OK), answered through the modal responder;
// and the person picker in its two forms.
#include <QListView>
#include <QPainter>
#include <QTest>

#include "KitFixture.h"
#include "common/TextFit.h"
#include "attendance/kit/AttEditor.h"
#include "attendance/kit/PersonPicker.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "platform/win/Workers.h"
#include "ui/widgets/PngButton.h"

namespace {
// Serves as the reason field's id and as clearTimeOnPress, which is what ties a press in that
// field to the end of time editing.
constexpr int IDC_REASON = 9061;

// Leaves enterRunsOk and escCancels at their defaults, under which neither key ends the pop-up.
// The designated initialisers have to keep the order in which the spec's members are declared.
att::AttEditorSpec LeaveLike()
{
    return {.frame = att::AttEditorLook({.width = 480,
                                         .height = 350,
                                         .title = LANG_KEY("Add leave", "PERSONNEL LEAVE"),
                                         .ok = {255, 300},
                                         .cancel = {95, 300},
                                         .close = {410, 15},
                                         .fields = {{.id = IDC_REASON,
                                                     .label = LANG_KEY("Leave reason", "PERSONNEL LEAVE"),
                                                     .labelRect = {20, 235, 80, 30},
                                                     .rect = {105, 230, 265, 29}}}}),
            .dates = att::DatePairSpec{att::DateFamily::Stacked, {0.072, 75, 0.38}, {{105, 130}, {105, 170}}},
            .times = {{210, 98}, {210, 138}},
            .focusOkOnPress = true,
            .clearTimeOnPress = IDC_REASON};
}

// The constructor just stores the start time. The boxes are filled in InitEditor, which runs when
// the pop-up is set up, so a test reads them from inside onModal.
class LeaveLikeEditor : public att::AttEditor {
public:
    explicit LeaveLikeEditor(att::TimeOfDay start = {0, 0, 0}, att::AttEditorSpec spec = LeaveLike())
        : AttEditor(spec), start_(start)
    {
    }

protected:
    // Both dates are the same day, so the two moments handed out differ by their times alone. An
    // hour of -1 in start_ is passed on unchanged and shows as "--".
    void InitEditor() override
    {
        Dates()->SetDate(0, 2019, 1, 1);
        Dates()->SetDate(1, 2019, 1, 1);
        Times()->SetTime(0, start_);
        Times()->SetTime(1, {23, 0, 0});
    }

private:
    att::TimeOfDay start_;
};

class Editors : public KitTest {};

// The responder plays the operator while the pop-up is open. The dates and times are read from the
// editor after DoModal has returned, so they must outlive the modal run.
TEST_F(Editors, OkHandsTheDatesAndTimesOutAsEntered)
{
    LeaveLikeEditor e;
    // Counts the responder's runs. Without it the expectations inside the lambda could be skipped
    // and the test would still pass.
    int seen = 0;
    onModal = [&](QWidget* w) {
        auto* ed = static_cast<LeaveLikeEditor*>(w);
        EXPECT_EQ(ed->Control(1)->objectName(), "1");
        EXPECT_EQ(ed->Times()->Box(0)->Text(), "00:00:00");
        EXPECT_EQ(ed->Times()->Box(1)->Text(), "23:00:00");
        ++seen;
        ed->OnCommand(plat::IDOK, 0);
        // Has no effect here: OK has already ended the pop-up, and DoModal gives that result,
        // IDOK, instead of the responder's value.
        return plat::IDCANCEL;
    };
    EXPECT_EQ(plat::DoModal(&e), plat::IDOK);
    EXPECT_EQ(seen, 1);
    // The first argument picks the date box and the second the time box, so (0, 0) joins
    // 2019-01-01 with 00:00:00 and (1, 1) joins the second date with 23:00:00.
    EXPECT_EQ(FormatAttDateTime(e.MomentOf(0, 0)), "2019-01-01 00:00:00");
    EXPECT_EQ(FormatAttDateTime(e.MomentOf(1, 1)), "2019-01-01 23:00:00");
    EXPECT_EQ(e.Spec().okId, plat::IDOK);
}

TEST_F(Editors, ATimeThatDidNotParseRefusesOkUntilItIsSet)
{
    // Hour -1 stands for an hour that could not be read. The minutes stay as given, so the box
    // shows "--:30:00".
    LeaveLikeEditor e({-1, 30, 0});
    onModal = [&](QWidget* w) {
        auto* ed = static_cast<LeaveLikeEditor*>(w);
        EXPECT_EQ(ed->Times()->Box(0)->Text(), "--:30:00");
        ed->OnCommand(plat::IDOK, 0);
        EXPECT_FALSE(ed->isHidden()) << "stays open";
        // The press at x = 50 selects the hour, and Digit writes into the selected part: 9 turns
        // "--:30:00" into 09:30:00, which the second OK accepts.
        QTest::mouseClick(ed->Times()->Box(0), Qt::LeftButton, {}, QPoint(50, 15));
        ed->Times()->Digit(9);
        ed->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    EXPECT_EQ(plat::DoModal(&e), plat::IDOK);
    // One message for two OK commands: the refused one spoke, the accepted one did not.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The time is not valid, please set it again"});
    EXPECT_EQ(FormatAttDateTime(e.MomentOf(0, 0)), "2019-01-01 09:30:00");
}

TEST_F(Editors, EnterAndEscCloseNothingUnlessThePopUpSaysSo)
{
    LeaveLikeEditor swallowing;
    onModal = [&](QWidget* w) {
        auto* edit = static_cast<LeaveLikeEditor*>(w)->Edit(IDC_REASON);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Escape);
        // Delivers what the two keys may have queued, so that a close arriving late would still be
        // noticed.
        QCoreApplication::processEvents();
        // A value that is neither IDOK nor IDCANCEL, so getting it back from DoModal proves that
        // no key ended the pop-up.
        return 42;  // still open: nothing ended it
    };
    EXPECT_EQ(plat::DoModal(&swallowing), 42);

    att::AttEditorSpec spec = LeaveLike();
    spec.frame.enterRunsOk = spec.frame.escCancels = true;
    // A new editor for each key, because the key ends the one it is pressed in. Return must give
    // IDOK and Escape IDCANCEL, not the responder's 42.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        LeaveLikeEditor acting({0, 0, 0}, spec);
        onModal = [&](QWidget* w) {
            QTest::keyClick(static_cast<LeaveLikeEditor*>(w)->Edit(IDC_REASON), key);
            QCoreApplication::processEvents();
            return 42;
        };
        EXPECT_EQ(plat::DoModal(&acting), key == Qt::Key_Return ? plat::IDOK : plat::IDCANCEL);
    }
}

TEST_F(Editors, APressOnTheClientGivesOkTheFocusAndTheReasonEndsTimeEditing)
{
    LeaveLikeEditor e;
    onModal = [&](QWidget* w) {
        auto* ed = static_cast<LeaveLikeEditor*>(w);
        // hasFocus holds only inside the active window, so the pop-up is made active before any
        // focus is checked.
        ed->activateWindow();
        QApplication::setActiveWindow(ed);
        ColorEdit* reason = ed->Edit(IDC_REASON);
        // Puts the focus on the reason first, so that finding it on OK afterwards shows that the
        // press moved it.
        reason->setFocus();
        // A bare spot of the client area: below the reason label and field, which end at y = 265,
        // and left of Cancel, which starts at x = 95.
        QTest::mouseClick(ed, Qt::LeftButton, {}, QPoint(30, 320));
        EXPECT_TRUE(ed->Control(plat::IDOK)->hasFocus());
        QTest::mouseClick(ed->Times()->Box(1), Qt::LeftButton, {}, QPoint(70, 15));
        // The press was in the second box and the answer is 5, more than the three parts of one
        // time, so the numbering runs on across both boxes. 0 means that no part is selected.
        EXPECT_EQ(ed->Times()->Selected(), 5);
        QTest::mouseClick(reason, Qt::LeftButton);
        EXPECT_EQ(ed->Times()->Selected(), 0);
        return plat::IDCANCEL;
    };
    plat::DoModal(&e);
}

// ---- the person picker -------------------------------------------------------------------------

class Picker : public KitTest {
protected:
    // The numbers are added out of order on purpose. In Sales the cache's order is 12, 2, 10,
    // while by number it is 2, 10, 12 and as plain text it would be 10, 12, 2, so a wrong sort
    // shows up.
    void SetUp() override
    {
        KitTest::SetUp();
        AddDepartment("1", "Sales", {{"12", "Wang Fang"}, {"2", "Li Lei"}, {"10", "Zhao Min"}});
        AddDepartment("2", "Plant", {{"9", "Chen Jie"}, {"3", "Sun Li"}, {"4", "Qian Hao"}, {"5", "Zhou Yu"},
                                     {"6", "Wu Lan"}, {"7", "Zheng Kai"}, {"8", "Feng Xue"}});
        AddDepartment("3", "Empty", {});
        host.resize(480, 527);
    }
    std::vector<std::string> Ids(const std::vector<_stAttUser>& users)
    {
        std::vector<std::string> out;
        for (const auto& u : users) out.push_back(u.USERID);
        return out;
    }
    // Reads row by row through At, whose result is used without a check, so each row below Count()
    // has to be readable.
    std::vector<std::string> Ids(att::UserRows& users)
    {
        std::vector<std::string> out;
        for (int i = 0; i < users.Count(); ++i) out.push_back(users.At(i)->USERID);
        return out;
    }
    std::vector<std::string> Items(QListView* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < ItemCount(list); ++i) out.push_back(ItemText(list, i).toStdString());
        return out;
    }
    int Checked(QListView* list)
    {
        int n = 0;
        for (int i = 0; i < ItemCount(list); ++i) n += ItemChecked(list, i);
        return n;
    }

    // Window of the pickers in the check list tests. Those pickers are locals of the test body and
    // so are destroyed before this member.
    plat::Window host;
    // Names no form, so it gets the default one, the list with check boxes. The combo form has to
    // be asked for, as the last test does.
    const att::PersonPickerSpec checkList{.departmentComboId = 1189,
                                          .departmentAt = {115, 60},
                                          .departmentFace = LANG_KEY("Dept", "PERSONNEL LEAVE"),
                                          .allText = LANG_KEY("All", "PERSONNEL LEAVE"),
                                          .toggleAt = {427, 71},
                                          .noPerson = LANG_KEY("Please choose a personnel", "PERSONNEL LEAVE")};
};

TEST_F(Picker, CheckListOffersEverybodyByNumberAndReturnsTheCheckedInListOrder)
{
    att::PersonPicker p(&host, checkList);
    EXPECT_EQ(Items(p.List()).front(), "2 Li Lei");
    EXPECT_EQ(Ids(p.Offered()), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10", "12"}));
    std::vector<_stAttUser> chosen;
    // Choose answers with a text: the noPerson message while nobody is checked, an empty one once
    // chosen has been filled.
    EXPECT_STREQ(p.Choose(chosen).Key(), "Please choose a personnel");
    // Rows count from 0 in number order (2, 3, 4), so row 2 is person 4.
    p.SetChecked(2, true);
    EXPECT_TRUE(p.Choose(chosen).Empty());
    EXPECT_EQ(Ids(chosen), std::vector<std::string>{"4"});

    p.ToggleAll();
    EXPECT_TRUE(p.AllChecked());
    p.SetChecked(0, false);  // by hand: the box stays on
    EXPECT_TRUE(p.AllChecked());
    p.Choose(chosen);
    // Ten persons, less the one unchecked by hand.
    EXPECT_EQ(chosen.size(), 9u);
    // The box still counts as on, so this toggle switches it off and unchecks the other nine
    // instead of checking row 0 again.
    p.ToggleAll();
    EXPECT_EQ(Checked(p.List()), 0);
    p.ToggleAll();
    p.ToggleAll();
    EXPECT_EQ(Checked(p.List()), 0) << "twice: nobody";
}

TEST_F(Picker, ADepartmentPickListsItsUsersAndUnchecksEverything)
{
    att::PersonPicker p(&host, checkList);
    p.ToggleAll();
    // Entry 0 is All, so 1 is Sales. The list now follows the cache's order, not the numbers, and
    // the checks made by ToggleAll are gone.
    p.PickDepartment(1);
    EXPECT_EQ(Items(p.List()), (std::vector<std::string>{"12 Wang Fang", "2 Li Lei", "10 Zhao Min"}));
    EXPECT_EQ(Checked(p.List()), 0);
    EXPECT_FALSE(p.AllChecked());
    p.SetChecked(1, true);
    std::vector<_stAttUser> chosen;
    p.Choose(chosen);
    EXPECT_EQ(Ids(chosen), std::vector<std::string>{"2"});

    // The department without persons: the list is empty, and Choose answers with its message
    // again.
    p.PickDepartment(3);
    EXPECT_EQ(ItemCount(p.List()), 0);
    EXPECT_FALSE(p.Choose(chosen).Empty());
    // Four entries of 20 pixels each.
    EXPECT_EQ(p.DepartmentCombo()->ListHeight(), 80) << "All and three departments";
}

// Thousands of persons: the pop-up opens on the first ones, read at once, while a worker counts
// them all; then it offers everybody, with the checks made and the rows in view as they were. With no
// worker to be had, they are counted at once.
TEST_F(Picker, ThousandsAreCountedOnAWorkerWhileTheFirstOnesAreOffered)
{
    AddManyUsers("2", 10000, 3000);  // 3 010 persons
    for (bool worker : {true, false}) {
        SCOPED_TRACE(worker);
        // Refuses the worker by its name in the second round. An empty name refuses none.
        plat::RefuseWorkerForTests(worker ? "" : "person count");
        plat::Window popup;
        popup.resize(host.size());
        popup.show();
        att::PersonPicker p(&popup, checkList);
        QListView* list = p.List();
        // An ASSERT, because the steps below use rows 400 and 500. kQuickRows has to stay above
        // 500 for the first round to work.
        ASSERT_EQ(ItemCount(list), worker ? att::UserRows::kQuickRows : 3010);
        EXPECT_EQ(p.Offered().Counting(), worker);
        EXPECT_EQ(ItemText(list, 0), "2 Li Lei");
        // Checked and scrolled before any events are pumped, so in the first round the full count
        // arrives on a list already in use and has to keep both.
        p.SetChecked(500, true);
        list->scrollTo(list->model()->index(400, 0), QAbstractItemView::PositionAtTop);
        ASSERT_TRUE(PumpUntil([&] { return ItemCount(list) == 3010; }));
        EXPECT_FALSE(p.Offered().Counting());
        // The ten persons of SetUp take rows 0 to 9 and number 10000 is row 10, so the last row,
        // 3009, is 12999.
        EXPECT_EQ(ItemText(list, 3009), "12999 Person 12999");
        EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 400) << "the rows in view stay";
        EXPECT_TRUE(ItemChecked(list, 500));
        EXPECT_EQ(Checked(list), 1);
        p.PickDepartment(1);
        EXPECT_EQ(ItemCount(list), 3) << "a department of three: counted at once";
        EXPECT_FALSE(p.Offered().Counting());
    }
    // Lifts the refusal left by the second round, so that it does not reach later tests.
    plat::RefuseWorkerForTests("");
}

// The work of this thread's statements (SQLite's machine steps, so the rows they read and sort)
// while fn runs.
long StepsOf(const std::function<void()>& fn)
{
    // Static because the trace callback is a plain C function pointer and its lambda can capture
    // nothing. It is therefore set back to 0 on each call.
    static long steps = 0;
    steps = 0;
    sqlite3* db = CVXAttendanceDB::GetInstance()->Connection();
    // SQLite reports a profile event when a statement's run finishes and passes the statement
    // itself. The last argument, 1, resets its counter after reading, so a statement run twice is
    // not counted double.
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, [](unsigned, void*, void* stmt, void*) {
        steps += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    }, nullptr);
    fn();
    // An empty mask with no callback takes the trace off again, so statements after fn are not
    // counted.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return steps;
}

// A person added or deleted while the program runs (the department cache not loaded again) costs
// the pop-ups' lists and the person combo nothing: what they read on this thread to open and to show
// a page far down stays what it was after the start, and the lists keep the cache's order (the one
// added last in her department). Judged by the statements' work, not by times.
TEST_F(Picker, APersonAddedOrDeletedCostsThePopUpsAndTheComboNothing)
{
    AddManyUsers("2", 10000, 5000);
    ASSERT_EQ(Cache()->Load(), 0);  // as the program starts
    plat::Window popup;
    popup.resize(host.size());
    // One fixed round of reads, repeated unchanged before and after each change so that the step
    // counts can be compared. It returns the first row of both lists and two far rows of the
    // combo, to show that the right rows were read.
    auto open = [&] {
        std::vector<std::string> seen;
        att::PersonPicker everybody(&popup, checkList);
        seen.push_back(ItemText(everybody.List(), 0).toStdString());
        everybody.PickDepartment(2);  // Plant, 5 007 persons
        seen.push_back(ItemText(everybody.List(), 0).toStdString());
        att::UserRows combo;  // the person combo's: everybody by number, opened and scrolled down
        combo.Show({.order = AttUserList::Order::ByNumber});
        seen.push_back(combo.Text(combo.Count() - 1, " ").toStdString());
        seen.push_back(combo.Text(4000, " ").toStdString());
        return seen;
    };
    std::vector<std::string> seen;
    const long fresh = StepsOf([&] { seen = open(); });
    // Number 10000 is row 10, so row 4000 is 13990. Once Newcomer, number 1, stands in front, the
    // same row holds 13989, while the last row stays 14999.
    EXPECT_EQ(seen, (std::vector<std::string>{"2 Li Lei", "3 Sun Li", "14999 Person 14999", "13990 Person 13990"}));

    _stAttUser added{"", "1", "Newcomer", "2", 0, ""};  // first by number; the last of Plant in the cache's order
    ASSERT_EQ(Cache()->AddUser(added), 0);
    const long afterAdd = StepsOf([&] { seen = open(); });
    EXPECT_EQ(seen, (std::vector<std::string>{"1 Newcomer", "3 Sun Li", "14999 Person 14999", "13989 Person 13989"}));
    // Allows a quarter more steps than the fresh start. Reading and sorting the 5 000 persons
    // again would go well beyond that.
    EXPECT_LE(afterAdd, fresh + fresh / 4) << "after a person was added (fresh: " << fresh << ")";
    std::vector<_stAttDepartmentEntry> departments;
    Cache()->GetDepartments(departments);
    att::UserRows plant;
    // Here index 1 is Plant, while PickDepartment took 2 for it, because the cache's departments
    // have no All entry in front.
    plant.Show({.deptUid = departments.at(1).dept.UID, .order = AttUserList::Order::ByDepartment});
    EXPECT_EQ(plant.Text(plant.Count() - 1, " ").toStdString(), "1 Newcomer") << "added since the load: the last of her department";

    ASSERT_EQ(Cache()->DeleteUser(3), 0);
    const long afterDelete = StepsOf([&] { seen = open(); });
    EXPECT_LE(afterDelete, fresh + fresh / 4) << "after a person was deleted (fresh: " << fresh << ")";
}

TEST_F(Picker, ComboFormChoosesEverybodyADepartmentOrOnePerson)
{
    // In the schedule assignment's pop-up.
    att::AttEditor dialog({.frame = att::AttEditorLook({.width = 360,
                                                       .height = 330,
                                                       .title = LANG_KEY("Personnel", "PERSONNEL LEAVE"),
                                                       .ok = {220, 285},
                                                       .cancel = {70, 285},
                                                       .close = {330, 15}}),
                           .dates = att::DatePairSpec{att::DateFamily::EditorPair, {0.072, 121, 0.75}, {{145, 250}, {246, 250}}}});
    // This dialog is not run through DoModal, so its set-up is asked for by hand before its date
    // boxes are written.
    dialog.EnsureInitialised();
    dialog.Dates()->SetDate(0, 2018, 1, 1);
    dialog.Dates()->SetDate(1, 2099, 12, 31);
    att::PersonPicker p(&dialog, {.form = att::PersonPickerSpec::Form::Combo,
                                .departmentComboId = 1186,
                                .departmentAt = {145, 72},
                                .departmentFace = LANG_KEY("Dept", "PERSONNEL LEAVE"),
                                .allText = LANG_KEY("All", "PERSONNEL LEAVE"),
                                .personComboId = 1112,
                                .personAt = {145, 122},
                                .personFace = LANG_KEY("Personnel", "PERSONNEL LEAVE")});
    std::vector<_stAttUser> chosen;
    EXPECT_EQ(p.PersonCombo()->GetCount(), 1) << "All departments: only All";
    EXPECT_TRUE(p.Choose(chosen).Empty());
    // With All chosen in both combos Choose gives everybody, 3 of Sales and 7 of Plant, although
    // the person combo lists none of them.
    EXPECT_EQ(Ids(chosen).size(), 10u);
    EXPECT_EQ(Ids(chosen).front(), "12") << "department by department, in the cache's order";

    p.PickDepartment(2);
    EXPECT_EQ(p.PersonCombo()->GetCount(), 8);
    // Eight entries of 20 pixels would need 160, so the drop-down's height stops at 100.
    EXPECT_EQ(p.PersonCombo()->ListHeight(), 100);
    EXPECT_EQ(p.PersonCombo()->EntryText(1), "9  Chen Jie");
    p.Choose(chosen);
    EXPECT_EQ(chosen.size(), 7u);
    // Entry 0 is All and the rest follow the cache's order 9, 3, 4, so entry 3 is person 4.
    p.PersonCombo()->SetCurSel(3);
    p.Choose(chosen);
    EXPECT_EQ(Ids(chosen), std::vector<std::string>{"4"});

    // The combo form in its pop-up, the person drop-down open, for a person to look at.
    dialog.show();
    p.PersonCombo()->ShowDropDown();
    QImage shot(dialog.size(), QImage::Format_RGB32);
    QPainter painter(&shot);
    dialog.render(&painter);
    // The drop-down is not part of what the dialog renders, so it is grabbed by itself and painted
    // 29 pixels below the combo's top, where it opens.
    painter.drawPixmap(p.PersonCombo()->pos() + QPoint(0, 29), p.PersonCombo()->DropDown()->grab());
    // The painter has to let go of the image before the image is saved.
    painter.end();
    if (const char* dir = std::getenv("ORV_SHOTS_DIR")) shot.save(QString::fromUtf8(dir) + "/attendance-picker-combo.png");
    textfit::ExpectTextsFit(&dialog, "attendance-picker-combo");
}

}  // namespace
