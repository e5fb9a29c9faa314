#pragma once
// The platform database: fourteen SQLite files in Data/data beside the program, one table each.
//
// CDataBaseOperation owns the fourteen connections and the store's one mutex. Every operation takes
// the mutex (recursive, so an operation may call another one) from before it prepares its statement
// until it has decoded the result; row callbacks run while it is held. They may read the blob store
// (whose lock is taken after this one) but must not wait for the UI thread.
//
// Results: 1 success, 2 failure (statement failed, or the table's connection is not open; the
// reason is written to the diagnostic log where it happens, by the SQLite wrapper or by Conn).
// Existence checks answer 1 / 0 as each one documents.
// Texts cross this interface in UTF-8: callers convert records with the CRedundance converters
// before writing and after reading. Every value is bound to its statement; no text enters SQL.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "platform/win/Workers.h"
#include "store/AsRead.h"
#include "store/Checkpoints.h"
#include "store/AsRead.h"
#include "store/Db.h"
#include "store/EventKey.h"
#include "store/FileProblem.h"
#include "store/KeptIds.h"
#include "store/ListCounts.h"
#include "store/SearchBuilder.h"
#include "store/SearchCondition.h"

// ---- Time numbers ------------------------------------------------------------------------------------
// Integers stored beside date texts so that ranges compare as numbers. A year counts 730 units and a
// month 60, so they are monotonic in the date but not day counts.

// (Y - 1900) * 730 + (M - 1) * 60 + D
uint32_t DayNO(int year, int month, int day);
// DayNO * 1440 + h * 60 + m (seconds ignored)
uint32_t MinuteNO(int year, int month, int day, int hour, int minute);
// ((((Y - 2010) * 730 + (M - 1) * 60 + D) * 24 + h) * 60 + m) * 60 + s, modulo 2^32. Stored and read
// as a 64-bit integer so that numbers beyond 2^31 (from 2044) stay positive.
uint32_t SecondNO(int year, int month, int day, int hour, int minute, int second);
// The same of the terminal records' dates (the day of the week is ignored).
inline uint32_t DayNO(const _stDate& d) { return DayNO(d.wYear, d.byMonth, d.byDay); }
inline uint32_t DayNO(const _stDateTime& t) { return DayNO(t.wYear, t.byMonth, t.byDay); }
inline uint32_t MinuteNO(const _stDateTime& t) { return MinuteNO(t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute); }
inline uint32_t SecondNO(const _stDateTime& t)
{
    return SecondNO(t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute, t.bySecond);
}

namespace store {

// A local wall-clock time.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The current local time as the store stamps rows with it.
LocalTime Now();
// Replaces the clock (tests); an empty function restores the system clock.
void SetClock(std::function<LocalTime()> clock);

// "%04d-%02d-%02d %02d:%02d:%02d", "%04d-%02d-%02d" and the log's unpadded "%d-%d-%d %d:%d:%d".
std::string DateTimeText(const LocalTime& t);
std::string DateTimeText(const _stDateTime& t);
std::string DateText(int year, int month, int day);
inline std::string DateText(const _stDate& d) { return DateText(d.wYear, d.byMonth, d.byDay); }
std::string LogTimeText(const LocalTime& t);
// Parses "Y-M-D[ h:m:s]" with or without padding (C locale); false when the text is not a date.
bool ParseDateTime(const std::string& text, LocalTime& t);
// The same into a terminal record's date-time / date (fields left as they are on failure).
bool ParseDateTime(const std::string& text, _stDateTime& t);
// A date and time that can exist: year 1..9999, a day of its month, 00:00:00 to 23:59:59.
bool IsValidDateTime(const _stDateTime& t);
bool ParseDate(const std::string& text, _stDate& d);

}  // namespace store

// ---- Row records of the platform tables --------------------------------------------------------------

// The paging block of the list controllers: two words the store neither reads nor writes, the first
// row of the page (0-based; a count query writes the number of matching rows into it) and the rows per
// page.
struct _stPageInfo {
    uint32_t dwRes1;
    uint32_t dwRes2;
    uint32_t dwFirstRow;
    uint32_t dwRowsPerPage;
};

// One system-log row in memory. szInfo is ANSI in memory and UTF-8 in the table.
struct _stLogItem {
    uint32_t dwID;
    _stDateTime stCreateTime;
    uint32_t dwLogType;  // LogType
    char szInfo[80];
};

// The log page's query: the days of start and end (time of day ignored) and a LogTypeClass.
struct _stLogQuery {
    _stDateTime stStart;
    _stDateTime stEnd;
    int nLogTypeClass;
};

struct _stSysParam {
    int dwLanguage;       // language code of the interface, -1 automatic
    int dwIDCardReader;   // ID-card reader kind
    int dwbTEnable;       // temperature checking on (1) / off (0)
    int dwFPInterface;    // home-page style, 0 or 1
};

struct _stCenterLink {
    char szIPAddr[32];  // address the platform listens on as the terminals' centre
    int dwPort;
};

// The home page's six counters of the current day: staff (IP) and visitors (V).
struct _stFPStaInfo {
    uint32_t dwIPAP, dwIPEP, dwIPLP;
    uint32_t dwVAP, dwVEP, dwVLP;
};

// Per class (staff IP, visitors V, departments GP): reset daily (1) or not; count persons once a day (1)
// or every pass (0).
struct _stFPUpdate {
    int dwIPResetDaily, dwVResetDaily, dwGPResetDaily;
    int dwIPStaRulePesl, dwVStaRulePesl, dwGPStaRulePesl;
};

struct _stGroupItem {
    uint32_t dwID;
    char szGroupInfo[64];
    uint32_t dwCount;  // the home page's pass count of the department
};

// An operator account. szPassword carries a password typed by the operator (plain, for a save or a
// log-on); rows read back never carry the stored password (the field is left empty).
struct _stAccountInfo {
    uint32_t dwID;
    char szAccount[32];
    char szName[32];
    char szPassword[32];
    int dwRoleType;
    char szPhone[32];
};

// One row of the failed-operation table.
struct _stOperationErrorInfo {
    uint32_t dwID;
    int dwOperationType;  // 1 add, 2 edit, 3 delete
    int dwDeviceID;
    uint32_t dwCustomerID;
    int dwErrorRet;
};

// ---- System log types ----------------------------------------------------------------------------------

