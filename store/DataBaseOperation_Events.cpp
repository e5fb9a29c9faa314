// What the terminal events need of the store: journal modes, grouped transactions, the checks that
// recognise an event stored before, and the validity of a terminal's date.
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/Log.h"
#include "store/BlobStore.h"
#include "store/DataBaseOperation.h"
#include "store/StoreRows.h"

namespace store {

bool IsValidDateTime(const _stDateTime& t)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.wYear < 1 || t.wYear > 9999 || t.byMonth < 1 || t.byMonth > 12) return false;
    const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
    const int days = kDays[t.byMonth - 1] + (t.byMonth == 2 && leap ? 1 : 0);
    return t.byDay >= 1 && t.byDay <= days && t.byHour < 24 && t.byMinute < 60 && t.bySecond < 60;
}

}  // namespace store

namespace {

bool StorableTime(const _stDateTime& t, std::string& why)
{
    if (store::IsValidDateTime(t)) return true;
    char text[80];
    std::snprintf(text, sizeof text, "impossible time %04u-%02u-%02u %02u:%02u:%02u", unsigned(t.wYear),
                  unsigned(t.byMonth), unsigned(t.byDay), unsigned(t.byHour), unsigned(t.byMinute),
                  unsigned(t.bySecond));
    why = text;
    return false;
}

}  // namespace

bool CDataBaseOperation::IsStorableRecord(const _stRecordItem& record, std::string& why)
{
    if (!StorableTime(record.stCreateTime, why)) return false;
    // SQLite keeps a NaN as NULL, which the similarity columns refuse.
    if (std::isfinite(record.fSimilarity1) && std::isfinite(record.fSimilarity2)) return true;
    why = "similarity is not a number";
    return false;
}

bool CDataBaseOperation::IsStorableSnap(const _stSnapItem& snap, std::string& why)
{
    return StorableTime(snap.stCreateTime, why);
}

bool CDataBaseOperation::SetJournalMode(store::Db& db, Table table)
{
    // Every file keeps a write-ahead log: a commit is one sync of the log instead of the three of a
    // rollback journal, and readers do not wait for a writer. Commits are synced (a confirmed
    // terminal event survives a power cut), except in the home page's statistics mirror and the
    // terminals' watermarks (CommitsUnsynced), whose last writes may be lost to a power cut (never the
    // file itself): their writes follow every pass and must not make its answer wait for the disk. A file that cannot change its mode
    // (read-only) keeps the one it has.
    store::Stmt mode = db.PrepareOnce("PRAGMA journal_mode = WAL");
    m_bWal[table] = mode.Next() && mode.Text(0) == "wal";
    m_bLogNamed[table] = false;
    m_walWatch[table] = WalWatch{DataFolder() + "/" + FileName(table)};
    if (m_bWal[table]) sqlite3_wal_hook(db.Handle(), &CDataBaseOperation::OnWalCommit, &m_walWatch[table]);
    mode = store::Stmt();
    db.Exec(SynchronousPragma(table));
    return true;
}

int CDataBaseOperation::OnWalCommit(void* watch, sqlite3* db, const char* schema, int pages)
{
    if (pages < store::Checkpoints::kPages) return SQLITE_OK;
    WalWatch& w = *static_cast<WalWatch*>(watch);
    if (w.grouped)
        w.due = true;
    else
        sqlite3_wal_checkpoint(db, schema);  // what SQLite does by itself after a commit
    return SQLITE_OK;
}

bool CDataBaseOperation::CommitsUnsynced(Table table)
{
    // The home page's statistics mirror, and the terminals' watermarks: a watermark only says where
    // the next pull of a terminal's records starts, and one lost to a power cut makes that pull start
    // earlier, where what it pulls again is found stored.
    return table == TB_FPSTAINFO || table == TB_FPVTINFO || table == TB_SYNCHRONOUS;
}

const char* CDataBaseOperation::SynchronousPragma(Table table)
{
    return CommitsUnsynced(table) ? kUnsyncedCommits : "PRAGMA synchronous = FULL";
}

