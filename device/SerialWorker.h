#pragma once
// CSerialWorker: one thread that runs posted jobs one after another, in the order they were posted.
//
// Post queues a job, without a bound or with a bound on the jobs waiting (the alarm: a job posted
// while the queue is full is refused). A bounded queue that must lose nothing holds its senders back
// instead (reported persons with their pictures): WaitForRoom waits until fewer jobs than the bound,
// and fewer bytes than its bound with the job's own, wait, and holds that room until the job is
// posted into it. The thread is started with the first job and ends when Stop is called: Stop(true)
// waits for the rooms held to be filled and lets the queued jobs run first, Stop(false) drops them;
// either way Stop waits for the running job, unless that job called exit() (its thread then never
// returns and is let go: plat::IsParkedByExit). After Stop, posts are refused and no one waits for room.
// Any thread may post; the jobs must not call Stop.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CSerialWorker {
public:
    // Room for one job in the queue (WaitForRoom), held until a job is posted into it, or let go
    // when it is destroyed unused.
    class Room {
    public:
        Room() = default;
        Room(Room&& other) noexcept : m_worker(other.m_worker), m_bytes(other.m_bytes) { other.m_worker = nullptr; }
        Room& operator=(Room&&) = delete;
        ~Room() { LetGo(); }
        explicit operator bool() const { return m_worker != nullptr; }
        // Queues the job in this room; bytes: what it holds (at most the room's bytes). False when the
        // worker was stopped meanwhile (the job is dropped).
        bool Post(std::function<void()> job, size_t bytes);

    private:
        friend class CSerialWorker;
        Room(CSerialWorker* worker, size_t bytes) : m_worker(worker), m_bytes(bytes) {}
        void LetGo();
        CSerialWorker* m_worker = nullptr;
        size_t m_bytes = 0;
    };

    explicit CSerialWorker(std::string name) : m_name(std::move(name)) {}
    ~CSerialWorker() { Stop(false); }
    CSerialWorker(const CSerialWorker&) = delete;
    CSerialWorker& operator=(const CSerialWorker&) = delete;

    // False when the worker was stopped.
    bool Post(std::function<void()> job);
    // False when stopped, or when maxWaiting jobs already wait behind the running one (the job is
    // then dropped).
    bool Post(std::function<void()> job, size_t maxWaiting);
    // Waits until fewer than maxWaiting jobs wait and the bytes they hold leave room for `bytes`
    // within maxBytes (rooms held count as jobs of their bytes; into an empty queue any job fits),
    // and holds that room. Once StopHoldingBack was called, room is given at once. An empty Room
    // when the worker was stopped, also while waiting.
    Room WaitForRoom(size_t maxWaiting, size_t bytes, size_t maxBytes);
    // Ends every wait for room, now and later, with room past the bounds: when the senders must no
    // longer be held (the link stops), and a Stop(true) then runs what they post.
    void StopHoldingBack();
    // Callers waiting for room now.
    size_t RoomWaiters() const;
    void Stop(bool runQueued);
    // Allows posting (and holding senders back) again after Stop (a restarted run, tests).
    void Restart();
    // Waits until no job runs or waits; false after timeoutMs.
    bool WaitIdle(int timeoutMs);
    bool Busy() const;
    // Whether a job called exit(): its thread never returns, and no job after it runs.
    bool JobCalledExit() const;

private:
    struct Job {
        std::function<void()> run;
        size_t bytes = 0;
    };
    bool Enqueue(Job job, size_t maxWaiting, bool heldRoom);  // with m_mutex held
    bool HasRoom(size_t maxWaiting, size_t bytes, size_t maxBytes) const;
    void Run();

    const std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;      // jobs for the thread; the thread idle
    std::condition_variable m_roomCv;  // room made in the queue
    std::deque<Job> m_jobs;
    size_t m_waitingBytes = 0;  // of the jobs in m_jobs
    size_t m_heldRooms = 0;     // rooms held for jobs not posted yet
    size_t m_heldBytes = 0;     // ... and their bytes
    size_t m_roomWaiters = 0;
    bool m_holdingBack = true;
    std::thread m_thread;
    bool m_running = false;   // a job is running
    bool m_stopping = false;  // the thread is asked to end
    bool m_stopped = false;   // posts are refused
    bool m_threadEnded = true;  // the thread's Run has returned (or none was started)
    bool m_drain = true;
};