enum LogType {
    LOG_ADD_DEPARTMENT = 1,
    LOG_DELETE_DEPARTMENT = 2,
    LOG_DEVICE_ACCESS_SETTINGS = 3,
    LOG_CENTER_CONNECTION = 4,
    LOG_DEVICE_PARAM_SETTING = 10,
    LOG_FILE_UPGRADE = 11,
    LOG_LIST_DELETE = 49,
    LOG_LIST_ADD_EDIT = 50,
    LOG_LIST_DISTRIBUTION = 51,
    LOG_LIST_IMPORT = 52,
    LOG_LIST_EXPORT = 53,
    LOG_LIST_SEARCH = 54,
    LOG_VISITOR_SEARCH = 55,
    LOG_RECORD_SEARCH = 81,
    LOG_VISITOR_RECORD_SEARCH = 82,
    LOG_CAPTURE_SEARCH = 83,
    LOG_VIDEO_SEARCH = 84,
    LOG_ACCOUNT_SEARCH = 87,
    LOG_RECORD_EXPORT = 113,
    LOG_OPEN_VIDEO = 145,
    LOG_CLOSE_VIDEO = 146,
    LOG_VIDEO_PLAYBACK = 147,
    LOG_AUTO_CORRECT_TIME_FAILED = 178,
};

// Filter classes of the log page and the log queries; any other value filters nothing.
enum LogTypeClass {
    LOG_CLASS_ALL = 0,
    LOG_CLASS_PARAMETER = 1,    // 1 <= type < 49
    LOG_CLASS_LIST = 2,         // 49 <= type < 81
    LOG_CLASS_QUERY = 3,        // 81 <= type < 113
    LOG_CLASS_EXPORT = 4,       // 113 <= type < 145
    LOG_CLASS_VIDEO = 5,        // 145 <= type < 177
    LOG_CLASS_ERROR = 6,        // error rows of any type
    LOG_CLASS_OTHER = 7,        // type >= 177
};

// ---- The access object -----------------------------------------------------------------------------

class CDataBaseOperation : public TSingleton<CDataBaseOperation> {
public:
    // The tables, in open order.
    enum Table {
        TB_FPSTAINFO,
        TB_FPVTINFO,
        TB_FPUPDATE,
        TB_DEVICEINFO,
        TB_CENTERLINK,
        TB_GROUPITEM,
        TB_PERSONITEM,
        TB_RECORDITEM,
        TB_SNAPITEM,
        TB_LOGITEM,
        TB_ACCOUNTINFO,
        TB_OPERATIONERRORINFO,
        TB_SYNCHRONOUS,
        TB_SYSPARAM,
        TB_COUNT
    };

    // Row sinks (run while the store mutex is held).
    using LogRowSink = std::function<void(unsigned slot, const _stLogItem& row)>;
    using AccountRowSink = std::function<void(unsigned slot, const _stAccountInfo& row)>;
    using FPVtInfoSink = std::function<void(int type, unsigned userId)>;
    using OperationErrorSink = std::function<void(const _stOperationErrorInfo& row)>;

    // The process uses the singleton; tests may build their own instances.
    CDataBaseOperation();
    virtual ~CDataBaseOperation();

    // Creates Data/ and Data/data/ (0700) and opens (creating when missing) the fourteen tables in
    // order. 1 when all opened; 2 at the first failure, whose table and every later one stay closed.
    // A table that opens only for reading stays open for reads, and the result is 2 as well. A file
    // of no bytes in a folder whose other files hold data lost its rows (store::FoundEmptied): it is
    // made anew like a missing one and named by MadeAnew.
    int OpenDataBase();
    // Starts OpenDataBase on a thread of its own and returns at once; every call made meanwhile waits
    // for the open to end. The next OpenDataBase waits for it and returns its result instead of
    // opening again. Without a thread nothing is begun.
    void BeginOpenDataBase();
    // The file that failed the last OpenDataBase and why (problem None when all opened).
    struct OpenFailure {
        std::string path;
        store::FileProblem problem = store::FileProblem::None;
        std::string detail;  // SQLite's message
    };
    OpenFailure LastOpenFailure() const;
    // The files the last OpenDataBase found empty in a folder that holds data and made anew (paths).
    std::vector<std::string> MadeAnew() const;
    // Closes every open connection; always 1. Operations after it fail with 2.
    int CloseDataBase();
    // A file that has rows but lacks some of the indexes its reads and list searches need (a file of
    // an older program, a restored one) gets them on a thread of its own, with a connection of its
    // own, started by the open: the open does not wait for them and the store's mutex is not held
    // while they are made, so operations on the other files go on. The making is one transaction: the
    // file's other readers see no index until all are made. A list search (count and page) reads the
    // file as it is meanwhile, without the indexes (slower: a scan of the table, with the mutex held
    // for it); any other operation on that file waits for its indexes (without the mutex). A diagnostic line says when the making
    // starts and how long it took. WaitForListIndexes returns once no file's indexes are being made
    // (at once when none is); stop, asked every 50 ms, ends the wait early. The terminal link opens
    // its listener after it, so no terminal's pass waits behind an index.
    void WaitForListIndexes(const std::function<bool()>& stop = {});
    bool MakingIndexes(Table table);
    // For tests: called on the making's thread once a file's indexes are made, before they are
    // committed (the making holds the file's write lock meanwhile).
    void SetIndexBuildPause(std::function<void(Table)> pause);
    // For tests: how many statements a table's connection keeps compiled.
    size_t CompiledStatements(Table table);

    static const char* TableName(Table table);
    static const char* FileName(Table table);
    // What the operator cannot use while the file of `table` is closed, as a key of section "DATA HELD"
    // whose name is the English words ("pass records"); the three counters' files share one.
    static LangKey Holds(Table table);
    // What the operator cannot use while the files the last OpenDataBase left closed stay so: each
    // file's Holds once, in the order of the files.
    std::vector<LangKey> Unavailable() const;
    // <program folder>/Data/data
    static std::string DataFolder();
    bool IsOpen(Table table) const;

    // -- System log ------------------------------------------------------------------------------------------
    // One row stamped with the current local time (item's dwLogType and szInfo, UTF-8).
    int InsertLogItem(const _stLogItem& item, int nDeviceID, int bError);
    // Rows of the query's days and class, of one terminal when nDeviceID > 0.
    int QueryLogItemCount(const _stLogQuery& query, int nDeviceID, unsigned& count);
    // The page's rows, newest first, to the sink with slot = row index modulo 16.
    int QueryLogItems(const _stLogQuery& query, const _stPageInfo& page, int nDeviceID, const LogRowSink& sink);

    // -- Terminals -------------------------------------------------------------------------------------------
    // Texts of the entries are UTF-8 (CRedundance::DeviceToUTF8 / DeviceFromUTF8).
    int QueryDeviceInfos(std::vector<_stDeviceInfo>& devices);
    // Inserts or updates the terminal by its id; a stored access type is kept and copied into the entry.
    // The terminal counts as seen now (MarkDeviceSeen).
    int SaveDeviceInfo(_stDeviceInfo& device);
    int UpdateDeviceAccessType(const std::vector<_stDeviceInfo>& devices, int accessType);
    // The known terminals' order of being seen: each save and each mark gives the terminal's row the
    // next number in the spare column dwRes1 (rows never marked count as seen before all others).
    int MarkDeviceSeen(int deviceId);
    // The stored terminals' ids, the one seen longest ago first.
    int QueryDeviceIdsBySeen(std::vector<int>& ids);
    // Deletes every row of the terminal (its place in the terminal list goes to another).
    int DeleteDeviceInfo(int deviceId);

