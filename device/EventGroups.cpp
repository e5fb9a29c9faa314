#include "device/EventGroups.h"

#include <exception>
#include <functional>

#include "device/Guarded.h"
#include "platform/win/Log.h"

void CEventGroups::Submit(CLiveEvent& event, std::function<void()> done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bStopped && !m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::exception& e) {
                plat::Log("the event committer could not start (%s); events are stored one by one", e.what());
            }
        }
        if (m_thread.joinable() && !m_bStopped) {
            m_queue.push_back({&event, std::move(done)});
            m_cv.notify_all();
            return;
        }
    }
    StoreGroup({&event});
    ++m_nGroups;
    if (done) done();
}

void CEventGroups::Commit(CLiveEvent& event)
{
    std::mutex mutex;
    std::condition_variable stored;
    bool done = false;
    Submit(event, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        stored.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    stored.wait(lock, [&] { return done; });
}

void CEventGroups::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_bStopped || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopped, and nothing left
        std::vector<Queued> group;
        group.swap(m_queue);
        lock.unlock();
        std::vector<CLiveEvent*> events;
        events.reserve(group.size());
        for (const Queued& q : group) events.push_back(q.event);
        StoreGroup(events);
        ++m_nGroups;
        for (Queued& q : group)
            if (q.done) Guarded("event completion", q.done);
        lock.lock();
    }
}

void CEventGroups::StoreGroup(const std::vector<CLiveEvent*>& group)
{
    std::vector<CLiveEvent*> punched;
    for (CLiveEvent* e : group) {
        e->bMarked = false;
        e->bPunched = !(e->nType == kEventPass && e->bKnownPerson);
        if (!e->bPunched) punched.push_back(e);
    }
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    // A share goes to its helper thread; when the helper is stopped, it runs here.
    auto share = [&](CSerialWorker& worker, const std::function<void()>& job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        const bool posted = worker.Post([&, job] {
            job();
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            ended.notify_all();
        });
        if (!posted) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                --running;
            }
            job();
        }
    };
    if (!punched.empty())
        share(m_punches, [&] { Guarded("event punches", [&] { m_services.PassStored().OnPassesStored(punched); }); });
    share(m_marks, [&] { Guarded("event watermarks", [&] { m_services.Sync().UpdateSynchronousBeginTimes(group); }); });
    Guarded("event records", [&] { m_services.Records().CommitEvents(group); });
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [&] { return running == 0; });
}

void CEventGroups::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopped = true;
        m_cv.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    m_punches.Stop(true);
    m_marks.Stop(true);
}
