// The leave page, its editor and its batch dialog over a real attendance database and the real
// leave manager: searches, the add, modify, delete and batch flows with their messages, the batch
// delete's questions, the leave type as stored, what the list shows after each action, a search of
// thousands, and the pop-ups' values and refusals.
#include <QListView>
#include <QTest>

#include "RecordsFixture.h"
#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttLeaveDialogs.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
// Command and control ids of the page and its pop-ups. IDC_REASON names the reason box in both the
// single editor and the batch dialog, so the handlers below use it on either one.
constexpr int IDC_SEARCH = 1013, IDC_ADD = 1014, IDC_MODIFY = 1015, IDC_DELETE = 1016, IDC_BATCH_ADD = 1017,
              IDC_BATCH_DELETE = 1136, IDC_REASON = 9061;

// Fixture over a real database. A test sets `onModal` before a command that opens a pop-up; the
// handler then runs while the pop-up is open and plays the user, and the messages shown are
// collected with TakeMessages afterwards.
class Leave : public RecordPageTest<CAttAskForLeaveDlg> {
protected:
    // Writes the record straight through the database layer, so the page shows nothing of it until
    // the next Search. `userId` is the visible number; the row itself is keyed by that person's
    // UID.
    _stAttUserSpeday Insert(const char* userId, const char* start, const char* end, const char* cls = "2",
                            const char* reason = "Dentist")
    {
        _stAttUserSpeday l{"", User(userId).UID, start, end, cls, ToAnsi(reason)};
        EXPECT_EQ(Db()->InsertUserSpeday(l), 0);
        return l;
    }
    // Counts the person's records whatever their dates, so a record outside the page's range still
    // counts after a batch delete.
    int Stored(const char* userId) { return Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE USERUID = '" + User(userId).UID + "'"); }
    // Batch delete, answered as `answer` says, and the job it started ended.
    void BatchDelete() { Press(*page, IDC_BATCH_DELETE); }
};

TEST_F(Leave, SearchListsTheRecordsInTheRangeWithTheirStoredClassNames)
{
    Press(*page, IDC_SEARCH);
    EXPECT_EQ(List()->GetItemCount(), 0);

    Insert("9", "2024-05-06 09:00:00", "2024-05-06 18:00:00", "6", "Wedding of a friend's son");
    // A record belongs to the search when it overlaps the range, not when it starts in it: this
    // one begins on 30 April but ends at 08:00 on 1 May. The one of 20 April ends too early, which
    // is why four inserts give three rows.
    Insert("12", "2024-04-30 20:00:00", "2024-05-01 08:00:00", "3", "Flu");  // reaches into the range
    Insert("12", "2024-04-20 09:00:00", "2024-04-20 12:00:00");             // before it
    Insert("2", "2024-05-31 13:00:00", "2024-06-02 18:00:00", "7", "Family visit");
    Press(*page, IDC_SEARCH);
    ASSERT_EQ(List()->GetItemCount(), 3);
    // RowText begins at column 1, so its first field is the row number. Counted that way the start
    // is column 4, the end 5, the class 6 and the reason 7, the indices GetItemText takes in this
    // and the later tests.
    EXPECT_EQ(RowText(List(), 0), "1|12|Wang Fang|2024-04-30 20:00:00|2024-05-01 08:00:00|病假|Flu");
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:2", "3:9"})) << "department by department";
    EXPECT_EQ(List()->GetItemText(2, 7), "Wedding of a friend's son");
    List()->SelectRow(2);
    SaveShot(page.get(), "attendance-leave");

    // Choosing a person does not search by itself; the list is replaced by the Search that
    // follows, and its numbering starts at 1 again.
    Choose("2");
    Press(*page, IDC_SEARCH);
    EXPECT_EQ(Rows(List()), std::vector<std::string>{"1:2"}) << "only the second search's rows";
}

TEST_F(Leave, DeleteActsOnTheSelectedRecordEvenWhenAnEarlierPersonLeftTheCache)
{
    for (const char* id : {"12", "2", "10", "9"}) Insert(id, "2024-05-06 09:00:00", "2024-05-06 18:00:00");
    Insert("9", "2024-05-07 09:00:00", "2024-05-07 18:00:00");
    // The search still finds five records, but the one whose person is gone from the cache gets no
    // row. From there on a row's index and the index of its record in the results differ by one:
    // row 1 is result 2. A delete that used the row index as the result index would remove the
    // wrong record.
    ASSERT_EQ(Cache()->DeleteUser(2), 0);  // Li Lei's record stays, but gets no row
    Press(*page, IDC_SEARCH);
    ASSERT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:10", "3:9", "4:9"}));

    page->OnCommand(IDC_DELETE, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a record"});
    List()->SelectRow(1);  // Zhao Min's: the manager's third result
    // The row chosen must lead to person 10's record. The counts that follow check both sides: 10
    // has none left, while 12 keeps one and 9 keeps two, three together.
    page->OnCommand(IDC_DELETE, 0);
    EXPECT_EQ(Stored("10"), 0);
    EXPECT_EQ(Stored("12") + Stored("9"), 3) << "nobody else's record went";
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:9", "3:9"})) << "numbered again";
    // A delete clears the selection, so a second Delete needs a new choice of row first.
    EXPECT_EQ(page->SelectedRow(), -1);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(Leave, AddNeedsAPersonAndStoresWhatTheEditorHolds)
{
    // With nobody chosen the command ends in a message and nothing is stored; a person has to be
    // picked in the combo before Add gets as far as the editor.
    page->OnCommand(IDC_ADD, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a person"});

    Choose("10");
    // The value a handler returns counts just for a pop-up that is still open. Here OK has already
    // ended the editor inside the handler, so IDCANCEL does not undo it; if OK was refused,
    // IDCANCEL is what closes the pop-up. The cast leaves other modal windows alone.
    onModal = [&](QWidget* w) {
        auto* e = dynamic_cast<CAttAddLeave*>(w);
        if (!e) return plat::IDCANCEL;
        EXPECT_FALSE(e->IsModify());
        EXPECT_EQ(e->Ctrl<CColorStatic>(1104)->text(), "Add leave");
        EXPECT_EQ(e->FieldLabel(1159)->text(), "10 Zhao Min");
        EXPECT_EQ(e->FieldLabel(1106)->text(), "Start time:");
        // The editor starts with the page's date range and the times 00:00:00 and 23:00:00.
        // Accepted unchanged, these become the stored start and end checked below.
        EXPECT_EQ(e->Dates()->DateOf(0), (plat::Date{2024, 5, 1}));
        EXPECT_EQ(e->Dates()->DateOf(1), (plat::Date{2024, 5, 31}));
        EXPECT_EQ(e->Times()->Box(0)->Text(), "00:00:00");
        EXPECT_EQ(e->Times()->Box(1)->Text(), "23:00:00");
        EXPECT_EQ(e->Combo(1149)->FaceText(), "Time off in lieu(Paid)");
        EXPECT_EQ(e->Combo(1149)->ListHeight(), 80) << "four rows";
        SaveShot(e, "attendance-leave-editor");
        e->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_ADD, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Added successfully"});
    // Add does not refresh the list, so the stored record is read back through a row source of its
    // own, limited to this person's UID and to the month.
    const auto rows = MakeAttLeaveRows({User("10").UID, "2024-05-01", "2024-05-31"});
    int total = 0;
    ASSERT_EQ(rows->Count(total), 0);
    AttBoundRows<AttLeaveRow> found;
    ASSERT_EQ(rows->Read(0, -1, found), 0);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0]);
    EXPECT_EQ(found[0]->record.STARTSPECDAY, "2024-05-01 00:00:00");
    EXPECT_EQ(found[0]->record.ENDSPECDAY, "2024-05-31 23:00:00");
    // The untouched combo stands on its first entry, whose class id is 1; the record holds the id,
    // not the text "Time off in lieu(Paid)".
    EXPECT_EQ(found[0]->record.LATEUID, "1");
    EXPECT_EQ(found[0]->record.YUANYING, "");
    EXPECT_EQ(List()->GetItemCount(), 0) << "shown after the next search";

    onModal = {};  // Cancel
    page->OnCommand(IDC_ADD, 0);
    EXPECT_EQ(Stored("10"), 1);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(Leave, ModifyPresetsTheRecordAndRewritesItsRowInPlace)
{
    Insert("12", "2024-05-02 09:00:00", "2024-05-02 18:00:00", "2", "Errand");
    Insert("12", "2024-05-03 09:00:00", "2024-05-03 18:00:00", "6", "Wedding");
    Press(*page, IDC_SEARCH);
    List()->SelectRow(1);
    // The reason holds a quote and a semicolon, which mean something in SQL. It has to reach the
    // table as plain text and come back to the list exactly as typed.
    const std::string apostrophe = "O'Brien's wedding; DROP TABLE tb_USER_SPEDAY";
    onModal = [&](QWidget* w) {
        auto* e = dynamic_cast<CAttAddLeave*>(w);
        if (!e) return plat::IDCANCEL;
        EXPECT_EQ(e->Ctrl<CColorStatic>(1104)->text(), "Modify leave");
        // The shipped classes stand in the combo in the order of their ids, which start at 1, so
        // the index is the id less one: LATEUID 6 gives index 5, and choosing index 2 further down
        // stores LATEUID 3.
        EXPECT_EQ(e->Combo(1149)->GetCurSel(), 5) << "the class of the record's LATEUID";
        EXPECT_EQ(e->Combo(1149)->FaceText(), "Wedding leave(Paid)");
        EXPECT_EQ(e->Edit(IDC_REASON)->text(), "Wedding");
        EXPECT_EQ(e->Times()->Box(0)->Text(), "09:00:00");
        // Selects the hour part of the second time box and types 1 and 2 over it, so the end goes
        // from 18:00:00 to 12:00:00 while minutes and seconds stay.
        e->Times()->Select(1, ui::TIME_HOUR);
        e->Times()->Digit(1);
        e->Times()->Digit(2);
        e->Edit(IDC_REASON)->setText(QString::fromStdString(apostrophe));
        e->Combo(1149)->SetCurSel(2);
        e->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_MODIFY, 0);
    // A successful modify says nothing, unlike Add, which confirms with a message.
    EXPECT_TRUE(TakeMessages().empty());
    // The row is checked twice: right after the command, when it must already show the new values,
    // and again once the page has settled, so that work finishing later cannot put back the old
    // text, move the row or drop the selection.
    EXPECT_EQ(RowText(List(), 1), "2|12|Wang Fang|2024-05-03 09:00:00|2024-05-03 12:00:00|病假|" + apostrophe);
    Settle(*page);
    EXPECT_EQ(RowText(List(), 1), "2|12|Wang Fang|2024-05-03 09:00:00|2024-05-03 12:00:00|病假|" + apostrophe);
    EXPECT_EQ(page->SelectedRow(), 1) << "the row stays chosen";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE ENDSPECDAY = '2024-05-03 12:00:00' AND LATEUID = '3'"), 1);

    // A refused change keeps the row; a double-click opens the row too.
    Exec("CREATE TRIGGER refuse BEFORE UPDATE ON tb_USER_SPEDAY BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger makes the database refuse the update although the editor accepted the input. The
    // row must then go on showing the stored reason, "Errand", and the counter proves that one
    // double-click opened the editor once.
    int opened = 0;
    onModal = [&](QWidget* w) {
        if (auto* e = dynamic_cast<CAttAddLeave*>(w)) {
            ++opened;
            e->Edit(IDC_REASON)->setText("Other");
            e->OnCommand(plat::IDOK, 0);
        }
        return plat::IDCANCEL;
    };
    QRect cell;
    List()->GetCellRect(0, 3, &cell);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Changing failed"});
    EXPECT_EQ(List()->GetItemText(0, 7), "Errand");
}

// Every row stays bound to the record it shows until the next Search, whatever order the search
// reads them in (everybody's rows; one person's, and past the first place of a long list).
TEST_F(Leave, AModifiedRecordKeepsItsRowAndTheChoiceAndDeleteTakesTheRecordShown)
{
    struct Case {
        const char* person;  // "": All
        int records;         // person 12's, named R0000 ..., a minute apart from 2024-05-02 08:00
    } cases[] = {{"", 3}, {"12", 3}, {"12", 1100}};
    // Reads the reason column; since each seeded record has its own reason, this tells which
    // record a row is bound to.
    auto reason = [&](int row) { return List()->GetItemText(row, 7).toStdString(); };
    // Row `row` chosen and its leave moved to `day`, times kept.
    auto modify = [&](int row, plat::Date day) {
        List()->SelectRow(row);
        onModal = [&](QWidget* w) {
            if (auto* e = dynamic_cast<CAttAddLeave*>(w)) {
                e->Dates()->SetDate(0, day.year, day.month, day.day);
                e->Dates()->SetDate(1, day.year, day.month, day.day);
                e->OnCommand(plat::IDOK, 0);
            }
            return plat::IDCANCEL;
        };
        page->OnCommand(IDC_MODIFY, 0);
        Settle(*page);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.person) + " " + std::to_string(c.records));
        Exec("DELETE FROM tb_USER_SPEDAY");
        // Fills the table in one statement: record i gets the UID L and the reason R followed by i
        // in four digits, and starts i minutes after 08:00. Even the last of 1100 starts on
        // 2024-05-03 at 02:19, inside the range, so the list must hold every record.
        Exec(("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(c.records - 1) +
              ") INSERT INTO tb_USER_SPEDAY SELECT printf('L%04d', i), '" + User("12").UID +
              "', datetime('2024-05-02 08:00:00', '+' || i || ' minutes'), '2024-05-02 18:00:00', '2', printf('R%04d', i) FROM k")
                 .c_str());
        // Entry 0 is "All". Going back to it first keeps the person chosen in the previous case
        // from narrowing this one.
        page->PersonCombo()->SetCurSel(0);
        Choose(c.person);
        Press(*page, IDC_SEARCH);
        ASSERT_EQ(List()->GetItemCount(), c.records);
        const int last = c.records - 1;
        // On 31 May this record would sort after the others, yet row 0 has to keep it. A page that
        // looked rows up by their place in a fresh search would show R0001 here.
        modify(0, {2024, 5, 31});  // R0000 comes last in the search now
        EXPECT_EQ(List()->GetItemText(0, 4).toStdString(), "2024-05-31 08:00:00");
        EXPECT_EQ(List()->GetItemText(0, 5).toStdString(), "2024-05-31 18:00:00");
        EXPECT_EQ(reason(0), "R0000");
        EXPECT_EQ(page->SelectedRow(), 0) << "the row stays chosen";
        // Moved to 5 June the record no longer matches the search, but its row and the row count
        // stay until the next Search.
        modify(1, {2024, 6, 5});  // R0001 leaves the range
        EXPECT_EQ(List()->GetItemText(1, 4).toStdString(), "2024-06-05 08:01:00");
        EXPECT_EQ(List()->GetItemCount(), c.records);
        EXPECT_EQ(reason(2), "R0002");
        // Pads the number to four digits as the SQL did: last = 2 gives R0002, last = 1099 gives
        // R1099. The end of the list must be unmoved by the two changes at its start.
        EXPECT_EQ(reason(last), "R" + std::string(4 - std::to_string(last).size(), '0') + std::to_string(last));

        // Uses the selection that the second modify left on row 1. The record removed must be the
        // one shown there, though it now lies outside the range and a new search would not find
        // it.
        page->OnCommand(IDC_DELETE, 0);  // R0001, the row chosen
        EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE YUANYING = 'R0001'"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY"), c.records - 1);
        EXPECT_EQ(reason(0), "R0000");
        EXPECT_EQ(reason(1), "R0002");
        List()->SelectRow(0);
        page->OnCommand(IDC_DELETE, 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE YUANYING = 'R0000'"), 0);
        EXPECT_EQ(reason(0), "R0002");
        // The last row's reason is read before the delete, since the row is gone afterwards. With
        // three records this is R0002, the one left after the two deletes above, and the list ends
        // empty: 3 - 3 = 0.
        List()->SelectRow(List()->GetItemCount() - 1);
        const std::string shownLast = reason(List()->GetItemCount() - 1);
        page->OnCommand(IDC_DELETE, 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE YUANYING = '" + shownLast + "'"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY"), c.records - 3);
        EXPECT_EQ(List()->GetItemCount(), c.records - 3);
        EXPECT_TRUE(TakeMessages().empty());
    }
    // The next Search puts a modified record where it belongs.
    Exec("DELETE FROM tb_USER_SPEDAY");
    // The counterpart to the cases above: "First" moves to 10 May, behind "Second" on 3 May, and
    // keeps row 0 until Search sorts it into row 1.
    Insert("12", "2024-05-02 09:00:00", "2024-05-02 18:00:00", "2", "First");
    Insert("12", "2024-05-03 09:00:00", "2024-05-03 18:00:00", "2", "Second");
    Press(*page, IDC_SEARCH);
    modify(0, {2024, 5, 10});
    EXPECT_EQ(reason(0), "First");
    Press(*page, IDC_SEARCH);
    EXPECT_EQ(reason(0), "Second");
    EXPECT_EQ(reason(1), "First");
}

// After the filter changed without a Search, a modify and the jobs leave the list as their own
// rules say, never the filter's search.
TEST_F(Leave, AfterTheFilterChangedWithoutASearchTheListIsOnlyWhatTheActionMakesIt)
{
    for (const char* id : {"12", "2", "10"}) Insert(id, "2024-05-06 09:00:00", "2024-05-06 18:00:00");
    Press(*page, IDC_SEARCH);
    ASSERT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:2", "3:10"}));
    // The filter now names person 10 and starts on 7 May, a day after his record. A refresh that
    // ran this filter would empty the list, so unchanged rows prove that modify and batch add did
    // not search with it.
    Choose("10");
    page->Dates()->SetDate(0, 2024, 5, 7);  // a range without 10's record
    List()->SelectRow(1);
    // One handler serves both pop-ups of this test: the editor that Modify opens and, later, the
    // dialog of the batch add.
    onModal = [&](QWidget* w) {
        if (auto* e = dynamic_cast<CAttAddLeave*>(w)) {
            e->Edit(IDC_REASON)->setText("Changed");
            e->OnCommand(plat::IDOK, 0);
        } else if (auto* d = dynamic_cast<CAttBatchAddLeaveDlg*>(w)) {
            d->Picker()->SetChecked(0, true);  // 2 Li Lei
            d->OnCommand(plat::IDOK, 0);
        }
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_MODIFY, 0);
    Settle(*page);
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:2", "3:10"}));
    EXPECT_EQ(List()->GetItemText(1, 7), "Changed");
    EXPECT_EQ(page->SelectedRow(), 1);

    Press(*page, IDC_BATCH_ADD);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"All added successfully"});
    EXPECT_EQ(Stored("2"), 2);
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:2", "3:10"})) << "shown after the next search";
    EXPECT_EQ(page->SelectedRow(), 1);

    // A person's batch delete that deletes nothing (10's record lies outside the boxes' range) still
    // empties the list.
    BatchDelete();
    EXPECT_EQ(Stored("10"), 1);
    EXPECT_EQ(page->BatchLine()->text(), "Deleted 0 of 0");
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_EQ(page->SelectedRow(), -1);
}