    // -- Settings, centre link, home-page statistics -------------------------------------------------------
    int QuerySysParam(_stSysParam& param);              // 2 also when no row was ever saved
    int SaveSysParam(const _stSysParam& param);
    // The language the platform is set to, chosen for every text (the system log's rows included), as the
    // start chooses it: the stored system parameters' language, or the automatic choice when none can be
    // read. `param` becomes the stored parameters, or all zero; returns QuerySysParam's result.
    int ChooseStoredLanguage(_stSysParam& param);
    int QueryCenterLink(_stCenterLink& link);           // 1 and link untouched when empty
    int SaveCenterLink(const _stCenterLink& link);
    int QueryFPStaInfo(_stFPStaInfo& info);             // 1 and info untouched when empty
    int QueryFPStaUpdateTime(std::string& day);         // 1 and day untouched when empty
    int SaveFPStaInfo(const _stFPStaInfo& info, const _stDateTime& day);
    int QueryFPUpdate(_stFPUpdate& rules);              // 2 also when no row was ever saved
    int SaveFPUpdate(const _stFPUpdate& rules);
    // The settings rows as their editors read and write them (store/AsRead.h): the live row as stored
    // and its stamp (none stored: kGone, the record all zero, the stamp empty), and the edit of the row
    // as it was read (shown: the record as its editor showed it), which stores the row when none was
    // stored then. Texts UTF-8.
    store::AsReadAnswer ReadSysParam(_stSysParam& param, std::string& stamp);
    store::AsReadAnswer WriteSysParam(const _stSysParam& edited, const _stSysParam& shown, const std::string& asRead);
    store::AsReadAnswer ReadFPUpdate(_stFPUpdate& rules, std::string& stamp);
    store::AsReadAnswer WriteFPUpdate(const _stFPUpdate& edited, const _stFPUpdate& shown, const std::string& asRead);
    store::AsReadAnswer ReadCenterLink(_stCenterLink& link, std::string& stamp);
    store::AsReadAnswer WriteCenterLink(const _stCenterLink& edited, const _stCenterLink& shown, const std::string& asRead);
    int LoadFPVtInfo(const FPVtInfoSink& sink);
    // Whether the class (dwType) holds the id: a lookup along the table's index, so that the home
    // page keeps the counted ids here and not in memory.
    int QueryFPVtInfo(int type, unsigned userId, bool& counted);
    int InsertFPVtInfo(int type, unsigned userId);
    int DeleteFPVtInfo(int type, unsigned userId);
    int DeleteFPVtInfoByType(int type);

    // -- What a change of both databases still owes the attendance database ----------------------------------
    // A change that spans the platform's and the attendance database (a person's save or delete, an
    // import's group of rows, a department's add or delete) is two commits, the platform's first. That
    // first commit records, in its own transaction, what the change will write into the attendance
    // database: its intent, one row a person or department, in MirrorIntentTable of the file it writes
    // (PersonItemEx.db, GroupItemEx.db; the platform's own addition, docs/internals.md). The change
    // clears it once the attendance database holds what it owed, or once it decided to write nothing
    // there; an attendance write that failed leaves it. Whatever is left at a start was cut between the
    // commits, and personnel::MendAttendance replays it, and nothing else.
    enum IntentKind {
        INTENT_FOLLOW_PERSON = 1,     // her user follows her live row: added, or her name and department
        INTENT_DELETE_UNDECIDED = 2,  // a staff delete that not every terminal has taken yet: users stay
        INTENT_DELETE_USER = 3,       // a staff delete every terminal took: the user goes
        INTENT_ADD_DEPARTMENT = 4,    // the live department exists in the attendance database too
        INTENT_DELETE_DEPARTMENT = 5, // the deleted department is deleted there too
    };
    // One change's intent; its rows share the change number.
    struct Intent {
        int kind = 0;
        int64_t change = 0;
    };
    // A new change's intent (no row is written yet: the first commit writes them).
    static Intent NewIntent(IntentKind kind);
    // The file (its table) that holds the intents of a kind.
    static Table IntentTable(int kind);
    // Every row of the change takes another kind (a delete every terminal took).
    int AdvanceIntent(Intent& intent, IntentKind kind);
    // Clears the change's rows, but for those of the targets in keep (whose attendance write failed:
    // the next start makes it).
    int ClearIntent(const Intent& intent, const std::vector<unsigned>& keep = {});
    // One row of an intent: the person's customize id, or the department's number.
    struct IntentRow {
        int64_t row = 0;
        int64_t change = 0;
        int kind = 0;
        unsigned target = 0;
    };
    // At most count rows of a kind after row `after`, in row order.
    int QueryIntentRows(int kind, int64_t after, unsigned count, std::vector<IntentRow>& rows);
    // Clears rows of a kind by their row numbers.
    int ForgetIntentRows(int kind, const std::vector<int64_t>& rows);
    // Rows of the table's file (TB_PERSONITEM, TB_GROUPITEM) that no change writes there: a kind this
    // program does not know, a kind of the other file, or a target no person or department can have
    // (outside 1..4294967295). At most count of them are removed in one statement; removed says how
    // many (fewer than count: none is left).
    int RemoveStrayIntents(Table table, unsigned count, size_t& removed);
    // What an attendance database made anew is owed, recorded in one statement as the intent of a new
    // change: for INTENT_ADD_DEPARTMENT every live department, for INTENT_FOLLOW_PERSON every live
    // person not kept from attendance whose row names a department. owed says how many rows.
    int OweEveryone(IntentKind kind, size_t& owed);

    // -- Departments -------------------------------------------------------------------------------------
    // The live departments (with deleted, the deleted ones), by id.
    int QueryGroupItems(std::vector<_stGroupItem>& groups, bool deleted = false);
    // The live department of this name with the lowest id: 2 when none matches (failed, when given,
    // tells a table that could not be read from one without the name).
    int QueryGroupItemByName(const char* name, _stGroupItem& group, bool* failed = nullptr);
    // The row with this id, live or deleted: 1 found (live says which), 0 none, 2 on failure.
    int QueryGroupItemById(unsigned id, _stGroupItem& group, bool& live);
    // A new department with an id above every id this table ever gave and above `above` (the highest
    // id the attendance database holds for a department), so that a file made anew never gives an id
    // the other still holds: 1 with the id, 2 on failure (also when no id up to 2^31 - 1 is left). With
    // an intent, its row is recorded in the same transaction.
    int InsertGroupItem(const char* name, unsigned above, unsigned& id, const Intent* intent = nullptr);
    int InsertGroupItem(const char* name)
    {
        unsigned id = 0;
        return InsertGroupItem(name, 0, id);
    }
    // Removes the row itself: an add taken back because the attendance database refused it. Its id
    // is not given again. The intent of the add, when given, is cleared with it.
    int RemoveGroupItem(unsigned id, const Intent* intent = nullptr);
    int UpdateGroupItemCount(const _stGroupItem& group);
    // With an intent, its row is recorded in the same transaction.
    int DeleteGroupItem(unsigned id, const Intent* intent = nullptr);
    // Makes a deleted row live again: a delete taken back because the attendance database refused it.
    // The intent of the delete, when given, is cleared with it.
    int RestoreGroupItem(unsigned id, const Intent* intent = nullptr);

