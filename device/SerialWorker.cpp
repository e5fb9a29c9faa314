#include "device/SerialWorker.h"

#include <chrono>
#include <cstdint>
#include <exception>

#include "platform/win/Log.h"

bool CSerialWorker::Post(std::function<void()> job) { return Enqueue({std::move(job)}, SIZE_MAX, SIZE_MAX); }

bool CSerialWorker::Post(std::function<void()> job, size_t maxWaiting)
{
    return Enqueue({std::move(job)}, maxWaiting, SIZE_MAX);
}

bool CSerialWorker::Post(std::function<void()> job, size_t maxWaiting, size_t bytes, size_t maxBytes)
{
    return Enqueue({std::move(job), bytes}, maxWaiting, maxBytes);
}

bool CSerialWorker::Enqueue(Job job, size_t maxWaiting, size_t maxBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped) return false;
    if (m_jobs.size() >= maxWaiting || job.bytes > maxBytes || m_waitingBytes > maxBytes - job.bytes) return false;
    m_waitingBytes += job.bytes;
    m_jobs.push_back(std::move(job));
    if (!m_thread.joinable()) {
        m_stopping = false;
        m_thread = std::thread([this] { Run(); });
    }
    m_cv.notify_all();
    return true;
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
    m_cv.notify_all();
}

void CSerialWorker::Stop(bool runQueued)
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_stopping = true;
        m_drain = runQueued;
        if (!runQueued) {
            m_jobs.clear();
            m_waitingBytes = 0;
        }
        thread = std::move(m_thread);
        m_cv.notify_all();
    }
    if (thread.joinable()) thread.join();
}

void CSerialWorker::Restart()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) m_stopped = false;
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
