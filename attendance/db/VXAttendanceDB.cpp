#include "attendance/db/VXAttendanceDB.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <future>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "attendance/db/AttLog.h"
#include "attendance/db/AttSql.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Files.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "platform/win/ProgramFolder.h"
#include "store/FileProblem.h"

extern const char* const kAttSchemaSql;

const char* const CVXAttendanceDB::kRequiredTables[23] = {
    "tb_DEPARTMENTS", "tb_USERINFO", "tb_acc_monitor_log", "tb_CHECKEXACT", "tb_CHECKEXACT_TYPE",
    "tb_HOLIDAYS", "tb_SCHCLASS", "tb_NUM_RUN", "tb_NUM_RUN_DEIL", "tb_USER_OF_RUN", "tb_USER_TEMP_SCH",
    "tb_LEAVECLASS", "tb_USER_SPEDAY", "tb_USER_OVERTIME", "tb_SETTING_2", "tb_REPORT_1", "tb_REPORT_2",
    "tb_REPORT_3", "tb_REPORT_4", "tb_REPORT_5", "tb_REPORT_6", "tb_REPORT_7", "tb_REPORT_5_REMARK"};

namespace {

constexpr int kBusyTimeoutMs = 5000;

// Every thread's connection is registered with the generation of the Open it belongs to; Close
// closes them all and starts a new generation, so a thread never reuses a connection of an
// earlier Open. The registry is never destroyed (threads may end after static destruction).
struct ConnRegistry {
    std::mutex mutex;
    std::unordered_map<sqlite3*, uint64_t> conns;
    uint64_t generation = 1;
};
ConnRegistry& Registry()
{
    static ConnRegistry* r = new ConnRegistry;
    return *r;
}

struct ThreadConn {
    sqlite3* db = nullptr;
    uint64_t generation = 0;
    ~ThreadConn() { Release(); }
    void Release()
    {
        if (!db) return;
        ConnRegistry& r = Registry();
        std::lock_guard lock(r.mutex);
        auto it = r.conns.find(db);
        if (it != r.conns.end() && it->second == generation) {
            r.conns.erase(it);
            sqlite3_close_v2(db);
        }
        db = nullptr;
    }
};
thread_local ThreadConn t_conn;

// Waits for a busy database in short steps up to kBusyTimeoutMs. SQLite's own timeout sleeps ever
// longer (up to 100 ms a step), so a punch that meets the computation's brief write transactions
// twice would wait tens of milliseconds for locks held for one or two.
int WaitBusy(void*, int tries)
{
    constexpr int kStepUs = 200;
    if (tries >= kBusyTimeoutMs * 1000 / kStepUs) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(kStepUs));
    return 1;
}

sqlite3* OpenConnection(const std::string& path, int flags, int& rc)
{
    sqlite3* db = nullptr;
    rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        store::SetLastFailure(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        plat::Log("database %s: open failed (%d): %s", path.c_str(), rc, store::LastFailure().text.c_str());
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_handler(db, WaitBusy, nullptr);
    store::BoundPageCache(db);
    store::Exec(db, "PRAGMA synchronous = NORMAL");
    return db;
}

// Where this user may not write the database file at path or its folder (SQLite writes its journals
// there), as "<path>: <the system's reason>"; empty when both can be written.
std::string Unwritable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    ::close(fd);
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) return folder + ": " + std::strerror(errno);
    return {};
}

struct DbCloser {
    sqlite3* db;
    ~DbCloser() { sqlite3_close_v2(db); }
};

// The schema's statements, one by one (comments and blanks before each dropped).
std::vector<std::string> SchemaStatements()
{
    std::vector<std::string> out;
    std::string text = kAttSchemaSql, current;
    for (char c : text) {
        current += c;
        if (c == ';' && sqlite3_complete(current.c_str())) {
            size_t i = 0;
            while (i < current.size()) {
                if (std::isspace(static_cast<unsigned char>(current[i]))) {
                    ++i;
                } else if (current.compare(i, 2, "--") == 0) {
                    size_t eol = current.find('\n', i);
                    i = eol == std::string::npos ? current.size() : eol + 1;
                } else {
                    break;
                }
            }
            out.push_back(current.substr(i));
            current.clear();
        }
    }
    return out;
}

