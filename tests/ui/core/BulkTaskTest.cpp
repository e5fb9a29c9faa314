// The bulk task without widgets: a failing or throwing target does not stop the others, Cancel stops
// before the next target, and the outcome is delivered on every path; a body that called exit() holds
// no wait.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/Wait.h"
#include "ui/core/BulkTask.h"

namespace {

struct Progress {
    int target = 0;
    int sent = 0;
    int failed = 0;
};

class Bulk : public ::testing::Test {
protected:
    void SetUp() override
    {
        task.SetTargets({{1}, {2}, {3}, {4}});
        task.SetSinks(
            [this](size_t i, const Progress& row) {
                std::lock_guard l(m);
                reported.push_back(static_cast<int>(i) * 100 + row.sent);
            },
            [this](const ui::BulkOutcome& o) {
                std::lock_guard l(m);
                outcomes.push_back(o);
                done.notify_all();
            });
    }
    ui::BulkOutcome Wait()
    {
        std::unique_lock l(m);
        EXPECT_TRUE(done.wait_for(l, std::chrono::milliseconds(testwait::kBoundMs), [&] { return !outcomes.empty(); }));
        ui::BulkOutcome o = outcomes.empty() ? ui::BulkOutcome{} : outcomes.back();
        outcomes.clear();
        return o;
    }
    std::mutex m;
    std::condition_variable done;
    std::vector<int> reported;
    std::vector<ui::BulkOutcome> outcomes;
    ui::BulkTask<Progress> task;
};
}  // namespace

TEST_F(Bulk, AFailureDoesNotStopTheOtherTargets)
{
    ASSERT_TRUE(task.Start("send", [](ui::BulkTask<Progress>::Job& job) {
        job.ForEachTarget([](size_t, Progress& row) {
            row.sent = 1;
            if (row.target == 2) return false;
            if (row.target == 3) throw std::runtime_error("terminal gone");
            return true;
        });
    }));
    ui::BulkOutcome o = Wait();
    EXPECT_EQ(o.targets, 4);
    EXPECT_EQ(o.succeeded, 2);
    EXPECT_EQ(o.failed, 2);
    EXPECT_FALSE(o.cancelled);
    EXPECT_FALSE(o.aborted);
    EXPECT_EQ(reported, (std::vector<int>{1, 101, 201, 301}));  // the thrown target's row is reported too
    for (const Progress& p : task.Rows()) EXPECT_EQ(p.sent, 1);
}

TEST_F(Bulk, CancelStopsBeforeTheNextTargetAndTheOutcomeStillComes)
{
    std::mutex gate;
    std::atomic<bool> reached{false};
    gate.lock();
    ASSERT_TRUE(task.Start("send", [&](ui::BulkTask<Progress>::Job& job) {
        job.ForEachTarget([&](size_t i, Progress& row) {
            if (i == 1) {
                reached = true;
                std::lock_guard wait(gate);  // the test cancels meanwhile
            }
            row.sent = 1;
            return true;
        });
    }));
    EXPECT_FALSE(task.Start("again", [](auto&) {}));  // one run at a time
    while (!reached) std::this_thread::yield();
    task.Cancel();
    gate.unlock();
    ui::BulkOutcome o = Wait();
    EXPECT_TRUE(o.cancelled);
    EXPECT_EQ(o.succeeded, 2);  // the target under way finishes; none starts after
    EXPECT_EQ(task.Rows()[2].sent, 0);

    // A body that throws is an aborted outcome, still delivered; the next run starts afresh.
    ASSERT_TRUE(WaitFor([&] { return !task.Running(); }));
    ASSERT_TRUE(task.Start("broken", [](auto&) { throw std::runtime_error("no list"); }));
    o = Wait();
    EXPECT_TRUE(o.aborted);
    EXPECT_FALSE(o.cancelled);
}

// A body that called exit() never returns (here: its thread marked so, and blocked for good): the wait
// for its run, and the task's destructor after it, wait for it no more.
TEST_F(Bulk, ABodyThatCalledExitIsWaitedForNoMore)
{
    ASSERT_TRUE(task.Start("send", [](auto&) {
        plat::ParkedByExit();
        for (;;) ::pause();
    }));
    task.Wait();
    EXPECT_TRUE(task.Running());  // its run never ends
    EXPECT_TRUE(outcomes.empty());
}
