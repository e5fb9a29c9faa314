// The overtime page, its editor and batch dialog over a real attendance database and the real
// overtime manager: overlaps told apart from other failures, from the database up to the messages.
#include <QListView>

#include "RecordsFixture.h"
#include "attendance/AttOvertimeDialogs.h"
#include "attendance/AttOvertimeDlg.h"
#include "attendance/mng/AttOvertimeMng.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/PngButton.h"

namespace {
// The first five ids are commands sent to the page; IDC_REASON is the reason field inside the
// editor and the batch dialog.
constexpr int IDC_SEARCH = 1013, IDC_ADD = 1014, IDC_BATCH_ADD = 1015, IDC_MODIFY = 1016, IDC_DELETE = 1017,
              IDC_REASON = 9061;

// Fixture for tests that drive the page through its commands and then judge it by the rows in
// tb_USER_OVERTIME, the list's cells and the recorded messages. Records are put in before a
// search, since the list shows what the last search found.
class Overtime : public RecordPageTest<CAttOvertimeDlg> {
protected:
    // Builds a record without storing it, so that a test can change its breaks first or expect the
    // store to refuse it.
    _stAttUserOvertime Record(const char* userId, const char* start, const char* end, const char* reason = "Stocktaking")
    {
        _stAttUserOvertime o;
        o.USERUID = User(userId).UID;
        o.STARTTIME = start;
        o.ENDTIME = end;
        o.YUANYING = reason;
        // All five breaks get times, but their USED_SLEEPTIME flags are left alone: a break with
        // times counts only once its flag is set.
        for (int i = 0; i < 5; ++i) o.SLEEPTIME_START[i] = "00:00:00", o.SLEEPTIME_END[i] = "23:00:00";
        return o;
    }
    // Works on a copy and hands it back, because callers need the UID the record carries after the
    // store; the record passed in is not updated.
    _stAttUserOvertime Insert(_stAttUserOvertime o)
    {
        EXPECT_EQ(Db()->InsertUserOvertime(o), 0);
        return o;
    }
    // Counts in the table itself, so the result does not depend on what the page lists.
    int Stored(const char* userId) { return Count("SELECT COUNT(*) FROM tb_USER_OVERTIME WHERE USERUID = '" + User(userId).UID + "'"); }
};

TEST_F(Overtime, TheDatabaseTellsAnOverlapFromAFailure)
{
    Insert(Record("9", "2024-05-06 18:00:00", "2024-05-06 20:00:00"));
    // Starts at 20:00:00, the very second the stored record ends. Both ends belong to a record's
    // time, so this counts as an overlap.
    _stAttUserOvertime touching = Record("9", "2024-05-06 20:00:00", "2024-05-06 21:00:00");
    // Starts at -1, a value no count can have, so the check below fails if the call leaves it
    // unwritten.
    int overlaps = -1;
    EXPECT_EQ(Db()->InsertUserOvertime(touching, &overlaps), 1);
    EXPECT_EQ(overlaps, 1) << "touching ends overlap";

    _stAttUserOvertime other = Insert(Record("9", "2024-05-08 18:00:00", "2024-05-08 20:00:00"));
    other.STARTTIME = "2024-05-06 19:00:00";
    // The new span runs from 6 May 19:00 to 8 May 20:00 and covers the first record's last hour.
    // It also covers this record's own stored times, yet the count is 1: a record is not compared
    // with itself.
    EXPECT_EQ(CAttOvertimeMng::GetInstance()->UpdateOvertime(other, &overlaps), 1);
    EXPECT_EQ(overlaps, 1);

    // From here on every insert into this table fails in SQLite. The edits further down are
    // updates, which the trigger does not touch.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON tb_USER_OVERTIME BEGIN SELECT RAISE(ABORT, 'refused'); END");
    _stAttUserOvertime later = Record("9", "2024-05-07 18:00:00", "2024-05-07 20:00:00");
    // 7 May is free, so the overlap check passes and the insert itself fails. The count still
    // holds 1 from the update above, so the 0 expected next shows that it is written on this path
    // too.
    EXPECT_EQ(Db()->InsertUserOvertime(later, &overlaps), SQLITE_CONSTRAINT);
    EXPECT_EQ(overlaps, 0) << "a failure, not an overlap";

    // The edit of a record as it was read: new times that overlap are refused, nothing written; a
    // change of its reason alone is written even where another writer left it overlapping.
    const AttRecordAt at{Count("SELECT rowid FROM tb_USER_OVERTIME WHERE UID = '" + other.UID + "'"), other.UID};
    // Reads the record afresh, changes a copy and passes both to the write, which needs the record
    // as shown to tell which fields the edit changed. Each call therefore starts from what is
    // stored at that moment.
    auto edit = [&](const std::function<void(_stAttUserOvertime&)>& change) {
        _stAttUserOvertime shown;
        std::string stamp;
        EXPECT_EQ(Db()->ReadUserOvertime(at, shown, stamp).kind, store::AsReadAnswer::kDone);
        _stAttUserOvertime edited = shown;
        change(edited);
        overlaps = -1;
        return Db()->WriteUserOvertime(at, edited, shown, stamp, &overlaps);
    };
    store::AsReadAnswer answer = edit([](_stAttUserOvertime& o) { o.STARTTIME = "2024-05-06 19:00:00"; });
    EXPECT_EQ(answer.kind, store::AsReadAnswer::kFailed);
    // The same code as the trigger's refusal above, so the code alone cannot tell an overlap; only
    // the count of 1 does.
    EXPECT_EQ(answer.code, SQLITE_CONSTRAINT);
    EXPECT_EQ(overlaps, 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_OVERTIME WHERE STARTTIME = '2024-05-08 18:00:00'"), 1) << "nothing written";
    // Plain SQL goes round the overlap check and leaves the row in a state the write would have
    // refused.
    Exec(("UPDATE tb_USER_OVERTIME SET STARTTIME = '2024-05-06 19:00:00' WHERE UID = '" + other.UID + "'").c_str());
    // The times equal those read, so they are not held against other records: the count is 0
    // although the row does overlap the first one.
    answer = edit([](_stAttUserOvertime& o) { o.YUANYING = "Audit"; });
    EXPECT_EQ(answer.kind, store::AsReadAnswer::kDone);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_OVERTIME WHERE YUANYING = 'Audit'"), 1);
}

TEST_F(Overtime, SearchListsOverlappingRecordsByUidWithTheirUsedBreaks)
{
    // Begins before the range but ends on 1 May at 02:00, inside it; reaching into the range is
    // enough to be listed.
    _stAttUserOvertime night = Record("12", "2024-04-30 22:00:00", "2024-05-01 02:00:00", "Night shift cover");
    night.USED_SLEEPTIME[0] = 1;
    night.SLEEPTIME_START[0] = "23:30:00";
    night.SLEEPTIME_END[0] = "23:45:00";
    night.SLEEPTIME_START[1] = "00:30:00";  // set, but not used
    Insert(night);
    Insert(Record("12", "2024-04-30 18:00:00", "2024-04-30 21:00:00"));  // ends before the range
    const _stAttUserOvertime a = Insert(Record("9", "2024-05-20 18:00:00", "2024-05-20 21:00:00", "Monthly closing"));
    const _stAttUserOvertime b = Insert(Record("9", "2024-05-06 18:00:00", "2024-05-06 20:00:00", "Audit"));
    Press(*page, IDC_SEARCH);
    ASSERT_EQ(List()->GetItemCount(), 3);
    // The last three cells are the breaks. The second has times of its own but no flag, so it
    // shows "-" like the untouched third.
    EXPECT_EQ(RowText(List(), 0), "1|12|Wang Fang|2024-04-30 22:00:00|2024-05-01 02:00:00|Night shift cover|23:30:00-23:45:00|-|-");
    // UIDs are not known beforehand, so the expected order is worked out from the two stored ones.
    const bool aFirst = a.UID < b.UID;
    EXPECT_EQ(List()->GetItemText(1, 6), aFirst ? "Monthly closing" : "Audit") << "one person's records by UID, not by time";
    List()->SelectRow(0);
    SaveShot(page.get(), "attendance-overtime");
}

TEST_F(Overtime, AddRefusesAllThenStoresAndTellsOverlapsFromFailures)
{
    int editors = 0;
    // Answers each modal window the page opens. Only the first editor is checked and filled in;
    // later ones are accepted as they open.
    onModal = [&](QWidget* w) {
        auto* e = dynamic_cast<CAttAddOvertimeDlg*>(w);
        if (!e) return plat::IDCANCEL;
        if (editors++ == 0) {
            EXPECT_EQ(e->Ctrl<CColorStatic>(1039)->text(), "Add overtime");
            EXPECT_EQ(e->FieldLabel(1207)->text(), "10 Zhao Min");
            // The boxes come in pairs of start and end: 0 and 1 for the overtime, then 2 to 7 for
            // the first three breaks.
            for (int i = 0; i < 8; ++i) EXPECT_EQ(e->Times()->Box(i)->Text(), i % 2 ? "23:00:00" : "00:00:00") << i;
            EXPECT_FALSE(e->BreakUsed(0));
            // Digits go into the selected part of a box: 1 and 8 make the start 18:00:00, and 4
            // and 5 below make the first break start at 00:45:00.
            e->Times()->Select(0, ui::TIME_HOUR);
            for (int d : {1, 8}) e->Times()->Digit(d);
            e->Times()->Select(2, ui::TIME_MINUTE);
            for (int d : {4, 5}) e->Times()->Digit(d);
            e->BreakBox(0)->Command(9022, 0);
            e->Edit(IDC_REASON)->setText("Quarterly stocktaking");
            SaveShot(e, "attendance-overtime-editor");
        }
        e->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    // With no person chosen the page only gives a message; no editor opens.
    page->OnCommand(IDC_ADD, 0);
    EXPECT_EQ(editors, 0);
    Choose("10");
    page->OnCommand(IDC_ADD, 0);
    page->OnCommand(IDC_ADD, 0);  // the same again: it overlaps
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON tb_USER_OVERTIME BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The editor opens on the shared range. 1 June lies clear of the stored record, which ends on
    // 31 May at 23:00, so the trigger is what stops this add.
    g_AttStartDate = MakeAttTime(2024, 6, 1);
    g_AttEndDate = MakeAttTime(2024, 6, 1);
    page->OnCommand(IDC_ADD, 0);  // no overlap, but the store fails
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose a person", "Added successfully",
                                                        "The overtime overlaps other overtime of the person", "Adding failed"}));
    // One record spans the whole range, from its first day's start time to its last day's end
    // time. The fourth and fifth breaks have no boxes in the editor and are stored unused with the
    // default times.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_OVERTIME WHERE STARTTIME = '2024-05-01 18:00:00' AND ENDTIME = "
                    "'2024-05-31 23:00:00' AND YUANYING = 'Quarterly stocktaking' AND USED_SLEEPTIME_0 = 1 AND "
                    "SLEEPTIME_START_0 = '00:45:00' AND SLEEPTIME_END_0 = '23:00:00' AND USED_SLEEPTIME_1 = 0 "
                    "AND WORKMINS = 0 AND USED_SLEEPTIME_3 = 0 AND SLEEPTIME_END_4 = '23:00:00'"),
              1);
}

