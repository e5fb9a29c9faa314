/*
 * Runs posted jobs one at a time on a thread that the first accepted job starts. One mutex guards
 * the queue, the counters and the flags; m_cv tells of jobs and of the thread's state, m_roomCv of
 * room in the queue. Senders post directly or take a Room, whose share is counted until it is
 * filled or let go. Stop(true) has two stages: m_stopped refuses plain posts while held rooms are
 * still filled, then m_stopping ends the loop in Run.
 */
#include "device/SerialWorker.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>

#include "platform/win/Log.h"
#include "platform/win/Workers.h"

bool CSerialWorker::Post(std::function<void()> job) { return Post(std::move(job), SIZE_MAX); }

bool CSerialWorker::Post(std::function<void()> job, size_t maxWaiting)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Enqueue({std::move(job)}, maxWaiting, false);
}

// Only queued jobs count against maxWaiting, neither the running job nor the rooms held: with a
// bound of 3, a fourth waiting job is refused.
bool CSerialWorker::Enqueue(Job job, size_t maxWaiting, bool heldRoom)
{
    // Into a room held when Stop(true) came, a job is still taken: Stop waits for it.
    if (m_stopping || (m_stopped && !heldRoom) || m_jobs.size() >= maxWaiting) return false;
    m_waitingBytes += job.bytes;
    m_jobs.push_back(std::move(job));
    if (!m_thread.joinable()) {
        m_threadEnded = false;
        m_thread = plat::Thread([this] { Run(); });
    }
    // Wakes all, because WaitIdle and Stop share m_cv: a single wake-up could go to one of them
    // and leave the job lying.
    m_cv.notify_all();
    return true;
}

bool CSerialWorker::HasRoom(size_t maxWaiting, size_t bytes, size_t maxBytes) const
{
    const size_t jobs = m_jobs.size() + m_heldRooms;
    const size_t held = m_waitingBytes + m_heldBytes;
    // With nothing waiting or held any job fits, else one larger than maxBytes would wait forever.
    // held <= maxBytes is tested first so that the subtraction cannot wrap: with maxBytes 100 and
    // held 70, 30 bytes fit and 31 do not.
    return jobs == 0 || (jobs < maxWaiting && held <= maxBytes && bytes <= maxBytes - held);
}

CSerialWorker::Room CSerialWorker::WaitForRoom(size_t maxWaiting, size_t bytes, size_t maxBytes)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_roomWaiters;
    m_roomCv.wait(lock, [&] { return m_stopped || !m_holdingBack || HasRoom(maxWaiting, bytes, maxBytes); });
    --m_roomWaiters;
    // Stop(true) may be waiting for m_roomWaiters to reach 0. The lock is kept until the room is
    // counted, so Stop cannot slip in between the two.
    m_roomCv.notify_all();
    // Once senders are held no more, room is given also while Stop(true) waits for what they post.
    if (m_stopping || (m_stopped && m_holdingBack)) return {};
    ++m_heldRooms;
    m_heldBytes += bytes;
    return Room(this, bytes);
}

bool CSerialWorker::Room::Post(std::function<void()> job, size_t bytes)
{
    if (!m_worker) return false;
    CSerialWorker& w = *m_worker;
    std::lock_guard<std::mutex> lock(w.m_mutex);
    m_worker = nullptr;
    --w.m_heldRooms;
    w.m_heldBytes -= m_bytes;
    // The bounds were settled when the room was given, so none applies here; min keeps the job
    // from counting more bytes than were reserved.
    const bool queued = w.Enqueue({std::move(job), std::min(bytes, m_bytes)}, SIZE_MAX, true);
    w.m_roomCv.notify_all();
    return queued;
}

void CSerialWorker::Room::LetGo()
{
    if (!m_worker) return;
    CSerialWorker& w = *m_worker;
    std::lock_guard<std::mutex> lock(w.m_mutex);
    m_worker = nullptr;
    --w.m_heldRooms;
    w.m_heldBytes -= m_bytes;
    w.m_roomCv.notify_all();
}

// Must come before Stop(true) if waiting senders are still to post: while m_holdingBack is set, a
// stop sends them back with an empty Room.
void CSerialWorker::StopHoldingBack()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdingBack = false;
    m_roomCv.notify_all();
}

size_t CSerialWorker::RoomWaiters() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_roomWaiters;
}

void CSerialWorker::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty() || (m_stopping && !m_drain)) break;
        std::function<void()> job = std::move(m_jobs.front().run);
        m_waitingBytes -= m_jobs.front().bytes;
        m_jobs.pop_front();
        m_roomCv.notify_all();
        // Set before the lock is released, so WaitIdle and Busy cannot take the moment between pop
        // and run for idle.
        m_running = true;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            plat::Log("%s: a job ended with an exception: %s", m_name.c_str(), e.what());
        } catch (...) {
            plat::Log("%s: a job ended with an exception", m_name.c_str());
        }
        lock.lock();
        m_running = false;
        m_cv.notify_all();
    }
    m_jobs.clear();
    m_waitingBytes = 0;
    m_running = false;
    m_threadEnded = true;
    m_cv.notify_all();
}

void CSerialWorker::Stop(bool runQueued)
{
    std::thread thread;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_roomCv.notify_all();
        // The rooms held now, and those given to the callers held back once they are held no more, are
        // filled (or let go) before the thread is told to end.
        if (runQueued)
            m_roomCv.wait(lock, [this] { return m_heldRooms == 0 && (m_holdingBack || m_roomWaiters == 0); });
        m_stopping = true;
        m_drain = runQueued;
        if (!runQueued) {
            m_jobs.clear();
            m_waitingBytes = 0;
        }
        // Moved out so that the join runs without m_mutex, which Run needs to finish; a later Stop
        // finds no thread to join.
        thread = std::move(m_thread);
        m_cv.notify_all();
        // A job that called exit() never returns: its thread stays in exit() until the process ends
        // (plat::ParkedByExit), and the close path that stops this worker must not wait for it.
        if (thread.joinable()) {
            const std::thread::id id = thread.get_id();
            if (!plat::WaitUnlessParked(m_cv, lock, id, [this] { return m_threadEnded; })) {
                plat::Log("%s: a job called exit(); its thread is let go, %zu queued job(s) not run", m_name.c_str(),
                          m_jobs.size());
                thread.detach();
            }
        }
    }
    if (thread.joinable()) thread.join();
}

// Changes nothing while m_thread still holds a thread, that is, until Stop has taken it.
void CSerialWorker::Restart()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable()) return;
    m_stopped = false;
    m_stopping = false;
    m_holdingBack = true;
}

bool CSerialWorker::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_running && m_jobs.empty(); });
}

bool CSerialWorker::Busy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running || !m_jobs.empty();
}

bool CSerialWorker::JobCalledExit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread.joinable() && !m_threadEnded && plat::IsParkedByExit(m_thread.get_id());
}