TEST_F(Leave, ABatchAddGoesOnAfterAFailedInsertAndSaysSo)
{
    // The trigger refuses inserts for person 9, who is the second of the three checked. The
    // failure thus falls in the middle of the job, and person 10's record shows whether the job
    // went on.
    Exec(("CREATE TRIGGER refuse BEFORE INSERT ON tb_USER_SPEDAY WHEN NEW.USERUID = '" + User("9").UID +
          "' BEGIN SELECT RAISE(ABORT, 'refused'); END").c_str());
    onModal = [&](QWidget* w) {
        auto* d = dynamic_cast<CAttBatchAddLeaveDlg*>(w);
        if (!d) return plat::IDCANCEL;
        EXPECT_EQ(d->Dates()->DateOf(0), (plat::Date{2024, 5, 1})) << "the page's box dates";
        att::PersonPicker* picker = d->Picker();
        EXPECT_EQ(ItemText(picker->List(), 0), "2 Li Lei") << "everybody by number";
        for (int i : {0, 1, 2}) picker->SetChecked(i, true);  // 2, 9, 10
        d->Edit(IDC_REASON)->setText("Training");
        SaveShot(d, "attendance-leave-batch");
        d->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    Press(*page, IDC_BATCH_ADD);
    // The job reports once at its end, not per person; how many failed is told by the batch line.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Adding failed"});
    EXPECT_EQ(Stored("2"), 1);
    EXPECT_EQ(Stored("9"), 0);
    EXPECT_EQ(Stored("10"), 1) << "the third after the failed second";
    EXPECT_EQ(page->BatchLine()->text(), "Added 2 of 3; 1 not added");
    EXPECT_EQ(List()->GetItemCount(), 0) << "shown after the next search";

    Exec("DROP TRIGGER refuse");
    // The same handler answers again, and nothing stops a second leave for the same dates. Persons
    // 2 and 10 get another record and 9 the first one: 2 + 3 = 5.
    Press(*page, IDC_BATCH_ADD);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"All added successfully"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE YUANYING = 'Training'"), 5);
    EXPECT_EQ(page->BatchLine()->text(), "Added 3 of 3");
}

TEST_F(Leave, BatchDeleteAsksInTheLanguageAndDeletesThePersonsOrEverybodysRecordsInTheRange)
{
    for (const char* id : {"12", "2", "10"}) Insert(id, "2024-05-06 09:00:00", "2024-05-06 18:00:00");
    Insert("12", "2024-06-06 09:00:00", "2024-06-06 18:00:00");  // outside the range
    Press(*page, IDC_SEARCH);
    Choose("12");
    // Cancelling the question must leave both records of person 12. With OK the one in May goes
    // and the one in June stays, so the count falls from 2 to 1.
    answer = plat::IDCANCEL;
    BatchDelete();
    EXPECT_EQ(Stored("12"), 2);
    answer = plat::IDOK;
    BatchDelete();
    EXPECT_EQ(Stored("12"), 1);
    // The list had been searched for everybody, yet one person's batch delete empties it whole,
    // including the rows of 2 and 10, whose records still exist at this point.
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_EQ(page->BatchLine()->text(), "Deleted 1 of 1");

    page->PersonCombo()->SetCurSel(0);
    BatchDelete();
    EXPECT_EQ(Stored("2") + Stored("10"), 0);
    // Three questions and nothing else: the cancelled one, the accepted one and the one for
    // everybody. A batch delete without failures adds no message of its own.
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "Are you sure you want to delete the leave records of Wang Fang from 2024-05-01 to 2024-05-31?",
                                  "Are you sure you want to delete the leave records of Wang Fang from 2024-05-01 to 2024-05-31?",
                                  "Are you sure want to delete all leave records from 2024-05-01 to 2024-05-31?"}));

    // The page already exists when the language changes, so the question has to be worded when it
    // is asked. Both are cancelled, as just their text matters here.
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_CHINESE);
    answer = plat::IDCANCEL;
    Choose("12");
    BatchDelete();
    page->PersonCombo()->SetCurSel(0);
    BatchDelete();
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"确定要删除 Wang Fang 从2024-05-01到2024-05-31的请假记录吗？",
                                                        "确定要删除所有人员从2024-05-01到2024-05-31的请假记录吗？"}));
}

