// The two attendance list frames on pages of the tests' own: the cached-list page (add, edit and
// delete flows against a manager held in memory, in-place or refill, the selection rules) and the
// record page (searches counted on its worker and read as they are shown, the person combo and its
// search, the add, modify, delete and batch flows), over an attendance database of their own.
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <deque>
#include <set>

#include "KitFixture.h"
#include "attendance/kit/AttListPage.h"
#include "attendance/kit/AttRecordPage.h"
#include "attendance/mng/AttOvertimeMng.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"

namespace {

// ---- a cached-list page over holidays kept in memory -------------------------------------------

struct Holiday {
    // uid identifies the record and stays the same through an edit. start is written year first,
    // so comparing the texts also compares the dates.
    std::string uid, name, start;
};

// openColumns leaves out column 3, so a double click on the start date opens nothing. fillerMinus
// is the sum of the fixed columns, 0 + 150 + 200 + 200 = 550. chooseFirst answers when no row is
// selected, chooseAgain when the selected row holds no record.
const att::AttListPageSpec kHolidays{
    .page = {.buttons = {{1013, LANG_KEY("Add holiday", "HOLIDAY"), 629, {0.071}, {0.086, -29}, ui::ListAction::Add},
                         {1016, LANG_KEY("Edit Holiday", "HOLIDAY"), 629, {0.071, 100}, {0.086, -29}, ui::ListAction::Edit},
                         {1014, LANG_KEY("Delete holiday", "HOLIDAY"), 629, {0.071, 200}, {0.086, -29}, ui::ListAction::Delete},
                         {1015, LANG_KEY("Refresh data", "HOLIDAY"), 630, {0.071, 400}, {0.086, -29}, ui::ListAction::Refresh}},
             .listId = 1092,
             .columns = {{{}, 0},
                         {LANG_KEY("Number", "HOLIDAY"), 150},
                         {LANG_KEY("Holiday name", "HOLIDAY"), 200},
                         {LANG_KEY("Holiday start time", "HOLIDAY"), 200}},
             .openColumns = {0, 1, 2},
             .fillerMinus = 550,
             .chooseFirst = LANG_KEY("Please choose a holiday", "HOLIDAY")},
    .chooseAgain = LANG_KEY("Please choose a holiday again", "HOLIDAY"),
    .addFailed = LANG_KEY("Add failed", "HOLIDAY"),
    .modifyFailed = LANG_KEY("Modify failed", "HOLIDAY"),
    .refillAfterChange = false,
};

// The holiday's editor: its name and its first day as two text fields.
class HolidayEditor : public ui::EditorFrame {
public:
    // A null record means a new one and gives empty fields. The record is copied, so the editor
    // does not depend on the pointer afterwards.
    explicit HolidayEditor(const Holiday* h)
        : EditorFrame({.fields = {{.id = 9061, .rect = {10, 50, 200, 29}}, {.id = 9062, .rect = {10, 90, 200, 29}}}}),
          h_(h ? *h : Holiday{})
    {
    }

protected:
    void InitEditor() override
    {
        SetText(9061, h_.name);
        SetText(9062, h_.start);
    }

private:
    Holiday h_;
};

// Plays the manager and the operator at once. For an edit, ReadRecord takes the record and its
// stamp, MakeEditor opens an editor, Answer fills it through onModal, Collected reads the fields
// back and WriteRecord stores them if the stamp still fits.
class HolidayPage : public att::AttListPage<Holiday> {
public:
    explicit HolidayPage(const att::AttListPageSpec& spec = kHolidays) : AttListPage(spec) {}
    // Stays in the order of adding; Records sorts a copy. A row number and an index into the store
    // therefore agree only while both orders are the same.
    std::vector<Holiday> store;  // the manager, kept in start order by its reads
    std::deque<Holiday> edits;   // what the editor answers (OK) until empty (Cancel)
    // Any value but 0 makes AddRecord, WriteRecord and DeleteRecord return before they touch the
    // store.
    int result = 0;              // the manager's answer to a change
    int editorRuns = 0;

