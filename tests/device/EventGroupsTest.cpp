// The group commit's two stages: a group's pictures are synced while the group before it commits,
// and no event completes before the commit of its own group; a thread of the two that called exit()
// holds up nothing but its own group.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Wait.h"
#include "device/EventGroups.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/win/Workers.h"

namespace {

// Every stage call in order, as "<stage> <terminal ids>"; commits wait while held.
class Journal {
public:
    void Add(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(what);
        changed_.notify_all();
    }
    bool WaitFor(const std::string& what)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(testwait::kBoundMs), [&] {
            for (const std::string& l : lines_)
                if (l == what) return true;
            return false;
        });
    }
    void Hold(bool held)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }
    void WaitWhileHeld()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !held_; });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool held_ = false;
};

std::string Ids(const std::vector<CLiveEvent*>& events)
{
    std::string ids;
    for (const CLiveEvent* e : events) ids += (ids.empty() ? "" : ",") + std::to_string(e->nTerminalId);
    return ids;
}

struct Records : IRecordServices {
    explicit Records(Journal& j) : journal(j) {}
    int SavePassRecord(const _stRecordItem*, const char*, int, int) override { return 2; }
    int SaveSnapshot(const _stSnapItem*, const char*, int) override { return 2; }
    void SyncEvents(const std::vector<CLiveEvent*>& events) override
    {
        for (CLiveEvent* e : events) e->bPictureSynced = true;
        journal.Add("sync " + Ids(events));
    }
    void CommitEvents(const std::vector<CLiveEvent*>& events) override
    {
        bool synced = true;
        for (const CLiveEvent* e : events) synced = synced && e->bPictureSynced;
        journal.Add(std::string(synced ? "commit " : "commit unsynced ") + Ids(events));
        journal.WaitWhileHeld();
        for (CLiveEvent* e : events) e->nStored = CLiveEvent::kStored;
        journal.Add("committed " + Ids(events));
    }
    Journal& journal;
};

struct Marks : ISyncServices {
    void OnDeviceStatus(int, _stDeviceInfo) override {}
    void ReloadOnlineDevices() override {}
    bool IsRunning() override { return false; }
    void UpdateSynchronousBeginTime(const _stDateTime&, int) override {}
    void UpdateSynchronousBeginTimes(const std::vector<CLiveEvent*>& events) override
    {
        for (CLiveEvent* e : events) e->bMarked = true;
    }
    void OnSearchData(void*, int, const char*, int) override {}
};

TEST(EventGroups, AGroupsPicturesAreSyncedWhileTheGroupBeforeItCommitsAndNoneCompletesBeforeItsCommit)
{
    Journal journal;
    Records records(journal);
    Marks marks;
    COrvantisMngPlateformControl control;
    control.Services().SetRecords(&records);
    control.Services().SetSync(&marks);
    {
        CEventGroups groups(control.Services());
        CLiveEvent first, second;
        first.nTerminalId = 1;
        second.nTerminalId = 2;
        auto done = [&](const CLiveEvent& e) {
            return [&journal, &e] {
                journal.Add("done " + std::to_string(e.nTerminalId) + (e.nStored == CLiveEvent::kStored ? "" : " unstored"));
            };
        };
        journal.Hold(true);
        groups.Submit(first, done(first));
        ASSERT_TRUE(journal.WaitFor("commit 1"));
        groups.Submit(second, done(second));
        ASSERT_TRUE(journal.WaitFor("sync 2"));  // while the first group's commit is held
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        journal.Hold(false);
        ASSERT_TRUE(journal.WaitFor("done 2"));
    }
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"sync 1", "commit 1", "sync 2", "committed 1", "done 1",
                                                         "commit 2", "committed 2", "done 2"}));
    control.Services().SetRecords(nullptr);
    control.Services().SetSync(nullptr);
}

// Records whose first sync, or first commit, calls exit() as a library would: its thread stays in
// exit() (here: marked so, and blocked for good).
struct ParkingRecords : Records {
    using Records::Records;
    void SyncEvents(const std::vector<CLiveEvent*>& events) override
    {
        if (parkInSync.exchange(false)) Park();
        Records::SyncEvents(events);
    }
    void CommitEvents(const std::vector<CLiveEvent*>& events) override
    {
        if (parkInCommit.exchange(false)) Park();
        Records::CommitEvents(events);
    }
    [[noreturn]] static void Park()
    {
        plat::ParkedByExit();
        for (;;) ::pause();
    }
    std::atomic<bool> parkInSync{false}, parkInCommit{false};
};

// A thread of the two that calls exit() keeps its group: the wait for an event of that group ends
// (the event not stored), the other thread stores every later group through both stages, and the
// stop lets the parked thread go.
TEST(EventGroups, AThreadThatCalledExitGivesUpItsGroupAndTheOtherStoresTheRest)
{
    for (const bool inCommit : {false, true}) {
        SCOPED_TRACE(inCommit ? "the committer, in a group's commit" : "the syncer, in a group's pictures");
        Journal journal;
        ParkingRecords records(journal);
        (inCommit ? records.parkInCommit : records.parkInSync) = true;
        Marks marks;
        COrvantisMngPlateformControl control;
        control.Services().SetRecords(&records);
        control.Services().SetSync(&marks);
        {
            CEventGroups groups(control.Services());
            CLiveEvent first, second, third;
            groups.Commit(first);
            EXPECT_EQ(first.nStored, CLiveEvent::kPending);
            groups.Commit(second);
            EXPECT_EQ(second.nStored, CLiveEvent::kStored);
            EXPECT_TRUE(second.bMarked);
            bool done = false;
            groups.Submit(third, [&done] { done = true; });
            groups.Stop();  // what was queued is stored first
            EXPECT_TRUE(done);
            EXPECT_EQ(third.nStored, CLiveEvent::kStored);
        }
        control.Services().SetRecords(nullptr);
        control.Services().SetSync(nullptr);
    }
}

}  // namespace
