#pragma once
// CSerialWorker: one thread that runs posted jobs one after another, in the order they were posted.
//
// Post queues a job; PostIfIdle queues it only when nothing runs or waits (a request that arrives
// while a job runs is absorbed by it: the alarm). The thread is started with the first job and ends
// when Stop is called: Stop(true) lets the queued jobs run first, Stop(false) drops them; either way
// Stop waits for the running job. After Stop, posts are refused. Any thread may post; the jobs must
// not call Stop.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CSerialWorker {
public:
    explicit CSerialWorker(std::string name) : m_name(std::move(name)) {}
    ~CSerialWorker() { Stop(false); }
    CSerialWorker(const CSerialWorker&) = delete;
    CSerialWorker& operator=(const CSerialWorker&) = delete;

    // False when the worker was stopped.
    bool Post(std::function<void()> job);
    // False when stopped, or when a job runs or waits (the job is then dropped).
    bool PostIfIdle(std::function<void()> job);
    void Stop(bool runQueued);
    // Allows posting again after Stop (a restarted run, tests).
    void Restart();
    // Waits until no job runs or waits; false after timeoutMs.
    bool WaitIdle(int timeoutMs);
    bool Busy() const;

private:
    bool Enqueue(std::function<void()> job, bool onlyIfIdle);
    void Run();

    const std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    std::thread m_thread;
    bool m_running = false;   // a job is running
    bool m_stopping = false;  // the thread is asked to end
    bool m_stopped = false;   // posts are refused
    bool m_drain = true;
};
