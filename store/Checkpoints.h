#pragma once
// Checkpoints of write-ahead logs off the writers' path. A checkpoint copies the log's pages into
// the database file and syncs both; run inside a commit it holds the store's mutex through two syncs
// and every other operation of the store waits. Here a commit only asks for one; a thread of its
// own runs it on a connection of its own to the same file, in passive mode: writers and readers go
// on meanwhile, and nothing committed is less durable (a commit is durable in its synced log).
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "platform/win/Workers.h"

namespace store {

class Checkpoints {
public:
    // A log of this many pages or more asks for a checkpoint (SQLite's own default threshold).
    static constexpr int kPages = 1000;

    Checkpoints() = default;
    ~Checkpoints() { Stop(); }
    Checkpoints(const Checkpoints&) = delete;
    Checkpoints& operator=(const Checkpoints&) = delete;

    // Asks for a checkpoint of the database file at `path` (which must exist); returns at once.
    void Request(const std::string& path);
    // Runs what was asked, closes the thread's connections and ends it. A later Request starts it again,
    // unless the thread called exit() inside a checkpoint (it stays there, plat::ParkedByExit): it is
    // let go with its connections, and no checkpoint runs any more (the logs wait for the files' close).
    void Stop();
    // Checkpoints run so far (diagnostics, tests).
    int Done() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::string> queue_;
    bool stopping_ = false;
    int done_ = 0;
    plat::JoinableThread thread_;
};

}  // namespace store
