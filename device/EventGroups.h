#pragma once
// CEventGroups: the group commit of live events (CLiveEvent, DeviceLinkServices.h).
//
// Events are queued from the terminals' callback threads, prepared. One committer thread of this
// object stores everything queued at the moment it is free as one group, so a group holds what
// arrived while the previous one was stored: one event when the platform is idle, many when
// terminals send at once, and nothing waits on a timer. A group's three shares go at the same time:
// the pass-stored hook's and the watermarks' on two helper threads, the records' on the committer;
// then every event's completion runs, in queue order, on the committer thread.
//
// Lock: m_mutex guards the queue and the thread's state only, never held while storing.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "device/SerialWorker.h"

class CEventGroups {
public:
    explicit CEventGroups(CDeviceLinkServices& services) : m_services(services) {}
    ~CEventGroups() { Stop(); }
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
    struct Queued {
        CLiveEvent* event;
        std::function<void()> done;
    };
    void Run();
    void StoreGroup(const std::vector<CLiveEvent*>& group);

    CDeviceLinkServices& m_services;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Queued> m_queue;
    std::thread m_thread;
    bool m_bStopped = false;
    std::atomic<int> m_nGroups{0};
    CSerialWorker m_punches{"event punches"};
    CSerialWorker m_marks{"event watermarks"};
};