    // -- Operator accounts ---------------------------------------------------------------------------------
    // Passwords are stored as salted PBKDF2-HMAC-SHA256 strings, hashed before the store's lock is
    // taken; an update with an empty password keeps the stored one.
    int IsAccountExist(const char* account);  // 1 / 0 (0 also on failure)
    // 2 also when a live account has the name already (tested and inserted in one statement).
    int InsertAccountInfo(const _stAccountInfo& account);
    int UpdateAccountInfo(const _stAccountInfo& account);
    // The live account with that row id as its editor reads it (texts UTF-8, the password never: the
    // stamp alone covers it), and its edit as it was read: the columns the editor changed from shown,
    // and edited.szPassword, when not empty, as the new password (hashed before the lock is taken).
    store::AsReadAnswer ReadAccountInfo(uint32_t id, _stAccountInfo& account, std::string& stamp);
    store::AsReadAnswer WriteAccountInfo(const _stAccountInfo& edited, const _stAccountInfo& shown, const std::string& asRead);
    int DeleteAccountInfos(const std::vector<unsigned>& ids);
    // kind 0 all, 1 by name, 2 by account (keyword matched as a contained text); other kinds: none.
    int QueryAccountInfoCount(const char* keyword, int kind, unsigned& count);
    int QueryAccountInfos(const char* keyword, int kind, unsigned first, unsigned perPage, const AccountRowSink& sink);
    // match = 1 when the account is live and the password right; a row still holding a plain password
    // (older store) is accepted once and re-stored hashed.
    int CheckAccountLogon(const _stAccountInfo& entered, int& match);

    // -- Record synchronisation watermarks ---------------------------------------------------------------------
    // Fills each entry's szBeginTime from its row; a terminal without one gets a row starting at
    // "2000-01-01 00:00:00". Stops with 2 at the first failing statement.
    int LoadSynchronousTimes(std::vector<_stDeviceInfo>& devices);
    int UpdateSynchronousBeginTime(const _stDateTime& time, int nDeviceID);

    // -- Failed terminal operations ------------------------------------------------------------------------
    // Delivers every live row whose result is worth a retry (not 9, 12, 16, 33, 34, 35).
    int RetryOperationErrors(const OperationErrorSink& sink);
    // Result 1 soft-deletes the row of (type, customer, terminal); any other result is stored in it.
    int UpdateOperationErrorInfo(int operationType, int deviceId, int result, unsigned customerId);

    // Persons, visitors, pass records, snapshots, searches
    // (operations defined in DataBaseOperation_Person.cpp, _Record.cpp, _Snap.cpp and _Search.cpp)

    // Row sinks of the list pages (run while the store mutex is held; texts in UTF-8). The slot is the
    // row's index modulo the rows per page; references are "N_O" blob references (may be empty).
    using PersonRowSink = std::function<void(unsigned slot, const _stPersonItem& person,
                                             const _stPersonExtraItem& extra, const char* picRef, const char* devRef)>;
    // record: its dwID holds the row id; its embedded person is the person's current row (soft-deleted
    // rows included; zero when there is none). picRef is the record's first picture, personPicRef the
    // person's photo.
    using RecordRowSink = std::function<void(unsigned slot, const _stRecordItem& record, const _stPersonExtraItem& extra,
                                             const char* picRef, const char* personPicRef, int deviceId)>;
    using SnapRowSink = std::function<void(unsigned slot, const _stSnapItem& snap, const char* picRef, int deviceId)>;

