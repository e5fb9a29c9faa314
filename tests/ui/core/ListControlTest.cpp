// The headless list controller, the callbacks made from member functions and the field checks,
// without any widget: every query ends with a status, an older query reports nothing once a newer one
// started, jobs end with a result.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Wait.h"
#include "platform/win/Workers.h"
#include "platform/text/Text.h"
#include "ui/core/FieldCheck.h"
#include "ui/core/ListControl.h"
#include "ui/core/MemoryListControl.h"

namespace {

// What the callbacks saw, as text: "count 20", "row 0 1 v1", "status 6", "result 1".
struct Recorder {
    std::mutex m;
    std::vector<std::string> seen;
    void Add(std::string s)
    {
        std::lock_guard lock(m);
        seen.push_back(std::move(s));
    }
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m);
        return std::exchange(seen, {});
    }
};

// A page that is not a singleton: reached through PageInstance, as the frames do.
struct Page {
    Recorder* rec = nullptr;
    void OnPageRow(unsigned row, int item, const void* p)
    {
        rec->Add("row " + std::to_string(row) + " " + std::to_string(item) + " " + *static_cast<const std::string*>(p));
    }
    void OnPageCount(int total) { rec->Add("count " + std::to_string(total)); }
    void OnPageStatus(int status) { rec->Add("status " + std::to_string(status)); }
    void OnPageResult(int result) { rec->Add("result " + std::to_string(result)); }
    void OnListChanged() { rec->Add("changed"); }
};

// A list that lives in memory and grows by itself (answers of a network search).
class Live : public ui::MemoryListControl<std::string, std::string> {
public:
    ~Live() override { WaitIdle(); }
    using MemoryListControl::AppendItem;
    using MemoryListControl::NotifyListChanged;
    using MemoryListControl::SetItems;
    using MemoryListControl::ShowItem;

protected:
    std::string KeyOf(const std::string& v) const override { return v; }
};

class Values : public ui::ListControl<std::string, std::string> {
public:
    ~Values() override { WaitIdle(); }
    std::vector<std::string> values;
    int countResult = 1;
    bool throwInPage = false;
    // Page reads wait here while gate is closed.
    std::mutex m;
    std::condition_variable cv;
    bool open = true;
    void Close() { std::lock_guard l(m); open = false; }
    void Open() { { std::lock_guard l(m); open = true; } cv.notify_all(); }

protected:
    int Count(int& total) override { return total = static_cast<int>(values.size()), countResult; }
    int Page(int first, int perPage, std::vector<std::string>& rows) override
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return open; });
        if (throwInPage) throw std::runtime_error("disk gone");
        for (int i = first; i < first + perPage && i < static_cast<int>(values.size()); ++i) rows.push_back(values[i]);
        return 1;
    }
    std::string KeyOf(const std::string& v) const override { return v; }
};

class ListControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.rec = &rec;
        ui::PageInstance<Page>::Set(&page);
        control.SetPageCallbacks(ui::PageCallbacksOf<Page>());
        for (int i = 1; i <= 20; ++i) control.values.push_back("v" + std::to_string(i));
    }
    void TearDown() override { ui::PageInstance<Page>::Clear(&page); }
    std::vector<std::string> Run(std::function<void()> start)
    {
        start();
        EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        return rec.Take();
    }
    Recorder rec;
    Page page;
    Values control;
};
}  // namespace

TEST_F(ListControlTest, EveryQueryEndsWithAStatus)
{
    using V = std::vector<std::string>;
    auto search = [&] { control.StartSearch(3); };
    EXPECT_EQ(Run(search), (V{"count 20", "row 0 1 v1", "row 1 2 v2", "row 2 3 v3", "status 6"}));
    EXPECT_EQ(Run([&] { control.StartPage(18, 3); }), (V{"row 0 19 v19", "row 1 20 v20", "status 6"}));
    EXPECT_EQ(control.GetItemCount(), 20);
    control.countResult = 2;  // the count fails
    EXPECT_EQ(Run(search), V{"status 3"});
    EXPECT_EQ(control.GetItemCount(), 0);
    control.countResult = 1;
    control.values.clear();  // nothing found
    EXPECT_EQ(Run(search), V{"status 3"});
    control.values = {"a"};
    control.throwInPage = true;  // the store throws
    EXPECT_EQ(Run(search), V{"status 3"});
    EXPECT_EQ(Run([&] { control.StartJob("job", [] { return 1; }); }), V{"result 1"});
    EXPECT_EQ(Run([&] { control.StartJob("job", []() -> int { throw std::runtime_error("x"); }); }), V{"result 2"});
}

