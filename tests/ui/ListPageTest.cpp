// A list page written on the framework, over a controller whose worker reports through the page
// callbacks: 37 items on 3 pages, Please Wait until the query finishes, check marks kept across pages,
// tips, and callbacks that arrive late or for another page.
#include <gtest/gtest.h>

#include <QTest>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "UiTestEnv.h"
#include "common/QtApp.h"
#include "platform/win/Workers.h"
#include "ui/MyDialog.h"
#include "ui/ShowInfo.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"
#include "ui/widgets/Timers.h"

namespace {

// A controller of 37 terminals; selection by key (the terminal's id), reported by a worker.
class FakeControl : public CMyControl {
public:
    struct Item {
        int id;
        _stAccessRow row;
    };
    FakeControl()
    {
        for (int i = 0; i < 37; ++i) {
            Item it{1000 + i, {}};
            std::snprintf(it.row.szDeviceName, sizeof it.row.szDeviceName, "T%d", i + 1);
            std::snprintf(it.row.szIP, sizeof it.row.szIP, "127.0.0.%d", 10 + i);
            it.row.nAccessType = 1 + i % 2;
            items.push_back(it);
        }
    }
    int IsItemValid(int index) override { return index >= 0 && index < Count(); }
    int GetSelectedCount() override { std::lock_guard l(m); return static_cast<int>(selected.size()); }
    int GetItemCount() override { return Count(); }
    int SelectItem(int index) override
    {
        if (!IsItemValid(index)) return 0;
        std::lock_guard l(m);
        selected.insert(items[index].id);
        return 1;
    }
    int UnselectItem(int index) override
    {
        if (!IsItemValid(index)) return 0;
        std::lock_guard l(m);
        return selected.erase(items[index].id) ? 1 : 0;
    }
    int IsItemSelected(int index) override
    {
        if (!IsItemValid(index)) return 0;
        std::lock_guard l(m);
        return selected.count(items[index].id) ? 1 : 0;
    }
    int Count() { std::lock_guard l(m); return found; }

    // One worker per query: the count (first page only), the rows of the page, then status 6.
    void Query(int page, bool withCount)
    {
        plat::StartWorker("fake query", [this, page, withCount] {
            int total;
            {
                std::lock_guard l(m);
                found = static_cast<int>(items.size());
                total = found;
            }
            if (withCount) count(total);
            int first = (page - 1) * 16;
            for (int k = 0; k < 16 && first + k < total; ++k) {
                _stAccessRow buffer = items[first + k].row;  // valid only during the call
                buffer.nItem = first + k + 1;
                row(static_cast<unsigned>(k), first + k + 1, &buffer);
                std::memset(&buffer, 0, sizeof buffer);
            }
            status(PAGE_STATUS_FINISHED);
        });
    }

    std::vector<Item> items;
    std::set<int> selected;
    std::mutex m;
    int found = 0;
    PageRowCallback row = nullptr;
    PageCountCallback count = nullptr;
    PageStatusCallback status = nullptr;
};

class FixturePage;
FixturePage* g_page = nullptr;

class FixturePage : public plat::Window, public CMyDialog {
public:
    FakeControl control;

    void OnInitDialog() override
    {
        SetOwner(this);
        SetControl(&control);
        control.row = &OnRow;
        control.count = [](int total) { g_page->PostCount(total); };
        control.status = [](int status) { g_page->PostStatus(status); };
        CreatePager();
        CreateCheckBoxes(11);
        CreateTipWindows();
        CreateColumnSeparators(2);
        for (int i = 0; i < kRowsPerPage; ++i) {
            m_rows[i] = new CShowInfo(ROW_ACCESS);
            m_rows[i]->Create(this);
            m_rows[i]->show();
        }
    }
    void OnSize(int w, int h) override
    {
        for (int i = 0; i < kRowsPerPage; ++i)
            if (m_rows[i]) m_rows[i]->MoveWindow(135, 106 + 31 * i, w - 160, 29);
        LayoutPager(0, 0, w, h);
    }
    void Search()
    {
        BeginQuery();
        HidePager();
        ClearRows();
        ResetCheckBoxes(11);
        RunTip(TIP_PLEASE_WAIT);
        control.Query(1, true);
    }
    void LoadCurrentPage() override
    {
        RunTip(TIP_PLEASE_WAIT);
        control.Query(m_pager.currentPage, false);
    }
    static void OnRow(unsigned row, int itemNumber, const void* item)
    {
        g_page->PostRow(row, itemNumber, *static_cast<const _stAccessRow*>(item), [](CShowInfo* r, const _stAccessRow& a) {
            r->ClearRow();
            r->ShowAccessRow(&a);
        });
    }
};

class ListPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();
        widgets::SetTimerSource(&timers);
        page = new FixturePage;
        g_page = page;
        page->Create(nullptr);
        page->resize(1756, 906);
        page->show();
    }
    void TearDown() override
    {
        plat::WaitWorkers(5000);
        QCoreApplication::processEvents();
        delete page;
        g_page = nullptr;
        widgets::SetTimerSource(nullptr);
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
        ASSERT_TRUE(plat::WaitWorkers(5000));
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
    void Press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 3)); QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(3, 3)); }

    widgets::ManualTimers timers;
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
    EXPECT_EQ(page->control.selected, (std::set<int>{1001, 1033}));
    Press(page->m_checkBoxes[0]);  // select-all on page 3: items 32-36
    EXPECT_EQ(page->control.selected, (std::set<int>{1001, 1032, 1033, 1034, 1035, 1036}));
    Press(page->m_checkBoxes[0]);  // and off again
    EXPECT_EQ(page->control.selected, (std::set<int>{1001}));

    Press(page->m_pageButtons[0]);
    Finish();
    EXPECT_EQ(page->m_pager.currentPage, 1);
    std::vector<int> checked;
    for (int i = 0; i <= 16; ++i)
        if (page->m_checkStates[i]) checked.push_back(i);
    EXPECT_EQ(checked, std::vector<int>{2});
    Press(page->m_checkBoxes[2]);
    EXPECT_TRUE(page->control.selected.empty());
    EXPECT_EQ(page->m_checkStates[2], 0);
}

TEST_F(ListPage, LateAndForeignRowsAreDropped)
{
    SearchAndWait();
    _stAccessRow r{};
    r.nItem = 99;
    std::strcpy(r.szDeviceName, "stale");
    // From a worker: a row index beyond the page, an item of another page, and a row of a query that
    // the page has replaced before the row arrived.
    plat::StartWorker("late rows", [&] {
        FixturePage::OnRow(16, 5, &r);
        FixturePage::OnRow(3, 40, &r);
    });
    ASSERT_TRUE(plat::WaitWorkers(5000));
    FixturePage::OnRow(4, 5, &r);
    page->BeginQuery();
    QCoreApplication::processEvents();
    EXPECT_EQ(Column(1044), Numbers(1, 16));
    // A callback for a page that no longer exists is harmless.
    page->PostStatus(3);
    delete page;
    page = nullptr;
    g_page = nullptr;
    QCoreApplication::processEvents();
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
    FixturePage other;
    g_page = &other;
    other.Create(nullptr);
    other.RunTip(TIP_SUCCESS);
    other.RunTip(TIP_PLEASE_WAIT);
    for (int kind : {1, 2, 3, 4, 6}) EXPECT_FALSE(other.IsTipShown(kind));
    EXPECT_EQ(other.findChildren<PNGStatic*>().size(), 3);  // only the column separators
    g_page = page;
}
