// A list page on the frames (ui::ListPage over a ui::ListControl whose worker reports through the page
// callbacks): 37 items on 3 pages, Please Wait until the query finishes, check marks kept across pages,
// the search and delete flows, double-clicks, tips, callbacks that arrive late, for another page or
// for an older query, and the waiting state put off by a delay (the other tests wait without one).
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "UiTestEnv.h"
#include "common/QtApp.h"
#include "platform/win/Workers.h"
#include "ui/ListPage.h"
#include "ui/MessageBoxes.h"
#include "ui/PageParts.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"
#include "ui/widgets/Timers.h"

namespace {

// 37 terminals keyed by their id (held in nItem). With holdNext set, the next page read answers only
// once the test sets release, with what it read before.
class FakeControl : public ui::ListControl<_stAccessRow, int> {
public:
    FakeControl()
    {
        for (int i = 0; i < 37; ++i) {
            _stAccessRow r{1000 + i, {}, {}, 1 + i % 2};
            std::snprintf(r.szDeviceName, sizeof r.szDeviceName, "T%d", i + 1);
            std::snprintf(r.szIP, sizeof r.szIP, "127.0.0.%d", 10 + i);
            items.push_back(r);
        }
    }
    ~FakeControl() override { WaitIdle(); }
    int DeleteSelected() override { return deleteResult; }
    std::vector<_stAccessRow> items;
    std::atomic<bool> holdNext{false}, release{false};
    std::atomic<int> pages{0};
    int deleteResult = 1;

protected:
    int Count(int& total) override { return total = static_cast<int>(items.size()), 1; }
    int Page(int first, int perPage, std::vector<_stAccessRow>& rows) override
    {
        for (int i = first; i < first + perPage && i < static_cast<int>(items.size()); ++i) rows.push_back(items[i]);
        ++pages;
        if (holdNext.exchange(false))
            while (!release) QThread::msleep(1);
        return 1;
    }
    int KeyOf(const _stAccessRow& r) const override { return r.nItem; }
};

const ui::ListPageSpec kSpec{
    .rowType = ROW_ACCESS,
    .separators = {{0.189}, {0.433}, {0.616}},
    .buttons = {{1013, LANG_KEY("OK", "TIPS"), 629, {0.072}, {0.086, -29}, ui::ListAction::Delete}},
    .checkBoxes = {.layout = 11, .x = {0.087, -18}, .allY = {0.133, -18}, .rowY = {0.174, -18}, .rowPitch = {0.044}},
    .deleteFlow = {.failureBoxes = {{2, LANG_KEY("Incorrect username or password", "TIPS")}}},
};

class FixturePage : public ui::ListPage<FixturePage, _stAccessRow> {
public:
    explicit FixturePage(FakeControl& control, const ui::ListPageSpec& spec = kSpec) : ListPage(spec, control) {}
    std::string opened;  // the terminal an editor was asked for

protected:
    void ShowRow(CShowInfo& view, const _stAccessRow& terminal, int itemNumber) override
    {
        _stAccessRow r = terminal;
        r.nItem = itemNumber;
        view.ShowAccessRow(&r);
    }
    std::unique_ptr<ui::EditorFrame> MakeEditor(const _stAccessRow* r) override
    {
        opened = r ? r->szDeviceName : "new";
        return nullptr;
    }
};

class ListPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();
        widgets::SetTimerSource(&timers);
        page = new FixturePage(control);
        page->Create(nullptr);
        page->resize(1756, 906);
        page->show();
    }
    void TearDown() override
    {
        control.release = true;
        plat::WaitWorkers(testwait::kBoundMs);
        QCoreApplication::processEvents();
        delete page;
        widgets::SetTimerSource(nullptr);
        plat::SetModalResponder({});
        ui::ListPageFrame::SetWaitDelay(0);  // as the tests' pages start
    }
    void SearchAndWait()
    {
        page->Search();
        ASSERT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
        Finish();
    }
    // Lets the worker end and its callbacks arrive.
    void Finish()
    {
        ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        ASSERT_TRUE(PumpUntil([&] { return !page->IsTipShown(TIP_PLEASE_WAIT); }));
        QCoreApplication::processEvents();
    }
    std::vector<QString> Column(int cell)
    {
        std::vector<QString> out;
        for (CShowInfo* r : page->m_rows) out.push_back(r->CellText(cell));
        return out;
    }
    std::vector<int> VisibleBoxes()
    {
        std::vector<int> out;
        for (int i = 0; i <= 16; ++i)
            if (page->m_checkBoxes[i] && !page->m_checkBoxes[i]->isHidden()) out.push_back(i);
        return out;
    }
    std::set<int> Selected()
    {
        auto keys = control.SelectedKeys();
        return {keys.begin(), keys.end()};
    }
    void Press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 3)); QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(3, 3)); }

    widgets::ManualTimers timers;
    FakeControl control;  // outlives the page
    FixturePage* page = nullptr;
};

