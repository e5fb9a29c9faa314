#include "store/Checkpoints.h"

#include <sqlite3.h>

#include <exception>
#include <map>

#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "store/Db.h"

namespace store {

void Checkpoints::Request(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (!thread_.Joinable()) {
        try {
            thread_.Start("the checkpoint of the write-ahead logs", [this] { Run(); });
        } catch (const std::exception& e) {
            plat::Log("the checkpoint thread could not start (%s)", e.what());
            return;  // the log grows until the last connection's close checkpoints it
        }
    }
    queue_.insert(path);
    wake_.notify_all();
}

void Checkpoints::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    const bool ended = thread_.Join();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = !ended;
}

int Checkpoints::Done() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void Checkpoints::Run()
{
    std::map<std::string, Db> connections;  // the thread's own
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break;  // stopping, nothing left
        const std::string path = *queue_.begin();
        queue_.erase(queue_.begin());
        lock.unlock();
        Db& db = connections[path];
        // Never creates the file: one that is gone has nothing to checkpoint (the wrapper logs why).
        if (!db.IsOpen() && db.OpenExisting(path) == 0) db.Exec("PRAGMA synchronous = FULL");
        if (db.IsOpen()) {
            const int rc =
                sqlite3_wal_checkpoint_v2(db.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            // Busy: another checkpoint is running; the next commit over the threshold asks again.
            if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                plat::Log("checkpoint of %s failed: %s", path.c_str(), sqlite3_errmsg(db.Handle()));
        }
        lock.lock();
        ++done_;
    }
    lock.unlock();
}  // closes the connections

}  // namespace store
