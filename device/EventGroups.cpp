#include "device/EventGroups.h"

#include <exception>
#include <functional>

#include "platform/win/Log.h"

namespace {

// A service that throws has stored nothing of its share; the flags it did not set say so.
void Guarded(const char* what, const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        plat::Log("%s: %s", what, e.what());
    } catch (...) {
        plat::Log("%s: unknown exception", what);
    }
}

}  // namespace

void CEventGroups::Commit(CLiveEvent& event)
{
    Waiting me{&event};
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.push_back(&me);
    while (!me.done) {
        if (m_bStoring) {
            m_cv.wait(lock);
            continue;
        }
        // Nobody stores: this thread stores everything waiting, its own event included.
        m_bStoring = true;
        std::vector<Waiting*> group;
        group.swap(m_queue);
        lock.unlock();
        std::vector<CLiveEvent*> events;
        events.reserve(group.size());
        for (Waiting* w : group) events.push_back(w->event);
        StoreGroup(events);
        ++m_nGroups;
        lock.lock();
        for (Waiting* w : group) w->done = true;
        m_bStoring = false;
        m_cv.notify_all();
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
    m_punches.Stop(true);
    m_marks.Stop(true);
}