std::vector<QString> Numbers(int from, int to)
{
    std::vector<QString> out;
    for (int i = from; i <= to; ++i) out.push_back(QString::number(i));
    while (out.size() < 16) out.push_back(QString());
    return out;
}
}  // namespace

TEST_F(ListPage, ThreePagesFilledByTheWorker)
{
    SearchAndWait();
    EXPECT_EQ(page->m_pager.pageCount, 3);
    EXPECT_EQ(Column(1044), Numbers(1, 16));
    EXPECT_EQ(page->m_rows[1]->CellText(1045), "T2");
    EXPECT_EQ(page->m_rows[1]->CellText(1047), "Exit");
    EXPECT_EQ(VisibleBoxes().size(), 17u);
    // Pager: arrows and three numbered buttons, button 1 marked.
    EXPECT_FALSE(page->m_pPrevious->isHidden());
    EXPECT_FALSE(page->m_pNext->isHidden());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(page->m_pageButtons[i]->isHidden(), i >= 3) << i;
    EXPECT_EQ(page->m_pageButtons[2]->text(), "3");
    EXPECT_EQ(page->m_pageButtons[0]->CurrentLook(), widgets::Look::Hover);
    EXPECT_EQ(page->m_pageButtons[2]->geometry().topLeft(), QPoint(1557, 785));
    Press(page->m_checkBoxes[3]);
    page->RunTip(TIP_SUCCESS);
    EXPECT_TRUE(SaveShot(page, "pages-list"));
    Press(page->m_checkBoxes[3]);

    Press(page->m_pNext);
    ASSERT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
    Finish();
    EXPECT_EQ(page->m_pager.currentPage, 2);
    EXPECT_EQ(Column(1044), Numbers(17, 32));

    Press(page->m_pageButtons[2]);
    Finish();
    EXPECT_EQ(page->m_pager.currentPage, 3);
    EXPECT_EQ(Column(1044), Numbers(33, 37));  // rows 6-16 cleared
    EXPECT_EQ(VisibleBoxes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(page->m_pageButtons[2]->CurrentLook(), widgets::Look::Hover);
    EXPECT_NE(page->m_pageButtons[0]->CurrentLook(), widgets::Look::Hover);

    // Next on the last page does nothing: no reload, no Please Wait.
    Press(page->m_pNext);
    EXPECT_FALSE(page->IsTipShown(TIP_PLEASE_WAIT));
    EXPECT_EQ(plat::LiveWorkers(), 0);
    EXPECT_EQ(page->m_pager.currentPage, 3);
}

TEST_F(ListPage, CheckMarksAreKeptAcrossPages)
{
    SearchAndWait();
    Press(page->m_checkBoxes[2]);  // page 1 row 2: item 1
    Press(page->m_pageButtons[2]);
    Finish();
    EXPECT_EQ(page->m_checkStates[2], 0);
    Press(page->m_checkBoxes[2]);  // page 3 row 2: item 33
    EXPECT_EQ(Selected(), (std::set<int>{1001, 1033}));
    Press(page->m_checkBoxes[0]);  // select-all on page 3: items 32-36
    EXPECT_EQ(Selected(), (std::set<int>{1001, 1032, 1033, 1034, 1035, 1036}));
    Press(page->m_checkBoxes[0]);  // and off again
    EXPECT_EQ(Selected(), (std::set<int>{1001}));

    Press(page->m_pageButtons[0]);
    Finish();
    EXPECT_EQ(page->m_pager.currentPage, 1);
    std::vector<int> checked;
    for (int i = 0; i <= 16; ++i)
        if (page->m_checkStates[i]) checked.push_back(i);
    EXPECT_EQ(checked, std::vector<int>{2});
    Press(page->m_checkBoxes[2]);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(page->m_checkStates[2], 0);
}

TEST_F(ListPage, SearchClearsThePageBeforeTheQueryAnswers)
{
    SearchAndWait();
    Press(page->m_pageButtons[1]);
    Finish();
    Press(page->m_checkBoxes[1]);
    control.holdNext = true;
    page->Search();
    // At once, before any answer: page 1, rows empty, pager and boxes hidden, selection gone, Please Wait.
    EXPECT_EQ(page->m_pager.currentPage, 1);
    EXPECT_EQ(Column(1044), Numbers(1, 0));
    EXPECT_TRUE(page->m_pPrevious->isHidden());
    EXPECT_TRUE(page->m_pageButtons[0]->isHidden());
    EXPECT_TRUE(VisibleBoxes().empty());
    EXPECT_EQ(page->m_checkStates[1], 0);
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
    control.release = true;
    Finish();
    EXPECT_EQ(Column(1044), Numbers(1, 16));
}

// With a delay, a query that answers within it is written over the rows shown, without the waiting
// state or Please Wait, and the page ends exactly as after the wait (compared by its picture). One
// that has not answered when the delay runs out shows the waiting state then.
TEST_F(ListPage, AnAnswerWithinTheDelayEndsAsOneAfterTheWait)
{
    enum Mode { AtOnce, Early, Late };
    const std::vector<_stAccessRow> all = control.items;
    // From page 3 with a tick: a search; a tick and a turn to the shorter page 3; back to page 1, whose
    // tick comes back; a search that finds nothing. Boxes and pager are driven without the mouse, so
    // that no hover look tells the rounds apart.
    const std::vector<std::function<void()>> steps = {
        [&] { page->Search(); },
        [&] {
            page->OnCheckBox(3);
            page->TurnPage(3);
        },
        [&] { page->TurnPage(1); },
        [&] {
            control.items.clear();
            page->Search();
        },
    };
    std::vector<std::vector<QImage>> shots;
    for (Mode mode : {AtOnce, Early, Late}) {
        SCOPED_TRACE(mode);
        control.items = all;
        ui::ListPageFrame::SetWaitDelay(0);
        timers.Advance(2000);  // the tips of the round before gone
        SearchAndWait();
        page->TurnPage(3);
        Finish();
        page->OnCheckBox(2);
        ui::ListPageFrame::SetWaitDelay(mode == AtOnce ? 0 : 16);
        shots.emplace_back();
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            steps[i]();
            ASSERT_TRUE(page->QueryPending());
            EXPECT_EQ(page->IsTipShown(TIP_PLEASE_WAIT), mode == AtOnce);
            ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));  // answered, not applied yet
            if (mode == Late) {
                EXPECT_NE(Column(1044), Numbers(1, 0));  // the rows before, until the delay runs out
                timers.Advance(15);
                EXPECT_FALSE(page->IsTipShown(TIP_PLEASE_WAIT));
                timers.Advance(1);
                EXPECT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
                EXPECT_EQ(Column(1044), Numbers(1, 0));
            }
            ASSERT_TRUE(PumpUntil([&] { return !page->QueryPending(); }));
            QCoreApplication::processEvents();
            EXPECT_FALSE(page->IsTipShown(TIP_PLEASE_WAIT));
            shots.back().push_back(page->grab().toImage());
        }
        EXPECT_EQ(Column(1044), Numbers(1, 0));
        EXPECT_TRUE(VisibleBoxes().empty());
        EXPECT_TRUE(page->m_pNext->isHidden());
    }
    ASSERT_EQ(shots.size(), 3u);
    for (size_t mode : {1, 2})
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_TRUE(shots[mode][i] == shots[0][i]) << "mode " << mode << ", step " << i;
}

