// The two attendance list frames on pages of the tests' own: the cached-list page (add, edit and
// delete flows against a manager held in memory, in-place or refill, the selection rules) and the
// record page (searches whose rows the manager posts, the person combo and its search, the add,
// modify, delete and batch flows), over an attendance database of their own.
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <deque>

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
    std::string uid, name, start;
};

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

class HolidayPage : public att::AttListPage<Holiday> {
public:
    explicit HolidayPage(const att::AttListPageSpec& spec = kHolidays) : AttListPage(spec) {}
    std::vector<Holiday> store;  // the manager, kept in start order by its reads
    std::deque<Holiday> edits;   // what the editor answers (OK) until empty (Cancel)
    int result = 0;              // the manager's answer to a change
    int editorRuns = 0;

    QString Cell(int row, int column) const { return List()->GetItemText(row, column); }

protected:
    std::vector<Holiday> Records() override
    {
        auto sorted = store;
        std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.start < b.start; });
        return sorted;
    }
    void ShowCells(int row, const Holiday& h, int number) override
    {
        List()->SetItemInt(number, row, 1);
        List()->SetItemText(row, 2, QString::fromStdString(h.name));
        List()->SetItemText(row, 3, QString::fromStdString(h.start));
    }
    bool EditRecord(const Holiday* old, Holiday& out) override
    {
        ++editorRuns;
        if (edits.empty()) return false;
        out = edits.front();
        if (old) out.uid = old->uid;
        edits.pop_front();
        return true;
    }
    int AddRecord(Holiday& h) override
    {
        if (result) return result;
        h.uid = "U" + std::to_string(store.size() + 1);
        store.push_back(h);
        return 0;
    }
    int ModifyRecord(const Holiday& old, Holiday& h) override
    {
        if (result) return result;
        for (Holiday& s : store)
            if (s.uid == old.uid) s = h;
        return 0;
    }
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
        page.store = {{"U1", "Spring Festival", "2024-02-10"}, {"U2", "Labour Day", "2024-05-01"}, {"U3", "Mid-Autumn", "2024-09-17"}};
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
};

TEST_F(ListFrame, AddAppendsEditRewritesInPlaceAndRefreshReorders)
{
    EXPECT_EQ(Names(), (std::vector<std::string>{"1:Spring Festival", "2:Labour Day", "3:Mid-Autumn"}));
    page.edits.push_back({"", "New Year", "2024-01-01"});
    page.OnCommand(1013, 0);
    EXPECT_EQ(Names().back(), "4:New Year") << "appended with the next number, not sorted in";

    page.List()->SelectRow(1);
    page.edits.push_back({"", "May Day", "2024-05-01"});
    page.OnCommand(1016, 0);
    EXPECT_EQ(Names()[1], "2:May Day");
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
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose a holiday", "Please choose a holiday"}));
    EXPECT_EQ(page.editorRuns, 0);

    page.List()->SelectRow(2);
    page.OnCommand(1014, 0);  // deletes Autumn; the selection now lies past the end
    EXPECT_EQ(page.RowCount(), 2);
    EXPECT_EQ(page.SelectedRow(), 2);
    page.OnCommand(1016, 0);
    page.OnCommand(1014, 0);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose the holiday again", "Please choose the holiday again"}));
    EXPECT_EQ(page.store.size(), 2u) << "nothing deleted past the end";

    page.List()->SelectRow(0);
    page.OnCommand(1014, 0);
    page.OnCommand(1014, 0);
    EXPECT_EQ(page.RowCount(), 0);
    EXPECT_EQ(page.SelectedRow(), -1) << "an empty list selects nothing";
}