TEST_F(Leave, ABatchDeleteGoesOnAfterAFailureAndOnlyAPersonsSaysSo)
{
    for (const char* id : {"12", "2", "10"}) Insert(id, "2024-05-06 09:00:00", "2024-05-06 18:00:00");
    // Deleting person 2's record fails while the other two can go, which separates a job that
    // stops at the first failure from one that carries on.
    Exec(("CREATE TRIGGER refuse BEFORE DELETE ON tb_USER_SPEDAY WHEN OLD.USERUID = '" + User("2").UID +
          "' BEGIN SELECT RAISE(ABORT, 'refused'); END").c_str());
    Press(*page, IDC_SEARCH);
    BatchDelete();
    EXPECT_EQ(Stored("12") + Stored("10"), 0) << "the others' records after the failure";
    EXPECT_EQ(Stored("2"), 1);
    EXPECT_EQ(page->BatchLine()->text(), "Deleted 2 of 3; 1 not deleted");
    EXPECT_EQ(List()->GetItemCount(), 0) << "everybody's: the list emptied";
    Choose("2");
    Press(*page, IDC_SEARCH);
    BatchDelete();
    // Here the list is kept because the single delete failed. When there is nothing to delete and
    // nothing fails, the list is emptied instead, as the test of the changed filter shows with
    // "Deleted 0 of 0".
    EXPECT_EQ(Rows(List()), std::vector<std::string>{"1:2"}) << "nothing of hers went: the list stays";
    // The three messages are the question for everybody, the question for person 2 and her
    // failure. The failure in the job for everybody is told by the batch line alone.
    const std::vector<std::string> said = TakeMessages();
    ASSERT_EQ(said.size(), 3u) << "no word after everybody's";
    EXPECT_EQ(said[2], "Batch delete failed");
}

