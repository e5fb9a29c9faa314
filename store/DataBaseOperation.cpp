// The platform database: files, schema, open and close, time numbers and the shared helpers.
#include "store/DataBaseOperation.h"
#include "store/OpenLeftovers.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "platform/win/ProgramFolder.h"

// ---- Time numbers ------------------------------------------------------------------------------------

uint32_t DayNO(int year, int month, int day)
{
    return static_cast<uint32_t>((year - 1900) * 730 + (month - 1) * 60 + day);
}

uint32_t MinuteNO(int year, int month, int day, int hour, int minute)
{
    return DayNO(year, month, day) * 1440u + static_cast<uint32_t>(hour * 60 + minute);
}

uint32_t SecondNO(int year, int month, int day, int hour, int minute, int second)
{
    // Unsigned arithmetic wraps modulo 2^32, as the stored numbers always have.
    uint32_t days = static_cast<uint32_t>((year - 2010) * 730 + (month - 1) * 60 + day);
    return ((days * 24u + static_cast<uint32_t>(hour)) * 60u + static_cast<uint32_t>(minute)) * 60u +
           static_cast<uint32_t>(second);
}

namespace store {

namespace {
std::mutex g_clockLock;
std::function<LocalTime()> g_clock;

LocalTime SystemNow()
{
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
}  // namespace

LocalTime Now()
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    return g_clock ? g_clock() : SystemNow();
}

void SetClock(std::function<LocalTime()> clock)
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_clock = std::move(clock);
}

