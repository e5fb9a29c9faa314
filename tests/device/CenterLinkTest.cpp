// The centre-link controller: its list follows the status reports, pages come from a consistent
// list, and the save writes its log line and the address.
#include "tests/device/DeviceFixture.h"

namespace {

// Drives the centre-link control through device logins and logouts and compares its list count,
// page rows and stored address with what is expected. The control reports through plain function
// pointers, so the callbacks write to globals: an atomic counter for list changes and a vector of
// rows under g_rowsLock. A page is requested, waited for and then taken out of that vector. The
// save test reads, writes and reads back through a stamp, and closes the database last because its
// earlier steps need it open.
std::atomic<int> g_listChanged{0};
std::mutex g_rowsLock;
std::vector<std::pair<unsigned, int>> g_rows;
void OnListChanged() { ++g_listChanged; }
void OnRow(unsigned row, int number, const void* item)
{
    std::lock_guard<std::mutex> lock(g_rowsLock);
    g_rows.emplace_back(row, number);
    EXPECT_NE(item, nullptr);
}
// Taking the rows also empties the vector under the same lock, so one page's rows never mix with
// the next page's.
std::vector<std::pair<unsigned, int>> TakeRows()
{
    std::lock_guard<std::mutex> lock(g_rowsLock);
    return std::exchange(g_rows, {});
}

class CenterLink : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        link()->ReloadDevices();
        link()->SetPageCallbacks({.row = &OnRow, .changed = &OnListChanged});
        // Cleared after the reload and the registration, so nothing they report enters the exact
        // counts the tests compare.
        g_listChanged = 0;
        TakeRows();
    }
    static CDeviceCenterLinkControl* link() { return CDeviceCenterLinkControl::GetInstance(); }
    // The rows of the page from first, as the page's query reads them.
    std::vector<std::pair<unsigned, int>> Page(int first)
    {
        if (first == 0) link()->StartSearch(16);
        else link()->StartPage(first, 16);
        // The rows arrive through OnRow, so they may be taken only once the link is idle; taken
        // earlier, a page could come out short.
        link()->WaitIdle();
        return TakeRows();
    }
};

TEST_F(CenterLink, FollowsReportsAndCallsTheListCallbackForEveryReport)
{
    _stDeviceInfo unknown{};
    unknown.dwDeviceID = 42;
    link()->OnDeviceStatus(0, unknown);  // not listed: nothing changes, the page is still told
    EXPECT_EQ(g_listChanged, 1);
    EXPECT_EQ(link()->GetItemCount(), 0);

    for (int i = 1; i <= 10; ++i) ASSERT_EQ(Online(i, "T" + std::to_string(i), i), 0);
    EXPECT_EQ(link()->GetItemCount(), 10);
    // One call for the unlisted device and ten for the logins make 11.
    EXPECT_EQ(g_listChanged, 11);
    ASSERT_EQ(Online(4, "T4 again", 4), 0);
    EXPECT_EQ(link()->GetItemCount(), 10);
    ASSERT_EQ(Offline(2, 2), 0);
    EXPECT_EQ(link()->GetItemCount(), 9);

    auto rows = Page(0);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.front(), (std::pair<unsigned, int>{0, 1}));
    // The first value counts rows within the page from 0, the second is the place in the whole
    // list from 1: a page from 7 starts at place 8, and nine entries leave it two rows.
    EXPECT_EQ(Page(7), (std::vector<std::pair<unsigned, int>>{{0, 8}, {1, 9}}));

    // Pages filled while reports arrive on other threads see whole lists.
    std::atomic<bool> done{false};
    // Device 1 leaves and returns 200 times, so a whole list has 8 or 9 entries; another size
    // would mean a page read in the middle of a change.
    std::thread reports([&] {
        for (int i = 0; i < 200; ++i) {
            Offline(1, 1);
            Online(1, "T1", 1);
        }
        done = true;
    });
    while (!done) {
        const auto page = Page(0);
        EXPECT_TRUE(page.size() == 8u || page.size() == 9u) << page.size();
    }
    reports.join();
    EXPECT_EQ(link()->GetItemCount(), 9);

    // A list loaded afresh must agree with the one kept up to date report by report.
    link()->ReloadDevices();
    EXPECT_EQ(link()->GetItemCount(), int(OnlineList().size()));
}

TEST_F(CenterLink, SaveWritesTheLogLineAndTheAddressAndTheDialogReadsItBack)
{
    _stCenterLink read{};
    // Starts non-empty so that the read is seen to clear it when nothing is stored.
    std::string stamp = "before";
    EXPECT_EQ(CSetupLocalConfigControl::GetInstance()->ReadCenterLink(read, stamp).kind, store::AsReadAnswer::kGone);
    EXPECT_STREQ(read.szIPAddr, "");
    EXPECT_EQ(stamp, "") << "none stored";

    _stCenterLink address{};
    std::strcpy(address.szIPAddr, "127.0.80.1");
    address.dwPort = 7777;
    EXPECT_EQ(link()->WriteCenterLink(address, read, stamp).kind, store::AsReadAnswer::kDone);
    EXPECT_EQ(CSetupLocalConfigControl::GetInstance()->ReadCenterLink(read, stamp).kind, store::AsReadAnswer::kDone);
    EXPECT_STREQ(read.szIPAddr, "127.0.80.1");
    EXPECT_EQ(read.dwPort, 7777);
    EXPECT_EQ(Value(CDataBaseOperation::TB_LOGITEM, "SELECT dwLogType || '|' || dwbError FROM LogItemTable"), "4|0");

    // Stored meanwhile by another hand: nothing written, no log line.
    _stCenterLink none{};
    // An empty block and stamp claim that nothing was stored at reading time, but the first save
    // has stored an address since, so this save is turned down.
    EXPECT_EQ(link()->WriteCenterLink(address, none, "").kind, store::AsReadAnswer::kChanged);
    EXPECT_EQ(Value(CDataBaseOperation::TB_LOGITEM, "SELECT COUNT(*) FROM LogItemTable"), "1");

    Db()->CloseDataBase();
    // A closed database must answer kFailed, not kChanged, so a storage error is not taken for a
    // conflict.
    EXPECT_EQ(link()->WriteCenterLink(address, read, stamp).kind, store::AsReadAnswer::kFailed);
}

}  // namespace
