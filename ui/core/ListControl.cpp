/*
 * Runs a list's queries and jobs on workers and lets their results through to the page's callbacks
 * one at a time. BeginQuery gives a query its number, the worker carries it along, and Deliver
 * drops what comes under an older one. Job results and the changed notice take the same lock but
 * pass no such test, so they arrive whatever query is current. StartWorker counts live workers for
 * WaitIdle.
 */
#include "ui/core/ListControl.h"

#include "platform/win/Log.h"
#include "platform/win/Workers.h"

namespace ui {

void ListControlBase::SetPageCallbacks(const PageCallbacks& callbacks)
{
    std::lock_guard lock(deliver_);
    callbacks_ = callbacks;
}

unsigned ListControlBase::BeginQuery(bool search)
{
    // Taking the delivery lock waits out a callback of the older query that is under way; after it,
    // none can start.
    std::lock_guard deliver(deliver_);
    // The reset and the new number share data_, so a worker that compares its number under that
    // lock cannot store old rows after the reset. Lock order: deliver_, then data_.
    std::lock_guard data(data_);
    ResetForQuery(search);
    const unsigned query = ++query_;
    if (search) search_ = query;
    return query;
}

unsigned ListControlBase::StartSearch(int perPage)
{
    unsigned query = BeginQuery(true);
    if (!StartWorker("list search", [this, query, perPage] { RunQuery(query, 0, perPage, true); }))
        DeliverStatus(query, PAGE_STATUS_NO_DATA);
    return query;
}

unsigned ListControlBase::StartPage(int first, int perPage)
{
    unsigned query = BeginQuery(false);
    if (!StartWorker("list page", [this, query, first, perPage] { RunQuery(query, first, perPage, false); }))
        DeliverStatus(query, PAGE_STATUS_NO_DATA);
    return query;
}

unsigned ListControlBase::CurrentQuery() const
{
    return query_.load();
}

unsigned ListControlBase::CurrentSearch() const
{
    return search_.load();
}

bool ListControlBase::IsCurrent(unsigned query) const
{
    return query == query_.load();
}

bool ListControlBase::StartJob(const std::string& name, std::function<int()> job)
{
    auto report = [this](int result) {
        std::lock_guard lock(deliver_);
        if (callbacks_.result) callbacks_.result(result);
    };
    bool started = StartWorker(name, [job = std::move(job), report, name] {
        int result = 2;
        try {
            result = job();
        } catch (const std::exception& e) {
            plat::Log("%s: %s", name.c_str(), e.what());
        } catch (...) {
            plat::Log("%s: failed", name.c_str());
        }
        report(result);
    });
    // No worker ran, so the failure is reported on the calling thread.
    if (!started) report(2);
    return started;
}

bool ListControlBase::StartWorker(const std::string& name, std::function<void()> body)
{
    {
        // Counted before the start, so a WaitIdle called right after cannot see zero while the
        // body is still to run.
        std::lock_guard lock(workers_);
        ++live_;
    }
    auto done = [this] {
        std::lock_guard lock(workers_);
        --live_;
        // Notified with workers_ held: a waiter cannot return, and its owner cannot destroy idle_,
        // before this call is over.
        idle_.notify_all();
    };
    bool started = plat::StartWorker(name, [body = std::move(body), done] {
        try {
            body();
        } catch (...) {
            done();
            throw;  // logged by the worker guard
        }
        done();
    });
    // Without a worker nobody else takes the count back, and WaitIdle would wait forever.
    if (!started) done();
    return started;
}

void ListControlBase::WaitIdle()
{
    std::unique_lock lock(workers_);
    idle_.wait(lock, [this] { return live_ == 0; });
}

template <class Fn>
bool ListControlBase::Deliver(unsigned query, Fn fn)
{
    // Held across the test and the callback, so no new query can begin in between; a callback that
    // started one would block on this same mutex.
    std::lock_guard lock(deliver_);
    if (!IsCurrent(query)) return false;
    fn(callbacks_);
    return true;
}

bool ListControlBase::DeliverRow(unsigned query, unsigned row, int itemNumber, const void* item)
{
    return Deliver(query, [&](const PageCallbacks& c) {
        if (c.row) c.row(row, itemNumber, item);
    });
}

bool ListControlBase::DeliverCount(unsigned query, int total)
{
    return Deliver(query, [&](const PageCallbacks& c) {
        if (c.count) c.count(total);
    });
}

bool ListControlBase::DeliverStatus(unsigned query, int status)
{
    return Deliver(query, [&](const PageCallbacks& c) {
        if (c.status) c.status(status);
    });
}

void ListControlBase::NotifyListChanged()
{
    std::lock_guard lock(deliver_);
    if (callbacks_.changed) callbacks_.changed();
}

}  // namespace ui