// Runs the schema's "IF NOT EXISTS" statements (views and indexes) on an existing database.
int AddMissingViewsAndIndexes(sqlite3* db)
{
    for (const std::string& statement : SchemaStatements()) {
        if (statement.rfind("CREATE VIEW IF NOT EXISTS", 0) != 0 && statement.rfind("CREATE INDEX IF NOT EXISTS", 0) != 0)
            continue;
        int rc = att::Exec(db, statement.c_str());
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace

CVXAttendanceDB* CVXAttendanceDB::GetInstance()
{
    static CVXAttendanceDB* instance = new CVXAttendanceDB;  // never destroyed, not even by exit()
    return instance;
}

void CVXAttendanceDB::DestroyInstance() { GetInstance()->Close(); }

CVXAttendanceDB::CVXAttendanceDB() { InitStatusTexts(); }

CVXAttendanceDB::~CVXAttendanceDB()
{
    int rc = 0;
    JoinOpener(nullptr, rc);
}

int CVXAttendanceDB::Refuse(int code, const std::string& why)
{
    store::SetLastFailure(code, why);
    return code;
}

int CVXAttendanceDB::Open(const char* path, Refusal refusal)
{
    int rc = 0;
    if (!JoinOpener(path, rc)) {
        Close();
        rc = OpenFile(path);
    }
    if (rc == SQLITE_OK) {
        RunReloadHook();
    } else if (refusal == Refusal::Logged) {
        // The system log's row, written here on the caller's thread, where the language and the platform
        // database are open (an open begun at the start runs before either); the caller writes the one
        // diagnostic line, naming the file and why.
        AttLogRow(LANG_KEY("Attendance database failed", "SYSTEM LOG"),
                  ToAnsi(GetLastErrorText()) + " (" + ToAnsi(GetPath()) + ")", ToAnsi(GetPath()));
    }
    return rc;
}

void CVXAttendanceDB::BeginOpen(const char* path)
{
    std::lock_guard opener(m_openerLock);
    if (m_opener.Joinable()) return;
    CloseConnections();
    std::promise<void> locked;
    std::future<void> held = locked.get_future();
    m_openerPath = path ? path : "";
    try {
        m_opener.Start("the attendance database's open", [this, locked = std::move(locked)]() mutable {
            {
                std::lock_guard lock(m_mutex);
                locked.set_value();
                try {
                    m_nOpenerResult = OpenFileLocked(m_openerPath.c_str());
                } catch (const std::exception& e) {
                    m_nOpenerResult = Refuse(SQLITE_ERROR, std::string("cannot open: ") + e.what());
                }
                m_nOpenerCode = store::LastFailure().code;
                m_openerError = store::LastFailure().text;
                plat::ExitPointForTests("attendance file opened");
            }
            plat::ExitPointForTests("attendance open ended");
        });
    } catch (const std::system_error& e) {
        plat::Log("the attendance database opens without a thread of its own: %s", e.what());
        return;
    }
    held.wait();
}

bool CVXAttendanceDB::JoinOpener(const char* path, int& rc)
{
    {
        std::lock_guard opener(m_openerLock);
        if (!m_opener.Joinable()) return false;
        if (m_opener.Join()) {
            if (!path || m_openerPath != path) return false;  // another file: opened anew by the caller
            rc = m_nOpenerResult;
            store::SetLastFailure(m_nOpenerCode, m_openerError);
            return true;
        }
    }
    // The open called exit(), which asked for the close; elsewhere than on the UI thread, it is an open
    // that failed (the database's lock may be kept by it for good: nothing here waits on it).
    plat::TakeCloseAskedByExit();
    rc = SQLITE_ABORT;
    store::SetLastFailure(rc, "its open called exit()");
    return true;
}

void CVXAttendanceDB::RunReloadHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_hookMutex);
        hook = m_reloadHook;
    }
    if (hook) hook();
}