// Until the answer is applied, the rows on screen are the query's before: their boxes, a double-click
// and the search's old pager do nothing, though the controller already holds the new rows.
TEST_F(ListPage, TheRowsShownTakeNoInputUntilTheAnswer)
{
    SearchAndWait();
    Press(page->m_pageButtons[1]);
    Finish();
    ui::ListPageFrame::SetWaitDelay(16);
    for (bool search : {true, false}) {
        SCOPED_TRACE(search);
        const int pages = control.pages;
        if (search) page->Search();
        else Press(page->m_pageButtons[2]);
        ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        ASSERT_TRUE(page->QueryPending());
        Press(page->m_checkBoxes[3]);
        Press(page->m_checkBoxes[0]);
        page->OnMessage(WM_LBUTTONDBLCLK, 2, 0);
        if (search) Press(page->m_pageButtons[2]);
        EXPECT_TRUE(Selected().empty());
        EXPECT_EQ(page->m_checkStates[0] + page->m_checkStates[3], 0);
        EXPECT_EQ(page->opened, "");
        ASSERT_TRUE(PumpUntil([&] { return !page->QueryPending(); }));
        EXPECT_EQ(control.pages, pages + 1);
        EXPECT_EQ(page->m_pager.currentPage, search ? 1 : 3);
        // Answered: the same input works.
        page->OnMessage(WM_LBUTTONDBLCLK, 2, 0);
        EXPECT_EQ(page->opened, search ? "T3" : "T35");
        page->opened.clear();
        Press(page->m_checkBoxes[3]);
        EXPECT_EQ(Selected().size(), 1u);
        Press(page->m_checkBoxes[3]);
    }
}