TEST_F(ListFrame, ARefusedChangeShowsItsMessageAndLeavesTheList)
{
    page.result = 19;
    page.edits.push_back({"", "Twice", "2024-03-03"});
    page.OnCommand(1013, 0);
    page.List()->SelectRow(0);
    page.edits.push_back({"", "Other", "2024-03-03"});
    page.OnCommand(1016, 0);
    page.OnCommand(1014, 0);  // no message for a refused delete on this page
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
    asking.store = page.store;
    asking.EnsureInitialised();
    asking.edits.push_back({"", "New Year", "2024-01-01"});
    asking.OnCommand(1013, 0);
    EXPECT_EQ(asking.List()->GetItemText(0, 2), "New Year") << "refilled in the manager's order";

    asking.List()->SelectRow(0);
    answer = plat::IDCANCEL;
    asking.OnCommand(1014, 0);
    EXPECT_EQ(asking.RowCount(), 4);
    answer = plat::IDOK;
    asking.OnCommand(1014, 0);
    EXPECT_EQ(asking.RowCount(), 3);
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
    EXPECT_EQ(page.editorRuns, 1);

    const int client = list->contentsRect().width() - (list->verticalScrollBar()->isVisible() ? list->verticalScrollBar()->width() : 0);
    EXPECT_EQ(list->columnWidth(4), client - 550);
    page.resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->columnCount(), 5);
    EXPECT_EQ(list->columnWidth(4), 0) << "never below 0";
    EXPECT_EQ(list->columnWidth(2), 200);
}

// A page with a second list in the same place: only the chosen one shows, each list opens its own
// rows, and a list's filler keeps to the list as rows make its scroll bar come.
class TwoListPage : public att::AttPageFrame {
public:
    TwoListPage()
        : AttPageFrame({.listId = 1120,
                        .columns = {{{}, 0}, {LANG_KEY("Number", "HOLIDAY"), 150}},
                        .openColumns = {1},
                        .fillerMinus = 150,
                        .moreLists = {{1119, {{{}, 0}, {LANG_KEY("Holiday name", "HOLIDAY"), 200}}, {1}, 200}}})
    {
    }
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
    EXPECT_EQ(page.List(1)->geometry(), page.List(0)->geometry());
    EXPECT_EQ(page.List(2), nullptr);

