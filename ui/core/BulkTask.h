#pragma once
// ui::BulkTask<Row>: one long job over many targets (distribution to terminals, import, record
// synchronisation, data clearance, report computation). Each target has a progress row (the Parts'
// _stDeviceProgress and their kind); the job runs on one worker, reports every changed row and ends
// with one outcome, always: after a full run, after Cancel, after a failure, after an exception.
// A failure on one target is counted and the job goes on with the next.
//
//   ui::BulkTask<_stDeviceProgress> task;
//   task.SetTargets(rows);
//   task.SetSinks(onRow, onDone);           // or ui::PostBulkTo (ui/BulkTaskView.h) for a page
//   task.Start("distribution", [](auto& job) {
//       job.ForEachTarget([&](size_t i, _stDeviceProgress& row) { ...; return ok; });
//   });
//
// Threads and ownership. The task owns its rows; the body runs on a worker and changes rows only
// through the Job (on a copy, stored back under the task's lock); the sinks run on the worker with copies (a page posts them
// to the UI thread and never reads the task's rows from there). Cancel may be called from any thread;
// the body sees it through Cancelled() and ForEachTarget stops before the next target. The program's
// stop (plat::RequestStop, when it closes) cancels every run the same way. The destructor cancels and
// waits for the worker. One run at a time: Start refuses while a run is active. A body that called
// exit() never returns (its thread stays in exit() until the program's close path ends the process:
// plat::ParkedByExit): no wait waits for it, and its run stays active.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Log.h"
#include "platform/win/Workers.h"

namespace ui {

struct BulkOutcome {
    int targets = 0;
    int succeeded = 0;  // targets whose step reported success
    int failed = 0;     // targets whose step failed or threw
    bool cancelled = false;
    bool aborted = false;  // the body itself threw, or the worker could not start
};

template <class Row>
class BulkTask {
public:
    using RowSink = std::function<void(size_t index, const Row& row)>;
    using DoneSink = std::function<void(const BulkOutcome& outcome)>;

    class Job {
    public:
        bool Cancelled() const { return task_.Stopped(); }
        size_t Targets() const { return task_.TargetCount(); }
        Row RowOf(size_t i) const { return task_.RowCopy(i); }
        // Changes row i under the task's lock and reports a copy.
        void Update(size_t i, const std::function<void(Row&)>& change) { task_.UpdateRow(i, change); }
        // Runs step for every target in order until cancelled. A step returns true for success; false
        // or an exception counts the target as failed and the next one follows. The row a step changes
        // is reported after the step.
        void ForEachTarget(const std::function<bool(size_t i, Row& row)>& step)
        {
            for (size_t i = 0; i < Targets() && !Cancelled(); ++i) {
                bool ok = false;
                try {
                    Update(i, [&](Row& row) { ok = step(i, row); });
                } catch (const std::exception& e) {
                    plat::Log("bulk task target %zu: %s", i, e.what());
                } catch (...) {
                    plat::Log("bulk task target %zu failed", i);
                }
                Count(ok);
            }
        }
        // For bodies that settle targets themselves.
        void Count(bool ok) { ok ? ++outcome_.succeeded : ++outcome_.failed; }

    private:
        friend class BulkTask;
        explicit Job(BulkTask& task) : task_(task) {}
        BulkTask& task_;
        BulkOutcome outcome_;
    };

    BulkTask() = default;
    ~BulkTask()
    {
        Cancel();
        Wait();
    }
    BulkTask(const BulkTask&) = delete;
    BulkTask& operator=(const BulkTask&) = delete;

    void SetSinks(RowSink onRow, DoneSink onDone)
    {
        std::lock_guard lock(lock_);
        onRow_ = std::move(onRow);
        onDone_ = std::move(onDone);
    }
    // Refused (false) while a run is active.
    bool SetTargets(std::vector<Row> rows)
    {
        std::lock_guard lock(lock_);
        if (running_) return false;
        rows_ = std::move(rows);
        return true;
    }
    std::vector<Row> Rows() const
    {
        std::lock_guard lock(lock_);
        return rows_;
    }
    bool Running() const
    {
        std::lock_guard lock(lock_);
        return running_;
    }
    void Cancel() { cancel_ = true; }
    // Returns once no run is active (its outcome delivered), or its body called exit(). Not from a sink.
    void Wait()
    {
        std::unique_lock lock(lock_);
        while (!idle_.wait_for(lock, std::chrono::milliseconds(50), [this] { return !running_; }))
            if (worker_ != std::thread::id() && plat::IsParkedByExit(worker_)) return;
    }

    // Starts body on a worker. False when a run is active; when the worker cannot start, the outcome
    // (aborted) is still delivered, on this thread.
    bool Start(const std::string& name, std::function<void(Job&)> body)
    {
        {
            std::lock_guard lock(lock_);
            if (running_) return false;
            running_ = true;
        }
        cancel_ = false;
        bool started = plat::StartWorker(name, [this, name, body = std::move(body)] {
            {
                std::lock_guard lock(lock_);
                worker_ = std::this_thread::get_id();
            }
            Job job(*this);
            try {
                body(job);
            } catch (const std::exception& e) {
                plat::Log("%s: %s", name.c_str(), e.what());
                job.outcome_.aborted = true;
            } catch (...) {
                plat::Log("%s failed", name.c_str());
                job.outcome_.aborted = true;
            }
            Finish(job.outcome_);
        });
        if (!started) {
            BulkOutcome outcome;
            outcome.aborted = true;
            Finish(outcome);
        }
        return true;
    }

private:
    bool Stopped() const { return cancel_.load() || plat::StopRequested(); }
    size_t TargetCount() const
    {
        std::lock_guard lock(lock_);
        return rows_.size();
    }
    Row RowCopy(size_t i) const
    {
        std::lock_guard lock(lock_);
        return i < rows_.size() ? rows_[i] : Row{};
    }
    // The change runs on a copy, outside the lock (a step may talk to a terminal for seconds); the
    // copy is stored and reported, also when the change throws half-way.
    void UpdateRow(size_t i, const std::function<void(Row&)>& change)
    {
        Row row;
        {
            std::lock_guard lock(lock_);
            if (i >= rows_.size()) return;
            row = rows_[i];
        }
        struct Store {
            BulkTask& task;
            size_t i;
            Row& row;
            ~Store()
            {
                RowSink sink;
                {
                    std::lock_guard lock(task.lock_);
                    task.rows_[i] = row;
                    sink = task.onRow_;
                }
                if (sink) sink(i, row);
            }
        } store{*this, i, row};
        change(row);
    }
    void Finish(BulkOutcome outcome)
    {
        DoneSink sink;
        {
            std::lock_guard lock(lock_);
            outcome.targets = static_cast<int>(rows_.size());
            outcome.cancelled = Stopped();
            sink = onDone_;
        }
        if (sink) sink(outcome);
        std::lock_guard lock(lock_);
        running_ = false;
        worker_ = {};
        idle_.notify_all();
    }

    mutable std::mutex lock_;
    std::condition_variable idle_;
    std::vector<Row> rows_;
    RowSink onRow_;
    DoneSink onDone_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    std::thread::id worker_;  // the thread of the run's body, while it runs
};

}  // namespace ui