TEST_F(ListPage, PostedCallsKeepTheirOrderThroughAModalLoop)
{
    std::vector<int> order;
    page->PostToPage([&] {
        order.push_back(1);
        page->PostToPage([&] { order.push_back(3); });
        QCoreApplication::processEvents();  // a modal run inside a call runs the calls after it
        order.push_back(4);
    });
    page->PostToPage([&] { order.push_back(2); });
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    // A call posted while the calls run waits for the next pass: a stream of them never holds the loop.
    order.clear();
    page->PostToPage([&] {
        order.push_back(5);
        page->PostToPage([&] { order.push_back(6); });
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(order, std::vector<int>{5});
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{5, 6}));
}

TEST_F(ListPage, AnOlderQueryNeverReachesThePage)
{
    SearchAndWait();
    control.holdNext = true;
    page->Search();  // reads T1, then waits
    ASSERT_TRUE(PumpUntil([&] { return control.pages == 2; }));
    std::strcpy(control.items[0].szDeviceName, "T1 renamed");
    page->Search();  // overtakes the first
    ASSERT_TRUE(PumpUntil([&] { return page->m_rows[0]->CellText(1045) == "T1 renamed"; }));
    control.release = true;  // the first answers late
    Finish();
    EXPECT_EQ(control.pages, 3);
    EXPECT_EQ(page->m_rows[0]->CellText(1045), "T1 renamed");
    EXPECT_EQ(Column(1044), Numbers(1, 16));

    // From a worker: a row index beyond the page, an item of another page, and a row of a query that
    // the page replaced before the row arrived.
    _stAccessRow t{99, "stale", {}, 1};
    plat::StartWorker("late rows", [&] {
        page->OnPageRow(16, 5, &t);
        page->OnPageRow(3, 40, &t);
    });
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    page->OnPageRow(4, 5, &t);
    page->OnPageCount(999);
    page->LoadCurrentPage();
    Finish();
    EXPECT_EQ(Column(1044), Numbers(1, 16));
    EXPECT_EQ(page->m_pager.pageCount, 3);
    // A callback for a page that no longer exists is harmless.
    page->OnPageStatus(3);
    delete page;
    page = nullptr;
    QCoreApplication::processEvents();
}

TEST_F(ListPage, DeleteAsksWithTheCountThenReloads)
{
    std::vector<int> asked;
    std::vector<std::string> boxes;
    int answer = plat::IDCANCEL;
    plat::SetModalResponder([&](QWidget* w) {
        if (auto* warning = dynamic_cast<CWarningDlg*>(w)) asked.push_back(warning->m_nCount);
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) boxes.push_back(box->GetText());
        return answer;
    });
    SearchAndWait();
    page->OnDelete();  // nothing ticked: the whole result, and Cancel
    EXPECT_EQ(asked, std::vector<int>{37});
    EXPECT_FALSE(page->IsTipShown(TIP_PLEASE_WAIT));

    Press(page->m_checkBoxes[1]);
    Press(page->m_checkBoxes[2]);
    answer = plat::IDOK;
    const int pagesBefore = control.pages;
    page->OnDelete();
    EXPECT_EQ(asked, (std::vector<int>{37, 2}));
    EXPECT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    ASSERT_TRUE(PumpUntil([&] { return page->IsTipShown(TIP_SUCCESS) && !page->IsTipShown(TIP_PLEASE_WAIT); }));
    EXPECT_EQ(control.pages, pagesBefore + 1);  // searched again
    EXPECT_TRUE(Selected().empty());

    // A failure with a box of its own, and one without.
    for (int result : {2, 3}) {
        control.deleteResult = result;
        page->OnDelete();
        ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        ASSERT_TRUE(PumpUntil([&] { return !page->IsTipShown(TIP_PLEASE_WAIT); }));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(boxes, std::vector<std::string>{"Incorrect account or password"});
    EXPECT_TRUE(page->IsTipShown(TIP_FAILED));
}

TEST_F(ListPage, TheTotalShowsFromTheFirstSearchOn)
{
    EXPECT_TRUE(page->TotalText().empty());  // a page without one
    SearchAndWait();
    EXPECT_TRUE(page->TotalText().empty());
    delete page;
    ui::ListPageSpec spec = kSpec;
    spec.total = ui::ListTotal{LANG_KEY("OK", "TIPS")};
    page = new FixturePage(control, spec);
    page->Create(nullptr);
    page->resize(1756, 906);
    page->show();
    EXPECT_TRUE(page->TotalText().empty());
    SearchAndWait();
    EXPECT_EQ(page->TotalText(), "OK37");
    control.items.clear();
    SearchAndWait();
    EXPECT_EQ(page->TotalText(), "OK0");
}