std::string DateTimeText(const LocalTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

std::string DateTimeText(const _stDateTime& t)
{
    return DateTimeText(LocalTime{t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute, t.bySecond});
}

std::string DateText(int year, int month, int day)
{
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string LogTimeText(const LocalTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%d-%d-%d %d:%d:%d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

bool ParseDateTime(const std::string& text, LocalTime& t)
{
    // Digits and separators only: sscanf's %d never looks at the locale.
    LocalTime r;
    int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &r.year, &r.month, &r.day, &r.hour, &r.minute, &r.second);
    if (n != 3 && n != 6) return false;
    t = r;
    return true;
}

bool ParseDateTime(const std::string& text, _stDateTime& t)
{
    LocalTime r;
    if (!ParseDateTime(text, r)) return false;
    t.wYear = static_cast<uint16_t>(r.year);
    t.byMonth = static_cast<uint8_t>(r.month);
    t.byDay = static_cast<uint8_t>(r.day);
    t.byHour = static_cast<uint8_t>(r.hour);
    t.byMinute = static_cast<uint8_t>(r.minute);
    t.bySecond = static_cast<uint8_t>(r.second);
    return true;
}

bool ParseDate(const std::string& text, _stDate& d)
{
    LocalTime r;
    if (!ParseDateTime(text, r)) return false;
    d.wYear = static_cast<uint16_t>(r.year);
    d.byMonth = static_cast<uint8_t>(r.month);
    d.byDay = static_cast<uint8_t>(r.day);
    return true;
}

}  // namespace store

// ---- Files and schema ----------------------------------------------------------------------------------

namespace {

#define INT0 " integer NOT NULL DEFAULT 0"
#define TEXT_NN " varchar NOT NULL"

struct TableDef {
    const char* name;
    const char* file;
    const char* columns;   // own columns between dwID and dwbDelete
    int spares;            // dwRes1..n, szRes1..n
    const char* indexes;   // CREATE INDEX statements the reads and the list searches need (may be empty)
};

// In open order.
const TableDef kTables[CDataBaseOperation::TB_COUNT] = {
    {"FPStaInfoTable", "FPStaInfoEx.db",
     "dwIPAP" INT0 ", dwIPEP" INT0 ", dwIPLP" INT0 ", dwVAP" INT0 ", dwVEP" INT0 ", dwVLP" INT0 ", szUpdateTime" TEXT_NN,
     10, ""},
    {"FPVtInfoTable", "FPVtInfoEx.db", "dwType" INT0 ", dwUserID" INT0, 5,
     "CREATE INDEX IF NOT EXISTS FPVtInfoTable_Type ON FPVtInfoTable(dwType, dwUserID);"},
    {"FPUpdateTable", "FPUpdateEx.db",
     "dwIPResetDaily" INT0 ", dwVResetDaily" INT0 ", dwGPResetDaily" INT0 ", dwIPStaRulePesl" INT0
     ", dwVStaRulePesl" INT0 ", dwGPStaRulePesl" INT0,
     5, ""},
    {"DeviceInfoTable", "DeviceInfoEx.db",
     "szDeviceName" TEXT_NN ", szIPAddr" TEXT_NN ", dwPort" INT0 ", szUserName" TEXT_NN ", szPassword" TEXT_NN
     ", dwDeviceID" INT0 ", nType" INT0 ", nDatabaseType" INT0 ", nAccessType" INT0,
     5, "CREATE INDEX IF NOT EXISTS DeviceInfoTable_DeviceID ON DeviceInfoTable(dwDeviceID);"},
    {"CenterLinkTable", "CenterLinkEx.db", "szIPAddr" TEXT_NN ", dwPort" INT0, 5, ""},
    {"GroupItemTable", "GroupItemEx.db", "szGroupInfo" TEXT_NN ", dwCount" INT0, 5, ""},
    {"PersonItemTable", "PersonItemEx.db",
     "dwPersonType" INT0 ", szName" TEXT_NN ", dwGender" INT0 ", dwNation" INT0 ", dwCardType" INT0
     ", szIDCard" TEXT_NN ", stBirthday Date NOT NULL, birthdayNO" INT0 ", szTelNum1" TEXT_NN ", szTelNum2 varchar"
     ", szNative" TEXT_NN ", szAddress" TEXT_NN ", szNotes" TEXT_NN ", dwMjCardFrom" INT0 ", dwMjCardNo" INT0
     ", bUserValidList" INT0 ", dwCustomizeID" INT0 ", ValidBeginTime DateTime NOT NULL, ValidEndTime DateTime NOT NULL"
     ", beginTimeNO" INT0 ", endTimeNO" INT0 ", stCreateTime DateTime NOT NULL, createTimeNO" INT0
     ", stUpdateTime DateTime NOT NULL, updateTimeNO" INT0 ", bAllChannelEnable" INT0 ", dwChn" INT0
     ", dwEffectNumber" INT0 ", szIdCardId varchar, szAccessId varchar, szWardenId varchar, szRoomInfo varchar"
     ", szCommunity varchar, szBuilding varchar, szApartment varchar, szRoomNum varchar, szPicPath" TEXT_NN
     ", szDevPath" TEXT_NN ", szLabel varchar, szOwnerName" TEXT_NN ", szGroupInfo" TEXT_NN ", dwMjCardNoBase" INT0
     ", szRFIDCard" TEXT_NN ", stBoardingDay Date NOT NULL",
     10,
     "CREATE INDEX IF NOT EXISTS PersonItemTable_CustomizeID ON PersonItemTable(dwCustomizeID);"
     "CREATE INDEX IF NOT EXISTS PersonItemTable_CreateTime ON PersonItemTable(createTimeNO);"
     // The current row of a customize id (live first, then newest) without sorting: read backwards,
     // the rows of one id come live first and newest first.
     "CREATE INDEX IF NOT EXISTS PersonItemTable_Current ON PersonItemTable(dwCustomizeID, dwbDelete DESC);"},
    {"RecordItemTable", "RecordItemEx.db",
     "szName" TEXT_NN ", dwDeviceID" INT0 ", stCreateTime DateTime NOT NULL, createTimeNO" INT0
     ", fSimilarity1 float NOT NULL DEFAULT 0, fSimilarity2 float NOT NULL DEFAULT 0, dwStatus" INT0
     ", dwVerfyType" INT0 ", dwImageSize1" INT0 ", dwImageSize2" INT0 ", dwUserType" INT0 ", szPicPath1" TEXT_NN
     ", szPicPath2" TEXT_NN ", szIDCard" TEXT_NN ", szTelNum" TEXT_NN ", birthdayNO" INT0 ", dwGender" INT0
     ", dwMjCardNo" INT0 ", szBuilding varchar, szApartment varchar, szRoomNum varchar, dwCustomizeID" INT0
     ", dwbExistPic" INT0 ", dwChn" INT0 ", dwbAbnormal" INT0 ", dwbFahrenheit" INT0 ", dwPersonType" INT0
     ", szGroupInfo" TEXT_NN,
     5,
     "CREATE INDEX IF NOT EXISTS RecordItemTable_CreateTime ON RecordItemTable(createTimeNO);"
     "CREATE INDEX IF NOT EXISTS RecordItemTable_CustomizeID ON RecordItemTable(dwCustomizeID);"
     // A resend is found by its key (store/EventKey.h), the rows of an older program by their second.
     // (RecordItemTable_Resend, its predecessor, is dropped.)
     "CREATE INDEX IF NOT EXISTS RecordItemTable_Key ON RecordItemTable(createTimeNO, szRes1);"
     "DROP INDEX IF EXISTS RecordItemTable_Resend;"
     // The lists newest first; the name and advanced searches test the birthday and the name in the
     // index instead of in each row. (RecordItemTable_List, its predecessor, is dropped.)
     "CREATE INDEX IF NOT EXISTS RecordItemTable_Search ON RecordItemTable(dwUserType, dwbExistPic, dwbDelete, "
     "createTimeNO, dwID, birthdayNO, szName);"
     "DROP INDEX IF EXISTS RecordItemTable_List;"
     "CREATE INDEX IF NOT EXISTS RecordItemTable_Device ON RecordItemTable(dwDeviceID, dwUserType, dwbExistPic, "
     "dwbDelete, createTimeNO);"
     "CREATE INDEX IF NOT EXISTS RecordItemTable_Verify ON RecordItemTable(dwVerfyType, dwUserType, dwbExistPic, "
     "dwbDelete, createTimeNO);"
     "CREATE INDEX IF NOT EXISTS RecordItemTable_Abnormal ON RecordItemTable(dwUserType, dwbAbnormal, dwbDelete);"},
    {"SnapItemTable", "SnapItemEx.db",
     "dwDeviceID" INT0 ", stCreateTime DateTime NOT NULL, createTimeNO" INT0 ", dwImageType" INT0
     ", dwImageSize" INT0 ", FacePictureType" INT0 ", szPicPath" TEXT_NN ", dwChn" INT0 ", dwbAbnormal" INT0
     ", dwbFahrenheit" INT0,
     5,
     "CREATE INDEX IF NOT EXISTS SnapItemTable_CreateTime ON SnapItemTable(createTimeNO);"
     "CREATE INDEX IF NOT EXISTS SnapItemTable_Key ON SnapItemTable(createTimeNO, szRes1);"
     // Counts read the index alone. (SnapItemTable_Device, their predecessor, is dropped.)
     "CREATE INDEX IF NOT EXISTS SnapItemTable_List ON SnapItemTable(dwbDelete, createTimeNO, dwbAbnormal);"
     "CREATE INDEX IF NOT EXISTS SnapItemTable_DeviceList ON SnapItemTable(dwDeviceID, dwbDelete, createTimeNO);"
     "DROP INDEX IF EXISTS SnapItemTable_Device;"},
    {"LogItemTable", "LogItemEx.db",
     "dwDeviceID" INT0 ", stCreateTime DateTime NOT NULL, createTimeNO" INT0 ", dwLogType" INT0
     ", szInfo" TEXT_NN ", dwbError" INT0,
     5,
     "CREATE INDEX IF NOT EXISTS LogItemTable_CreateTime ON LogItemTable(createTimeNO);"
     // The log page's counts read this index alone.
     "CREATE INDEX IF NOT EXISTS LogItemTable_List ON LogItemTable(dwbDelete, createTimeNO, dwDeviceID, dwLogType, "
     "dwbError);"
     // Its pages walk this one newest first, filtering inside the index, instead of sorting every match.
     "CREATE INDEX IF NOT EXISTS LogItemTable_Newest ON LogItemTable(dwbDelete, dwID, createTimeNO, dwDeviceID, "
     "dwLogType, dwbError);"},
    {"AccountInfoTable", "AccountInfoEx.db",
     "szAccount" TEXT_NN ", szName" TEXT_NN ", szPassword" TEXT_NN ", dwRoleType" INT0 ", szPhone" TEXT_NN,
     5, "CREATE INDEX IF NOT EXISTS AccountInfoTable_Account ON AccountInfoTable(szAccount);"},
    {"OperationErrorInfoTable", "OperationErrorInfoEx.db",
     "dwOperationType" INT0 ", dwDeviceID" INT0 ", dwCustomerID" INT0 ", dwErrorRet" INT0, 5, ""},
    {"SynchronousTable", "SynchronousEx.db", "dwDeviceID" INT0 ", dwbOnline" INT0 ", szBeginTime" TEXT_NN, 5,
     "CREATE INDEX IF NOT EXISTS SynchronousTable_DeviceID ON SynchronousTable(dwDeviceID);"},
    {"SysParamTable", "SysParamEx.db",
     "dwLanguage" INT0 ", dwIDCardReader" INT0 ", dwbTEnable" INT0 ", dwFPInterface" INT0, 5, ""},
};

#undef INT0
#undef TEXT_NN

std::string CreateTableSql(const TableDef& def)
{
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + def.name +
                      "(dwID integer NOT NULL PRIMARY KEY AUTOINCREMENT, " + def.columns +
                      ", dwbDelete integer NOT NULL DEFAULT 0";
    for (int i = 1; i <= def.spares; ++i) sql += ", dwRes" + std::to_string(i) + " integer";
    for (int i = 1; i <= def.spares; ++i) sql += ", szRes" + std::to_string(i) + " varchar";
    sql += ");";
    return sql;
}

// The indexes a table's statements make: the names after "CREATE INDEX IF NOT EXISTS".
std::vector<std::string> IndexNames(const char* sql)
{
    static constexpr std::string_view kCreate = "CREATE INDEX IF NOT EXISTS ";
    std::vector<std::string> names;
    for (std::string_view rest = sql;;) {
        const size_t at = rest.find(kCreate);
        if (at == std::string_view::npos) return names;
        rest.remove_prefix(at + kCreate.size());
        names.emplace_back(rest.substr(0, rest.find(' ')));
    }
}

// What an opened file's indexes need: nothing, making now (the table is empty, so it takes no time),
// or making off the store's mutex.
enum class IndexWork { None, Now, Later };

IndexWork IndexWorkOf(store::Db& db, const TableDef& def)
{
    for (const std::string& name : IndexNames(def.indexes)) {
        store::Stmt st = db.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1");
        st.Bind(1, name);
        if (st.Next()) continue;
        store::Stmt rows = db.Prepare(std::string("SELECT 1 FROM ") + def.name + " LIMIT 1");
        return rows.Next() ? IndexWork::Later : IndexWork::Now;
    }
    return IndexWork::None;
}

}  // namespace

// ---- CDataBaseOperation ------------------------------------------------------------------------------

CDataBaseOperation::CDataBaseOperation() = default;

// Connections are closed by CloseDataBase, not here.
CDataBaseOperation::~CDataBaseOperation()
{
    JoinOpener();
    StopIndexBuild();
}

const char* CDataBaseOperation::TableName(Table table) { return kTables[table].name; }

const char* CDataBaseOperation::FileName(Table table) { return kTables[table].file; }

LangKey CDataBaseOperation::Holds(Table table)
{
    switch (table) {
    case TB_FPSTAINFO:
    case TB_FPVTINFO:
    case TB_FPUPDATE: return LANG_KEY("home counts", "DATA HELD");
    case TB_DEVICEINFO: return LANG_KEY("terminals", "DATA HELD");
    case TB_CENTERLINK: return LANG_KEY("centre address", "DATA HELD");
    case TB_GROUPITEM: return LANG_KEY("departments", "DATA HELD");
    case TB_PERSONITEM: return LANG_KEY("persons", "DATA HELD");
    case TB_RECORDITEM: return LANG_KEY("pass records", "DATA HELD");
    case TB_SNAPITEM: return LANG_KEY("snapshots", "DATA HELD");
    case TB_LOGITEM: return LANG_KEY("system log", "DATA HELD");
    case TB_ACCOUNTINFO: return LANG_KEY("accounts", "DATA HELD");
    case TB_OPERATIONERRORINFO: return LANG_KEY("resends to terminals", "DATA HELD");
    case TB_SYNCHRONOUS: return LANG_KEY("record synchronisation", "DATA HELD");
    case TB_SYSPARAM: return LANG_KEY("settings", "DATA HELD");
    case TB_COUNT: break;
    }
    return {};
}

std::vector<LangKey> CDataBaseOperation::Unavailable() const
{
    std::vector<LangKey> out;
    for (int t = 0; t < TB_COUNT; ++t) {
        const LangKey held = Holds(static_cast<Table>(t));
        if (!IsOpen(static_cast<Table>(t)) && (out.empty() || std::string(out.back()) != std::string(held)))
            out.push_back(held);
    }
    return out;
}

std::string CDataBaseOperation::DataFolder() { return plat::ProgramPath("Data/data"); }

bool CDataBaseOperation::IsOpen(Table table) const
{
    Lock lock(m_lock);
    return m_db[table].IsOpen();
}

namespace {
thread_local int t_storeMutexHeld = 0;    // how many times this thread holds a store's mutex
thread_local bool t_connectionUsed = false;  // since it took it
thread_local const void* t_opening = nullptr;  // the store mutex whose open this thread runs
}  // namespace

void CDataBaseOperation::StoreMutex::lock()
{
    if (m_opening.load(std::memory_order_acquire) && t_opening != this) {
        // The open's thread holds the mutex: an exit() that parked it there ends the UI thread's wait
        // in the close, as a wait for the mutex itself would (plat::LockWaits).
        constexpr std::chrono::milliseconds kLook{50};
        const auto opened = [this] { return !m_opening.load(std::memory_order_relaxed); };
        std::unique_lock<std::mutex> gate(m_gateMutex);
        while (!m_gate.wait_for(gate, kLook, opened)) {
            const std::thread::id opener = m_openingThread.load();
            if (opener == std::thread::id() || !plat::IsParkedByExit(opener)) continue;
            gate.unlock();
            plat::TakeCloseAskedByExit(kName);
            gate.lock();
            m_gate.wait(gate, opened);  // not the UI thread: the close waits for no thread that waits here
        }
    }
    m_mutex.lock();
    if (++t_storeMutexHeld == 1) t_connectionUsed = false;
}

void CDataBaseOperation::StoreMutex::unlock()
{
    --t_storeMutexHeld;
    m_mutex.unlock();
}

bool CDataBaseOperation::StoreMutex::HeldHere() { return t_storeMutexHeld > 0; }

bool CDataBaseOperation::StoreMutex::HeldOnce() { return t_storeMutexHeld == 1; }

bool CDataBaseOperation::StoreMutex::FreshHold() { return t_storeMutexHeld == 1 && !t_connectionUsed; }

void CDataBaseOperation::StoreMutex::ConnectionUsed() { t_connectionUsed = true; }

void CDataBaseOperation::StoreMutex::BeginOpening() { m_opening.store(true, std::memory_order_release); }

void CDataBaseOperation::StoreMutex::RunOpening(const std::function<void()>& open)
{
    t_opening = this;
    m_openingThread = std::this_thread::get_id();
    {
        std::lock_guard<StoreMutex> lock(*this);
        open();
    }
    t_opening = nullptr;
    {
        std::lock_guard<std::mutex> gate(m_gateMutex);
        m_opening.store(false, std::memory_order_release);
    }
    m_gate.notify_all();
}

int CDataBaseOperation::OpenDataBase()
{
    if (const int begun = JoinOpener()) return begun;
    Lock lock(m_lock);
    return OpenTables();
}

void CDataBaseOperation::BeginOpenDataBase()
{
    std::lock_guard<std::mutex> opener(m_openerLock);
    if (m_opener.Joinable()) return;
    m_lock.BeginOpening();
    try {
        m_opener.Start("the platform database's open", [this] {
            m_lock.RunOpening([this] {
                try {
                    m_nOpenerResult = OpenTables();
                } catch (const std::exception& e) {
                    plat::Log("the platform database could not be opened: %s", e.what());
                    m_nOpenerResult = 2;
                }
                plat::ExitPointForTests("platform files opened");
            });
            plat::ExitPointForTests("platform open ended");
        });
    } catch (const std::system_error& e) {
        plat::Log("the platform database opens without a thread of its own: %s", e.what());
        m_lock.RunOpening([] {});
    }
}

int CDataBaseOperation::JoinOpener()
{
    {
        std::lock_guard<std::mutex> opener(m_openerLock);
        if (m_opener.Join()) return std::exchange(m_nOpenerResult, 0);
    }
    // The open called exit(), which asked for the close; elsewhere than on the UI thread, the store
    // goes on as after an open that failed.
    plat::TakeCloseAskedByExit();
    return 2;
}

int CDataBaseOperation::OpenTables()
{
    const std::string folder = DataFolder();
    plat::MakePrivateDirs(folder);
    m_openFailure = OpenFailure{};
    StopIndexBuild();
    CloseReaders();
    int result = 1;
    // Judged before any file is made, so that the files this open makes count for none.
    m_madeAnew.clear();
    for (const TableDef& def : kTables)
        if (store::FoundEmptied(folder + "/" + def.file)) m_madeAnew.push_back(folder + "/" + def.file);
    const store::OpenLeftovers leftovers(folder);  // what a refused open makes is taken away again
    std::vector<Table> later;  // files whose indexes are made off the mutex
    for (int t = 0; t < TB_COUNT; ++t) {
        const TableDef& def = kTables[t];
        const std::string path = folder + "/" + def.file;
        store::Db& db = m_db[t];
        bool ok = false;
        {
            // A file that fails is told once, by its file and reason (LastOpenFailure), not step by step.
            store::QuietFailures quiet;
            ok = db.Open(path) == 0 && SetJournalMode(db, static_cast<Table>(t)) && db.Exec(CreateTableSql(def).c_str());
            if (ok) {
                const IndexWork work = IndexWorkOf(db, def);
                if (work == IndexWork::Later) later.push_back(static_cast<Table>(t));
                if (work == IndexWork::Now) ok = db.Exec(def.indexes);
            }
        }
        // The platform's own table beside the person and department rows (docs/internals.md). A file
        // that cannot take it (read-only) still serves what it holds; a change's first commit there
        // then fails, as any write to it does.
        if (ok && (t == TB_PERSONITEM || t == TB_GROUPITEM)) {
            store::QuietFailures quiet;
            if (!db.Exec(kIntentTableSql))
                plat::Log("database %s: the table of changes owed to the attendance database cannot be made: %s",
                          def.file, db.LastError().c_str());
        }
        if (!ok) {
            // The caller goes on without this table and the ones after it; the file and the reason are
            // kept for the caller to tell.
            m_openFailure = {path, store::DiagnoseOpen(path, db.LastErrorCode()), db.LastError()};
            db.Close();
            leftovers.Remove(path, m_openFailure.problem);
            StartIndexBuild(later);
            return 2;
        }
        // A file that opens only for reading still serves reads, but nothing could be stored in it.
        if (sqlite3_db_readonly(db.Handle(), "main") == 1 && result == 1) {
            m_openFailure = {path, store::FileProblem::ReadOnly, "read-only"};
            result = 2;
        }
        OpenWholeLists(static_cast<Table>(t));
    }
    BeginWriteAheadLog(TB_LOGITEM);
    StartIndexBuild(later);
    if (std::find(later.begin(), later.end(), TB_RECORDITEM) == later.end()) PrepareFirstSearch();
    return result;
}

size_t CDataBaseOperation::CompiledStatements(Table table)
{
    Lock lock(m_lock);
    store::Db* db = Conn(table);
    return db ? db->CachedCount() : 0;
}

void CDataBaseOperation::BeginWriteAheadLog(Table table)
{
    store::Db& db = m_db[table];
    if (!m_bWal[table] || !db.IsOpen() || sqlite3_db_readonly(db.Handle(), "main") == 1) return;
    // Writes the version the file has (the platform's files keep 0), which changes nothing stored.
    store::Stmt version = db.PrepareOnce("PRAGMA user_version");
    const bool zero = version.Next() && version.Int64(0) == 0;
    version = store::Stmt();
    if (zero) db.Exec("PRAGMA user_version = 0");
}

void CDataBaseOperation::StartIndexBuild(const std::vector<Table>& tables)
{
    if (tables.empty()) return;
    std::vector<std::pair<Table, std::string>> files;
    {
        std::lock_guard<std::mutex> guard(m_indexBuild.lock);
        for (Table t : tables) {
            m_indexBuild.making[t] = true;
            files.emplace_back(t, DataFolder() + "/" + FileName(t));
        }
        m_indexBuild.files = static_cast<int>(tables.size());
        m_indexBuild.stop = false;
    }
    try {
        m_indexBuild.thread.Start("the making of list indexes", [this, files] { BuildIndexes(files); },
                                  [this] { IndexBuildParked(); });
    } catch (const std::system_error& e) {
        plat::Log("the missing indexes are made without a thread of their own: %s", e.what());
        BuildIndexes(files);
    }
}

void CDataBaseOperation::BuildIndexes(const std::vector<std::pair<Table, std::string>>& files)
{
    for (const auto& [table, path] : files) {
        const auto start = std::chrono::steady_clock::now();
        store::Db db;
        bool ok = db.OpenExisting(path) == SQLITE_OK;
        {
            std::lock_guard<std::mutex> guard(m_indexBuild.lock);
            ok = ok && !m_indexBuild.stop;
            m_indexBuild.current = ok ? db.Handle() : nullptr;
        }
        if (ok) {
            plat::Log("database %s: its list indexes are missing; making them", FileName(table));
            // One transaction: a search on the store's connection meanwhile reads the file without
            // them, never with some. The log they filled (as large as the indexes) is emptied here,
            // not by a later commit of the store's under its mutex.
            ok = db.Exec("BEGIN IMMEDIATE") && db.Exec(kTables[table].indexes);
            std::function<void(Table)> pause;
            {
                std::lock_guard<std::mutex> guard(m_indexBuild.lock);
                pause = m_indexBuild.pause;
            }
            if (ok && pause) pause(table);
            if (ok) plat::ExitPointForTests("list indexes being made");
            ok = ok && db.Exec("COMMIT");
            if (!ok && !sqlite3_get_autocommit(db.Handle())) db.Exec("ROLLBACK");
            if (ok) db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");  // a search reading meanwhile may keep some
        }
        {
            std::lock_guard<std::mutex> guard(m_indexBuild.lock);
            m_indexBuild.current = nullptr;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ok)
            plat::Log("database %s: list indexes made in %.0f ms", FileName(table), ms);
        else
            plat::Log("database %s: list indexes not made (%s) after %.0f ms; they are made at the next open",
                      FileName(table), db.IsOpen() ? db.LastError().c_str() : "not opened", ms);
        db.Close();
        {
            std::lock_guard<std::mutex> guard(m_indexBuild.lock);
            m_indexBuild.making[table] = false;
            --m_indexBuild.files;
        }
        m_indexBuild.done.notify_all();
    }
}

void CDataBaseOperation::StopIndexBuild()
{
    {
        std::lock_guard<std::mutex> guard(m_indexBuild.lock);
        m_indexBuild.stop = true;
        if (m_indexBuild.current) sqlite3_interrupt(m_indexBuild.current);
    }
    m_indexBuild.thread.Join();
    IndexBuildEnded();
}

void CDataBaseOperation::IndexBuildParked()
{
    // Its connection is closed, which rolls its transaction back and gives the file back to the
    // store's writers; the thread never uses it again.
    sqlite3* own = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_indexBuild.lock);
        own = std::exchange(m_indexBuild.current, nullptr);
    }
    if (own) sqlite3_close_v2(own);
    IndexBuildEnded();
}