    // -- Persons and visitors (PersonItemTable; bUserValidList 0 staff, 1/2 window, 3 count-limited) --------
    int IsCustomizeIDExist(unsigned customizeId);  // a live person has it: 1 / 0 (0 also on failure)
    int IsMjCardNoExist(unsigned cardNo);          // 1 / 0 (0 also on failure)
    int IsGroupInUse(const char* group);           // a live person has exactly this department: 1 / 0 (1 on failure)
    int IsAnyPersonInGroup();                      // a live person has any department: 1 / 0 (1 on failure)
    // The live staff and visitors with these customize ids, one row an id (its newest live row), in
    // customize-id order, read as the staff or the visitor list reads them; slot is the row's index.
    int QueryLivePersonsByCustomizeIds(const std::vector<unsigned>& customizeIds, const PersonRowSink& sink);
    // Customize ids are unsigned 32-bit, 1 to 4294967295, wherever they come from. A new identity (a
    // person the platform numbers itself) gets the highest id held plus one while there is room above
    // it, and otherwise the first free id from where the last such search ended; an id is held when a
    // row has it (deleted rows too), when it was kept from new persons this run, or when another
    // database (the attendance users and punches, IdsElsewhere) holds it. No id, however high, stops
    // new persons while any id is free.
    //
    // What another database holds of the ids: the highest (0 for none), and whether it holds one id
    // (1 held, 0 not, 2 it cannot be read; null: none up to `highest` either). `holds` is asked only
    // of ids up to `highest`, without the store's mutex unless its caller holds it.
    struct IdsElsewhere {
        unsigned highest = 0;
        std::function<int(unsigned id)> holds;
    };
    // The id a new identity would get now, leaving the ids `above` and below it to the caller when
    // the last id is held (this alone asks nothing of the other database). 2, the output untouched,
    // when the table cannot be read or no id is free.
    int QueryNextCustomizeID(unsigned& id, unsigned above);
    int QueryNextCustomizeID(unsigned& id) { return QueryNextCustomizeID(id, 0); }
    // Gives a new identity its id: the next id (QueryNextCustomizeID) that the other database does
    // not hold, kept from every other new person at once, so that concurrent saves never share one.
    // 2 when the table or the other database cannot be read, or no id is free.
    int GiveNewCustomizeID(unsigned& id, const IdsElsewhere& elsewhere);
    // An id a terminal or a file gave a person, whom the platform may not have stored (her report
    // waits for its save, or was refused): no new person is given it until the files are closed.
    // False (logged once a run) when it is not kept: the ids kept are at their bound (store::KeptIds).
    bool KeepCustomizeIDFromNewPersons(unsigned customizeId);
    // stCreateTime of the newest live person into text (32 bytes); untouched when there is none.
    int QueryLatestPersonCreateTime(char* text);
    // Inserts a person. With dwCustomizeID 0 the person is a new identity and gets its id from
    // GiveNewCustomizeID (written back into person); any other id is taken as it is, unless a live
    // person holds it (2). With an intent, its row for her is recorded in the same transaction; kept
    // marks her as kept from the attendance users from this first commit (KeepPersonFromAttendance).
    int InsertPersonItem(const char* picRef, const char* devRef, _stPersonItem& person, const _stPersonExtraItem& extra,
                         const IdsElsewhere& elsewhere, const Intent* intent = nullptr, bool kept = false);
    int InsertPersonItem(const char* picRef, const char* devRef, _stPersonItem& person, const _stPersonExtraItem& extra)
    {
        return InsertPersonItem(picRef, devRef, person, extra, IdsElsewhere{});
    }
    // One person of InsertPersonItems: its blob references and its row (texts in UTF-8), and the
    // intent her row is recorded in (null: none).
    struct PersonInsert {
        std::string picRef, devRef;
        _stPersonItem person{};
        _stPersonExtraItem extra{};
        const Intent* intent = nullptr;
    };
    // Inserts many persons in one transaction, each as InsertPersonItem inserts it alone: a person it
    // refuses is left out alone and the others go on. 1 when the transaction committed (results[i]:
    // person i's answer, its customize id written back), 2 when it did not (every result 2: nothing
    // of it is stored). The transaction is RunGrouped's.
    int InsertPersonItems(std::vector<PersonInsert>& persons, std::vector<int>& results);
    // The live person with this customize id (her newest live row), read as QueryLivePersonsByCustomizeIds
    // reads her, and the stamp of her row read in the same snapshot (store::ReadAsRead over
    // LivePersonKey), which her edit names (WritePersonAsRead). 1 found, 0 not stored (deleted), 2 on
    // failure.
    int QueryLivePerson(unsigned customizeId, const PersonRowSink& sink, std::string& stamp);
    // A person's live row as her edit names it: by her customize id, stamped over the lists' columns.
    static store::RecordKey LivePersonKey(unsigned customizeId);
    // The columns of a person's row as the program writes them (texts UTF-8), in one order: all that a
    // save writes but her identity, her creation and her update time, and the mark of
    // KeepPersonFromAttendance.
    static store::Columns PersonColumns(const _stPersonItem& person, const _stPersonExtraItem& extra, const char* picRef,
                                        const char* devRef);
    // What UpdatePersonItem and an edit's save answer, besides 1 (written) and 2 (failed), when they
    // wrote nothing: no live person holds the id, or her row is no longer the row as read.
    static constexpr int kPersonGone = 4;
    static constexpr int kPersonChanged = 5;
    // Rewrites the live row(s) with the person's customize id, whatever they hold now (a person a
    // terminal reported, an import, a tool); keeps dwID, dwCustomizeID and the creation time; takes
    // away the mark of KeepPersonFromAttendance. A deleted person is not written (kPersonGone). With an
    // intent, its row for her is recorded in the same transaction.
    int UpdatePersonItem(const char* picRef, const char* devRef, const _stPersonItem& person,
                         const _stPersonExtraItem& extra, const Intent* intent = nullptr);
    // An editor's edit of her live row as it was read (asRead: the stamp QueryLivePerson gave):
    // store::WriteAsRead of her columns as the editor was given them (shown) and as it gives them back
    // (edited), so that only the columns the operator changed are written. When one is, her update
    // time, the mark of KeepPersonFromAttendance taken away and the intent's row go in the same
    // transaction; an edit that changed nothing writes nothing (kUnchanged), not even them.
    store::AsReadAnswer WritePersonAsRead(unsigned customizeId, const std::string& asRead, const store::Columns& shown,
                                          const store::Columns& edited, const Intent* intent = nullptr);
    int UpdatePersonDevPath(unsigned id, const char* devRef);  // by row id
    // Passes left above 0 are stored; 0 also soft-deletes the visitor.
    int UpdatePersonEffectNumber(const _stPersonItem& person);
    // Soft; an empty list is refused (2). With an intent, its rows (one an id) are recorded in the
    // same transaction.
    int DeletePersonItems(const std::vector<unsigned>& customizeIds, const Intent* intent = nullptr);
    // Soft-deletes the live visitors of kinds 1 and 2 whose window ended before the current minute.
    int DeleteExpiredVisitors();
    // The current row of a customize id (its live row, else its newest deleted one), with what her
    // attendance user is made of: 1 found, 0 none, 2 on failure.
    struct PersonMirrorRow {
        uint32_t customizeId = 0;
        bool live = false;
        int validKind = 0;               // bUserValidList: 0 staff
        std::string name, group;         // UTF-8
        bool keptFromAttendance = false;  // KeepPersonFromAttendance
    };
    int QueryPersonMirrorRow(unsigned customizeId, PersonMirrorRow& row);
    // kept: the live person is no attendance user unless a save of hers makes her one (a person made
    // from a snapshot, from her first commit until every terminal took her; for good when one refused
    // her); the next update of her row takes the mark away, as does kept false. The mark is the spare
    // column dwRes2.
    int KeepPersonFromAttendance(unsigned customizeId, bool kept);
    // Kinds 0-5 (staff) and 16-21 (visitors): the number of matching rows into page.dwFirstRow; other
    // kinds change nothing and return 1.
    int QueryPersonItemCount(_stPageInfo& page, const _stSearchCondition& cond, const _stSearchConditionEx& condEx,
                             int kind);
    // The page's rows (page.dwFirstRow, page.dwRowsPerPage) in row order.
    int QueryPersonItems(const _stPageInfo& page, const PersonRowSink& sink, int kind, const _stSearchCondition& cond,
                         const _stSearchConditionEx& condEx);
    // A whole person search in chunks: at most `count` rows after row id `afterId`, in the list's order
    // (row id), to the sink with slot = the row's index in the chunk. The store's mutex is held for one
    // chunk only, so a caller that talks to terminals or files between chunks never holds it.
    int QueryPersonItemsAfter(int kind, const _stSearchCondition& cond, const _stSearchConditionEx& condEx,
                              unsigned afterId, unsigned count, const PersonRowSink& sink);
    // Appends the customize ids of every staff person a kind 0-5 finds; other kinds append nothing.
    int QueryPersonCustomizeIDs(const _stSearchConditionEx& condEx, std::vector<unsigned>& ids, int kind,
                                const _stSearchCondition& cond);