    page.ShowList(1);
    EXPECT_EQ(page.ShownList(), 1);
    EXPECT_FALSE(page.List(0)->isVisible());
    CMyListCtrl* list = page.List(1);
    auto client = [list] { return list->viewport()->width(); };
    EXPECT_EQ(list->columnWidth(2), client() - 200);
    for (int r = 0; r < 100; ++r) list->InsertItem(r, QString());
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

// ---- a record page over leave records searched by a manager held in memory ---------------------

struct LeaveRec {
    std::string uid, userUid, start;
};
constexpr int WM_TEST_LEAVE_ROW = plat::WM_USER + 1011;

// The manager's posted record: the message carries its own copy.
class LeaveEvent : public plat::MsgEvent {
public:
    explicit LeaveEvent(const LeaveRec& l) : MsgEvent(WM_TEST_LEAVE_ROW, 0, 0), row(l) { wParam = reinterpret_cast<intptr_t>(&row); }
    LeaveRec row;
};

struct LeaveMng {
    std::vector<LeaveRec> all, results;
    std::vector<QPointer<QObject>> windows;
    int Search(const std::vector<std::string>& users)
    {
        results.clear();
        for (const std::string& u : users)
            for (const LeaveRec& l : all)
                if (l.userUid == u) {
                    results.push_back(l);
                    for (auto& w : windows)
                        if (w) QCoreApplication::postEvent(w, new LeaveEvent(l));
                }
        return 0;
    }
};

// The record page of these tests: the buttons they press, the four columns they read, the messages
// they expect; the labels and the hint only for the picture.
att::AttRecordPageSpec RecordSpec()
{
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
    s.rowMessage = WM_TEST_LEAVE_ROW;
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

class LeavePage : public att::AttRecordPage<LeaveRec> {
public:
    explicit LeavePage(LeaveMng& mng, const att::AttRecordPageSpec& spec = RecordSpec()) : AttRecordPage(spec), mng_(mng) {}
    std::vector<std::string> searchedUsers;
    plat::Date searchedFrom{}, searchedTo{};
    std::vector<std::string> added;        // person UIDs
    int addResult = 0, modifyResult = 0;
    std::string modifiedStart;
    std::vector<_stAttUser> batchPersons;
    std::string failingUser;               // the batch store fails for this USERID
    std::vector<std::string> stored;       // USERIDs the batch stored (worker)
    std::mutex storedLock;

    QString Cell(int row, int column) const { return List()->GetItemText(row, column); }

protected:
    std::string UserUidOf(const LeaveRec& l) const override { return l.userUid; }
    void ShowCells(int row, const LeaveRec& l, const _stAttUser& person, int number) override
    {
        List()->SetItemInt(number, row, 1);
        List()->SetItemText(row, 2, QString::fromStdString(person.USERID));
        List()->SetItemText(row, 3, AnsiToQString(person.NAME));
        List()->SetItemText(row, 4, QString::fromStdString(l.start));
    }
    void RegisterWith(QObject* window) override { mng_.windows.emplace_back(window); }
    int SearchRecords(const std::vector<std::string>& users, plat::Date from, plat::Date to) override
    {
        searchedUsers = users;
        searchedFrom = from;
        searchedTo = to;
        return mng_.Search(users);
    }
    std::vector<LeaveRec> Results() override { return mng_.results; }
    int AddFor(const _stAttUser& person) override
    {
        added.push_back(person.UID);
        return addResult;
    }
    std::optional<att::AttBatchAdd> RunBatchDialog() override
    {
        return att::AttBatchAdd{batchPersons, [this](const _stAttUser& p) {
                                    std::lock_guard lock(storedLock);
                                    if (p.USERID == failingUser) return 19;
                                    stored.push_back(p.USERID);
                                    return 0;
                                }};
    }
    int ModifyRecord(LeaveRec& l, const _stAttUser&) override
    {
        if (modifyResult == 0) {
            l.start = modifiedStart;
            for (LeaveRec& r : mng_.results)
                if (r.uid == l.uid) r = l;
        }
        return modifyResult;
    }
    int DeleteRecord(const LeaveRec& l) override
    {
        std::erase_if(mng_.results, [&](const LeaveRec& r) { return r.uid == l.uid; });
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
            mng.all.push_back({"L" + std::string(id), u.UID, std::string("2024-05-0") + id[0] + " 09:00:00"});
        }
        mng.all.push_back({"Lx", "NOSUCHPERSON", "2024-05-09 09:00:00"});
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
        page.reset();
        KitTest::TearDown();
    }
    std::vector<std::string> Combo() { return ComboTexts(page->PersonCombo()); }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        for (int r = 0; r < page->RowCount(); ++r)
            out.push_back(page->Cell(r, 1).toStdString() + ":" + page->Cell(r, 2).toStdString());
        return out;
    }
    // Search, and its rows listed (over as many turns of the event loop as they take).
    void Search()
    {
        page->OnCommand(1013, 0);
        ASSERT_TRUE(PumpUntilIdle());
    }

    LeaveMng mng;
    std::unique_ptr<LeavePage> page;
};

TEST_F(RecordFrame, TheComboOffersAllThenPersonsByNumber)
{
    EXPECT_EQ(Combo(), (std::vector<std::string>{"All", "2  Li Lei", "9  Chen Jie", "10  Zhao Min", "12  Wang Fang"}));
    EXPECT_EQ(page->PersonCombo()->GetCurSel(), 0);
    EXPECT_EQ(page->PersonCombo()->ListHeight(), 100) << "5 rows of 20 pixels";
}