TEST_F(Overtime, ABatchStoresThoseWithoutAnOverlapAndItsThirdBreakStaysOff)
{
    Insert(Record("9", "2024-05-01 20:00:00", "2024-05-01 21:00:00"));  // touches the batch's end
    onModal = [&](QWidget* w) {
        auto* d = dynamic_cast<CAttBatchAddOvertimeDlg*>(w);
        if (!d) return plat::IDCANCEL;
        d->OnCommand(plat::IDOK, 0);  // nobody checked
        // One pair for the overtime and two for breaks; the third break has no boxes here.
        EXPECT_EQ(d->Times()->Count(), 6);
        d->ToggleBreak(2);
        EXPECT_FALSE(d->BreakUsed(2)) << "the third break cannot be switched on";
        EXPECT_TRUE(d->BreakBox(2)->isHidden());
        // Only the end date is moved; the start is already 1 May, so with the hours typed below
        // the batch covers 18:00 to 20:00 on that day.
        d->Dates()->SetDate(1, 2024, 5, 1);
        d->Times()->Select(0, ui::TIME_HOUR);
        for (int k : {1, 8}) d->Times()->Digit(k);
        d->Times()->Select(1, ui::TIME_HOUR);
        for (int k : {2, 0}) d->Times()->Digit(k);
        d->ToggleBreak(1);
        d->Picker()->PickDepartment(2);  // Plant: 10, 9
        d->Picker()->ToggleAll();
        d->Picker()->PickDepartment(0);
        // 9 and 10 are now checked by both ways, yet the counts below find a single record for
        // each person stored: nobody is added twice.
        for (int i : {0, 1, 2}) d->Picker()->SetChecked(i, true);  // 2, 9, 10
        d->Edit(IDC_REASON)->setText("Inventory");
        SaveShot(d, "attendance-overtime-batch");
        d->OnCommand(plat::IDOK, 0);
        EXPECT_EQ(d->Overtime("U").SLEEPTIME_START[2], "00:00:00");
        EXPECT_EQ(d->Overtime("U").USED_SLEEPTIME[2], 0);
        EXPECT_EQ(d->Overtime("U").USED_SLEEPTIME[1], 1);
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_BATCH_ADD, 0);
    // The batch runs on the page's worker, so messages and rows can be judged only after it has
    // ended.
    ASSERT_TRUE(PumpUntil([&] { return !page->BatchRunning(); }));
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose a person",
                                                        "The overtime overlaps other overtime of the person"}));
    EXPECT_EQ(Stored("2") + Stored("10"), 2);
    EXPECT_EQ(Stored("9"), 1) << "only the record it had";
}

