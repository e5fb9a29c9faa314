// The report worker: the order of what the page hears, the lists' numbers of rows, one worker at a
// time, and interrupts that stop only the step under way.
#include <chrono>
#include <future>
#include <mutex>

#include "attendance/AttComputeFixture.h"
#include "attendance/db/AttLists.h"
#include "attendance/mng/AttMngFixture.h"
#include "attendance/mng/AttReportMng.h"

namespace {

// Everything the page's page receive, in order, from the worker thread.
struct Heard {
    // Guards the events and the counts: the slots write them on the worker thread while the test
    // body reads them on its own.
    std::mutex mutex;
    std::vector<std::string> events;
    // These stay 0 until a lists event arrives, so a run that never delivers lists reads as all
    // zeros.
    size_t original = 0, detail = 0, summary = 0, daily = 0, exceptions = 0;
    // A promise can be fulfilled once and hands out its future once, so each run that is waited
    // for needs a fresh Heard.
    std::promise<_stAttReportOutcome> ended;

    void Add(const std::string& e)
    {
        std::lock_guard lock(mutex);
        events.push_back(e);
    }
    void Lists(const _stAttReportLists& lists)
    {
        std::lock_guard lock(mutex);
        events.push_back("lists");
        original = lists.originals;
        detail = lists.details.total;
        summary = lists.summary.total;
        daily = lists.daily.total;
        exceptions = lists.exceptions.total;
    }
};

}  // namespace

// Gives three persons a Monday to Friday schedule for 2020 and two punches on each of three days:
// 3 x 3 x 2 = 18 punches. The expected totals in the tests rest on these numbers.
class AttReportMngTest : public AttMngTest {
protected:
    void SetUp() override
    {
        AttMngTest::SetUp();
        const std::string day = f.Period("Day", "09:00:00", "18:00:00", "08:00:00", "10:00:00", "17:00:00", "20:00:00", 480);
        const std::string week = f.Schedule("2020-01-01", "2020-12-31", {day}, {1, 2, 3, 4, 5});
        f.Dept("1", "Sales");
        for (const char* id : {"1", "2", "3"}) {
            persons.push_back(f.User(id, "P", "1"));
            f.Assign(persons.back(), week, "2020-01-01", "2020-12-31");
            for (const char* date : {"2020-05-04", "2020-05-05", "2020-05-06"}) {
                f.Punch(id, std::string(date) + " 08:55:00");
                f.Punch(id, std::string(date) + " 18:05:00");
            }
        }
        // The set-up helpers only count their failures, so this check keeps a half-built database
        // from reaching the test body.
        ASSERT_EQ(f.failures, 0);
    }
    void TearDown() override
    {
        // The wait comes before the slots are cleared, so that they are not replaced under a
        // running worker. The manager is one shared instance, and slots left in place would refer
        // to a Heard that died with its test.
        EXPECT_TRUE(mng->WaitIdle(testwait::kBoundMs));
        mng->SetSlots({});
        AttMngTest::TearDown();
    }
    // The page record into heard; extra runs first on every progress step.
    void Listen(Heard& heard, std::function<void(int, int)> extra = nullptr)
    {
        CAttReportMng::Slots page;
        page.m_pfnProgress = [&heard, extra](int current, int total) {
            // Runs before Add takes the mutex, so an extra that blocks does not lock the test out
            // of heard. An extra that throws leaves its step unrecorded.
            if (extra) extra(current, total);
            heard.Add("progress " + std::to_string(current) + "/" + std::to_string(total));
        };
        page.m_pfnFinished = [&heard](int code) { heard.Add("finished " + std::to_string(code)); };
        page.m_pfnLists = [&heard](const _stAttReportLists& lists) { heard.Lists(lists); };
        page.m_pfnEnded = [&heard](const _stAttReportOutcome& o) {
            heard.Add("ended");
            // Comes after Add, so once the future is ready the "ended" event is already in the
            // list.
            heard.ended.set_value(o);
        };
        mng->SetSlots(page);
    }
    // Waits with a bound and returns what the ended slot passed on. Call it once per Heard,
    // because a second get_future on the same promise throws.
    _stAttReportOutcome Ended(Heard& heard)
    {
        auto future = heard.ended.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::milliseconds(testwait::kBoundMs)), std::future_status::ready);
        return future.get();
    }
    // The default range is Monday 4 to Friday 8 May 2020: five days for three persons, hence the
    // 15 steps and 15 daily rows expected below. Punches exist on the first three days only.
    _stAttReportQuery Query(const char* from = "2020-05-04", const char* to = "2020-05-08")
    {
        return {from, to, 1, persons};
    }

    AttComputeFixture f;
    std::vector<std::string> persons;
    CAttReportMng* mng = CAttReportMng::GetInstance();
};

