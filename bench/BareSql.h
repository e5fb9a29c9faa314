#pragma once
// The baselines of the list benchmarks: what an engineer would write for the same search with the bare
// sqlite3 C API on the same files (same schema, same indexes) and plain POSIX reads of the same picture
// bytes, with none of the project's code: statements written here by hand, prepared once, bound and
// stepped; pages by key (the next rows after the last one shown; the last page the list's tail read
// backwards); the log line a search writes as one synced insert into a log file of its own.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bare {

// The files' time number of a date and time: days from 2010 (730 a year, 60 a month), then seconds,
// modulo 2^32.
inline uint32_t TimeNo(int year, int month, int day, int hour, int minute, int second)
{
    const uint32_t days = uint32_t((year - 2010) * 730 + (month - 1) * 60 + day);
    return ((days * 24u + uint32_t(hour)) * 60u + uint32_t(minute)) * 60u + uint32_t(second);
}

class Db {
public:
    explicit Db(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &h_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) Die();
        sqlite3_busy_timeout(h_, 5000);
    }
    ~Db()
    {
        for (sqlite3_stmt* st : cache_) sqlite3_finalize(st);
        sqlite3_close(h_);
    }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void Exec(const char* sql)
    {
        if (sqlite3_exec(h_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Die();
    }
    // A statement prepared once for this connection and reset for its next use.
    sqlite3_stmt* Stmt(const char* sql)
    {
        for (size_t i = 0; i < sqls_.size(); ++i)
            if (sqls_[i] == sql) {
                sqlite3_reset(cache_[i]);
                sqlite3_clear_bindings(cache_[i]);
                return cache_[i];
            }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h_, sql, -1, &st, nullptr) != SQLITE_OK) Die();
        sqls_.push_back(sql);
        cache_.push_back(st);
        return st;
    }
    // The first column of a one-row statement.
    int64_t Scalar(sqlite3_stmt* st)
    {
        const int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_reset(st);
        return n;
    }
    sqlite3* Handle() const { return h_; }

private:
    [[noreturn]] void Die()
    {
        std::fprintf(stderr, "bare sqlite: %s\n", h_ ? sqlite3_errmsg(h_) : "no connection");
        std::exit(1);
    }
    sqlite3* h_ = nullptr;
    std::vector<const char*> sqls_;
    std::vector<sqlite3_stmt*> cache_;
};

// A search's log line: one synced insert (write-ahead log, synchronous FULL) into a file of its own.
class LogFile {
public:
    explicit LogFile(const std::string& path) : db_(path)
    {
        db_.Exec("PRAGMA journal_mode = WAL");
        db_.Exec("PRAGMA synchronous = FULL");
        db_.Exec("CREATE TABLE IF NOT EXISTS Lines(id INTEGER PRIMARY KEY, at TEXT, type INTEGER, info TEXT)");
    }
    void Write(int type, const char* info)
    {
        sqlite3_stmt* st = db_.Stmt("INSERT INTO Lines(at, type, info) VALUES(datetime('now'), ?1, ?2)");
        sqlite3_bind_int(st, 1, type);
        sqlite3_bind_text(st, 2, info, -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }

private:
    Db db_;
};

// The pictures of one folder, stored as "N_O" in <folder>/pic_N.data: a four-byte little-endian length
// at offset O, then the payload. Each file is opened at its first read and kept open.
class Pictures {
public:
    explicit Pictures(std::string folder) : folder_(std::move(folder)) {}
    ~Pictures()
    {
        for (const auto& [file, fd] : fds_) ::close(fd);
    }
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // The picture's bytes; empty when it cannot be read.
    std::string Read(const char* ref)
    {
        unsigned file = 0, offset = 0;
        if (!ref || std::sscanf(ref, "%u_%u", &file, &offset) != 2) return {};
        auto at = fds_.find(file);
        if (at == fds_.end()) {
            const int fd = ::open((folder_ + "/pic_" + std::to_string(file) + ".data").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return {};
            at = fds_.emplace(file, fd).first;
        }
        unsigned char head[4];
        std::string out;
        if (::pread(at->second, head, 4, offset) == 4) {
            const uint32_t length = head[0] | head[1] << 8 | head[2] << 16 | uint32_t(head[3]) << 24;
            if (length <= 512 * 1024) {
                out.resize(length);
                if (::pread(at->second, out.data(), length, off_t(offset) + 4) != ssize_t(length)) out.clear();
            }
        }
        return out;
    }

private:
    std::string folder_;
    std::map<unsigned, int> fds_;
};

}  // namespace bare

namespace bare {

// Copies a table's schema and indexes (not its triggers) from a file into an open connection.
inline void CopySchema(Db& to, const std::string& fromFile, const char* table)
{
    Db from(fromFile);
    sqlite3_stmt* ddl = from.Stmt("SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND type IN ('table', 'index') "
                                  "AND sql IS NOT NULL ORDER BY type DESC");
    sqlite3_bind_text(ddl, 1, table, -1, SQLITE_STATIC);
    std::vector<std::string> sqls;
    while (sqlite3_step(ddl) == SQLITE_ROW) sqls.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(ddl, 0)));
    sqlite3_reset(ddl);
    for (const std::string& sql : sqls) to.Exec(sql.c_str());
}