TEST_F(ListControlTest, AnOlderQueryReportsNothingOnceANewerOneStarted)
{
    control.Close();
    control.StartPage(0, 3);   // waits in the store
    control.StartSearch(2);    // waits too, and is the current query
    control.Open();
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"count 20", "row 0 1 v1", "row 1 2 v2", "status 6"}));
    // The rows kept are the current query's.
    EXPECT_EQ(control.IsItemValid(1), 1);
    EXPECT_EQ(control.IsItemValid(2), 0);
    // Taking the callbacks back: nothing more arrives.
    control.SetPageCallbacks({});
    Run([&] { control.StartSearch(2); });
    EXPECT_TRUE(rec.Take().empty());
}

TEST_F(ListControlTest, SelectionIsByKeyAcrossPages)
{
    Run([&] { control.StartSearch(5); });
    EXPECT_EQ(control.SelectItem(1), 1);
    EXPECT_EQ(control.SelectItem(1), 1);  // once only
    EXPECT_EQ(control.SelectItem(7), 0);  // not on the page shown
    Run([&] { control.StartPage(5, 5); });
    EXPECT_EQ(control.IsItemSelected(1), 0);  // page 1 is not shown: unknown
    EXPECT_EQ(control.SelectItem(6), 1);
    control.values.insert(control.values.begin(), "new");  // the list moved by one
    Run([&] { control.StartPage(0, 5); });
    EXPECT_EQ(control.IsItemSelected(2), 1);  // v2 is now item 2
    EXPECT_EQ(control.SelectedKeys(), (std::vector<std::string>{"v2", "v7"}));
    EXPECT_EQ(control.UnselectItem(2), 1);
    EXPECT_EQ(control.UnselectItem(2), 0);
    EXPECT_EQ(control.GetSelectedCount(), 1);
}

TEST_F(ListControlTest, AListInMemoryShowsWhatArrivesOnThePageShown)
{
    using V = std::vector<std::string>;
    Live live;
    live.SetPageCallbacks(ui::PageCallbacksOf<Page>());
    live.SetItems({"a", "b", "c"});
    EXPECT_EQ(Run([&] { live.StartSearch(2); }), (V{"count 3", "row 0 1 a", "row 1 2 b", "status 6"}));
    // An item beyond the page shown is counted, not shown; on the page shown it comes with its row.
    EXPECT_EQ(Run([&] { live.AppendItem("d"); }), V{"count 4"});
    EXPECT_EQ(Run([&] { live.StartPage(2, 2); }), (V{"row 0 3 c", "row 1 4 d", "status 6"}));
    EXPECT_EQ(Run([&] { live.AppendItem("e"); }), V{"count 5"});
    EXPECT_EQ(Run([&] { live.StartPage(4, 2); }), (V{"row 0 5 e", "status 6"}));
    EXPECT_EQ(Run([&] { live.AppendItem("f"); }), (V{"row 1 6 f", "count 6"}));
    EXPECT_EQ(Run([&] { live.ShowItem(5); live.ShowItem(0); }), V{"row 1 6 f"});
    // The whole list is known: any item can be ticked, and stays ticked once.
    EXPECT_EQ(live.SelectItem(0), 1);
    EXPECT_EQ(live.SelectItem(0), 1);
    EXPECT_EQ(live.SelectItem(6), 0);
    EXPECT_EQ(live.IsItemValid(0), 1);
    EXPECT_EQ(live.GetSelectedCount(), 1);
    EXPECT_EQ(live.SelectedItems(), V{"a"});
    EXPECT_EQ(Run([&] { live.NotifyListChanged(); }), V{"changed"});
    live.SetItems({});
    EXPECT_EQ(Run([&] { live.StartSearch(2); }), V{"status 3"});
}

TEST(FieldCheck, BytesOfTheCodePage)
{
    const ui::TextLimits department{63, 42, true, true};
    struct Case {
        std::string utf8;
        ui::TextCheck expected;
    } cases[] = {
        {"", ui::TextCheck::Empty},
        {std::string(63, 'a'), ui::TextCheck::Ok},
        {std::string(64, 'a'), ui::TextCheck::TooLong},
        {"部" + std::string(40, 'a'), ui::TextCheck::Ok},        // 42 bytes
        {"部" + std::string(41, 'a'), ui::TextCheck::TooLong},   // 43 bytes
        {"Team 😀", ui::TextCheck::Unmappable},
        {"What?", ui::TextCheck::Ok},  // a question mark of its own is kept
    };
    for (const Case& c : cases) EXPECT_EQ(ui::CheckFieldText(c.utf8, department), c.expected) << c.utf8;
    std::string ansi;
    EXPECT_EQ(ui::CheckFieldText("部", {}, &ansi), ui::TextCheck::Ok);
    EXPECT_EQ(ansi, ToAnsi("部"));
    EXPECT_EQ(ui::CheckFieldText("", {.refuseEmpty = false}), ui::TextCheck::Ok);
}