// Fixes the order of the last four events and the list totals for a complete run, with one person
// given 2300 extra punches.
TEST_F(AttReportMngTest, ProgressThenFinishedThenTheListsThenEnded)
{
    for (int i = 0; i < 2300; ++i) {
        char t[32];
        // Spreads the punches one second apart from 04:00:00, so no two share a time; the last, i
        // = 2299, falls at 04:38:19.
        std::snprintf(t, sizeof t, "2020-05-07 %02d:%02d:%02d", 4 + i / 3600, i / 60 % 60, i % 60);
        f.Punch("1", t);
    }
    Heard heard;
    Listen(heard);
    ASSERT_EQ(mng->StartReport(Query()), CAttReportMng::kStarted);
    const _stAttReportOutcome outcome = Ended(heard);
    EXPECT_FALSE(outcome.bInterrupted);
    EXPECT_EQ(outcome.nComputeResult, 0);
    EXPECT_EQ(outcome.nFetchResult, 0);

    std::lock_guard lock(heard.mutex);
    // Must be an ASSERT: front() and end() - 4 below need that many events to exist.
    ASSERT_GE(heard.events.size(), 5u);
    EXPECT_EQ(heard.events.front(), "progress 0/15");
    const std::vector<std::string> tail(heard.events.end() - 4, heard.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"progress 15/15", "finished 6", "lists", "ended"}));
    EXPECT_EQ(heard.original, 18u + 2300u);
    EXPECT_EQ(heard.summary, 3u);
    // One row for each person and day, 3 x 5, including Friday, which has no punches at all.
    EXPECT_EQ(heard.daily, 15u);
    EXPECT_GT(heard.detail, 0u);
}

// The start lies after the end, so there are no days to compute. The run is still accepted and
// passes through the same events, with a total of 0.
TEST_F(AttReportMngTest, ARangeWithoutDaysFinishesAtOnce)
{
    Heard heard;
    Listen(heard);
    ASSERT_EQ(mng->StartReport(Query("2020-05-08", "2020-05-04")), CAttReportMng::kStarted);
    Ended(heard);
    std::lock_guard lock(heard.mutex);
    EXPECT_EQ(heard.events.at(0), "progress 0/0");
    EXPECT_EQ(heard.events.at(1), "finished 6");
    EXPECT_EQ(heard.events.back(), "ended");
    EXPECT_EQ(heard.daily, 0u);
}

// The thrown type does not derive from std::exception, so a handler for that base alone would miss
// it. The run must still report its end and leave the manager able to start again.
TEST_F(AttReportMngTest, AnyExceptionStillEndsTheRunAndFreesTheWorker)
{
    struct NotAStdException {};
    Heard heard;
    Listen(heard, [](int current, int) {
        if (current == 0) throw NotAStdException{};
    });
    ASSERT_EQ(mng->StartReport(Query()), CAttReportMng::kStarted);
    const _stAttReportOutcome outcome = Ended(heard);
    EXPECT_NE(outcome.nComputeResult, 0) << "a run cut short by an exception is a failed run";
    // The ended slot is called by the worker itself, so the run may not be quite over when Ended
    // returns. Waiting for idle keeps the next StartReport from being answered with kBusy.
    ASSERT_TRUE(mng->WaitIdle(testwait::kBoundMs));
    EXPECT_FALSE(mng->IsRunning());

    Heard again;
    Listen(again);
    EXPECT_EQ(mng->StartReport(Query()), CAttReportMng::kStarted);
    EXPECT_EQ(Ended(again).nComputeResult, 0);
}