// A batch delete deletes every record of the person in the range, whatever its UID (NULL and empty
// included), and a record another hand deleted meanwhile counts as deleted, whether before its group
// was read or after.
TEST_F(Leave, ABatchDeleteTakesRecordsOfAnyUidAndCountsThoseGoneMeanwhileAsDeleted)
{
    const std::string her = User("2").UID;
    // Her three records go in first so that they get rowids 1 to 3 in the new table; the update
    // below relies on this to give two of them a NULL and an empty UID. Neither value can pick out
    // its record by UID, so the delete must not depend on it.
    for (int i = 0; i < 3; ++i) Insert("2", "2024-05-06 09:00:00", "2024-05-06 18:00:00");
    Insert("12", "2024-05-06 09:00:00", "2024-05-06 18:00:00");
    OtherWrites("UPDATE tb_USER_SPEDAY SET UID = NULL WHERE rowid = 1; UPDATE tb_USER_SPEDAY SET UID = '' WHERE rowid = 2");
    Choose("2");
    BatchDelete();
    EXPECT_EQ(Stored("2"), 0);
    EXPECT_EQ(Stored("12"), 1) << "another's stays";
    EXPECT_EQ(page->BatchLine()->text(), "Deleted 3 of 3");
    EXPECT_EQ(TakeMessages().size(), 1u) << "the question alone";

    // Adds 300 records for the same person. The number has to be larger than kGroupTargets, or the
    // hook below would find no record still waiting after the first group.
    const std::string insert = "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300) "
                               "INSERT INTO tb_USER_SPEDAY SELECT printf('L%031d', i), '" + her +
                               "', '2024-05-07 09:00:00', '2024-05-07 18:00:00', '2', 'Many' FROM k";
    OtherWrites(insert);
    const std::string path = DbPath();
    // When the first group is done, another connection deletes the newest record, one the job has
    // not reached. The job must still end at 300 of 300 without a failure message. The path is
    // captured by copy, so the hook uses nothing of the fixture.
    page->SetGroupHook([path](int done) {
        if (done == att::AttRecordPageBase::kGroupTargets)  // one not yet reached goes elsewhere
            OtherWriter(path, "DELETE FROM tb_USER_SPEDAY WHERE rowid = (SELECT MAX(rowid) FROM tb_USER_SPEDAY)");
    });
    BatchDelete();
    EXPECT_EQ(Stored("2"), 0);
    EXPECT_EQ(page->BatchLine()->text(), "Deleted 300 of 300");
    EXPECT_EQ(TakeMessages().size(), 1u) << "no failure told";

    // Read in its group, then deleted by another hand (a trigger stands for it) before its own delete.
    for (int i = 0; i < 3; ++i) Insert("10", "2024-05-06 09:00:00", "2024-05-06 18:00:00");
    // The three records are inserted one after another, so the lowest rowid plus one is this
    // person's too. Deleting the first fires the trigger that removes the second; the job's own
    // delete of it then finds no row and has to count it as deleted.
    const std::string first = std::to_string(Count("SELECT MIN(rowid) FROM tb_USER_SPEDAY WHERE USERUID = '" + User("10").UID + "'"));
    OtherWrites("CREATE TRIGGER meanwhile AFTER DELETE ON tb_USER_SPEDAY WHEN OLD.rowid = " + first +
                " BEGIN DELETE FROM tb_USER_SPEDAY WHERE rowid = " + first + " + 1; END");
    Choose("10");
    BatchDelete();
    EXPECT_EQ(Stored("10"), 0);
    EXPECT_EQ(page->BatchLine()->text(), "Deleted 3 of 3");
    EXPECT_EQ(TakeMessages().size(), 1u) << "no failure told";
}