    // -- Pass records (RecordItemTable) ---------------------------------------------------------------------
    // Temperature word -> flags: above 0 only; tens digit 1 = abnormal, units digit 1 = Fahrenheit.
    static void TemperatureFlags(int word, int& abnormal, int& fahrenheit);
    // key: the pass's key (store/EventKey.h), kept in the row's szRes1; none (NULL) without one.
    int InsertRecordItem(const char* picRef1, const char* picRef2, const _stRecordItem& record, int deviceId,
                         int withPicture, const store::EventKey* key = nullptr);
    // The same for a record as a terminal sent it (texts in ANSI): its texts are stored whole, up to
    // their fields' 31 and 63 bytes, however long their UTF-8 form is.
    int InsertTerminalRecord(const char* picRef1, const char* picRef2, const _stRecordItem& ansiRecord, int deviceId,
                             int withPicture, const store::EventKey* key = nullptr);
    // Gives a pass stored without its picture (row id) the picture of picRef, size bytes, and the key of
    // the pass with that picture: 1 done; 3 when the row has a picture by now or is gone (nothing
    // written); 2 on failure.
    int CompleteRecordPicture(int64_t rowId, const char* picRef, uint32_t size, const store::EventKey* key = nullptr);
    int DeleteRecordItems(const std::vector<unsigned>& customizeIds);  // soft; an empty list is refused (2)
    // Kinds 32-37 (staff) and 48-53 (visitors); other kinds change nothing and return 1.
    int QueryRecordItemCount(const _stSearchCondition& cond, const _stSearchConditionEx& condEx, int kind,
                             _stPageInfo& page);
    // Newest first (the abnormal-temperature kinds 37/53 in stored order).
    int QueryRecordItems(const RecordRowSink& sink, int kind, const _stSearchCondition& cond,
                         const _stSearchConditionEx& condEx, const _stPageInfo& page);
    // Where a record search read in chunks stands: the list key (time number, or row id for the lists
    // in stored order) and the row id of the last row handed; a fresh cursor starts at the first row.
    struct RecordCursor {
        bool started = false;
        int64_t key = 0, id = 0;
    };
    // A whole record search in chunks: at most `count` rows after the cursor, in the list's order, to
    // the sink with slot = the row's index in the chunk; the cursor moves past them. The store's
    // mutex is held for one chunk only. The chunks go on from the last row's key, not from a row
    // number, so passes stored between two chunks neither repeat nor skip a row of the search.
    int QueryRecordItemsAfter(int kind, const _stSearchCondition& cond, const _stSearchConditionEx& condEx,
                              RecordCursor& cursor, unsigned count, const RecordRowSink& sink);

    // -- Snapshots (SnapItemTable) --------------------------------------------------------------------------
    // key: the snapshot's key (store/EventKey.h), kept in the row's szRes1; none (NULL) without one.
    int InsertSnapItem(const _stSnapItem& snap, int deviceId, const char* picRef, const store::EventKey* key = nullptr);
    // Kinds 64-66 over the condition's time range; other kinds change nothing and return 1.
    int QuerySnapItemCount(const _stSearchCondition& cond, int kind, const _stSearchConditionEx& condEx,
                           _stPageInfo& page);
    int QuerySnapItems(const _stSearchCondition& cond, int kind, const _stSearchConditionEx& condEx,
                       const _stPageInfo& page, const SnapRowSink& sink);

    // How the last page of a person, record or snapshot list was read: from the list's far end (a page
    // in its back half whose count is known) or not, and the rows it stepped over to reach the page
    // (diagnostics, tests).
    struct PageRead {
        bool fromTail = false;
        int64_t skipped = 0;
    };
    PageRead LastPageRead() const;