TEST_F(Overtime, ModifyPresetsTheRecordKeepsTheHiddenBreaksAndRefillsDeleteRenumbers)
{
    _stAttUserOvertime first = Record("2", "2019-03-04 18:30:00", "2019-03-04 21:00:00", "Release");
    first.USED_SLEEPTIME[1] = 1;
    first.SLEEPTIME_START[1] = "19:30:00";
    first.SLEEPTIME_END[1] = "19:45:00";
    // The fourth break has no box in the editor, so a modify must carry it over from the stored
    // record.
    first.USED_SLEEPTIME[3] = 1;
    first.SLEEPTIME_START[3] = "20:10:00";
    first = Insert(first);
    Insert(Record("2", "2019-03-05 18:00:00", "2019-03-05 19:00:00"));
    Insert(Record("10", "2019-03-04 18:00:00", "2019-03-04 19:00:00"));
    page->SetDateRange(MakeAttTime(2019, 3, 1), MakeAttTime(2019, 3, 31));
    Press(*page, IDC_SEARCH);
    ASSERT_EQ(List()->GetItemCount(), 3);
    // The person's two records are listed by UID, which is not known beforehand, so the row is
    // found by its start time.
    const int row = List()->GetItemText(0, 4) == "2019-03-04 18:30:00" ? 0 : 1;
    List()->SelectRow(row);
    onModal = [&](QWidget* w) {
        auto* e = dynamic_cast<CAttAddOvertimeDlg*>(w);
        if (!e) return plat::IDCANCEL;
        EXPECT_EQ(e->Ctrl<CColorStatic>(1039)->text(), "Modify overtime");
        EXPECT_EQ(e->Dates()->DateOf(0), (plat::Date{2019, 3, 4}));
        EXPECT_EQ(e->Times()->Box(0)->Text(), "18:30:00");
        EXPECT_TRUE(e->BreakUsed(1));
        // Break n starts in box 2 + 2n, so the second break (n = 1) is in box 4.
        EXPECT_EQ(e->Times()->Box(4)->Text(), "19:30:00");
        e->Times()->Select(1, ui::TIME_HOUR);
        for (int k : {2, 2}) e->Times()->Digit(k);
        e->OnCommand(plat::IDOK, 0);
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_MODIFY, 0);
    // A modify that succeeds gives no message, unlike an add.
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(page->SelectedRow(), -1);
    Settle(*page);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_USER_OVERTIME WHERE UID = '" + first.UID +
                    "' AND ENDTIME = '2019-03-04 22:00:00' AND USED_SLEEPTIME_3 = 1 AND SLEEPTIME_START_3 = '20:10:00'"),
              1);

    // Moved onto the person's other record: refused, the row as it was.
    List()->SelectRow(row);
    onModal = [&](QWidget* w) {
        if (auto* e = dynamic_cast<CAttAddOvertimeDlg*>(w)) {
            // The end becomes 5 March 22:00 while the start stays on 4 March, so the span covers
            // the other record of 5 March, 18:00 to 19:00.
            e->Dates()->SetDate(1, 2019, 3, 5);
            e->OnCommand(plat::IDOK, 0);
        }
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_MODIFY, 0);
    // A modify reports an overlap with its general failure message, not with the one an add uses.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Changing failed"});
    EXPECT_EQ(List()->GetItemText(row, 5), "2019-03-04 22:00:00");

    List()->SelectRow(-1);
    page->OnCommand(IDC_DELETE, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose a record"});
    // Whichever of the person's two records is in row 0, the other remains, so the expected rows
    // do not depend on the UIDs.
    List()->SelectRow(0);
    page->OnCommand(IDC_DELETE, 0);
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:2", "2:10"}));
    EXPECT_EQ(page->SelectedRow(), -1);
}