TEST_F(AttReportMngTest, OneWorkerAtATimeAndOtherSearchesStopNothing)
{
    // The worker is held at its first progress step while the page tries again and other pages search.
    std::promise<void> release;
    // Shared because the lambda below is stored in a std::function, which needs a copyable
    // callable; a plain future would make it move-only.
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> reached;
    Heard heard;
    Listen(heard, [&, released](int current, int) {
        // Only the first step signals and waits; a second set_value on reached would throw inside
        // the worker.
        if (current == 0) {
            reached.set_value();
            released.wait();
        }
    });
    ASSERT_EQ(mng->StartReport(Query()), CAttReportMng::kStarted);
    // From here until release is set the worker stands inside its first progress step, so the
    // checks that follow surely happen during a run.
    reached.get_future().wait();
    EXPECT_TRUE(mng->IsRunning());
    EXPECT_EQ(mng->StartReport(Query()), CAttReportMng::kBusy);
    for (const std::string& uid : persons) {  // the leave and overtime pages' searches, to their ends
        int total = 0;
        EXPECT_EQ(MakeAttLeaveRows({uid, "2020-05-01", "2020-05-31"})->Count(total), 0);
        EXPECT_EQ(MakeAttOvertimeRows({uid, "2020-05-01", "2020-05-31"})->Count(total), 0);
    }
    // Has to precede Ended, since the worker cannot reach its end while it waits for this.
    release.set_value();
    const _stAttReportOutcome outcome = Ended(heard);
    EXPECT_FALSE(outcome.bInterrupted);
    {
        std::lock_guard lock(heard.mutex);
        // The refused start and the searches must have left the run untouched: it finishes with
        // its usual code and all 15 daily rows.
        EXPECT_NE(std::find(heard.events.begin(), heard.events.end(), "finished 6"), heard.events.end());
        EXPECT_EQ(heard.daily, 15u);
    }
    ASSERT_TRUE(mng->WaitIdle(testwait::kBoundMs));

    Heard again;
    Listen(again);
    EXPECT_EQ(mng->StartReport(Query()), CAttReportMng::kStarted);
    Ended(again);
}

// Interrupt is called on the worker thread from the first progress step, before any day is done.
// It ends only the computation; the fetching of the lists that follows still runs.
TEST_F(AttReportMngTest, AnInterruptStopsTheComputationButTheListsStillCome)
{
    Heard heard;
    Listen(heard, [this](int current, int) {
        if (current == 0) mng->Interrupt();
    });
    ASSERT_EQ(mng->StartReport(Query()), CAttReportMng::kStarted);
    const _stAttReportOutcome outcome = Ended(heard);
    EXPECT_TRUE(outcome.bInterrupted);
    std::lock_guard lock(heard.mutex);
    // Only the code of a complete run is ruled out; whether another finished code is heard is left
    // open.
    EXPECT_EQ(std::find(heard.events.begin(), heard.events.end(), "finished 6"), heard.events.end());
    EXPECT_EQ(heard.original, 18u);  // the punches are listed all the same
    EXPECT_EQ(heard.daily, 0u);      // nothing was computed
    EXPECT_EQ(heard.events.back(), "ended");
}

// Unlike Interrupt, Stop also cancels the steps that would follow, so no list gets any rows. The
// second run shows that the request does not carry over to the next start.
TEST_F(AttReportMngTest, StopEndsTheRunWithoutItsFetchesAndTheNextRunIsWhole)
{
    Heard heard;
    Listen(heard, [this](int current, int) {
        if (current == 0) mng->Stop();
    });
    ASSERT_EQ(mng->StartReport(Query()), CAttReportMng::kStarted);
    EXPECT_TRUE(Ended(heard).bInterrupted);
    {
        std::lock_guard lock(heard.mutex);
        // The sum is 0 both when no lists event came and when it came with empty lists, so either
        // is accepted.
        EXPECT_EQ(heard.original + heard.detail + heard.summary + heard.daily, 0u) << "no step after the stop ran";
        EXPECT_EQ(heard.events.back(), "ended");
    }
    ASSERT_TRUE(mng->WaitIdle(testwait::kBoundMs));

    Heard again;
    Listen(again);
    ASSERT_EQ(mng->StartReport(Query()), CAttReportMng::kStarted);
    EXPECT_FALSE(Ended(again).bInterrupted);
    std::lock_guard lock(again.mutex);
    EXPECT_EQ(again.original, 18u);
    EXPECT_EQ(again.daily, 15u);
}