TEST_F(ListPage, DoubleClickOpensOnlyRowsWithAnItemAndRestoreRefills)
{
    SearchAndWait();
    Press(page->m_pageButtons[2]);
    Finish();
    for (int row : {7, 2}) plat::PostMsg(page, WM_LBUTTONDBLCLK, row, 0);  // page 3 holds rows 0-4
    plat::PostMsg(page, WM_LBUTTONDBLCLK, 1, 5);                           // not from a row view
    QCoreApplication::processEvents();
    EXPECT_EQ(page->opened, "T35");  // a copy of the row double-clicked

    const int pages = control.pages;
    page->RefreshRows();
    EXPECT_EQ(Column(1044), Numbers(1, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Column(1044), Numbers(33, 37));
    EXPECT_EQ(control.pages, pages);  // from the controller's rows, no query
}

TEST_F(ListPage, TipsHideOnTheirOwnSchedule)
{
    page->PostResult(1);
    page->PostStatus(PAGE_STATUS_NO_DATA);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
    EXPECT_TRUE(page->IsTipShown(TIP_NO_DATA));
    timers.Advance(1000);
    page->ShowTip(TIP_FAILED);  // from any thread: applied on the UI thread
    page->RunTip(TIP_PLEASE_WAIT);
    EXPECT_FALSE(page->IsTipShown(TIP_FAILED));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->IsTipShown(TIP_FAILED));
    EXPECT_EQ(page->m_nTipKind, TIP_FAILED);
    timers.Advance(999);
    EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
    timers.Advance(1);
    EXPECT_FALSE(page->IsTipShown(TIP_SUCCESS));
    EXPECT_FALSE(page->IsTipShown(TIP_NO_DATA));
    EXPECT_TRUE(page->IsTipShown(TIP_FAILED));
    timers.Advance(1000);
    EXPECT_FALSE(page->IsTipShown(TIP_FAILED));
    EXPECT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));  // stays until hidden
    timers.Advance(60000);
    EXPECT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
    // The same tip asked again while shown stays 2000 ms after the later request.
    page->RunTip(TIP_FINISH);
    timers.Advance(1500);
    page->RunTip(TIP_FINISH);
    timers.Advance(1500);
    EXPECT_TRUE(page->IsTipShown(TIP_FINISH));
    timers.Advance(500);
    EXPECT_FALSE(page->IsTipShown(TIP_FINISH));
}

TEST_F(ListPage, LanguagesWithoutTipPictures)
{
    TSingleton<CLanguage>::GetInstance()->SetLanguage(-1);  // whatever the machine says
    struct Guard { ~Guard() { TSingleton<CLanguage>::GetInstance()->SetLanguage(0); } } restore;
    CLanguage::SetLocaleProbe([] { return LocaleInfo{1036, 1252, 1036}; });  // French: type 5
    TSingleton<CLanguage>::GetInstance()->SetLanguage(-1);
    CLanguage::SetLocaleProbe(nullptr);
    ASSERT_EQ(TSingleton<CLanguage>::GetInstance()->GetLanguageType(), 5);
    FakeControl otherControl;
    FixturePage other(otherControl);
    other.Create(nullptr);
    other.RunTip(TIP_SUCCESS);
    other.RunTip(TIP_PLEASE_WAIT);
    for (int kind : {1, 2, 3, 4, 6}) EXPECT_FALSE(other.IsTipShown(kind));
    EXPECT_EQ(other.findChildren<PNGStatic*>().size(), 3);  // only the column separators
}

// A band caption too wide for its place is drawn smaller but on the line of its neighbours: the foot
// of its letters (none goes below the line in "DEVICE") is where a full-size caption's is.
TEST(BandCaption, ASmallerCaptionStandsOnTheLineOfItsNeighbours)
{
    TestApp();
    auto footOf = [](int right) {
        QImage img(200, 40, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        p.setPen(Qt::white);
        ui::DrawBandCaption(p, 0, 8, right, "DEVICE");
        p.end();
        for (int y = img.height() - 1; y >= 0; --y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) > 128) return y;
        return -1;
    };
    const int full = footOf(200), shrunk = footOf(40);
    EXPECT_GT(full, 0);
    EXPECT_EQ(shrunk, full);
}
