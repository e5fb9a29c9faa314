#include "device/EventGroups.h"

#include <chrono>
#include <exception>
#include <functional>

#include "device/Guarded.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"

struct CEventGroups::Group {
    std::vector<Queued> queued;
    std::vector<CLiveEvent*> events, punched;
    // The shares on the helper threads still running.
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    bool punching = false, marking = false;
};

CEventGroups::CEventGroups(CDeviceLinkServices& services) : m_services(services) {}

CEventGroups::~CEventGroups() { Stop(); }

void CEventGroups::Submit(CLiveEvent& event, std::function<void()> done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bStopped && !m_syncer.joinable()) {
            try {
                if (!m_committer.joinable()) m_committer = plat::Thread([this] { RunCommitter(); });
                m_syncer = plat::Thread([this] { RunSyncer(); });
            } catch (const std::exception& e) {
                plat::Log("the event committer could not start (%s); events are stored one by one", e.what());
            }
        }
        if (m_syncer.joinable() && !m_bStopped) {
            m_queue.push_back({&event, std::move(done)});
            m_cv.notify_all();
            return;
        }
    }
    Group group;
    group.queued.push_back({&event, std::move(done)});
    Begin(group);
    Finish(group);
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

void CEventGroups::RunSyncer()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return (m_bStopped || !m_queue.empty()) && !m_handoff; });
        if (m_queue.empty()) break;  // stopped, and nothing left
        auto group = std::make_unique<Group>();
        group->queued.swap(m_queue);
        lock.unlock();
        Begin(*group);
        lock.lock();
        m_handoff = std::move(group);
        m_cv.notify_all();
    }
    m_bSyncerDone = true;
    m_cv.notify_all();
}

void CEventGroups::RunCommitter()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_handoff || m_bSyncerDone; });
        if (!m_handoff) return;  // the syncer has ended and handed over everything
        std::unique_ptr<Group> group = std::move(m_handoff);
        m_cv.notify_all();  // the syncer may take the next group
        lock.unlock();
        Finish(*group);
        lock.lock();
    }
}

void CEventGroups::Begin(Group& group)
{
    for (const Queued& q : group.queued) {
        CLiveEvent* e = q.event;
        group.events.push_back(e);
        e->bMarked = false;
        e->nPunchRow = 0;
        e->bPunched = !(e->nType == kEventPass && e->bKnownPerson);
        if (!e->bPunched) group.punched.push_back(e);
    }
    // A share goes to its helper thread; when the helper is stopped, it runs here.
    auto share = [&group](CSerialWorker& worker, bool& running, const std::function<void()>& job) {
        {
            std::lock_guard<std::mutex> lock(group.mutex);
            ++group.running;
            running = true;
        }
        const bool posted = worker.Post([&group, &running, job] {
            job();
            std::lock_guard<std::mutex> lock(group.mutex);
            --group.running;
            running = false;
            group.ended.notify_all();
        });
        if (!posted) {
            {
                std::lock_guard<std::mutex> lock(group.mutex);
                --group.running;
                running = false;
            }
            job();
        }
    };
    if (!group.punched.empty())
        share(m_punches, group.punching, [this, &group] {
            Guarded("event punches", [&] { m_services.PassStored().OnPassesStored(group.punched); });
        });
    share(m_marks, group.marking, [this, &group] {
        Guarded("event watermarks", [&] { m_services.Sync().UpdateSynchronousBeginTimes(group.events); });
    });
    Guarded("event pictures", [&] { m_services.Records().SyncEvents(group.events); });
}

void CEventGroups::Finish(Group& group)
{
    Guarded("event records", [&] { m_services.Records().CommitEvents(group.events); });
    {
        // A helper whose job called exit() never ends its share (plat::ParkedByExit): the share is
        // given up, with nothing of it taken as stored (the terminal is told "not stored" and sends
        // the event again), and nothing of it is taken back (the helper may have stopped anywhere).
        std::unique_lock<std::mutex> lock(group.mutex);
        while (!group.ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return group.running == 0; })) {
            const bool punchesGone = group.punching && m_punches.JobCalledExit();
            const bool marksGone = group.marking && m_marks.JobCalledExit();
            if (group.running > int(punchesGone) + int(marksGone)) continue;
            if (punchesGone)
                for (CLiveEvent* e : group.punched) {
                    e->bPunched = false;
                    e->nPunchRow = 0;
                }
            if (marksGone)
                for (CLiveEvent* e : group.events) e->bMarked = false;
            break;
        }
    }
    // The punches went in beside the records: those of passes whose record failed are taken back
    // before any terminal hears of the group.
    std::vector<CLiveEvent*> unstored;
    for (CLiveEvent* e : group.punched)
        if (e->nPunchRow && e->nStored != CLiveEvent::kStored && e->nStored != CLiveEvent::kStoredBefore)
            unstored.push_back(e);
    if (!unstored.empty())
        Guarded("event punches taken back", [&] { m_services.PassStored().OnPassesNotStored(unstored); });
    ++m_nGroups;
    for (Queued& q : group.queued)
        if (q.done) Guarded("event completion", q.done);
}

void CEventGroups::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopped = true;
        m_cv.notify_all();
    }
    if (m_syncer.joinable()) m_syncer.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSyncerDone = true;  // also when it never started
        m_cv.notify_all();
    }
    if (m_committer.joinable()) m_committer.join();
    m_punches.Stop(true);
    m_marks.Stop(true);
}
