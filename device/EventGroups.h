#pragma once
// CEventGroups: the group commit of live events (CLiveEvent, DeviceLinkServices.h).
//
// Events are queued from the terminals' callback threads, prepared. A group is everything queued at
// the moment the pipeline can take it: one event when the platform is idle, many when terminals send
// at once, and nothing waits on a timer. A group goes through two stages on two threads of this
// object, so that one group's pictures reach the disk while the group before it commits:
//  1. the syncer takes the group, hands the pass-stored hook's and the watermarks' shares to two
//     helper threads, and syncs the group's pictures (IRecordServices::SyncEvents);
//  2. the committer commits the group's records (CommitEvents), waits for the two shares, takes
//     back the punches of passes whose record failed (IPassStoredHook::OnPassesNotStored), and then
//     runs every event's completion, in queue order.
// The syncer takes the next group only once the committer has taken the previous one, so at most
// two groups are on their way and a group holds what arrived meanwhile. An event is completed only
// after every commit holding a share of it; a share whose helper called exit() (and so never ends it)
// is given up, and its events are answered "not stored".
//
// A thread of the two that calls exit() stays in it (plat::ParkedByExit) with the group it worked on:
// that group is given up (a Commit of one of its events returns once the helpers' shares of it ended,
// its event not stored unless the commit had stored it; a Submit's completion never runs), the other
// thread takes both stages of every later group, and Stop lets the parked thread go.
//
// Lock: m_mutex guards the queues and the threads' state only, never held while storing.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "device/SerialWorker.h"
#include "platform/win/Workers.h"

class CEventGroups {
public:
    explicit CEventGroups(CDeviceLinkServices& services);
    ~CEventGroups();
    CEventGroups(const CEventGroups&) = delete;
    CEventGroups& operator=(const CEventGroups&) = delete;

    // Queues a prepared event; done runs on the committer thread once the group holding it is stored.
    // The event must live until then. After Stop the event is stored on the calling thread at once.
    void Submit(CLiveEvent& event, std::function<void()> done);
    // Queues the event and returns when the group holding it is stored.
    void Commit(CLiveEvent& event);
    // Stores what is queued and ends the threads; later events are stored on their own threads.
    void Stop();
    // Groups stored so far (diagnostics, tests).
    int GroupsStored() const { return m_nGroups; }

private:
    struct Group;
    // A Commit's wait: told when the event is stored, or when its group is given up.
    struct Waiter {
        std::mutex mutex;
        std::condition_variable told;
        bool done = false;
        Group* givenUp = nullptr;
    };
    struct Queued {
        CLiveEvent* event;
        std::function<void()> done;
        std::shared_ptr<Waiter> waiter;  // a Commit's
    };
    // One of the two threads: the group it works on now, and whether exit() parked it (then it never
    // ends that group). Both under m_mutex.
    struct Stage {
        plat::JoinableThread thread;
        Group* group = nullptr;
        bool parked = false;
    };
    void Queue(CLiveEvent& event, std::function<void()> done, std::shared_ptr<Waiter> waiter);
    void RunSyncer();
    void RunCommitter();
    // On a thread that exit() parks: its group is given up.
    void Parked(Stage& stage);
    // Runs the group's first stage, its second, or both, on the stage's thread; lock held on entry and
    // on return.
    void Work(Stage& stage, Group& group, std::unique_lock<std::mutex>& lock, bool begin, bool finish);
    // The first stage of a group: its shares handed out, its pictures synced.
    void Begin(Group& group);
    // The second stage: its records committed, its shares waited for, its completions run.
    void Finish(Group& group);
    // Waits for the helpers' shares of the group, or gives up those whose helper called exit().
    void SettleShares(Group& group);

    CDeviceLinkServices& m_services;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Queued> m_queue;
    std::unique_ptr<Group> m_handoff;  // synced, waiting for the committer
    bool m_bSyncerDone = false;
    Stage m_syncer, m_committer;
    bool m_bStopped = false;
    std::atomic<int> m_nGroups{0};
    CSerialWorker m_punches{"event punches"};
    CSerialWorker m_marks{"event watermarks"};
};
