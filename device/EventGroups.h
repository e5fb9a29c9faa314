#pragma once
// CEventGroups: the group commit of live events (CLiveEvent, DeviceLinkServices.h).
//
// Each terminal's events arrive on that terminal's own callback thread and wait there for their
// answer. A thread that brings an event while no group is being stored stores every event waiting
// at that moment as one group, its own included; events that arrive meanwhile wait for the next
// group, which one of their threads then stores. So a group holds what arrived during the previous
// one: one event when the platform is idle, one per busy terminal under load, and no thread waits
// on a timer. A group's three shares go at the same time: the pass-stored hook's and the watermarks'
// on two helper threads of this object, the records' on the storing thread itself; Commit returns
// when all three have ended. Lock: m_mutex guards the queue only and is never held while storing.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "device/SerialWorker.h"

class CEventGroups {
public:
    explicit CEventGroups(CDeviceLinkServices& services) : m_services(services) {}
    ~CEventGroups() { Stop(); }
    CEventGroups(const CEventGroups&) = delete;
    CEventGroups& operator=(const CEventGroups&) = delete;

    // Stores the event (prepared) with the others waiting now and returns when the group holding it
    // has been stored. Any thread.
    void Commit(CLiveEvent& event);
    // Ends the helper threads once no event can arrive any more; a group stored later runs its three
    // shares one after another on its own thread.
    void Stop();
    // Groups stored so far (diagnostics, tests).
    int GroupsStored() const { return m_nGroups; }

private:
    struct Waiting {
        CLiveEvent* event;
        bool done = false;
    };
    void StoreGroup(const std::vector<CLiveEvent*>& group);

    CDeviceLinkServices& m_services;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Waiting*> m_queue;
    bool m_bStoring = false;
    std::atomic<int> m_nGroups{0};
    CSerialWorker m_punches{"event punches"};
    CSerialWorker m_marks{"event watermarks"};
};
