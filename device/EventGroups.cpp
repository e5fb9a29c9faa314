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

void CEventGroups::Submit(CLiveEvent& event, std::function<void()> done) { Queue(event, std::move(done), nullptr); }

void CEventGroups::Queue(CLiveEvent& event, std::function<void()> done, std::shared_ptr<Waiter> waiter)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bStopped && !m_syncer.thread.Joinable()) {
            try {
                if (!m_committer.thread.Joinable())
                    m_committer.thread.Start("the committer of the link's events", [this] { RunCommitter(); },
                                             [this] { Parked(m_committer); });
                m_syncer.thread.Start("the syncer of the link's events", [this] { RunSyncer(); },
                                      [this] { Parked(m_syncer); });
            } catch (const std::exception& e) {
                plat::Log("the event committer could not start (%s); events are stored one by one", e.what());
            }
        }
        if (m_syncer.thread.Joinable() && !m_bStopped && !(m_syncer.parked && m_committer.parked)) {
            m_queue.push_back({&event, std::move(done), std::move(waiter)});
            m_cv.notify_all();
            return;
        }
    }
    Group group;
    group.queued.push_back({&event, std::move(done), std::move(waiter)});
    Begin(group);
    Finish(group);
}

void CEventGroups::Commit(CLiveEvent& event)
{
    auto waiter = std::make_shared<Waiter>();
    Queue(
        event,
        [waiter] {
            std::lock_guard<std::mutex> lock(waiter->mutex);
            waiter->done = true;
            waiter->told.notify_all();
        },
        waiter);
    Group* givenUp = nullptr;
    {
        std::unique_lock<std::mutex> lock(waiter->mutex);
        waiter->told.wait(lock, [&] { return waiter->done || waiter->givenUp; });
        if (waiter->done) return;
        givenUp = waiter->givenUp;
    }
    // Its group stays with a thread parked in exit(): the event goes once no helper works on it.
    SettleShares(*givenUp);
}

void CEventGroups::Parked(Stage& stage)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    stage.parked = true;
    if (stage.group)
        for (const Queued& q : stage.group->queued)
            if (q.waiter) {
                std::lock_guard<std::mutex> told(q.waiter->mutex);
                q.waiter->givenUp = stage.group;
                q.waiter->told.notify_all();
            }
    m_cv.notify_all();
}

void CEventGroups::Work(Stage& stage, Group& group, std::unique_lock<std::mutex>& lock, bool begin, bool finish)
{
    stage.group = &group;
    lock.unlock();
    if (begin) Begin(group);
    if (finish) Finish(group);
    lock.lock();
    stage.group = nullptr;
}

void CEventGroups::RunSyncer()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_handoff ? m_committer.parked : m_bStopped || !m_queue.empty(); });
        // A group handed to a committer that exit() parked: finished here, as every later one.
        std::unique_ptr<Group> group = std::move(m_handoff);
        if (!group) {
            if (m_queue.empty()) break;  // stopped, and nothing left
            group = std::make_unique<Group>();
            group->queued.swap(m_queue);
            Work(m_syncer, *group, lock, true, false);
            if (!m_committer.parked) {
                m_handoff = std::move(group);
                m_cv.notify_all();
                continue;
            }
        }
        Work(m_syncer, *group, lock, false, true);
    }
    m_bSyncerDone = true;
    m_cv.notify_all();
}

void CEventGroups::RunCommitter()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] {
            return m_handoff || m_bSyncerDone || (m_syncer.parked && (m_bStopped || !m_queue.empty()));
        });
        if (std::unique_ptr<Group> group = std::move(m_handoff)) {
            m_cv.notify_all();  // the syncer may take the next group
            Work(m_committer, *group, lock, false, true);
            continue;
        }
        // The syncer has ended and handed over everything; or exit() parked it, and what is queued
        // takes both stages here.
        if (!m_syncer.parked || m_queue.empty()) return;
        Group group;
        group.queued.swap(m_queue);
        Work(m_committer, group, lock, true, true);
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
    SettleShares(group);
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

void CEventGroups::SettleShares(Group& group)
{
    // A helper whose job called exit() never ends its share (plat::ParkedByExit): the share is given
    // up, with nothing of it taken as stored (the terminal is told "not stored" and sends the event
    // again), and nothing of it is taken back (the helper may have stopped anywhere).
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

void CEventGroups::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopped = true;
        m_cv.notify_all();
    }
    m_syncer.thread.Join();  // a thread parked by exit() is let go
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSyncerDone = true;  // also when it never started
        m_cv.notify_all();
    }
    m_committer.thread.Join();
    m_punches.Stop(true);
    m_marks.Stop(true);
}