    QString Cell(int row, int column) const { return List()->GetItemText(row, column); }
    // The operator's part in an editor of this page: the next edit typed and OK, or Cancel.
    int Answer(ui::EditorFrame& editor)
    {
        // Without a prepared edit the editor is cancelled, so a test may open one just to count it
        // in editorRuns.
        if (edits.empty()) return plat::IDCANCEL;
        editor.SetText(9061, edits.front().name);
        editor.SetText(9062, edits.front().start);
        edits.pop_front();
        editor.OnClickedOK();
        return plat::IDOK;
    }

protected:
    // The sort is stable: holidays with the same start keep the order in which they were added.
    std::vector<Holiday> Records() override
    {
        auto sorted = store;
        std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.start < b.start; });
        return sorted;
    }
    // Column 0 has width 0 and is left without text. The number comes from the page, which decides
    // whether a row is appended or the list counted anew.
    void ShowCells(int row, const Holiday& h, int number) override
    {
        List()->SetItemInt(number, row, 1);
        List()->SetItemText(row, 2, QString::fromStdString(h.name));
        List()->SetItemText(row, 3, QString::fromStdString(h.start));
    }
    std::unique_ptr<ui::EditorFrame> MakeEditor(const Holiday* h) override
    {
        ++editorRuns;
        return std::make_unique<HolidayEditor>(h);
    }
    // A new holiday has no uid yet and leaves here with an empty one; AddRecord gives it. An
    // edited one keeps its old uid, by which WriteRecord and DeleteRecord find it.
    void Collected(ui::EditorFrame& editor, const Holiday* old, Holiday& out) override
    {
        out = {old ? old->uid : std::string(), editor.Text(9061), editor.Text(9062)};
    }
    int AddRecord(Holiday& h) override
    {
        if (result) return result;
        // Written into the caller's record before it is stored, so both carry the same uid, U4 for
        // the first one added to three.
        h.uid = "U" + std::to_string(store.size() + 1);
        store.push_back(h);
        return 0;
    }
    // The stamp is the record's content as read, for example "Labour Day|2024-05-01". The comma
    // expression fills both outputs before it returns the default answer, which means success.
    store::AsReadAnswer ReadRecord(const Holiday& chosen, Holiday& out, std::string& stamp) override
    {
        for (const Holiday& s : store)
            if (s.uid == chosen.uid) return out = s, stamp = s.name + "|" + s.start, store::AsReadAnswer{};
        return {store::AsReadAnswer::kGone};
    }
    // Writes only while the stored record still gives the stamp taken at reading. A record altered
    // in the meantime answers kChanged and is left alone, a deleted one answers kGone.
    store::AsReadAnswer WriteRecord(const Holiday& edited, const Holiday& shown, const std::string& stamp) override
    {
        if (result) return store::AsReadAnswer::Failed(result);
        for (Holiday& s : store) {
            if (s.uid != shown.uid) continue;
            if (s.name + "|" + s.start != stamp) return {store::AsReadAnswer::kChanged};
            s = edited;
            return {};
        }
        return {store::AsReadAnswer::kGone};
    }
    // Finds the record by uid, not by its row, so the order shown in the list does not matter.
    int DeleteRecord(const Holiday& h) override
    {
        if (result) return result;
        std::erase_if(store, [&](const Holiday& s) { return s.uid == h.uid; });
        return 0;
    }
};

class ListFrame : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // The store has to be filled before EnsureInitialised, which already shows the records in
        // the list.
        page.store = {{"U1", "Spring Festival", "2024-02-10"}, {"U2", "Labour Day", "2024-05-01"}, {"U3", "Mid-Autumn", "2024-09-17"}};
        // Holiday editors are answered by the page that answering points to; any other modal
        // window gets Cancel.
        onModal = [this](QWidget* w) {
            auto* editor = dynamic_cast<HolidayEditor*>(w);
            return editor ? answering->Answer(*editor) : plat::IDCANCEL;
        };
        page.EnsureInitialised();
        page.resize(1756, 906);
        page.show();
        QCoreApplication::processEvents();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (int r = 0; r < page.RowCount(); ++r)
            out.push_back(page.Cell(r, 1).toStdString() + ":" + page.Cell(r, 2).toStdString());
        return out;
    }
    HolidayPage page;
    // A test that opens a second page has to point this at it, or that page's editors would look
    // for their edits in the first one.
    HolidayPage* answering = &page;  // the page whose editor the operator answers
};

TEST_F(ListFrame, AddAppendsEditRewritesInPlaceAndRefreshReorders)
{
    EXPECT_EQ(Names(), (std::vector<std::string>{"1:Spring Festival", "2:Labour Day", "3:Mid-Autumn"}));
    page.edits.push_back({"", "New Year", "2024-01-01"});
    page.OnCommand(1013, 0);
    // New Year has the earliest start and would be first if sorted in. With refillAfterChange off
    // it stays last until Refresh reads the records again.
    EXPECT_EQ(Names().back(), "4:New Year") << "appended with the next number, not sorted in";

    page.List()->SelectRow(1);
    page.edits.push_back({"", "May Day", "2024-05-01"});
    page.OnCommand(1016, 0);
    EXPECT_EQ(Names()[1], "2:May Day");
    // Row 1 and store[1] are the same holiday here, because the new one was appended to both.
    EXPECT_EQ(page.store[1].name, "May Day") << "the record the row shows was changed";

    page.OnCommand(1015, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"1:New Year", "2:Spring Festival", "3:May Day", "4:Mid-Autumn"}));
    EXPECT_TRUE(TakeMessages().empty());
    page.List()->SelectRow(2);
    SaveShot(&page, "attendance-list-page");
}