// A modify keeps the record in its row (a refill shows the search's records as they are now, even
// one moved out of the range) and chooses no row; a batch leaves the list as it was; the filter
// changed since the search plays no part.
TEST_F(Overtime, AModifiedRecordKeepsItsRowAndABatchLeavesTheList)
{
    Insert(Record("12", "2024-05-06 18:00:00", "2024-05-06 20:00:00", "Moved"));
    Insert(Record("2", "2024-05-06 18:00:00", "2024-05-06 20:00:00", "Second"));
    Insert(Record("10", "2024-05-06 18:00:00", "2024-05-06 20:00:00", "Third"));
    Press(*page, IDC_SEARCH);
    ASSERT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:2", "3:10"}));
    // Person 9 has no record yet; a refill that used the combo's present choice would empty the
    // list.
    Choose("9");
    List()->SelectRow(0);
    // One handler serves both windows: the editor moves its record to 10 April, outside May, and
    // the batch dialog adds 20 May for one person.
    onModal = [&](QWidget* w) {
        if (auto* e = dynamic_cast<CAttAddOvertimeDlg*>(w)) {
            e->Dates()->SetDate(0, 2024, 4, 10);
            e->Dates()->SetDate(1, 2024, 4, 10);
            e->OnCommand(plat::IDOK, 0);
        } else if (auto* d = dynamic_cast<CAttBatchAddOvertimeDlg*>(w)) {
            d->Dates()->SetDate(0, 2024, 5, 20);
            d->Dates()->SetDate(1, 2024, 5, 20);
            d->Picker()->SetChecked(1, true);  // 9 Chen Jie
            d->OnCommand(plat::IDOK, 0);
        }
        return plat::IDCANCEL;
    };
    page->OnCommand(IDC_MODIFY, 0);
    Settle(*page);
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:2", "3:10"}));
    EXPECT_EQ(List()->GetItemText(0, 4), "2024-04-10 18:00:00");
    EXPECT_EQ(page->SelectedRow(), -1);

    // The combo still names person 9, but the delete goes by the selected row, which is person
    // 2's.
    List()->SelectRow(1);
    page->OnCommand(IDC_DELETE, 0);
    EXPECT_EQ(Stored("2"), 0);
    EXPECT_EQ(Stored("12") + Stored("10"), 2);
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:10"}));

    Press(*page, IDC_BATCH_ADD);
    EXPECT_EQ(Stored("9"), 1);
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"1:12", "2:10"})) << "shown after the next search";
    // The modify and the delete before it left no message, so the batch's is the only one.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"All added successfully"});
}

}  // namespace