void CDataBaseOperation::IndexBuildEnded()
{
    {
        std::lock_guard<std::mutex> guard(m_indexBuild.lock);
        for (bool& making : m_indexBuild.making) making = false;
        m_indexBuild.files = 0;
    }
    m_indexBuild.done.notify_all();
}

void CDataBaseOperation::WaitForListIndexes(const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> guard(m_indexBuild.lock);
    while (m_indexBuild.files > 0) {
        if (stop && stop()) return;
        m_indexBuild.done.wait_for(guard, std::chrono::milliseconds(50));
    }
}

void CDataBaseOperation::SetIndexBuildPause(std::function<void(Table)> pause)
{
    std::lock_guard<std::mutex> guard(m_indexBuild.lock);
    m_indexBuild.pause = std::move(pause);
}

bool CDataBaseOperation::MakingIndexes(Table table)
{
    std::lock_guard<std::mutex> guard(m_indexBuild.lock);
    return m_indexBuild.making[table];
}

void CDataBaseOperation::WaitForIndexesOf(Table table)
{
    if (m_indexBuild.files.load() == 0 || !StoreMutex::FreshHold()) return;
    std::unique_lock<std::mutex> guard(m_indexBuild.lock);
    if (!m_indexBuild.making[table]) return;
    m_lock.unlock();
    m_indexBuild.done.wait(guard, [&] { return !m_indexBuild.making[table]; });
    guard.unlock();
    m_lock.lock();
}