namespace {

// Syncs the write-ahead log by its path: its data reach the disk whichever descriptor wrote them.
// A log that is gone was checkpointed into its database, synced, by the last connection's close.
// withFolder: the folder too, so that a log made since the file was opened keeps its name.
std::function<int(const std::string&)> g_logSyncSeam;

bool SyncLog(const std::string& path, bool withFolder, std::string& error)
{
    if (g_logSyncSeam) {
        if (const int failure = g_logSyncSeam(path)) {
            error = path.substr(path.find_last_of('/') + 1) + ": " + std::strerror(failure);
            return false;
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) return true;
    bool ok = fd >= 0 && ::fdatasync(fd) == 0;
    if (ok && withFolder) {
        const int dir = ::open(path.substr(0, path.find_last_of('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0) ::close(dir);
    }
    if (!ok) error = path.substr(path.find_last_of('/') + 1) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return ok;
}

}  // namespace

void CDataBaseOperation::SetLogSyncSeam(std::function<int(const std::string& log)> seam)
{
    g_logSyncSeam = std::move(seam);
}

int CDataBaseOperation::WriteSyncedUnlocked(Table table, std::unique_lock<StoreMutex>& lock,
                                            const std::function<int()>& write)
{
    store::Db* db = Conn(table);
    if (!db || !m_bWal[table] || !StoreMutex::HeldOnce() || !sqlite3_get_autocommit(db->Handle())) return write();
    // The commit itself is not synced, and a checkpoint it makes due is left to m_checkpoints. The
    // mode is set by compiling its pragma (a cached one, run again, may leave the mode as it is).
    auto back = [&] {
        m_walWatch[table].grouped = false;
        db->Exec(SynchronousPragma(table));
    };
    db->Exec(kUnsyncedCommits);
    m_walWatch[table].grouped = true;
    int result = 2;
    try {
        result = write();
    } catch (...) {
        back();
        throw;
    }
    back();
    if (std::exchange(m_walWatch[table].due, false)) m_checkpoints.Request(m_walWatch[table].path);
    if (result != 1 || CommitsUnsynced(table)) return result;  // nothing committed, or nothing to sync
    const std::string log = DataFolder() + "/" + FileName(table) + "-wal";
    const bool firstSync = !m_bLogNamed[table];
    lock.unlock();
    std::string error;
    if (!SyncLog(log, firstSync, error)) {
        // The rows are committed: every reader sees them and a write of the same row is refused as
        // existing, so the write is answered as done. What is in doubt is only whether they outlive a
        // power cut. The sync is not made again: after a failed fdatasync the system may have dropped
        // the pages it could not write, and a second one would succeed without them. The folder is
        // synced again with the next commit.
        plat::Log("database %s: committed, but the disk did not confirm it (it may not outlive a power cut): %s",
                  FileName(table), error.c_str());
        return result;
    }
    if (firstSync) {
        Lock relock(m_lock);
        m_bLogNamed[table] = true;
    }
    return result;
}

int CDataBaseOperation::RunGrouped(Table table, const std::vector<GroupStep>& steps, std::vector<int>& results,
                                   std::string& error)
{
    results.assign(steps.size(), 2);
    error.clear();
    store::QuietFailures quiet;  // the caller reports each cause once
    std::unique_lock<StoreMutex> lock(m_lock);
    store::Db* db = Conn(table);
    if (!db) {
        error = "not open";
        return 2;
    }
    // The transaction's own statements are prepared once per connection: they run for every event.
    auto run = [db](const char* sql) { return db->Prepare(sql).Run(); };
    auto fail = [&](std::string why) {
        if (error.empty()) error = std::move(why);
        if (!sqlite3_get_autocommit(db->Handle())) db->Exec("ROLLBACK");
        results.assign(steps.size(), 2);
        return 2;
    };
    const int committed = WriteSyncedUnlocked(
        table, lock,
        [&] {
            // The write lock is taken at once: a busy or read-only file fails here, before any step.
            if (!run("BEGIN IMMEDIATE")) return fail(db->LastError());
            for (size_t i = 0; i < steps.size(); ++i) {
                if (!run("SAVEPOINT event_step")) return fail(db->LastError());
                int result = 2;
                try {
                    result = steps[i] ? steps[i]() : 2;
                } catch (...) {
                    result = 2;
                }
                if (result == 2 && error.empty()) error = db->LastError();
                // Some failures (a full disk, an I/O error) end the whole transaction: nothing of it is left.
                if (sqlite3_get_autocommit(db->Handle())) return fail(db->LastError());
                if (result == 2 && !run("ROLLBACK TO event_step")) return fail(db->LastError());
                if (!run("RELEASE event_step")) return fail(db->LastError());
                results[i] = result;
            }
            return run("COMMIT") ? 1 : fail(db->LastError());
        });
    if (committed == 1) return 1;
    results.assign(steps.size(), 2);
    return 2;
}

std::string CDataBaseOperation::LastError(Table table)
{
    Lock lock(m_lock);
    return m_db[table].LastError();
}

int CDataBaseOperation::ReadAlone(Table table, const std::function<int(store::Db&)>& read)
{
    Reader& reader = m_readers[table];
    if (!StoreMutex::HeldHere()) {
        std::lock_guard<std::mutex> alone(reader.lock);
        if (reader.db.IsOpen()) return read(reader.db);
    }
    Lock lock(m_lock);
    store::Db* db = Conn(table);
    if (!db) return 2;
    {
        std::lock_guard<std::mutex> alone(reader.lock);
        if (!reader.tried && m_bWal[table]) {
            reader.tried = true;
            if (reader.db.OpenExisting(DataFolder() + "/" + FileName(table)) != SQLITE_OK) reader.db.Close();
        }
    }
    return read(*db);
}

void CDataBaseOperation::CloseReaders()
{
    for (Reader& reader : m_readers) {
        std::lock_guard<std::mutex> alone(reader.lock);
        reader.db.Close();
        reader.tried = false;
    }
}

int CDataBaseOperation::FindLivePerson(unsigned customizeId, bool& live)
{
    live = false;
    return ReadAlone(TB_PERSONITEM, [&](store::Db& db) {
        store::Stmt st = db.Prepare("SELECT 1 FROM PersonItemTable WHERE dwCustomizeID = ?1 AND dwbDelete = 0 LIMIT 1");
        st.Bind(1, static_cast<uint32_t>(customizeId));
        live = st.Next();
        return st.Failed() ? 2 : 1;
    });
}

namespace {

// Whether the picture a row names holds exactly these bytes. A stored picture that cannot be read is
// taken for another: the event is then stored again rather than lost.
bool SamePicture(int kind, const std::string& ref, const char* bytes, uint32_t size)
{
    std::string stored;
    return blob::Read(kind, ref.c_str(), stored, size) == blob::kDone && stored.size() == size &&
           std::memcmp(stored.data(), bytes, size) == 0;
}

// A similarity written by an older program as a text of six decimals reads back within this of the
// terminal's value.
constexpr double kSimilarityRounding = 1e-6;

// The rows of a pass's second (?1) that hold everything else it carries: its terminal, person,
// door-opening mode, status, temperature word and similarities. The unary + keeps the planner on the
// index of (createTimeNO, szRes1), which the callers' terms on szRes1 pick the rows by.
constexpr const char* kSamePass =
    "SELECT dwID, dwbExistPic, dwImageSize1, szPicPath1 FROM RecordItemTable WHERE createTimeNO = ?1 AND "
    "+dwDeviceID = ?2 AND +dwCustomizeID = ?3 AND +dwVerfyType = ?4 AND +dwStatus = ?5 AND +dwChn = ?6 AND "
    "abs(fSimilarity1 - ?7) <= ?9 AND abs(fSimilarity2 - ?8) <= ?9 AND +dwbDelete = 0";

store::Stmt SamePass(store::Db& db, const std::string& keyTerms, const _stRecordItem& record, int deviceId)
{
    store::Stmt st = db.Prepare(kSamePass + keyTerms);
    st.Bind(1, store::SecondNO(record.stCreateTime)).Bind(2, deviceId);
    st.Bind(3, record.stPersonItem.dwCustomizeID).Bind(4, record.dwVerfyType);
    st.Bind(5, record.dwStatus).Bind(6, record.dwTemperature);
    st.Bind(7, static_cast<double>(record.fSimilarity1)).Bind(8, static_cast<double>(record.fSimilarity2));
    st.Bind(9, kSimilarityRounding);
    return st;
}

// A stored row of an older program (no key) and what it takes to compare it.
struct OlderRow {
    int64_t id = 0;
    bool withPicture = false;
    uint32_t size = 0;
    std::string ref;
};

}  // namespace

int CDataBaseOperation::FindRecordItem(const _stRecordItem& record, const char* picture, int deviceId, bool& found,
                                       int64_t* lacking, const store::EventKey* givenKey)
{
    found = false;
    if (lacking) *lacking = 0;
    const uint32_t size = picture ? record.dwImageSize1 : 0;
    const store::EventKey key = givenKey ? *givenKey : store::PassKey(record, picture, deviceId);
    // The second of the event picks the rows, and its key the one among them that is this pass; its
    // picture sizes take no part (a pulled pass states them otherwise, or not at all).
    int64_t bare = 0;            // a row of this pass stored without its picture
    std::vector<OlderRow> older;  // rows with no key, compared below
    const int read = ReadAlone(TB_RECORDITEM, [&](store::Db& db) {
        if (key.Known()) {
            // With its picture: the row of this pass and this picture. Without: any row of this pass.
            store::Stmt same = size > 0 ? SamePass(db, " AND szRes1 = ?10 LIMIT 1", record, deviceId)
                                        : SamePass(db, " AND szRes1 >= ?10 AND szRes1 < ?11 LIMIT 1", record, deviceId);
            if (size > 0) {
                same.Bind(10, std::string_view(key.text));
            } else {
                same.Bind(10, key.RecordPart()).Bind(11, key.RecordPart() + "g");  // past every hex digit
            }
            found = same.Next();
            if (same.Failed()) return 2;
            if (found) return 1;
            if (size > 0) {
                store::Stmt stored = SamePass(db, " AND szRes1 = ?10 AND +dwbExistPic = 0 LIMIT 1", record, deviceId);
                stored.Bind(10, key.RecordPart());
                if (stored.Next()) bare = stored.Int64(0);
                if (stored.Failed()) return 2;
            }
        }
        // The rows of an older program: every row of the second when this pass has no key.
        store::Stmt rows = SamePass(db, key.Known() ? " AND szRes1 IS NULL" : "", record, deviceId);
        while (rows.Next()) older.push_back({rows.Int64(0), rows.Int(1) != 0, static_cast<uint32_t>(rows.Int64(2)),
                                             rows.Text(3)});
        return rows.Failed() ? 2 : 1;
    });
    if (read != 1 || found) return read;
    // A row with its picture is the same pass when its picture is the pass's (or the pass brings none
    // to compare); a row stored without one is, failing that, the same pass lacking it. The pictures
    // are read with no connection held.
    int64_t olderBare = 0;
    for (const OlderRow& row : older) {
        if (!row.withPicture) {
            if (olderBare == 0) olderBare = row.id;
            continue;
        }
        found = size == 0 || (row.size == size && SamePicture(blob::kRecordPicture, row.ref, picture, size));
        if (found) return 1;
    }
    if (olderBare != 0) bare = olderBare;
    if (bare != 0) {
        found = true;
        if (lacking) *lacking = bare;
    }
    return 1;
}

int CDataBaseOperation::FindSnapItem(const _stSnapItem& snap, const char* picture, int deviceId, bool& found,
                                     const store::EventKey* givenKey)
{
    found = false;
    const store::EventKey key = givenKey ? *givenKey : store::SnapKey(snap, picture, deviceId);
    std::vector<std::string> older;  // the pictures of rows with no key, compared below
    {
        // On the store's connection, whose page cache stays warm: a second connection's cache is
        // emptied by each commit.
        Lock lock(m_lock);
        store::Db* db = Conn(TB_SNAPITEM);
        if (!db) return 2;
        // A terminal takes many snapshots a second, and JPEGs of one length are common: the rows of the
        // same header are told apart by their keys, and those of an older program by their pictures.
        const std::string header =
            "SELECT szPicPath FROM SnapItemTable WHERE createTimeNO = ?1 AND +dwDeviceID = ?2 AND +dwImageSize = ?3 AND "
            "+dwImageType = ?4 AND +FacePictureType = ?5 AND +dwChn = ?6 AND +dwbDelete = 0";
        auto rows = [&](const char* keyTerms) {
            store::Stmt st = db->Prepare(header + keyTerms);
            st.Bind(1, store::SecondNO(snap.stCreateTime)).Bind(2, deviceId).Bind(3, static_cast<int>(snap.dwImageSize));
            st.Bind(4, snap.dwImageType).Bind(5, snap.FacePictureType).Bind(6, snap.dwTemperature);
            return st;
        };
        if (key.Known()) {
            store::Stmt same = rows(" AND szRes1 = ?7 LIMIT 1");
            same.Bind(7, std::string_view(key.text));
            found = same.Next();
            if (same.Failed()) return 2;
            if (found) return 1;
        }
        store::Stmt st = rows(key.Known() ? " AND szRes1 IS NULL" : "");
        while (st.Next()) older.push_back(st.Text(0));
        if (st.Failed()) return 2;
    }
    // Outside the store's lock (unless the caller holds it, as a grouped commit does).
    for (const std::string& ref : older) {
        found = snap.dwImageSize == 0 || (picture && SamePicture(blob::kSnapPicture, ref, picture, snap.dwImageSize));
        if (found) break;
    }
    return 1;
}