TEST_F(ListFrame, RowActionsNeedARowThatHoldsARecord)
{
    page.OnCommand(1016, 0);
    page.OnCommand(1014, 0);
    // No row is selected yet, so both commands answer with chooseFirst and no editor is opened.
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose a holiday", "Please choose a holiday"}));
    EXPECT_EQ(page.editorRuns, 0);

    page.List()->SelectRow(2);
    page.OnCommand(1014, 0);  // deletes Autumn; the selection now lies past the end
    // The selection stays at row 2 while rows 0 and 1 remain. It then points at no record, and the
    // next two commands must answer with chooseAgain instead of acting.
    EXPECT_EQ(page.RowCount(), 2);
    EXPECT_EQ(page.SelectedRow(), 2);
    page.OnCommand(1016, 0);
    page.OnCommand(1014, 0);
    // The expected words are the texts shown, which differ from the keys in the spec: "Please
    // choose a holiday again" appears as "Please choose the holiday again".
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose the holiday again", "Please choose the holiday again"}));
    EXPECT_EQ(page.store.size(), 2u) << "nothing deleted past the end";

    page.List()->SelectRow(0);
    // After the first delete the next holiday moves up into the selected row 0, so the second
    // command deletes that one without a new selection.
    page.OnCommand(1014, 0);
    page.OnCommand(1014, 0);
    EXPECT_EQ(page.RowCount(), 0);
    EXPECT_EQ(page.SelectedRow(), -1) << "an empty list selects nothing";
}

TEST_F(ListFrame, ARefusedChangeShowsItsMessageAndLeavesTheList)
{
    // The editors still open and end with OK. The refusal comes afterwards from the manager, so
    // the list must be as it was before.
    page.result = 19;
    page.edits.push_back({"", "Twice", "2024-03-03"});
    page.OnCommand(1013, 0);
    page.List()->SelectRow(0);
    page.edits.push_back({"", "Other", "2024-03-03"});
    page.OnCommand(1016, 0);
    page.OnCommand(1014, 0);  // no message for a refused delete on this page
    // Two messages for three refused changes, since kHolidays gives no deleteFailed text.
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Adding failed", "Changing failed"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"1:Spring Festival", "2:Labour Day", "3:Mid-Autumn"}));
}

TEST_F(ListFrame, ARefillingPageAsksBeforeDeletingWhenItSaysSo)
{
    att::AttListPageSpec spec = kHolidays;
    spec.refillAfterChange = true;
    spec.deleteQuestion = LANG_KEY("Are you sure want to clear the holiday", "HOLIDAY");
    spec.deleteFailed = LANG_KEY("Delete holiday", "HOLIDAY");
    HolidayPage asking(spec);
    // Sends the editors of the second page to its own edits. The first page has none and would
    // cancel.
    answering = &asking;
    // Copied before the set-up below, so the second page starts with the same three holidays.
    asking.store = page.store;
    asking.EnsureInitialised();
    asking.edits.push_back({"", "New Year", "2024-01-01"});
    asking.OnCommand(1013, 0);
    // With refillAfterChange the list is read again after the add, so the earliest start is row 0
    // instead of the last row.
    EXPECT_EQ(asking.List()->GetItemText(0, 2), "New Year") << "refilled in the manager's order";

    asking.List()->SelectRow(0);
    // answer is what the delete question gets. Cancel must leave all four rows, OK takes one away.
    answer = plat::IDCANCEL;
    asking.OnCommand(1014, 0);
    EXPECT_EQ(asking.RowCount(), 4);
    answer = plat::IDOK;
    asking.OnCommand(1014, 0);
    EXPECT_EQ(asking.RowCount(), 3);
    // Both are the question itself, asked once for Cancel and once for OK; the delete that worked
    // adds no message.
    EXPECT_EQ(TakeMessages().size(), 2u);
}

TEST_F(ListFrame, ADoubleClickOpensOnlyOnTheListedColumnsAndTheFillerFollowsTheWidth)
{
    CMyListCtrl* list = page.List();
    QRect cell;
    list->GetCellRect(1, 3, &cell);  // the start date: not an open column
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(page.editorRuns, 0);
    list->GetCellRect(1, 2, &cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // The editor was cancelled, as no edit was prepared. The count shows that it opened for column
    // 2 and not for column 3.
    EXPECT_EQ(page.editorRuns, 1);

    // The width left for columns: the list's contents without its vertical scroll bar, if that is
    // showing.
    const int client = list->contentsRect().width() - (list->verticalScrollBar()->isVisible() ? list->verticalScrollBar()->width() : 0);
    // The filler is the column after the four of the spec, hence index 4. It takes what the fixed
    // 550 pixels leave.
    EXPECT_EQ(list->columnWidth(4), client - 550);
    page.resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->columnCount(), 5);
    // At a page width of 500 the fixed columns alone are wider than the list, and 500 - 550 would
    // be negative.
    EXPECT_EQ(list->columnWidth(4), 0) << "never below 0";
    EXPECT_EQ(list->columnWidth(2), 200);
}

