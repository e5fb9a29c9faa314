#pragma once
// CSerialWorker: one thread that runs posted jobs one after another, in the order they were posted.
//
// Post queues a job, without a bound or with a bound on the jobs waiting (the alarm: a job posted
// while the queue is full is refused), and on the bytes they hold (reported persons with their
// pictures). The thread is started with the first job and ends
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
    // False when stopped, or when maxWaiting jobs already wait behind the running one (the job is
    // then dropped).
    bool Post(std::function<void()> job, size_t maxWaiting);
    // The same, also refused when the jobs waiting hold more than maxBytes with this one's bytes.
    bool Post(std::function<void()> job, size_t maxWaiting, size_t bytes, size_t maxBytes);
    void Stop(bool runQueued);
    // Allows posting again after Stop (a restarted run, tests).
    void Restart();
    // Waits until no job runs or waits; false after timeoutMs.
    bool WaitIdle(int timeoutMs);
    bool Busy() const;

private:
    struct Job {
        std::function<void()> run;
        size_t bytes = 0;
    };
    bool Enqueue(Job job, size_t maxWaiting, size_t maxBytes);
    void Run();

    const std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
    size_t m_waitingBytes = 0;  // of the jobs in m_jobs
    std::thread m_thread;
    bool m_running = false;   // a job is running
    bool m_stopping = false;  // the thread is asked to end
    bool m_stopped = false;   // posts are refused
    bool m_drain = true;
};