CDataBaseOperation::OpenFailure CDataBaseOperation::LastOpenFailure() const
{
    Lock lock(m_lock);
    return m_openFailure;
}

std::vector<std::string> CDataBaseOperation::MadeAnew() const
{
    Lock lock(m_lock);
    return m_madeAnew;
}

int CDataBaseOperation::CloseDataBase()
{
    JoinOpener();
    Lock lock(m_lock);
    StopIndexBuild();
    m_checkpoints.Stop();  // its connections and the readers go before the store's own
    CloseReaders();
    for (auto& db : m_db) db.Close();
    {
        // Kept from the new persons of the run that ends.
        std::lock_guard<std::mutex> kept(m_keptLock);
        m_keptIds.Clear();
        m_keptIdsFull = false;
        m_givenHighest = 0;
        m_freeFrom = 1;
    }
    return 1;
}

store::Db* CDataBaseOperation::Conn(Table table)
{
    WaitForIndexesOf(table);
    StoreMutex::ConnectionUsed();
    store::Db& db = m_db[table];
    if (db.IsOpen()) return &db;
    // Every operation on a table that is not open fails here, without a line of its own: the open that
    // failed logged the file and why once, and named the files after it as not tried.
    store::SetLastFailure(SQLITE_MISUSE, std::string(FileName(table)) + " is not open");
    return nullptr;
}

store::Db* CDataBaseOperation::SearchConn(Table table)
{
    if (!m_bWal[table]) return Conn(table);
    StoreMutex::ConnectionUsed();
    store::Db& db = m_db[table];
    return db.IsOpen() ? &db : Conn(table);
}

int CDataBaseOperation::SaveSingleRow(Table table, const char* insertSql, const char* updateSql,
                                      const std::function<void(store::Stmt&)>& bindValues)
{
    Lock lock(m_lock);
    store::Db* db = Conn(table);
    if (!db) return 2;
    store::Stmt probe = db->Prepare(std::string("SELECT dwID FROM ") + TableName(table) + " WHERE dwbDelete = 0 LIMIT 1");
    bool exists = probe.Next();
    if (probe.Failed()) return 2;
    probe = store::Stmt();
    store::Stmt stmt = db->Prepare(exists ? updateSql : insertSql);
    bindValues(stmt);
    return RunResult(stmt);
}