    // -- Terminal events: grouped writes and the checks before them (DataBaseOperation_Events.cpp) ----------
    // One transaction over a table's file for the writes of many events ("group commit"). The store's
    // mutex is held from BEGIN to COMMIT, so no other operation joins the transaction. Each step runs
    // under a savepoint of its own: a step answering 2 is undone alone and the others go on; any other
    // answer is kept as the step's result. Returns 1 when the transaction committed (results[i] =
    // step i's answer), 2 when it did not (every result 2). error holds SQLite's message of the first
    // failure (a step's or the commit's).
    // A file with a write-ahead log is synced after the commit with the store's mutex released, so
    // that other operations need not wait for the disk; RunGrouped returns once the sync is done (a
    // sync that fails is logged and the committed group still answers 1, see WriteSyncedUnlocked). A
    // checkpoint the commit makes due runs later on a thread of its own (store/Checkpoints.h).
    using GroupStep = std::function<int()>;
    int RunGrouped(Table table, const std::vector<GroupStep>& steps, std::vector<int>& results, std::string& error);
    // Checkpoints run off the grouped commits so far (diagnostics, tests).
    int CheckpointsRun() const { return m_checkpoints.Done(); }
    // Tests: called with a log's path just before a commit's log is synced with the store's mutex
    // released; an answer other than 0 is the error number the sync then fails with. Set while no
    // store writes; null: none.
    static void SetLogSyncSeam(std::function<int(const std::string& log)> seam);
    // SQLite's message of the last failure on the table's connection ("not open" when it is not).
    std::string LastError(Table table);
    // FindLivePerson and FindRecordItem read on a connection of their own (see m_readers): they see
    // the last commit and never wait for the store's mutex, so a terminal's pass is not held up behind
    // a grouped transaction or another table's write. Rows of a transaction still open are not seen,
    // except by the thread that holds it.
    // Whether a live person has the customize id: 1 with live set, 2 when the table cannot be read.
    int FindLivePerson(unsigned customizeId, bool& live);
    // Whether the same pass is stored already: a live row of the terminal with everything the record
    // carries (its time, person, door-opening mode, status, similarities and temperature word) and,
    // when picture is given (the record's first picture, dwImageSize1 bytes) and the row has its
    // picture, the same picture bytes. 1 with found set, 2 when the table cannot be read. lacking,
    // when given: the row's id when the pass is stored without its picture only, else 0.
    // A row is found by the key stored with it (key: store::PassKey of the same record, picture and
    // terminal, made here when not given), at a cost that does not grow with the rows of the second;
    // only the rows of an older program, which have no key, are compared by their pictures.
    int FindRecordItem(const _stRecordItem& record, const char* picture, int deviceId, bool& found,
                       int64_t* lacking = nullptr, const store::EventKey* key = nullptr);
    // The same for a snapshot: its terminal, time, header and picture (dwImageSize bytes at picture);
    // key: store::SnapKey of them.
    int FindSnapItem(const _stSnapItem& snap, const char* picture, int deviceId, bool& found,
                     const store::EventKey* key = nullptr);
    // Whether a pass record or snapshot from a terminal can be stored at all: its date and time exist
    // and its similarities are numbers. why tells what is wrong.
    static bool IsStorableRecord(const _stRecordItem& record, std::string& why);
    static bool IsStorableSnap(const _stSnapItem& snap, std::string& why);

private:
    // Which person fields a decoder fills: the staff list, the visitor list, or the person of a record.
    enum class PersonRead { Staff, Visitor, Record };
    static const char* const kSnapColumns;
    static void ParsePersonItemRow(store::Stmt& row, PersonRead read, _stPersonItem& person, _stPersonExtraItem& extra,
                                   char* picRef, char* devRef);
    static void ParseSnapItemRow(store::Stmt& row, unsigned slot, const SnapRowSink& sink);
    int SoftDeleteByCustomizeIds(Table table, const std::vector<unsigned>& customizeIds);
    static search::Params SearchParams(int kind, const _stSearchCondition& cond, const _stSearchConditionEx& condEx);
    int CountRows(Table table, int kind, const _stSearchCondition& cond, const _stSearchConditionEx& condEx,
                  _stPageInfo& page);
    int PageRows(Table table, int kind, const _stSearchCondition& cond, const _stSearchConditionEx& condEx,
                 const _stPageInfo& page, const char* columns,
                 const std::function<void(store::Stmt&, unsigned)>& decode);
    // Where the last record page ended, so that the next page can seek instead of counting rows off.
    // Valid only while the connection is the same and has written nothing since.
    struct PageCursor {
        const void* handle = nullptr;
        int64_t changes = -1, version = -1;
        unsigned nextRow = 0;
        int64_t lastTime = 0, lastId = 0;
        std::string where;
        std::vector<search::Value> values;
    };
    PageCursor m_recordCursor;
    // The counts of the filtered lists searched last (a few per table, newest first): a page in a
    // list's back half is read from the list's end when its count still holds (ListTotal).
    struct CountMemo {
        const void* handle = nullptr;
        int64_t version = -1;  // the file's data version at the count
        uint64_t edits = 0;    // the table's RowEdits::edits at the count
        int64_t total = 0;     // the rows found
        int64_t lastId = 0;    // the table's highest row id then
        int64_t low = 0, high = 0;  // the lowest and highest key of the rows found (a scattered list's)
        std::string where;
        std::vector<search::Value> values;
    };
    std::vector<CountMemo> m_counts[TB_COUNT];
    // Rows of a table updated or deleted on its connection since it opened (an update hook; stored
    // rows change lists only so, or by other connections, which change the data version). Inserts
    // are not counted: their row ids are above every earlier one.
    struct RowEdits {
        const char* table = "";
        uint64_t edits = 0;
    };
    RowEdits m_rowEdits[TB_COUNT];
    static void OnRowEdit(void* watch, int op, const char* schema, const char* table, long long rowId);
    PageRead m_lastPageRead;
    // Keeps a filtered list's count (a row of search::CountSql); call inside the read transaction of
    // the count.
    void RememberCount(Table table, store::Db& db, const search::Query& q, store::Stmt& count);
    // The rows the list has now: its last count and the rows stored since, and the key of its last
    // row (a scattered list's); false when that count no longer holds (rows of the table changed, or
    // another connection wrote) or none was made. Call inside a read transaction, which the page read
    // then shares.
    bool ListTotal(Table table, store::Db& db, const search::Query& q, int64_t& total, int64_t& lastKey);
    // The whole lists (all staff, all visitors, all pass records of each): counts from the counter
    // tables, deep pages from their anchors (store/ListCounts.h), where the table has its counter.
    struct WholeList {
        store::ListAnchors anchors;
        int64_t version = -1;  // the file's data version the anchors belong to
    };
    WholeList m_whole[4];
    bool m_counted[TB_COUNT] = {};
    WholeList& WholeOf(search::Whole whole) { return m_whole[static_cast<int>(whole) - 1]; }
    // Makes the table's counter and watches its writes; a table whose counter cannot be made is
    // counted and paged the slow way.
    void OpenWholeLists(Table table);
    // The number of rows of a whole list; its anchors are dropped when another connection wrote.
    bool WholeListTotal(store::Db& db, const search::Query& q, int64_t& total);
    // Finds the anchors a deep page of a whole list needs in chunks, letting other operations of the
    // store in between (call without the mutex held).
    void PrepareWholePage(Table table, int kind, const _stSearchCondition& cond, const _stSearchConditionEx& condEx,
                          const _stPageInfo& page);
    // The records a reader decodes (each row through the decoder it is given), each with its person's
    // current row, to the sink; the whole under the mutex.
    using RowDecoder = std::function<void(store::Stmt& row, unsigned slot)>;
    int RecordsWithPersons(const std::function<int(const RowDecoder&)>& readRows, const RecordRowSink& sink);


private:
    // The store's mutex (recursive); it knows whether the calling thread holds one, so that a read
    // made inside a transaction goes to the connection that sees the transaction's rows. From
    // BeginOpening until RunOpening returns, only the thread running the open takes it: the others
    // wait without having to be told by that thread that it holds the mutex.
    class StoreMutex {
    public:
        void lock();
        void unlock();
        static bool HeldHere();
        // This thread holds it once: releasing it lets the others in.
        static bool HeldOnce();
        // This thread holds it once and has used no connection since it took it.
        static bool FreshHold();
        static void ConnectionUsed();
        void BeginOpening();
        // Runs open with the mutex held on this thread, then lets the waiting threads in; call once
        // after each BeginOpening, from the opening thread (or from the caller when none started).
        void RunOpening(const std::function<void()>& open);

        // Its name where a thread parked by exit() keeps it (the close then ends naming it).
        static constexpr const char* kName = "the store's lock";

    private:
        plat::NamedRecursiveMutex m_mutex{kName};
        std::mutex m_gateMutex;
        std::condition_variable m_gate;
        std::atomic<bool> m_opening{false};
        std::atomic<std::thread::id> m_openingThread{};  // the thread that runs the open
    };
    using Lock = std::lock_guard<StoreMutex>;