TEST_F(Leave, TheLeaveTypeIsShownAsStoredInEveryLanguage)
{
    Exec("INSERT INTO tb_LEAVECLASS VALUES('12', '育儿假', 0)");
    // The manager holds the classes it has loaded, so it must read the table again before the new
    // class 12 can be used.
    CAttAskForLeaveMng::GetInstance()->LoadLeaveClasses();
    Insert("2", "2024-05-06 09:00:00", "2024-05-06 18:00:00", "1");   // a shipped class, stored as 调休
    Insert("2", "2024-05-07 09:00:00", "2024-05-07 18:00:00", "12");  // a class of the site's own
    Press(*page, IDC_SEARCH);
    for (int language : {LANGUAGE_ENGLISH, LANGUAGE_CHINESE, LANGUAGE_BIG5}) {
        // The language changes without a new Search. The list keeps the stored class name in each
        // of the three languages, unlike the editor's combo, which translates it.
        CLanguage::GetInstance()->SetLanguage(language);
        EXPECT_EQ(List()->GetItemText(0, 6).toStdString(), "调休") << language;
        EXPECT_EQ(List()->GetItemText(1, 6).toStdString(), "育儿假") << language;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_SPEDAY WHERE LATEUID IN ('1', '12')"), 2) << "stored as it was";
}

// A person's edit tells the pages nothing: the person chosen stays, and a batch delete asks about
// her; a new person rebuilds the combo.
TEST_F(Leave, APersonsEditKeepsThePersonChosenAndANewPersonRebuildsTheCombo)
{
    Choose("10");
    CVXAttendanceDB::MendStep::Outcome outcome{};
    ASSERT_EQ(Cache()->FollowUser({"", "10", ToAnsi("Zhao Minghui"), "1", 0, ""}, outcome), 0);
    ASSERT_EQ(outcome, CVXAttendanceDB::MendStep::Changed);
    // Lets whatever the edit may have queued arrive first. Without this the choice could look kept
    // merely because a notice had not yet been handled.
    ASSERT_TRUE(PumpUntilIdle());
    _stAttUser chosen;
    ASSERT_TRUE(page->ChosenPerson(chosen));
    EXPECT_EQ(chosen.USERID, "10");
    answer = plat::IDCANCEL;
    BatchDelete();
    const std::vector<std::string> said = TakeMessages();
    ASSERT_EQ(said.size(), 1u);
    // A search backwards from position 0 can match only at the start, so this tests the prefix.
    // The name after it is left open because the edit has just changed it.
    EXPECT_EQ(said[0].rfind("Are you sure you want to delete the leave records of ", 0), 0u) << said[0];

    ASSERT_EQ(Cache()->FollowUser({"", "7", ToAnsi("Sun Li"), "2", 0, ""}, outcome), 0);
    ASSERT_EQ(outcome, CVXAttendanceDB::MendStep::Added);
    // Six entries are "All", the four persons of the fixture and the new one. The rebuild comes
    // through the message loop, so the test pumps until it has happened; the choice then falls
    // back to "All".
    ASSERT_TRUE(PumpUntil([&] { return page->PersonCombo()->GetCount() == 6; }));
    EXPECT_EQ(page->PersonCombo()->GetCurSel(), 0) << "All";
}

// ---- the pop-ups on their own ------------------------------------------------------------------

TEST_F(Leave, ClassTextsFollowTheLanguageAndKeepUnknownNames)
{
    // A known stored name is translated and an unknown one is kept, but the paid or unpaid mark
    // follows the language in both cases: 育儿假 with unpaid = 1 becomes 育儿假(無薪) in traditional
    // Chinese.
    struct Case {
        int language;
        const char* stored;
        int unpaid;
        const char* shown;
    } cases[] = {{LANGUAGE_ENGLISH, "婚假", 0, "Wedding leave(Paid)"},
                 {LANGUAGE_ENGLISH, "其他无薪假", 1, "Other unpaid(Unpaid)"},
                 {LANGUAGE_ENGLISH, "育儿假", 0, "育儿假(Paid)"},
                 {LANGUAGE_FRENCH, "病假", 1, "Sick leave(Unpaid)"},
                 {LANGUAGE_CHINESE, "病假", 1, "病假(无薪)"},
                 {LANGUAGE_BIG5, "丧假", 0, "喪假(帶薪)"},
                 {LANGUAGE_BIG5, "育儿假", 1, "育儿假(無薪)"}};
    for (const Case& c : cases) {
        // The other system languages are chosen automatically, from the system's locale.
        CLanguage::SetLocaleProbe([] { return LocaleInfo{.systemLanguage = 1036}; });
        // French is reached through the automatic setting, so the probe must be in place before
        // this call; it reports 1036, the Windows language id of French. It is taken out right
        // after, so it does not outlive the case.
        CLanguage::GetInstance()->SetLanguage(c.language == LANGUAGE_FRENCH ? LANGUAGE_AUTO : c.language);
        CLanguage::SetLocaleProbe({});
        ASSERT_EQ(CLanguage::GetInstance()->GetLanguageType(), c.language);
        EXPECT_EQ(ToUtf8(att::LeaveClassText({"1", ToAnsi(c.stored), c.unpaid})), c.shown) << c.language << " " << c.stored;
    }
}

TEST_F(Leave, EditorRefusesAnEmptyClassListAndAStoredTimeThatDoesNotRead)
{
    // The two stored times fail in different ways. The start has a readable date with an
    // impossible hour, so the date box is filled and the time box stays blank; the end has
    // neither, which gives the date 0-0-0. OK is then refused with a single message.
    _stAttUserSpeday broken{"U1", User("2").UID, "2024-05-02 25:00:00", "garbage", "4", "x"};
    onModal = [&](QWidget* w) {
        auto* e = dynamic_cast<CAttAddLeave*>(w);
        if (!e) return plat::IDCANCEL;
        EXPECT_EQ(e->Times()->Box(0)->Text(), "--:--:--");
        EXPECT_EQ(e->Dates()->DateOf(0), (plat::Date{2024, 5, 2}));
        EXPECT_EQ(e->Dates()->DateOf(1), (plat::Date{0, 0, 0}));
        e->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    CAttAddLeave modify({User("2")}, broken);
    plat::DoModal(&modify);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The time is not valid, please set it again"});

    Exec("DELETE FROM tb_LEAVECLASS");
    CAttAskForLeaveMng::GetInstance()->LoadLeaveClasses();
    onModal = [&](QWidget* w) {
        // Casting to the common base lets one handler answer both the editor and the batch dialog.
        if (auto* e = dynamic_cast<att::AttRecordEditor*>(w)) {
            // The batch dialog also insists on a person, so one is checked first; the refusal is
            // then about the missing leave type.
            if (auto* batch = dynamic_cast<CAttBatchAddLeaveDlg*>(w)) batch->Picker()->SetChecked(0, true);
            e->OnCommand(plat::IDOK, 0);
        }
        return plat::IDCANCEL;
    };
    CAttAddLeave add({User("2"), User("9")}, 2024, 5, 1, 2024, 5, 1);
    EXPECT_EQ(plat::DoModal(&add), plat::IDCANCEL);
    EXPECT_EQ(add.FieldLabel(1159)->text(), "") << "two persons: no name";
    CAttBatchAddLeaveDlg batch(2024, 5, 1, 2024, 5, 1);
    EXPECT_EQ(plat::DoModal(&batch), plat::IDCANCEL);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose a leave type", "Please choose a leave type"}));
}

TEST_F(Leave, BatchDialogAsksForAPersonAndHandsTheCheckedOnesOut)
{
    onModal = [&](QWidget* w) {
        auto* d = dynamic_cast<CAttBatchAddLeaveDlg*>(w);
        if (!d) return plat::IDCANCEL;
        // The first OK comes with nobody checked. It must be refused and leave the dialog open, or
        // the steps after it would have nothing to act on.
        d->OnCommand(plat::IDOK, 0);
        d->Picker()->ToggleAll();
        // Changing the department drops the checks that ToggleAll set. Had they survived, Chosen
        // would return more than the one person checked next.
        d->Picker()->PickDepartment(2);  // Plant: everything unchecked again
        d->Picker()->SetChecked(1, true);
        d->Combo(1190)->SetCurSel(10);
        d->Edit(IDC_REASON)->setText(QString(200, QChar(0x5E74)));  // 200 characters typed: 128 taken
        d->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    CAttBatchAddLeaveDlg batch(2024, 5, 6, 2024, 5, 7);
    // The result is IDOK although the handler returned IDCANCEL, because the second OK had ended
    // the dialog by then. Chosen and Leave are read after closing, so the dialog object must keep
    // its values.
    ASSERT_EQ(plat::DoModal(&batch), plat::IDOK);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a person"});
    ASSERT_EQ(batch.Chosen().size(), 1u);
    EXPECT_EQ(batch.Chosen()[0].USERID, "9");
    const _stAttUserSpeday l = batch.Leave(batch.Chosen()[0].UID);
    EXPECT_EQ(l.STARTSPECDAY, "2024-05-06 00:00:00");
    EXPECT_EQ(l.ENDSPECDAY, "2024-05-07 23:00:00");
    EXPECT_EQ(l.LATEUID, "11");
    EXPECT_EQ(l.YUANYING.size(), 256u) << "128 double-byte characters";
}

TEST(LeaveTexts, ReasonsAreCutOnWholeCharacters)
{
    // Seven bytes for five characters: two single-byte letters, two double-byte characters and one
    // letter. Cutting to 3 characters keeps 2 + 2 = 4 bytes, where a cut by bytes would split the
    // first Chinese character. A limit beyond the length returns the whole text.
    const std::string mixed = "ab" + ToAnsi("年假") + "c";
    struct Case {
        size_t chars;
        size_t bytes;
    } cases[] = {{0, 0}, {2, 2}, {3, 4}, {4, 6}, {5, 7}, {99, 7}};
    for (const Case& c : cases) EXPECT_EQ(att::CutToChars(mixed, c.chars).size(), c.bytes) << c.chars;
}

}  // namespace

TEST_F(Leave, ThousandsOfPersonsCostTheComboAndTheBatchListAWindowOfThem)
{
    // Adds 5000 persons numbered 10000 to 14999 to the four of the fixture.
    AddManyUsers("2", 10000, 5000);
    page->OnMessage(WM_ATT_DEPT_USER_CHANGED, 1, 0);  // the users changed: the persons again
    EXPECT_EQ(page->Persons().HeldRows(), 0) << "nothing is read before the list is opened";

    // The combo: "All", then everybody by number; opened, scrolled to the end, the last one picked.
    CComboboxEx* combo = page->PersonCombo();
    combo->ShowDropDown();
    WalkList(combo->DropDown()->Shown());
    // Entry 0 is "All", 1 to 4 are the fixture's persons and 5 to 5004 the added ones, so 5004 is
    // number 14999, the last entry.
    PickEntry(combo, 5004);
    EXPECT_EQ(combo->GetCount(), 1 + 4 + 5000);
    EXPECT_EQ(combo->FaceText(), "14999  Person 14999");
    _stAttUser chosen;
    ASSERT_TRUE(page->ChosenPerson(chosen));
    EXPECT_EQ(chosen.USERID, "14999");
    // The limit is far below the 5004 persons, so holding them all after the walk through the list
    // would fail here.
    EXPECT_LE(page->Persons().HeldRows(), 8 * 64) << "the persons near the rows in view";

    // The batch pop-up's check list: everybody by number, a window of them held; OK with the box
    // checked takes them all, in list order.
    std::vector<std::string> first;
    size_t checked = 0;
    // Starts at -1 so that the check for more than 0 at the end fails if the handler did not run.
    int held = -1;
    onModal = [&](QWidget* w) {
        auto* d = dynamic_cast<CAttBatchAddLeaveDlg*>(w);
        if (!d) return plat::IDCANCEL;
        att::PersonPicker* picker = d->Picker();
        EXPECT_TRUE(PumpUntil([&] { return !picker->Offered().Counting(); }));  // thousands: counted on a worker
        WalkList(picker->List());
        // The check list has no "All" entry, so its last index is 5003, one less than in the
        // combo.
        EXPECT_EQ(ItemText(picker->List(), 5003), "14999 Person 14999");
        held = picker->Offered().HeldRows();
        // Checks the persons beyond the window held as well, then takes out the second. Choose
        // must return 5003 persons, though most of them have no row in memory.
        picker->ToggleAll();
        picker->SetChecked(1, false);  // 9 Chen Jie
        std::vector<_stAttUser> persons;
        EXPECT_TRUE(picker->Choose(persons).Empty());
        checked = persons.size();
        for (size_t i = 0; i < 3; ++i) first.push_back(persons[i].USERID);
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_BATCH_ADD, 0);
    EXPECT_EQ(checked, 4u + 5000u - 1u);
    // The order is by number, not by text, which would put 10 and 12 before 2; 9 is missing
    // because it was unchecked.
    EXPECT_EQ(first, (std::vector<std::string>{"2", "10", "12"}));
    EXPECT_GT(held, 0);
    EXPECT_LE(held, 8 * 64);
}