// Live events stored the way an engineer would store them, on files of their own with the same tables
// and indexes as the store's, in the two overlapping stages the platform uses: a group's pictures are
// appended to one open file and synced once while the group before it commits; a group's rows then go
// in one transaction (write-ahead log, synced commit) and, for passes, beside it on two helper threads
// its punches in one transaction of the punch file and each terminal's newest time in one of the
// watermark file. At most two groups are on their way.
class EventGroups {
public:
    // store: the store's data folder to copy the schemas from; folder: where the bare files go.
    EventGroups(const std::string& store, const std::string& folder)
        : records_(folder + "/records.db"), snaps_(folder + "/snaps.db"), punches_(folder + "/punches.db"),
          marks_(folder + "/marks.db")
    {
        for (Db* db : {&records_, &snaps_, &punches_, &marks_}) {
            db->Exec("PRAGMA journal_mode = WAL");
            db->Exec("PRAGMA synchronous = FULL");
        }
        CopySchema(records_, store + "/RecordItemEx.db", "RecordItemTable");
        CopySchema(snaps_, store + "/SnapItemEx.db", "SnapItemTable");
        CopySchema(punches_, store + "/vxattendance.db", "tb_acc_monitor_log");
        CopySchema(marks_, store + "/SynchronousEx.db", "SynchronousTable");
        marks_.Exec("BEGIN");
        for (int terminal = 1; terminal <= 64; ++terminal) {
            sqlite3_stmt* st = marks_.Stmt("INSERT INTO SynchronousTable(dwDeviceID, szBeginTime) VALUES(?1, '')");
            sqlite3_bind_int(st, 1, terminal);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        marks_.Exec("COMMIT");
        fd_ = ::open((folder + "/pictures.data").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ < 0) std::exit(1);
    }
    ~EventGroups() { ::close(fd_); }

    struct Event {
        bool snap = false;
        int terminal = 0;
        int64_t person = 0;
        std::string when;  // "YYYY-MM-DD hh:mm:ss"
        int64_t timeNo = 0;
        const char* picture = nullptr;
        size_t size = 0;
    };
    // Stores the events (all passes or all snapshots) in groups of `size`, in order; returns once every
    // group is committed.
    void Store(const std::vector<Event>& events, size_t size)
    {
        struct Group {
            size_t begin = 0, end = 0;
            std::vector<std::string> refs;
        };
        std::mutex lock;
        std::condition_variable changed;
        std::optional<Group> handed;  // synced, not yet taken by the committer
        bool ending = false;
        std::thread committer([&] {
            for (;;) {
                std::unique_lock held(lock);
                changed.wait(held, [&] { return handed || ending; });
                if (!handed) return;
                Group g = std::move(*handed);
                handed.reset();
                changed.notify_all();
                held.unlock();
                Commit(events, g.begin, g.end, g.refs);
            }
        });
        for (size_t at = 0; at < events.size(); at += size) {
            Group g{at, std::min(events.size(), at + size), {}};
            g.refs = AppendAndSync(events, g.begin, g.end);
            std::unique_lock held(lock);
            changed.wait(held, [&] { return !handed; });
            handed = std::move(g);
            changed.notify_all();
        }
        {
            std::lock_guard held(lock);
            ending = true;
        }
        changed.notify_all();
        committer.join();
    }
    void Store(const std::vector<Event>& group) { Store(group, group.size()); }
    // Rows stored so far: records (or snapshots) and punches.
    std::pair<int64_t, int64_t> Stored(bool snaps)
    {
        Db& rows = snaps ? snaps_ : records_;
        return {rows.Scalar(rows.Stmt(snaps ? "SELECT COUNT(*) FROM SnapItemTable" : "SELECT COUNT(*) FROM RecordItemTable")),
                punches_.Scalar(punches_.Stmt("SELECT COUNT(*) FROM tb_acc_monitor_log"))};
    }

private:
    // The first stage: the pictures of events [begin, end) appended and synced once; their references.
    std::vector<std::string> AppendAndSync(const std::vector<Event>& events, size_t begin, size_t end)
    {
        std::vector<std::string> refs;
        bool appended = false;
        for (size_t i = begin; i < end; ++i) {
            const Event& e = events[i];
            if (e.size == 0) {  // an event without a picture
                refs.emplace_back();
                continue;
            }
            appended = true;
            const uint32_t length = uint32_t(e.size);
            unsigned char head[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
            if (::write(fd_, head, 4) != 4 || ::write(fd_, e.picture, e.size) != ssize_t(e.size)) std::exit(1);
            refs.push_back("1_" + std::to_string(offset_));
            offset_ += 4 + e.size;
        }
        if (appended) ::fdatasync(fd_);
        return refs;
    }

    // The second stage: the rows of events [begin, end), and for passes beside them their punches and
    // the terminals' newest times.
    void Commit(const std::vector<Event>& events, size_t begin, size_t end, const std::vector<std::string>& refs)
    {
        const bool snaps = events[begin].snap;
        std::thread punches, marks;
        if (!snaps) {
            punches = std::thread([&] { Punches(events, begin, end); });
            marks = std::thread([&] { Marks(events, begin, end); });
        }
        Db& rows = snaps ? snaps_ : records_;
        rows.Exec("BEGIN");
        for (size_t i = begin; i < end; ++i) {
            const Event& e = events[i];
            sqlite3_stmt* st =
                snaps ? snaps_.Stmt("INSERT INTO SnapItemTable(dwDeviceID, stCreateTime, createTimeNO, dwImageType, "
                                    "dwImageSize, szPicPath) VALUES(?1, ?2, ?3, 1, ?4, ?5)")
                      : records_.Stmt("INSERT INTO RecordItemTable(dwDeviceID, stCreateTime, createTimeNO, dwImageSize1, "
                                      "szPicPath1, dwCustomizeID, szName, fSimilarity1, dwStatus, dwVerfyType, "
                                      "dwbExistPic, szPicPath2, szIDCard, szTelNum, szGroupInfo) VALUES(?1, ?2, ?3, ?4, "
                                      "?5, ?6, ?7, 0.93, 1, 1, ?4 > 0, '', '', '', '')");
            sqlite3_bind_int(st, 1, e.terminal);
            sqlite3_bind_text(st, 2, e.when.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 3, e.timeNo);
            sqlite3_bind_int64(st, 4, int64_t(e.size));
            sqlite3_bind_text(st, 5, refs[i - begin].c_str(), -1, SQLITE_TRANSIENT);
            if (!snaps) {
                const std::string name = "Person " + std::to_string(e.person);
                sqlite3_bind_int64(st, 6, e.person);
                sqlite3_bind_text(st, 7, name.c_str(), -1, SQLITE_TRANSIENT);
            }
            if (sqlite3_step(st) != SQLITE_DONE) std::exit(1);
            sqlite3_reset(st);
        }
        rows.Exec("COMMIT");
        if (punches.joinable()) punches.join();
        if (marks.joinable()) marks.join();
    }
    void Punches(const std::vector<Event>& events, size_t begin, size_t end)
    {
        punches_.Exec("BEGIN");
        for (size_t i = begin; i < end; ++i) {
            sqlite3_stmt* st = punches_.Stmt("INSERT INTO tb_acc_monitor_log(USERID, TIME) VALUES(?1, ?2)");
            sqlite3_bind_int64(st, 1, events[i].person);
            sqlite3_bind_text(st, 2, events[i].when.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_DONE) std::exit(1);
            sqlite3_reset(st);
        }
        punches_.Exec("COMMIT");
    }
    void Marks(const std::vector<Event>& events, size_t begin, size_t end)
    {
        marks_.Exec("BEGIN");
        for (size_t i = begin; i < end; ++i) {
            sqlite3_stmt* st = marks_.Stmt("UPDATE SynchronousTable SET szBeginTime = ?2 WHERE dwDeviceID = ?1");
            sqlite3_bind_int(st, 1, events[i].terminal);
            sqlite3_bind_text(st, 2, events[i].when.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        marks_.Exec("COMMIT");
    }

    Db records_, snaps_, punches_, marks_;
    int fd_ = -1;
    uint64_t offset_ = 0;
};

}  // namespace bare