    // The connection of a table, or nullptr when it is not open. Call with the mutex held.
    store::Db* Conn(Table table);
    // The same for a list search's reads: while the file's indexes are being made it does not wait
    // for them when the file keeps a write-ahead log (its readers do not wait for the making's
    // transaction), and the search reads the file as it is.
    store::Db* SearchConn(Table table);
    // Runs a statement without rows: 1 / 2.
    static int RunResult(store::Stmt& stmt) { return stmt.Run() ? 1 : 2; }
    // Runs a statement on GroupItemTable with the row id bound to ?1, and with an intent records its
    // row (the department) or forgets it (forget), in one transaction: 1 / 2.
    int ChangeGroupItem(const char* sql, unsigned id, const Intent* intent = nullptr, bool forget = false);
    // MirrorIntentTable: made beside PersonItemTable and GroupItemTable when their files open.
    static const char* const kIntentTableSql;
    // Inside the caller's transaction on the intent's file; a null intent records nothing (true).
    static bool RecordIntent(store::Db& db, const Intent* intent, unsigned target);
    static bool RecordIntents(store::Db& db, const Intent* intent, const std::string& jsonTargets);
    static bool ForgetIntent(store::Db& db, const Intent* intent);
    // Runs a statement on DeviceInfoTable whose ?1 is a terminal id.
    int ChangeDeviceRows(const char* sql, int deviceId);
    // A single-row table's live row as an editor reads it (its last, as the queries take it): columns
    // (a select list) decoded by decode, with its stamp; and its edit as it was read.
    store::AsReadAnswer ReadSettingsRow(Table table, const char* columns, std::string& stamp,
                                        const std::function<void(store::Stmt&)>& decode);
    store::AsReadAnswer WriteSettingsRow(Table table, const std::string& asRead, const store::Columns& shown,
                                         const store::Columns& edited);
    // A single-row table's save: UPDATE ... WHERE dwID = 1 when a live row exists, else INSERT.
    // bindValues binds the same values (from index 1) to either statement.
    int SaveSingleRow(Table table, const char* insertSql, const char* updateSql,
                      const std::function<void(store::Stmt&)>& bindValues);
    // Replaces a row's plain password by its hash while the row still holds that password.
    int StorePasswordHash(store::Db& db, int64_t rowId, const std::string& stored, const std::string& hash);
    // Puts a file opened by OpenDataBase into its journal mode and notes whether it keeps a
    // write-ahead log (m_bWal); never fails the open.
    bool SetJournalMode(store::Db& db, Table table);
    // A connection's first commit to a file whose write-ahead log was emptied begins the log anew:
    // its header is written and synced, and a new log's folder synced, before the commit's own sync
    // (three where later commits make one). The open takes it for the system log's file, whose first
    // line is often an operator's first search, with one write that changes nothing.
    void BeginWriteAheadLog(Table table);
    // Compiles the statements of the search an operator most often makes first after a start (the
    // whole pass-record list's count and first page, with their persons, and the search's log line)
    // and reads their pages, so that the first click costs what later ones do. Skipped while the
    // record file's indexes are being made (that search would scan the file).
    void PrepareFirstSearch();
    // Compiles the system log's insert (the cached statement every log line takes).
    void PrepareLogLine();
    // The synchronous mode a file's commits normally have, and the one of commits not synced by
    // themselves.
    static const char* SynchronousPragma(Table table);
    // Files whose commits are never synced by themselves (WAL keeps them whole; a power cut may lose
    // the last ones, which these files can bear).
    static bool CommitsUnsynced(Table table);
    static constexpr const char* kUnsyncedCommits = "PRAGMA synchronous = NORMAL";
    // Runs write, which commits on the table's connection (and leaves none of its statements or
    // transactions behind), with lock holding the mutex. A file with a write-ahead log is synced
    // after the commit with the mutex released (lock is then released), so that no other operation
    // of the store waits for this write's disk; it returns once the sync is done, with write's
    // answer. A commit whose log the disk does not confirm is still answered as written (its rows are
    // in the file for every reader), and the failed sync is logged. A write inside a transaction
    // already open on the connection, or under a mutex this thread holds further out, is synced by
    // its commit as before. A checkpoint the commit makes due runs on its own thread.
    int WriteSyncedUnlocked(Table table, std::unique_lock<StoreMutex>& lock, const std::function<int()>& write);
    bool m_bWal[TB_COUNT] = {};
    bool m_bLogNamed[TB_COUNT] = {};  // the folder was synced since the log could have been made
    // A file's log as its commits leave it: a grouped commit (RunGrouped) that fills the log past
    // the threshold leaves the checkpoint to m_checkpoints instead of running it inside the commit,
    // under the mutex. Used under the mutex (SQLite calls the hook inside a commit).
    struct WalWatch {
        std::string path;
        bool grouped = false;
        bool due = false;
    };
    WalWatch m_walWatch[TB_COUNT];
    store::Checkpoints m_checkpoints;
    static int OnWalCommit(void* watch, sqlite3* db, const char* schema, int pages);

    int InsertRecordRow(const char* picRef1, const char* picRef2, const _stRecordItem& record, const std::string& name,
                        const std::string& group, int deviceId, int withPicture, const store::EventKey* key);
    store::Db m_db[TB_COUNT];
    OpenFailure m_openFailure;
    std::vector<std::string> m_madeAnew;
    mutable StoreMutex m_lock;
    // The ids kept from new persons this run (those terminals and files gave), the highest id given
    // to a new person above every other, and where the search for a free id goes on once the last id
    // is held (ids given from there lie below it); the lock is taken after the store's mutex, never
    // before it.
    std::mutex m_keptLock;
    store::KeptIds m_keptIds;
    bool m_keptIdsFull = false;  // told in the log
    unsigned m_givenHighest = 0;
    uint64_t m_freeFrom = 1;
    // The next id; give: it is given (no later call returns it). m_keptLock held.
    int NextCustomizeIdKept(store::Db& db, unsigned above, unsigned& id, bool give);

    // A second connection to a table's file for reads that must not wait for the store's mutex.
    // Opened on the first read after the table's own connection is open (and keeps a write-ahead
    // log), closed whenever the store closes or opens its files. Its lock is taken after the store's
    // mutex, never before it.
    struct Reader {
        std::mutex lock;
        store::Db db;
        bool tried = false;  // opened, or not to be opened until the store opens its files again
    };
    Reader m_readers[TB_COUNT];
    // Runs read on the table's reader; on the table's own connection under the mutex when this thread
    // holds the mutex already or there is no reader (which is then opened for the next call). 2 when
    // the table is not open.
    int ReadAlone(Table table, const std::function<int(store::Db&)>& read);
    void CloseReaders();

    // The indexes being made (see WaitForListIndexes): the files waiting for them, the connection
    // making them now (interrupted by StopIndexBuild) and the thread.
    struct IndexBuild {
        std::mutex lock;
        std::condition_variable done;
        bool making[TB_COUNT] = {};
        std::atomic<int> files{0};  // files still waiting
        sqlite3* current = nullptr;
        bool stop = false;
        std::function<void(Table)> pause;
        plat::JoinableThread thread;
    };
    IndexBuild m_indexBuild;
    // Starts the making of the tables' indexes; call with the mutex held.
    void StartIndexBuild(const std::vector<Table>& tables);
    void BuildIndexes(const std::vector<std::pair<Table, std::string>>& files);
    // Interrupts the making and waits for its thread; the indexes left are made at the next open.
    void StopIndexBuild();
    // No file is being made any more: what waits for the making goes on.
    void IndexBuildEnded();
    // On the making's thread, parked by exit(): it never ends its file, which it gives back here undone
    // (its indexes are made at the next open).
    void IndexBuildParked();
    // Called by Conn: waits, without the mutex, while the table's indexes are being made, when the
    // operation holds the mutex once and has used no connection yet (so nothing it began is disturbed
    // by the operations that run meanwhile).
    void WaitForIndexesOf(Table table);

    // OpenDataBase's work; call with the mutex held.
    int OpenTables();
    // The open begun by BeginOpenDataBase: its thread and result (0 while none was begun).
    std::mutex m_openerLock;
    plat::JoinableThread m_opener;
    int m_nOpenerResult = 0;
    // Waits for a begun open; its result, or 0 when none was begun (2 when it called exit(): on the UI
    // thread the close is taken in its place).
    int JoinOpener();
};