// A page with a second list in the same place: only the chosen one shows, each list opens its own
// rows, and a list's filler keeps to the list as rows make its scroll bar come.
class TwoListPage : public att::AttPageFrame {
public:
    // The second list has its own columns, open columns and fillerMinus. With two columns in each
    // list the filler is column 2 in both.
    TwoListPage()
        : AttPageFrame({.listId = 1120,
                        .columns = {{{}, 0}, {LANG_KEY("Number", "HOLIDAY"), 150}},
                        .openColumns = {1},
                        .fillerMinus = 150,
                        .moreLists = {{1119, {{{}, 0}, {LANG_KEY("Holiday name", "HOLIDAY"), 200}}, {1}, 200}}})
    {
    }
    // Pairs of list index and row, so a test can tell which of the two lists reported the double
    // click.
    std::vector<std::pair<int, int>> opened;

protected:
    void OnOpenListRow(int list, int row) override { opened.emplace_back(list, row); }
};

class MoreListsFrame : public KitTest {};

TEST_F(MoreListsFrame, OneListShowsEachOpensItsRowsAndFillersFollowTheScrollBars)
{
    TwoListPage page;
    page.EnsureInitialised();
    page.resize(1000, 700);
    page.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(page.ListCount(), 2);
    EXPECT_TRUE(page.List(0)->isVisible());
    EXPECT_FALSE(page.List(1)->isVisible());
    // The hidden list is kept at the shown one's place and size, so switching between them needs
    // no new layout.
    EXPECT_EQ(page.List(1)->geometry(), page.List(0)->geometry());
    EXPECT_EQ(page.List(2), nullptr);

    page.ShowList(1);
    EXPECT_EQ(page.ShownList(), 1);
    EXPECT_FALSE(page.List(0)->isVisible());
    CMyListCtrl* list = page.List(1);
    // Asked anew each time, because the viewport gets narrower when the scroll bar comes.
    auto client = [list] { return list->viewport()->width(); };
    EXPECT_EQ(list->columnWidth(2), client() - 200);
    for (int r = 0; r < 100; ++r) list->InsertItem(r, QString());
    // The scroll bar appears through a later layout, not during InsertItem, so events have to run
    // before the widths are compared.
    ASSERT_TRUE(PumpUntil([&] { return list->verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(list->columnWidth(2), client() - 200) << "narrower by the scroll bar";
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";

    QRect cell;
    list->GetCellRect(3, 1, &cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(page.opened, (std::vector<std::pair<int, int>>{{1, 3}}));
    page.ShowList(5);  // no such list: nothing changes
    EXPECT_EQ(page.ShownList(), 1);
}

// ---- a record page over leave records held in memory -------------------------------------------

struct LeaveRec {
    // start is also the stamp by which LeavePage notices that a record was changed since it was
    // read.
    std::string uid, userUid, start;
};

// The records a search finds: the search's person's, or everybody's, in the order they were added,
// read as they are now (a database's rows); the searches it was asked for.
struct LeaveMng {
    std::vector<LeaveRec> all;
    std::vector<AttRecordSearch> searches;
    std::vector<LeaveRec> Found(const AttRecordSearch& s) const
    {
        std::vector<LeaveRec> out;
        for (const LeaveRec& l : all)
            if (s.userUid.empty() || l.userUid == s.userUid) out.push_back(l);
        return out;
    }
};

// Keeps the uids found by Count and looks the records up again in Read. The number of rows thus
// stays fixed between two counts, while their contents are current. The LeaveMng must outlive it.
class LeaveRows : public AttRecordRows<LeaveRec> {
public:
    LeaveRows(const LeaveMng& mng, AttRecordSearch search) : mng_(mng), search_(std::move(search)) {}
    // Starts from an empty list, so counting again replaces the earlier result instead of adding
    // to it.
    int Count(int& total, AttCancel*) override
    {
        ids_.clear();
        for (const LeaveRec& l : mng_.Found(search_)) ids_.push_back(l.uid);
        total = static_cast<int>(ids_.size());
        return SQLITE_OK;
    }
    // The records counted, as they are now.
    int Read(int first, int count, AttBoundRows<LeaveRec>& rows) const override
    {
        // A negative count reads to the end; otherwise the range is cut at the last uid. With 4
        // uids, first 3 and count 10 give one row.
        for (int i = first; i < static_cast<int>(ids_.size()) && (count < 0 || i < first + count); ++i) {
            const auto it = std::find_if(mng_.all.begin(), mng_.all.end(), [&](const LeaveRec& l) { return l.uid == ids_[i]; });
            // A record deleted since the count gives an empty entry instead of being skipped, so
            // the rows after it keep their positions.
            rows.push_back(it == mng_.all.end() ? std::nullopt : std::optional<LeaveRec>(*it));
        }
        return SQLITE_OK;
    }
    // Takes out the uid of a row the page has removed, so that Read finds the later records one
    // row further up, as the page shows them. The row must be one of those counted.
    void Removed(int row) override { ids_.erase(ids_.begin() + row); }

private:
    const LeaveMng& mng_;
    AttRecordSearch search_;
    std::vector<std::string> ids_;
};

// The record page of these tests: the buttons they press, the four columns they read, the messages
// they expect; the labels and the hint only for the picture.
att::AttRecordPageSpec RecordSpec()
{
    // Leaves renumberAfterDelete at its default, under which the rows are numbered again after a
    // delete. addFailed and batchFailed share one text, so the tests for both expect the same
    // words.
    att::AttRecordPageSpec s;
    s.page.buttons = {{1013, LANG_KEY("Search", "PERSONNEL LEAVE"), 630, {}, {}, ui::ListAction::Search},
                      {1014, LANG_KEY("Add", "PERSONNEL LEAVE"), 629, {}, {}, ui::ListAction::Add},
                      {1017, LANG_KEY("Batch add", "PERSONNEL LEAVE")},
                      {1015, LANG_KEY("Modify", "PERSONNEL LEAVE"), 629, {}, {}, ui::ListAction::Edit},
                      {1016, LANG_KEY("Delete", "PERSONNEL LEAVE"), 629, {}, {}, ui::ListAction::Delete}};
    s.page.listId = 1134;
    s.page.columns = {{{}, 0}, {LANG_KEY("Number", "PERSONNEL LEAVE"), 100}, {LANG_KEY("Personnel ID", "PERSONNEL LEAVE"), 150},
                      {LANG_KEY("Name", "PERSONNEL LEAVE"), 150}, {LANG_KEY("Start time", "PERSONNEL LEAVE"), 200}};
    s.page.openColumns = {0, 1, 2, 3, 4};
    s.batchAddId = 1017;
    s.comboId = 1135;
    s.allText = LANG_KEY("All", "PERSONNEL LEAVE");
    s.searchHint = LANG_KEY("Enter the conditions and press Enter", "PERSONNEL LEAVE");
    s.personnelLabel = LANG_KEY("Personnel", "PERSONNEL LEAVE");
    s.rangeLabel = LANG_KEY("Start and end time", "PERSONNEL LEAVE");
    s.choosePerson = LANG_KEY("Please choose a personnel", "PERSONNEL LEAVE");
    s.chooseRecord = LANG_KEY("Please choose a record", "PERSONNEL LEAVE");
    s.added = LANG_KEY("Added successfully", "PERSONNEL LEAVE");
    s.addFailed = s.batchFailed = LANG_KEY("Added default", "PERSONNEL LEAVE");
    s.batchAdded = LANG_KEY("All added successfully", "PERSONNEL LEAVE");
    s.modifyFailed = LANG_KEY("Modify default", "PERSONNEL LEAVE");
    return s;
}

// Stands in for the add and batch pop-ups by members that a test sets beforehand and reads
// afterwards. The records live in the LeaveMng, so two pages can work on the same ones.
class LeavePage : public att::AttRecordPage<LeaveRec> {
public:
    explicit LeavePage(LeaveMng& mng, const att::AttRecordPageSpec& spec = RecordSpec()) : AttRecordPage(spec), mng_(mng) {}
    std::vector<std::string> added;        // person UIDs
    int addResult = 0, modifyResult = 0;
    std::string modifiedStart;
    std::vector<_stAttUser> batchPersons;
    std::string failingUser;               // the batch store fails for this USERID
    std::vector<std::string> stored;       // USERIDs the batch stored (worker)
    // Guards stored, to which the batch's store function appends on the worker. The tests read it
    // once BatchRunning() is false.
    std::mutex storedLock;

    QString CellText(int row, int column) const { return List()->GetItemText(row, column); }

protected:
    std::unique_ptr<AttRecordRows<LeaveRec>> MakeRows(const AttRecordSearch& search) const override
    {
        // Noted for each search at the moment its rows are made, before they are counted, so a
        // test can check the filter apart from the result.
        mng_.searches.push_back(search);
        return std::make_unique<LeaveRows>(mng_, search);
    }
    std::string UserUidOf(const LeaveRec& l) const override { return l.userUid; }
    // The person's number and name are looked up through the cache, since the record holds just
    // the uid. Column 1 gets nothing here: its number comes from the page.
    QString Cell(const LeaveRec& l, int column) const override
    {
        _stAttUser person;
        CAttDepartmentMng::GetInstance()->FindUserByUid(l.userUid.c_str(), person);
        return column == 2 ? QString::fromStdString(person.USERID)
               : column == 3 ? AnsiToQString(person.NAME)
               : column == 4 ? QString::fromStdString(l.start)
                             : QString();
    }
    int AddFor(const _stAttUser& person) override
    {
        // Noted before the result is returned, so a refused add is listed as well.
        added.push_back(person.UID);
        return addResult;
    }
    std::optional<att::AttBatchAdd> RunBatchDialog() override
    {
        // No dialog opens: the persons set by the test go out together with the function that
        // stores one of them. That function holds this page's pointer, so the page has to live
        // until the batch is over.
        return att::AttBatchAdd{batchPersons, [this](const _stAttUser& p) {
                                    std::lock_guard lock(storedLock);
                                    // Refuses this one person before anything is noted, so stored
                                    // shows who was reached after the failure.
                                    if (p.USERID == failingUser) return 19;
                                    stored.push_back(p.USERID);
                                    return 0;
                                }};
    }
    // The edit: the record as the manager holds it now (its start as its stamp), an editor without
    // fields, and the start the test gives written while the record is as it was read.
    store::AsReadAnswer ReadRecord(const LeaveRec& held, LeaveRec& out, std::string& stamp) override
    {
        for (const LeaveRec& r : mng_.all)
            if (r.uid == held.uid) {
                out = r;
                stamp = r.start;
                return {};
            }
        return {store::AsReadAnswer::kGone};
    }
    std::unique_ptr<ui::EditorFrame> MakeEditor(const LeaveRec&, const _stAttUser&) override
    {
        // Has no fields, so the responder just has to press OK; the new start comes from
        // modifiedStart in Collected.
        return std::make_unique<ui::EditorFrame>(ui::EditorSpec{});
    }
    void Collected(ui::EditorFrame&, const LeaveRec&, LeaveRec& out) override { out.start = modifiedStart; }
    store::AsReadAnswer WriteRecord(const LeaveRec& edited, const LeaveRec&, const std::string& stamp) override
    {
        if (modifyResult != 0) return store::AsReadAnswer::Failed(modifyResult);
        for (LeaveRec& r : mng_.all)
            if (r.uid == edited.uid) {
                // The start still has to be the one ReadRecord saw. Otherwise the record was
                // changed in between and stays as it is.
                if (r.start != stamp) return {store::AsReadAnswer::kChanged};
                r.start = edited.start;
            }
        return {};
    }
    int DeleteRecord(const LeaveRec& l) override
    {
        std::erase_if(mng_.all, [&](const LeaveRec& r) { return r.uid == l.uid; });
        return 0;
    }

private:
    LeaveMng& mng_;
};

class RecordFrame : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        AddDepartment("1", "Sales", {{"12", "Wang Fang"}, {"2", "Li Lei"}});
        AddDepartment("2", "Plant", {{"10", "Zhao Min"}, {"9", "Chen Jie"}});
        for (const char* id : {"12", "2", "10", "9"}) {
            const _stAttUser u = User(id);
            // The day is taken from the first digit of the number: 2 gets 2024-05-02 and 9 gets
            // 2024-05-09, while 12 and 10 both get 2024-05-01.
            mng.all.push_back({"L" + std::string(id), u.UID, std::string("2024-05-0") + id[0] + " 09:00:00"});
        }
        // Set before the page is made, because its date boxes start from these two globals and the
        // searches below expect them as their range.
        g_AttStartDate = MakeAttTime(2024, 5, 1);
        g_AttEndDate = MakeAttTime(2024, 5, 31);
        page = std::make_unique<LeavePage>(mng);
        page->EnsureInitialised();
        page->resize(1756, 906);
        page->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The page goes first, while what KitTest::TearDown takes down still exists.
        page.reset();
        KitTest::TearDown();
    }
    std::vector<std::string> Combo() { return ComboTexts(page->PersonCombo()); }
    static std::vector<std::string> Rows(LeavePage& p)
    {
        std::vector<std::string> out;
        for (int r = 0; r < p.RowCount(); ++r) out.push_back(p.CellText(r, 1).toStdString() + ":" + p.CellText(r, 2).toStdString());
        return out;
    }
    std::vector<std::string> Rows() { return Rows(*page); }
    // Search, and its rows counted on the worker.
    static void Search(LeavePage& p)
    {
        // A search runs in two steps: the command starts the count, and the rows come through the
        // event loop. ASSERT_TRUE needs a function that returns void, and on failure it leaves
        // this helper, not the test.
        p.OnCommand(1013, 0);
        ASSERT_TRUE(PumpUntil([&] { return !p.Searching(); }));
    }
    void Search() { Search(*page); }

    // Declared before the page, which holds a reference to it, and therefore destroyed after it.
    LeaveMng mng;
    std::unique_ptr<LeavePage> page;
};

TEST_F(RecordFrame, TheComboOffersAllThenPersonsByNumber)
{
    EXPECT_EQ(Combo(), (std::vector<std::string>{"All", "2  Li Lei", "9  Chen Jie", "10  Zhao Min", "12  Wang Fang"}));
    EXPECT_EQ(page->PersonCombo()->GetCurSel(), 0);
    EXPECT_EQ(page->PersonCombo()->ListHeight(), 100) << "5 rows of 20 pixels";
}

TEST_F(RecordFrame, SearchShowsTheRowsOfTheFiltersSearchAndOnlyTheLatestOnes)
{
    page->OnCommand(1013, 0);
    // Pumping no events before this check is what makes it hold: the count's result cannot reach
    // the page yet.
    EXPECT_EQ(page->RowCount(), 0) << "the rows come once they are counted";
    ASSERT_TRUE(PumpUntil([&] { return !page->Searching(); }));
    ASSERT_EQ(mng.searches.size(), 1u);
    EXPECT_EQ(mng.searches[0].userUid, "") << "everybody for All";
    EXPECT_EQ(mng.searches[0].startDate, "2024-05-01");
    EXPECT_EQ(mng.searches[0].endDate, "2024-05-31");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:12", "2:2", "3:10", "4:9"}));
    page->List()->SelectRow(1);
    SaveShot(page.get(), "attendance-record-page");

    // Two searches in a row: only the second one's rows.
    mng.all.push_back({"Ly", User("9").UID, "2024-05-20 08:00:00"});
    // Left uncounted on purpose. Its five rows for everybody must not appear after the second
    // search has been started.
    page->OnCommand(1013, 0);
    page->PersonCombo()->SetCurSel(2);  // 9 Chen Jie
    Search();
    EXPECT_EQ(mng.searches.back().userUid, User("9").UID);
    // Chen Jie's record from SetUp and the one added above, in the order of adding.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:9", "2:9"}));
}

TEST_F(RecordFrame, ModifyAndDeleteActOnTheRecordOfTheirRow)
{
    onModal = [](QWidget* w) {  // the editor's OK
        // Presses OK through the editor's own command id, which ends it, so the IDCANCEL below
        // counts only for other windows.
        if (auto* e = dynamic_cast<ui::EditorFrame*>(w)) e->OnCommand(e->Spec().okId, plat::BN_CLICKED);
        return plat::IDCANCEL;
    };
    Search();
    page->OnCommand(1015, 0);
    page->OnCommand(1016, 0);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose a record", "Please choose a record"}));

    // Row 1 is the record of person 2, in the order in which SetUp added them.
    page->List()->SelectRow(1);
    page->modifiedStart = "2024-05-02 13:30:00";
    page->OnCommand(1015, 0);
    EXPECT_EQ(page->CellText(1, 4), "2024-05-02 13:30:00") << "shown at once";
    // The edit starts a new count of the rows. Checking again after it shows that the new start
    // was stored and not merely painted.
    ASSERT_TRUE(PumpUntil([&] { return !page->Searching(); }));
    EXPECT_EQ(page->CellText(1, 4), "2024-05-02 13:30:00");
    EXPECT_EQ(page->SelectedRow(), 1) << "the row stays chosen";
    page->modifyResult = 5;
    // No new selection is needed, since the edit left row 1 chosen. Result 5 must bring the
    // modifyFailed message, shown as "Changing failed".
    page->OnCommand(1015, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Changing failed"});

    page->List()->SelectRow(2);  // record of 10
    page->OnCommand(1016, 0);
    // The record of 9 moves up from number 4 to 3. The selection is dropped here, while the
    // cached-list page keeps its own.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:12", "2:2", "3:9"})) << "numbered again";
    EXPECT_EQ(page->SelectedRow(), -1);
}

TEST_F(RecordFrame, APageThatDoesNotRenumberRemovesOnlyTheRow)
{
    att::AttRecordPageSpec spec = RecordSpec();
    spec.renumberAfterDelete = false;
    LeavePage other(mng, spec);
    other.EnsureInitialised();
    Search(other);
    // Both deletes take row 1: first the record of 2, then that of 10, which has moved up. What is
    // left keeps the numbers 1 and 4 from the search.
    other.List()->SelectRow(1);
    other.OnCommand(1016, 0);
    other.List()->SelectRow(1);
    other.OnCommand(1016, 0);
    EXPECT_EQ(Rows(other), (std::vector<std::string>{"1:12", "4:9"}));
    EXPECT_EQ(other.SelectedRow(), -1);
}

TEST_F(RecordFrame, AddNeedsAPersonAndSaysHowItWent)
{
    // The combo still stands on All, which is no person, so this asks for one and AddFor is not
    // called.
    page->OnCommand(1014, 0);
    EXPECT_TRUE(page->added.empty());
    // Entry 4 is the last by number: All, 2, 9, 10, 12.
    page->PersonCombo()->SetCurSel(4);  // 12 Wang Fang
    page->OnCommand(1014, 0);
    page->addResult = 19;
    page->OnCommand(1014, 0);
    EXPECT_EQ(page->added, (std::vector<std::string>{User("12").UID, User("12").UID}));
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose a person", "Added successfully", "Adding failed"}));
}

TEST_F(RecordFrame, ABatchGoesOnAfterAFailureAndEndsWithOneMessage)
{
    page->batchPersons = {User("2"), User("9"), User("10")};
    page->failingUser = "9";
    page->OnCommand(1017, 0);
    ASSERT_TRUE(PumpUntil([&] { return !page->BatchRunning(); }));
    // 10 comes after the refused 9, so its presence shows that the batch went on.
    EXPECT_EQ(page->stored, (std::vector<std::string>{"2", "10"}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Adding failed"});
    EXPECT_EQ(page->BatchLine()->text(), "Added 2 of 3; 1 not added");

    // An empty text matches no person's number, so the second batch stores all three.
    page->failingUser.clear();
    page->stored.clear();
    page->OnCommand(1017, 0);
    ASSERT_TRUE(PumpUntil([&] { return !page->BatchRunning(); }));
    EXPECT_EQ(page->stored.size(), 3u);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"All added successfully"});
    EXPECT_EQ(page->BatchLine()->text(), "Added 3 of 3");
}

TEST_F(RecordFrame, EscapeOrEnterRunsThePersonSearchAndNeverHidesThePage)
{
    page->SearchEdit()->setText("1");
    QTest::keyClick(page->SearchEdit(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->isVisible());
    // "1" finds 10 and 12 by their numbers, and All stays in front. The drop-down is opened so
    // that the result can be seen.
    EXPECT_EQ(Combo(), (std::vector<std::string>{"All", "10  Zhao Min", "12  Wang Fang"}));
    EXPECT_TRUE(page->PersonCombo()->DropDown()->isVisible());

    // A held key repeats: only its first press searches.
    page->SearchEdit()->setText("2");
    // The last argument marks the event as an auto-repeat, which keyClick does not produce, so it
    // is built and sent by hand.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(page->SearchEdit(), &repeated);
    QCoreApplication::processEvents();
    EXPECT_EQ(Combo().size(), 3u);

    page->SearchEdit()->clear();
    page->activateWindow();
    // Pressed in the list and not in the search field: Enter has to run the search from elsewhere
    // on the page too.
    QTest::keyClick(page->List(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(Combo().size(), 5u) << "an empty text finds everybody";
    EXPECT_TRUE(page->isVisible());
}

TEST_F(RecordFrame, ANewUserRebuildsTheComboAndSetDateRangeFillsTheBoxes)
{
    // Moves off All first, so that the return to entry 0 after the rebuild can be seen.
    page->PersonCombo()->SetCurSel(3);
    _stAttUser u{"", "7", ToAnsi("Sun Li"), "2", 0, ""};
    ASSERT_EQ(Cache()->AddUser(u), 0);
    // The combo is rebuilt through the event loop, not inside AddUser. Six entries are All and
    // five persons, with 7 placed between 2 and 9.
    ASSERT_TRUE(PumpUntil([&] { return Combo().size() == 6; }));
    EXPECT_EQ(Combo()[2], "7  Sun Li");
    EXPECT_EQ(page->PersonCombo()->GetCurSel(), 0);

    page->SetDateRange(MakeAttTime(2023, 1, 2), MakeAttTime(2023, 2, 3));
    EXPECT_EQ(page->Dates()->DateOf(0), (plat::Date{2023, 1, 2}));
    EXPECT_EQ(page->Dates()->DateOf(1), (plat::Date{2023, 2, 3}));
}

// The record frame over the real overtime records: the rows it reads are the database's, and its
// delete by UID is the one the page's row names.
class OvertimePage : public att::AttRecordPage<AttOvertimeRow> {
public:
    // Takes the same spec as LeavePage, so the command ids and column numbers used in the tests
    // hold here too.
    OvertimePage() : AttRecordPage(RecordSpec()) {}

protected:
    std::unique_ptr<AttRecordRows<AttOvertimeRow>> MakeRows(const AttRecordSearch& search) const override
    {
        return MakeAttOvertimeRows(search);
    }
    std::string UserUidOf(const AttOvertimeRow& r) const override { return r.record.USERUID; }
    QString Cell(const AttOvertimeRow& r, int column) const override
    {
        return PersonRangeCell(column, r.USERID, r.NAME, r.record.STARTTIME, r.record.ENDTIME);
    }
    int DeleteRecord(const AttOvertimeRow& r) override
    {
        // Legacy() turns the manager's answer into the plain int that the page expects, where 0 is
        // success.
        return CAttOvertimeMng::GetInstance()->DeleteOvertimeByUid(r.record.UID.c_str()).Legacy();
    }
};

TEST_F(RecordFrame, TheOvertimeRowsOfTheDatabaseReachThePage)
{
    for (const char* id : {"2", "10"}) {
        _stAttUserOvertime o;
        o.USERUID = User(id).UID;
        // The first digit again gives the day: 2 starts on 2024-05-12 and 10 on 2024-05-11, both
        // inside the May range of SetUp.
        o.STARTTIME = std::string("2024-05-1") + id[0] + " 18:00:00";
        o.ENDTIME = std::string("2024-05-1") + id[0] + " 20:00:00";
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->InsertUserOvertime(o), 0);
    }
    OvertimePage overtime;
    overtime.EnsureInitialised();
    overtime.OnCommand(1013, 0);
    EXPECT_EQ(overtime.RowCount(), 0) << "rows come after the count on the worker";
    ASSERT_TRUE(PumpUntil([&] { return !overtime.Searching(); }));
    ASSERT_EQ(overtime.RowCount(), 2);
    // 10 is in the second row although its overtime starts a day earlier, so the rows do not come
    // by rising start time.
    EXPECT_EQ(overtime.List()->GetItemText(1, 2), "10");

    overtime.List()->SelectRow(0);
    overtime.OnCommand(1016, 0);
    ASSERT_EQ(overtime.RowCount(), 1);
    // The delete took the record of person 2, the one shown in row 0. The remaining row has moved
    // up and been numbered 1.
    EXPECT_EQ(overtime.List()->GetItemText(0, 2), "10");
    EXPECT_EQ(overtime.List()->GetItemText(0, 1), "1");
    EXPECT_TRUE(TakeMessages().empty());
}

}  // namespace