void CVXAttendanceDB::SetReloadHook(std::function<void()> hook)
{
    std::lock_guard lock(m_hookMutex);
    m_reloadHook = std::move(hook);
}

int CVXAttendanceDB::OpenFile(const char* path)
{
    std::lock_guard lock(m_mutex);
    return OpenFileLocked(path);
}

int CVXAttendanceDB::OpenFileLocked(const char* path)
{
    // A refusal is said once, by the caller, with the reason the statements below leave (Refuse).
    store::QuietFailures quiet;
    store::ClearLastFailure();
    m_path = path ? path : "";  // the file system's bytes, never converted
    namespace fs = std::filesystem;
    fs::path file(m_path);
    if (file.has_parent_path()) plat::MakePrivateDirs(file.parent_path().string());

    m_bMadeAnew = m_bSchemaWritten = false;
    // Only a regular file is the database: a folder in its place is said as such, and a symbolic link
    // is not followed (a file made at its target would lie outside the data folder, in the open).
    struct stat st {};
    const bool exists = ::lstat(m_path.c_str(), &st) == 0;
    if (const char* notAFile = exists ? plat::NotAFileText(st.st_mode) : nullptr) return Refuse(-3, notAFile);
    if (exists) {
        // SQLite would open a file this user may not write read-only, and only its first write would
        // fail: refused here, with the system's reason.
        if (const std::string where = Unwritable(m_path); !where.empty()) return Refuse(SQLITE_READONLY, where);
    }
    m_bMadeAnew = store::FoundEmptied(m_path);
    const bool isNew = !exists || st.st_size == 0;
    if (!exists) {
        // Made here first, so that it (and SQLite's journals, which take its mode) is never
        // readable by others, not even for a moment.
        int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    int rc = SQLITE_OK;
    int flags = SQLITE_OPEN_READWRITE | (isNew ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = OpenConnection(m_path, flags, rc);
    if (!db) return Refuse(rc, "cannot open: " + store::LastFailure().text);
    DbCloser closer{db};

    // What the file holds. A file that is not a database fails here, before anything is written.
    std::set<std::string> tables;
    {
        store::Stmt q(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (q.Next()) tables.insert(q.Text(0));
        if ((q.Code() & 0xFF) == SQLITE_NOTADB || (q.Code() & 0xFF) == SQLITE_CORRUPT)
            return Refuse(-1, store::LastFailure().text);
        // Anything else (a read-only file or folder, for one) is said as it is.
        if (q.Failed()) return Refuse(q.Code(), "cannot be read (" + store::LastFailure().text + ")");
    }
    if (tables.empty()) {
        // A new or empty database: write the whole schema in one transaction.
        att::Transaction tx(db);
        if (!tx.Ok()) return Refuse(tx.Code(), "cannot create the schema: " + store::LastFailure().text);
        rc = att::Exec(db, kAttSchemaSql);
        if (rc == SQLITE_OK) rc = att::Exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        if (rc == SQLITE_OK) rc = att::Commit(tx);
        if (rc != SQLITE_OK) return Refuse(rc, "cannot create the schema: " + store::LastFailure().text);
        m_bSchemaWritten = true;
    } else {
        std::string missing;
        for (const char* name : kRequiredTables) {
            bool found = false;
            for (const auto& t : tables)
                if (sqlite3_stricmp(t.c_str(), name) == 0) found = true;
            if (!found) missing += (missing.empty() ? "" : ", ") + std::string(name);
        }
        if (!missing.empty()) return Refuse(-2, "tables missing: " + missing);
        rc = AddMissingViewsAndIndexes(db);
        if (rc != SQLITE_OK) return Refuse(rc, "cannot add views and indexes: " + store::LastFailure().text);
    }
    rc = att::Exec(db, "PRAGMA journal_mode = WAL");
    if (rc != SQLITE_OK) return Refuse(rc, "cannot set the journal mode: " + store::LastFailure().text);
    m_open = true;
    return SQLITE_OK;
}

void CVXAttendanceDB::Close()
{
    // An open begun at the start ends first, so that no connection it makes outlives the close.
    int rc = 0;
    JoinOpener(nullptr, rc);
    CloseConnections();
}

void CVXAttendanceDB::CloseConnections()
{
    std::lock_guard lock(m_mutex);
    ConnRegistry& r = Registry();
    std::lock_guard regLock(r.mutex);
    for (auto& [db, gen] : r.conns) sqlite3_close_v2(db);
    r.conns.clear();
    ++r.generation;
    m_open = false;
}

bool CVXAttendanceDB::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

std::string CVXAttendanceDB::GetPath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

bool CVXAttendanceDB::MadeAnew() const
{
    std::lock_guard lock(m_mutex);
    return m_bMadeAnew;
}

bool CVXAttendanceDB::SchemaWritten() const
{
    std::lock_guard lock(m_mutex);
    return m_bSchemaWritten;
}

store::FileProblem CVXAttendanceDB::ProblemOf(const std::string& path, int rc)
{
    if (rc == -1 || rc == -2) return store::FileProblem::Damaged;
    if (rc == -3) return store::FileProblem::NotAFile;
    return store::DiagnoseOpen(path, rc);
}

sqlite3* CVXAttendanceDB::Connection()
{
    ConnRegistry& r = Registry();
    {
        std::lock_guard regLock(r.mutex);
        if (t_conn.db && t_conn.generation == r.generation) return t_conn.db;
    }
    t_conn.Release();
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        if (!m_open) {
            store::SetLastFailure(SQLITE_MISUSE, "the attendance database is not open");
            return nullptr;
        }
        path = m_path;
    }
    int rc = SQLITE_OK;
    sqlite3* db = OpenConnection(path, SQLITE_OPEN_READWRITE, rc);
    if (!db) return nullptr;
    std::lock_guard lock(m_mutex);
    std::lock_guard regLock(r.mutex);
    if (!m_open) {  // closed meanwhile
        sqlite3_close_v2(db);
        return nullptr;
    }
    r.conns.emplace(db, r.generation);
    t_conn.db = db;
    t_conn.generation = r.generation;
    return db;
}

const char* CVXAttendanceDB::GetLastErrorText() { return store::LastFailure().text.c_str(); }

void CVXAttendanceDB::SetLastErrorText(const char* text) { store::SetLastFailure(SQLITE_ERROR, text ? text : ""); }

std::string CVXAttendanceDB::AnsiToUtf8(const char* ansi) { return ToUtf8(ansi ? ansi : ""); }

std::string CVXAttendanceDB::Utf8ToAnsi(const char* utf8) { return ToAnsi(utf8 ? utf8 : ""); }

void CVXAttendanceDB::InitStatusTexts()
{
    // The computation's fixed texts (never translated), found by their UTF-8 or their ANSI key.
    m_statusTexts.clear();
    for (const AttStatusTextEntry& entry : kAttStatusTexts) {
        std::string value = ToAnsi(entry.value ? entry.value : entry.key);
        m_statusTexts[entry.key] = value;
        m_statusTexts[ToAnsi(entry.key)] = value;
    }
}

std::string CVXAttendanceDB::GetStatusText(const char* key) const
{
    auto it = m_statusTexts.find(key ? key : "");
    return it == m_statusTexts.end() ? std::string() : it->second;
}

std::string CreateAttUid()
{
    thread_local std::mt19937_64 engine = [] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }();
    uint64_t hi = engine(), lo = engine();
    hi = (hi & ~0xF000ull) | 0x4000ull;                            // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;    // variant
    char text[33];
    std::snprintf(text, sizeof text, "%016" PRIX64 "%016" PRIX64, hi, lo);
    return text;
}