TEST_F(RecordFrame, SearchListsThePostedRecordsOfKnownPersonsOnlyAndOnlyTheLatestSearch)
{
    Search();
    EXPECT_EQ(page->searchedUsers.size(), 4u) << "every user of every department for All";
    EXPECT_EQ(page->searchedFrom, (plat::Date{2024, 5, 1}));
    EXPECT_EQ(page->searchedTo, (plat::Date{2024, 5, 31}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:12", "2:2", "3:10", "4:9"}));
    QCoreApplication::postEvent(page.get(), new LeaveEvent(mng.all.back()));  // a person nobody knows
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(page->RowCount(), 4);
    page->List()->SelectRow(1);
    SaveShot(page.get(), "attendance-record-page");

    mng.all.push_back({"Ly", User("9").UID, "2024-05-20 08:00:00"});
    page->PersonCombo()->SetCurSel(2);  // 9 Chen Jie
    Search();
    EXPECT_EQ(page->searchedUsers, std::vector<std::string>{User("9").UID});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:9", "2:9"}));
}

TEST_F(RecordFrame, ModifyAndDeleteActOnTheRecordOfTheirRow)
{
    Search();
    page->OnCommand(1015, 0);
    page->OnCommand(1016, 0);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please choose a record", "Please choose a record"}));

    page->List()->SelectRow(1);
    page->modifiedStart = "2024-05-02 13:30:00";
    page->OnCommand(1015, 0);
    EXPECT_EQ(page->Cell(1, 4), "2024-05-02 13:30:00") << "rewritten in place";
    page->modifyResult = 5;
    page->OnCommand(1015, 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Changing failed"});

    page->List()->SelectRow(2);  // record of 10
    page->OnCommand(1016, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:12", "2:2", "3:9"})) << "refilled and numbered again";
    EXPECT_EQ(page->SelectedRow(), -1);
}

TEST_F(RecordFrame, APageThatDoesNotRenumberRemovesOnlyTheRow)
{
    att::AttRecordPageSpec spec = RecordSpec();
    spec.renumberAfterDelete = false;
    LeavePage other(mng, spec);
    other.EnsureInitialised();
    other.OnCommand(1013, 0);
    ASSERT_TRUE(PumpUntilIdle());
    other.List()->SelectRow(1);
    other.OnCommand(1016, 0);
    std::vector<std::string> numbers;
    for (int r = 0; r < other.RowCount(); ++r) numbers.push_back(other.Cell(r, 1).toStdString());
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_EQ(other.SelectedRow(), -1);
}

TEST_F(RecordFrame, AddNeedsAPersonAndSaysHowItWent)
{
    page->OnCommand(1014, 0);
    EXPECT_TRUE(page->added.empty());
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
    EXPECT_EQ(page->stored, (std::vector<std::string>{"2", "10"}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Adding failed"});

    page->failingUser.clear();
    page->stored.clear();
    page->OnCommand(1017, 0);
    ASSERT_TRUE(PumpUntil([&] { return !page->BatchRunning(); }));
    EXPECT_EQ(page->stored.size(), 3u);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"All added successfully"});
}

TEST_F(RecordFrame, EscapeOrEnterRunsThePersonSearchAndNeverHidesThePage)
{
    page->SearchEdit()->setText("1");
    QTest::keyClick(page->SearchEdit(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(Combo(), (std::vector<std::string>{"All", "10  Zhao Min", "12  Wang Fang"}));
    EXPECT_TRUE(page->PersonCombo()->DropDown()->isVisible());

    // A held key repeats: only its first press searches.
    page->SearchEdit()->setText("2");
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(page->SearchEdit(), &repeated);
    QCoreApplication::processEvents();
    EXPECT_EQ(Combo().size(), 3u);

    page->SearchEdit()->clear();
    page->activateWindow();
    QTest::keyClick(page->List(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(Combo().size(), 5u) << "an empty text finds everybody";
    EXPECT_TRUE(page->isVisible());
}

TEST_F(RecordFrame, ANewUserRebuildsTheComboAndSetDateRangeFillsTheBoxes)
{
    page->PersonCombo()->SetCurSel(3);
    _stAttUser u{"", "7", ToAnsi("Sun Li"), "2", 0, ""};
    ASSERT_EQ(Cache()->AddUser(u), 0);
    ASSERT_TRUE(PumpUntil([&] { return Combo().size() == 6; }));
    EXPECT_EQ(Combo()[2], "7  Sun Li");
    EXPECT_EQ(page->PersonCombo()->GetCurSel(), 0);

    page->SetDateRange(MakeAttTime(2023, 1, 2), MakeAttTime(2023, 2, 3));
    EXPECT_EQ(page->Dates()->DateOf(0), (plat::Date{2023, 1, 2}));
    EXPECT_EQ(page->Dates()->DateOf(1), (plat::Date{2023, 2, 3}));
}

// The record frame over the real overtime manager: its posted rows reach the page, its delete by
// UID is the one the page's row names.
class OvertimePage : public att::AttRecordPage<_stAttUserOvertime> {
public:
    OvertimePage() : AttRecordPage([] {
        att::AttRecordPageSpec spec = RecordSpec();
        spec.rowMessage = WM_ATT_OVERTIME_ROW;
        return spec;
    }()) {}

protected:
    std::string UserUidOf(const _stAttUserOvertime& r) const override { return r.USERUID; }
    void ShowCells(int row, const _stAttUserOvertime& r, const _stAttUser& person, int number) override
    {
        List()->SetItemInt(number, row, 1);
        List()->SetItemText(row, 2, QString::fromStdString(person.USERID));
        List()->SetItemText(row, 4, QString::fromStdString(r.STARTTIME));
    }
    void RegisterWith(QObject* window) override { CAttOvertimeMng::GetInstance()->RegisterWindow(window); }
    int SearchRecords(const std::vector<std::string>& users, plat::Date from, plat::Date to) override
    {
        char a[16], b[16];
        std::snprintf(a, sizeof a, "%04d-%02d-%02d", from.year, from.month, from.day);
        std::snprintf(b, sizeof b, "%04d-%02d-%02d", to.year, to.month, to.day);
        return CAttOvertimeMng::GetInstance()->SearchOvertimes(a, b, users);
    }
    std::vector<_stAttUserOvertime> Results() override
    {
        std::vector<_stAttUserOvertime> out;
        CAttOvertimeMng::GetInstance()->GetOvertimes(out);
        return out;
    }
    int DeleteRecord(const _stAttUserOvertime& r) override
    {
        return CAttOvertimeMng::GetInstance()->DeleteOvertimeByUid(r.UID.c_str()).Legacy();
    }
};

TEST_F(RecordFrame, RowsPostedByTheOvertimeManagerReachThePage)
{
    for (const char* id : {"2", "10"}) {
        _stAttUserOvertime o;
        o.USERUID = User(id).UID;
        o.STARTTIME = std::string("2024-05-1") + id[0] + " 18:00:00";
        o.ENDTIME = std::string("2024-05-1") + id[0] + " 20:00:00";
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->InsertUserOvertime(o), 0);
    }
    OvertimePage overtime;
    overtime.EnsureInitialised();
    overtime.OnCommand(1013, 0);
    EXPECT_EQ(overtime.RowCount(), 0) << "rows come after the Search handler returned";
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_EQ(overtime.RowCount(), 2);
    EXPECT_EQ(overtime.List()->GetItemText(1, 2), "10");

    overtime.List()->SelectRow(0);
    overtime.OnCommand(1016, 0);
    ASSERT_EQ(overtime.RowCount(), 1);
    EXPECT_EQ(overtime.List()->GetItemText(0, 2), "10");
    EXPECT_EQ(overtime.List()->GetItemText(0, 1), "1");
    EXPECT_TRUE(TakeMessages().empty());
}

}  // namespace
