// Operations on PersonItemTable: staff and visitors alike (bUserValidList 0 staff, 1/2 validity
// window, 3 count-limited). Texts arrive and leave in UTF-8.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/text/Counted.h"
#include "platform/win/Log.h"
#include "store/DataBaseOperation.h"
#include "store/SearchBuilder.h"
#include "store/StoreRows.h"

namespace {

// The columns of search::kPersonColumns, in its order.
enum PersonCol {
    // The values count from 0 and are used as column positions in ParsePersonItemRow, so a column
    // put in the middle of one list but not the other shifts every field after it.
    PC_ID, PC_PERSONTYPE, PC_NAME, PC_GENDER, PC_NATION, PC_CARDTYPE, PC_IDCARD, PC_BIRTHDAY, PC_TEL1,
    PC_NATIVE, PC_ADDRESS, PC_NOTES, PC_CARDFROM, PC_CARDNO, PC_VALIDKIND, PC_CUSTOMIZEID, PC_BEGIN, PC_END,
    PC_UPDATE, PC_EFFECT, PC_PICPATH, PC_DEVPATH, PC_OWNER, PC_GROUP, PC_CARDBASE, PC_RFID, PC_BOARDING, PC_RES1,
};

// The window texts and numbers of a person: its own for kinds 1 and 2, the fixed defaults otherwise.
struct Window {
    std::string begin = "2019-01-01 00:00:00", end = "2019-01-01 00:00:00";
    uint32_t beginNo = 0, endNo = 0;
};

// Texts and minute numbers are made from the same times, so they agree. For other kinds the
// numbers stay 0, which does no harm to the expiry because DeleteExpiredVisitors looks at kinds 1
// and 2 only.
Window WindowOf(const _stPersonItem& p)
{
    Window w;
    if (p.bUserValidList == 1 || p.bUserValidList == 2) {
        w.begin = store::DateTimeText(p.ValidBeginTime);
        w.end = store::DateTimeText(p.ValidEndTime);
        w.beginNo = store::MinuteNO(p.ValidBeginTime);
        w.endNo = store::MinuteNO(p.ValidEndTime);
    }
    return w;
}

}  // namespace

// Fills the records from one row; `read` decides which columns count. Staff skips the window, the
// pass count and the owner, Visitor skips the department, and Record skips the card text and the
// other list-page fields. Both reference buffers must hold 32 bytes.
void CDataBaseOperation::ParsePersonItemRow(store::Stmt& row, PersonRead read, _stPersonItem& p,
                                            _stPersonExtraItem& x, char* picRef, char* devRef)
{
    // Everything is cleared first, so a field this kind of read skips is zero and nothing remains
    // from an earlier row parsed into the same records.
    std::memset(&p, 0, sizeof p);
    std::memset(&x, 0, sizeof x);
    std::memset(picRef, 0, 32);
    std::memset(devRef, 0, 32);
    p.dwID = static_cast<uint32_t>(row.Int64(PC_ID));
    p.dwPersonType = row.Int(PC_PERSONTYPE);
    store::ReadField(p.szName, row.Text(PC_NAME));
    p.dwGender = row.Int(PC_GENDER);
    p.dwNation = row.Int(PC_NATION);
    p.dwCardType = row.Int(PC_CARDTYPE);
    store::ReadField(p.szIDCard, row.Text(PC_IDCARD));
    store::ParseDate(row.Text(PC_BIRTHDAY), p.stBirthday);
    store::ReadField(p.szTelNum1, row.Text(PC_TEL1));
    store::ReadField(p.szNative, row.Text(PC_NATIVE));
    store::ReadField(p.szAddress, row.Text(PC_ADDRESS));
    store::ReadField(p.szNotes, row.Text(PC_NOTES));
    p.dwMjCardFrom = row.Int(PC_CARDFROM);
    p.dwMjCardNo = static_cast<uint32_t>(row.Int64(PC_CARDNO));
    p.dwCustomizeID = static_cast<uint32_t>(row.Int64(PC_CUSTOMIZEID));
    store::ParseDateTime(row.Text(PC_UPDATE), p.stUpdateTime);
    CopyToField(picRef, 32, row.Text(PC_PICPATH), true);
    CopyToField(devRef, 32, row.Text(PC_DEVPATH), true);
    // Has to be read before the window, since the next condition depends on it.
    p.bUserValidList = row.Int(PC_VALIDKIND);
    if (read != PersonRead::Staff && (p.bUserValidList == 1 || p.bUserValidList == 2)) {
        store::ParseDateTime(row.Text(PC_BEGIN), p.ValidBeginTime);
        store::ParseDateTime(row.Text(PC_END), p.ValidEndTime);
    }
    if (read != PersonRead::Staff) {
        p.dwEffectNumber = static_cast<uint32_t>(row.Int64(PC_EFFECT));
        store::ReadField(x.szOwnerName, row.Text(PC_OWNER));
    }
    if (read != PersonRead::Visitor) store::ReadField(x.szGroupInfo, row.Text(PC_GROUP));
    if (read != PersonRead::Record) {
        // The list pages also get the card text, the radix, the onboarding day and the picture check.
        store::ReadField(p.szRFIDCard, row.Text(PC_RFID));
        // A NULL leaves the cleared 0 in place.
        if (!row.IsNull(PC_RES1)) p.dwRes1 = static_cast<uint8_t>(row.Int(PC_RES1));
        x.dwMjCardNoBase = row.Int(PC_CARDBASE);
        store::ParseDate(row.Text(PC_BOARDING), x.stBoardingDay);
    }
}

namespace {

// 1 when the statement finds a row, 0 when it finds none, `onFailure` when it cannot run.
template <class Value>
int FindsRow(store::Db* db, const char* sql, const Value& value, int onFailure)
{
    // Each caller picks the answer for an unreadable table: the two number checks take 0, the two
    // department checks take 1.
    if (!db) return onFailure;
    store::Stmt st = db->Prepare(sql);
    st.Bind(1, value);
    if (st.Next()) return 1;
    // Next() is false both at the end of the rows and on an error, so Failed() has to tell them
    // apart.
    return st.Failed() ? onFailure : 0;
}

}  // namespace

// Only live persons count. InsertPersonItem calls this while it already holds the mutex, so the
// mutex must let the same thread take it again.
int CDataBaseOperation::IsCustomizeIDExist(unsigned customizeId)
{
    Lock lock(m_lock);
    return FindsRow(Conn(TB_PERSONITEM), "SELECT 1 FROM PersonItemTable WHERE dwCustomizeID = ?1 AND dwbDelete = 0 LIMIT 1",
                    static_cast<uint32_t>(customizeId), 0);
}

int CDataBaseOperation::IsMjCardNoExist(unsigned cardNo)
{
    Lock lock(m_lock);
    return FindsRow(Conn(TB_PERSONITEM), "SELECT 1 FROM PersonItemTable WHERE dwMjCardNo = ?1 AND dwbDelete = 0 LIMIT 1",
                    static_cast<uint32_t>(cardNo), 0);
}

// Both answer 1 when the table cannot be read, so that departments count as used.
int CDataBaseOperation::IsGroupInUse(const char* group)
{
    Lock lock(m_lock);
    return FindsRow(Conn(TB_PERSONITEM), "SELECT 1 FROM PersonItemTable WHERE szGroupInfo = ?1 AND dwbDelete = 0 LIMIT 1",
                    group ? group : "", 1);
}

int CDataBaseOperation::IsAnyPersonInGroup()
{
    Lock lock(m_lock);
    return FindsRow(Conn(TB_PERSONITEM),
                    "SELECT 1 FROM PersonItemTable WHERE dwbDelete = 0 AND szGroupInfo <> ?1 LIMIT 1", "", 1);
}

// Names the live row and the columns its stamp covers. QueryLivePerson and WritePersonAsRead both
// use it, so the stamp taken at the read and the check at the write speak of the same row and
// columns.
store::RecordKey CDataBaseOperation::LivePersonKey(unsigned customizeId)
{
    return {"PersonItemTable", "dwCustomizeID = ?1 AND dwbDelete = 0", {store::Int(customizeId)}, search::kPersonColumns};
}

// Answers 1 when the person was read, 0 when no live row has the id and 2 on failure. `stamp` is
// what a later WritePersonAsRead takes as `asRead`.
int CDataBaseOperation::QueryLivePerson(unsigned customizeId, const PersonRowSink& sink, std::string& stamp)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    static const std::string& sql =  // never destroyed: a worker may still ask during an exit()
        *new std::string(search::CurrentPersonsSql(search::kPersonColumns, true));
    const store::AsReadAnswer read = store::ReadAsRead(db->Handle(), LivePersonKey(customizeId), stamp, [&] {
        store::Stmt st = db->Prepare(sql);
        st.Bind(1, store::JsonIdList(std::vector<unsigned>{customizeId}));
        // SQLITE_DONE says that no live row was found, apart from a read that failed.
        if (!st.Next()) return st.Failed() ? SQLITE_ERROR : SQLITE_DONE;
        _stPersonItem person;
        _stPersonExtraItem extra;
        char picRef[32], devRef[32];
        ParsePersonItemRow(st, PersonRead::Staff, person, extra, picRef, devRef);
        // The kind is known only once the row is parsed. A visitor's row is therefore parsed
        // again, which clears the records and brings in the window, the pass count and the owner
        // in place of the department.
        if (person.bUserValidList != 0) ParsePersonItemRow(st, PersonRead::Visitor, person, extra, picRef, devRef);
        if (sink) sink(0, person, extra, picRef, devRef);
        return SQLITE_OK;
    });
    if (read.kind == store::AsReadAnswer::kGone) return 0;
    return read.kind == store::AsReadAnswer::kDone ? 1 : 2;
}

// Rows come in order of customize id, not in the order asked, and ids without a live row are left
// out. Asking for 9, 4 and 6 when 6 is gone gives 4 in slot 0 and 9 in slot 1.
int CDataBaseOperation::QueryLivePersonsByCustomizeIds(const std::vector<unsigned>& customizeIds,
                                                       const PersonRowSink& sink)
{
    if (customizeIds.empty()) return 1;
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    static const std::string& sql =  // never destroyed: a worker may still ask during an exit()
        *new std::string(search::CurrentPersonsSql(search::kPersonColumns, true) + " ORDER BY dwCustomizeID");
    store::Stmt st = db->Prepare(sql);
    st.Bind(1, store::JsonIdList(customizeIds));
    for (unsigned slot = 0; st.Next(); ++slot) {
        _stPersonItem person;
        _stPersonExtraItem extra;
        char picRef[32], devRef[32];
        ParsePersonItemRow(st, PersonRead::Staff, person, extra, picRef, devRef);
        if (person.bUserValidList != 0) ParsePersonItemRow(st, PersonRead::Visitor, person, extra, picRef, devRef);
        if (sink) sink(slot, person, extra, picRef, devRef);
    }
    return st.Failed() ? 2 : 1;
}

namespace {

// The first id from `from` up that no row has, deleted rows included: `from` itself, or one past the
// run of consecutive ids that holds it, found along the customize-id index (2^32 past the last id);
// false when the table cannot be read.
bool FirstFreeInTable(store::Db& db, uint64_t from, uint64_t& free)
{
    // With ids 5, 6, 7 and 10 in the table, a search from 5 gives 8, from 8 gives 8 itself and
    // from 10 gives 11.
    store::Stmt st = db.Prepare(
        "SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM PersonItemTable WHERE dwCustomizeID = ?1) THEN ?1 ELSE "
        "(SELECT p.dwCustomizeID + 1 FROM PersonItemTable p WHERE p.dwCustomizeID >= ?1 AND NOT EXISTS "
        "(SELECT 1 FROM PersonItemTable q WHERE q.dwCustomizeID = p.dwCustomizeID + 1) "
        "ORDER BY p.dwCustomizeID LIMIT 1) END");
    // Bound as 64 bits, because the search may start at 2^32, one past the last id.
    st.Bind(1, static_cast<int64_t>(from));
    if (!st.Next()) return false;
    free = static_cast<uint64_t>(st.Int64(0));
    return true;
}

}  // namespace

// The caller must hold the store's mutex and then m_keptLock, since this reads the table and the
// shared id state together. `give` takes the id out of later answers; without it the id is only
// looked at.
int CDataBaseOperation::NextCustomizeIdKept(store::Db& db, unsigned above, unsigned& id, bool give)
{
    // Deleted rows count too: a customize id is never given twice.
    store::Stmt st = db.Prepare("SELECT IFNULL(MAX(dwCustomizeID), 0) FROM PersonItemTable");
    if (!st.Next()) return 2;
    // The highest of four sources counts, including ids given whose rows are not written yet. With
    // 120 in the table, 300 in `above`, 200 kept and 310 given, the next id is 311.
    const int64_t highest =
        std::max({st.Int64(0), int64_t{above}, int64_t{m_keptIds.Highest()}, int64_t{m_givenHighest}});
    if (highest < int64_t{UINT32_MAX}) {
        id = static_cast<unsigned>(highest + 1);
        if (give) m_givenHighest = id;
        return 1;
    }
    // The last id is held: the first id that no row holds and that is not kept, searched from where
    // the last search ended (every id below it was held or given then; rows are deleted softly and
    // kept ids stay kept, and one a clearance freed since is merely not given again in this run).
    uint64_t free = m_freeFrom;
    // Table and kept ids are asked in turn until both agree. With 10 to 12 in the table and 13
    // kept, a search from 10 finds 13, moves on to 14 and ends there, as the table has no 14
    // either.
    for (;;) {
        uint64_t inTable = 0;
        if (!FirstFreeInTable(db, free, inTable)) return 2;
        free = m_keptIds.FirstFreeFrom(inTable);
        if (free == inTable) break;
    }
    // 2^32 or more means that the range is used up; the test comes before the cast, which would
    // wrap it to a small id.
    if (free > UINT32_MAX) {
        plat::Log("database %s: no customize id is free", FileName(TB_PERSONITEM));
        return 2;
    }
    // An id given is passed over by the next search; one only looked at may be found again.
    m_freeFrom = give ? free + 1 : free;
    id = static_cast<unsigned>(free);
    return 1;
}

// Reserves nothing: the same id may be answered again or be given to a new person meanwhile.
int CDataBaseOperation::QueryNextCustomizeID(unsigned& id, unsigned above)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    std::lock_guard<std::mutex> kept(m_keptLock);
    return NextCustomizeIdKept(*db, above, id, false);
}

// Gives an id that neither this table nor the other database holds, and reserves it before any row
// is written. An id whose person is then not stored is not handed out again in this run.
int CDataBaseOperation::GiveNewCustomizeID(unsigned& id, const IdsElsewhere& elsewhere)
{
    for (;;) {
        unsigned next = 0;
        {
            // Both locks end with this block, so the question to the other database below is not
            // asked while they are held. The store's mutex comes first and m_keptLock second, as
            // in QueryNextCustomizeID; the opposite order could deadlock.
            Lock lock(m_lock);
            store::Db* db = Conn(TB_PERSONITEM);
            if (!db) return 2;
            std::lock_guard<std::mutex> kept(m_keptLock);
            if (NextCustomizeIdKept(*db, elsewhere.highest, next, true) != 1) return 2;
        }
        // Above the other database's highest id it holds none; up to it, it is asked. An id it
        // holds stays given, and the next one is tried.
        const int held = next > elsewhere.highest || !elsewhere.holds ? 0 : elsewhere.holds(next);
        if (held == 0) {
            id = next;
            return 1;
        }
        // An answer other than 0 or 1 is a failure; taking the id anyway could give it to two
        // persons.
        if (held != 1) return 2;
    }
}

// Takes m_keptLock alone, so it does not wait for a database operation under the store's mutex. 0
// stands for no id yet and needs no keeping.
bool CDataBaseOperation::KeepCustomizeIDFromNewPersons(unsigned customizeId)
{
    if (customizeId == 0) return true;
    std::lock_guard<std::mutex> kept(m_keptLock);
    if (m_keptIds.Keep(customizeId)) return true;
    // The flag stays set, so reaching the bound is logged once and not for each further id.
    if (!m_keptIdsFull) {
        m_keptIdsFull = true;
        plat::Log("database %s: the customize ids kept from new persons (those terminals and files gave) reached "
                  "their bound of %zu runs; an id that would start a run of its own is no longer kept in this run",
                  FileName(TB_PERSONITEM), m_keptIds.Runs());
    }
    return false;
}

// `text` must hold 32 bytes. With no live person it is left untouched and the answer is still 1,
// so the caller should set it beforehand.
int CDataBaseOperation::QueryLatestPersonCreateTime(char* text)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    store::Stmt st = db->Prepare(
        "SELECT stCreateTime FROM PersonItemTable WHERE dwbDelete = 0 ORDER BY createTimeNO DESC, dwID DESC LIMIT 1");
    if (st.Next()) CopyToField(text, 32, st.Text(0), true);
    return st.Failed() ? 2 : 1;
}

// The one list behind both the insert and the update: names, order and values come from here, so a
// column added here reaches both statements. The customize id, the times and dwRes2 are left out
// because those statements bind them after these columns.
store::Columns CDataBaseOperation::PersonColumns(const _stPersonItem& p, const _stPersonExtraItem& x, const char* picRef,
                                                 const char* devRef)
{
    using store::Int;
    using store::Utf8;
    const Window w = WindowOf(p);
    return {
        {"dwPersonType", Int(p.dwPersonType)},
        {"szName", Utf8(store::Field(p.szName))},
        {"dwGender", Int(p.dwGender)},
        {"dwNation", Int(p.dwNation)},
        {"szIDCard", Utf8(store::Field(p.szIDCard))},
        {"stBirthday", Utf8(store::DateText(p.stBirthday))},
        {"birthdayNO", Int(store::BirthdayNO(p.stBirthday))},
        {"szTelNum1", Utf8(store::Field(p.szTelNum1))},
        {"szNative", Utf8(store::Field(p.szNative))},
        {"szAddress", Utf8(store::Field(p.szAddress))},
        {"szNotes", Utf8(store::Field(p.szNotes))},
        {"dwMjCardFrom", Int(p.dwMjCardFrom)},
        {"dwMjCardNo", Int(p.dwMjCardNo)},
        {"bUserValidList", Int(p.bUserValidList)},
        {"ValidBeginTime", Utf8(w.begin)},
        {"ValidEndTime", Utf8(w.end)},
        {"beginTimeNO", Int(w.beginNo)},
        {"endTimeNO", Int(w.endNo)},
        {"dwEffectNumber", Int(p.dwEffectNumber)},
        {"szPicPath", Utf8(picRef ? picRef : "")},
        {"szDevPath", Utf8(devRef ? devRef : "")},
        {"szOwnerName", Utf8(store::Field(x.szOwnerName))},
        {"szGroupInfo", Utf8(store::Field(x.szGroupInfo))},
        {"dwMjCardNoBase", Int(x.dwMjCardNoBase)},
        {"szRFIDCard", Utf8(store::Field(p.szRFIDCard))},
        {"stBoardingDay", Utf8(store::DateText(x.stBoardingDay))},
        {"dwRes1", Int(p.dwRes1)},
    };
}

namespace {

// The parts of a save's statement: her columns (PersonColumns) as "name, ..." or as "name = ?1, ...",
// their parameters "?1, ...", and the parameter k places after them.
std::string PersonNames(bool assignments)
{
    // The list is built from blank records, as only the names and their order are wanted.
    std::string out;
    int i = 0;
    for (const store::Column& c : CDataBaseOperation::PersonColumns({}, {}, "", "")) {
        // `i` is raised while the comma is decided, so it is already the column's parameter number
        // below: "dwPersonType = ?1, szName = ?2".
        out += std::string(i++ ? ", " : "") + c.name;
        if (assignments) out += " = ?" + std::to_string(i);
    }
    return out;
}

size_t PersonColumnCount()
{
    static const size_t count = CDataBaseOperation::PersonColumns({}, {}, "", "").size();
    return count;
}

// PersonColumns has 27 entries, so k = 1 gives "?28", the first parameter behind her columns.
std::string PersonParameter(size_t k) { return "?" + std::to_string(PersonColumnCount() + k); }

std::string PersonParameters()
{
    std::string out;
    for (size_t i = 1; i <= PersonColumnCount(); ++i) out += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return out;
}

// Binds her columns to parameters 1 and on.
void BindPersonColumns(store::Stmt& st, const store::Columns& columns)
{
    for (size_t i = 0; i < columns.size(); ++i) store::BindValue(st, static_cast<int>(i) + 1, columns[i].value);
}

}  // namespace

// Stores a new row and answers 1 or 2. An id of 0 in `person` asks for a new identity; any other
// is used as it stands.
int CDataBaseOperation::InsertPersonItem(const char* picRef, const char* devRef, _stPersonItem& person,
                                         const _stPersonExtraItem& extra, const IdsElsewhere& elsewhere,
                                         const Intent* intent, bool kept)
{
    // A new identity's id is given, and kept from every other new person, before the row is written.
    uint32_t customizeId = person.dwCustomizeID;
    // Done before the mutex is taken below, since giving an id may ask the other database.
    if (customizeId == 0) {
        unsigned given = 0;
        if (GiveNewCustomizeID(given, elsewhere) != 1) return 2;
        customizeId = given;
    }
    std::unique_lock<StoreMutex> lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    // The row is committed under the mutex and synced after it (a person's save never holds a
    // terminal's pass behind her disk).
    const int rc = WriteSyncedUnlocked(TB_PERSONITEM, lock, [&] {
        store::Transaction tx(*db);
        if (!tx.Ok()) return 2;
        // Checked under the mutex and inside the transaction, so no other thread of this store can
        // add the same identity between the check and the insert. Deleted rows with this id do not
        // count.
        if (IsCustomizeIDExist(customizeId)) return 2;  // a live person already holds this identity
        // Her update time and her creation time are the same minute.
        static const std::string& sql = *new std::string(  // never destroyed: a worker may still ask during an exit()
            "INSERT INTO PersonItemTable(" + PersonNames(false) +
            ", stUpdateTime, updateTimeNO, dwCustomizeID, stCreateTime, createTimeNO, dwRes2) VALUES(" + PersonParameters() +
            ", " + PersonParameter(1) + ", " + PersonParameter(2) + ", " + PersonParameter(3) + ", " + PersonParameter(1) +
            ", " + PersonParameter(2) + ", " + PersonParameter(4) + ")");
        store::Stmt st = db->Prepare(sql);
        const store::LocalTime now = store::Now();
        // Parameters 1 to 27 are her columns; 28 is the time text, 29 its minute number, 30 the
        // customize id and 31 the attendance mark. The time and its number are each used twice in
        // the statement.
        const int n = static_cast<int>(PersonColumnCount());
        BindPersonColumns(st, PersonColumns(person, extra, picRef, devRef));
        st.Bind(n + 1, store::DateTimeText(now));
        st.Bind(n + 2, store::MinuteNO(now));
        st.Bind(n + 3, customizeId);
        // A 1 keeps her out of the attendance database, as KeepPersonFromAttendance does; NULL is
        // the unmarked state.
        if (kept) st.Bind(n + 4, 1);
        else st.BindNull(n + 4);
        if (!st.Run()) return 2;
        st = store::Stmt();
        if (!RecordIntent(*db, intent, customizeId)) return 2;
        return tx.Commit() ? 1 : 2;
    });
    if (rc != 1) return 2;
    // The caller's record gets its id only after the row is committed, so after a failure it still
    // asks for a new one.
    person.dwCustomizeID = customizeId;
    return 1;
}

// The steps hold references into `persons`, so that list must not change until RunGrouped returns.
// New ids are written back into its records.
int CDataBaseOperation::InsertPersonItems(std::vector<PersonInsert>& persons, std::vector<int>& results)
{
    std::vector<GroupStep> steps;
    for (PersonInsert& p : persons)
        steps.push_back([this, &p] {
            return InsertPersonItem(p.picRef.c_str(), p.devRef.c_str(), p.person, p.extra, IdsElsewhere{}, p.intent);
        });
    std::string error;
    const int rc = RunGrouped(TB_PERSONITEM, steps, results, error);
    if (rc != 1)
        plat::Log("database %s: a group of %s was not stored: %s", FileName(TB_PERSONITEM),
                  Counted(persons.size(), "person", "persons").c_str(), error.c_str());
    return rc;
}

// Answers kPersonGone when no live row has the id. A save also takes away the attendance mark,
// through dwRes2 = NULL.
int CDataBaseOperation::UpdatePersonItem(const char* picRef, const char* devRef, const _stPersonItem& person,
                                         const _stPersonExtraItem& extra, const Intent* intent)
{
    std::unique_lock<StoreMutex> lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    return WriteSyncedUnlocked(TB_PERSONITEM, lock, [&] {
        store::Transaction tx(*db);
        if (!tx.Ok()) return 2;
        // Only her live row: a deleted person is never written over.
        static const std::string& sql = *new std::string(  // never destroyed: a worker may still ask during an exit()
            "UPDATE PersonItemTable SET " + PersonNames(true) + ", stUpdateTime = " + PersonParameter(1) +
            ", updateTimeNO = " + PersonParameter(2) + ", dwRes2 = NULL WHERE dwCustomizeID = " + PersonParameter(3) +
            " AND dwbDelete = 0");
        store::Stmt st = db->Prepare(sql);
        const store::LocalTime now = store::Now();
        const int n = static_cast<int>(PersonColumnCount());
        BindPersonColumns(st, PersonColumns(person, extra, picRef, devRef));
        st.Bind(n + 1, store::DateTimeText(now));
        st.Bind(n + 2, store::MinuteNO(now));
        st.Bind(n + 3, person.dwCustomizeID);
        if (!st.Run()) return 2;
        st = store::Stmt();
        // Read before the intent is recorded, whose insert would set the count anew. Returning
        // here leaves the transaction uncommitted and no intent for a person who is gone.
        if (db->Changes() == 0) return kPersonGone;
        if (!RecordIntent(*db, intent, person.dwCustomizeID)) return 2;
        return tx.Commit() ? 1 : 2;
    });
}

// Writes an operator's edit against the stamp from QueryLivePerson; store::WriteAsRead decides
// which of the edited columns are written, and its answer is passed on unchanged.
store::AsReadAnswer CDataBaseOperation::WritePersonAsRead(unsigned customizeId, const std::string& asRead,
                                                          const store::Columns& shown, const store::Columns& edited,
                                                          const Intent* intent)
{
    std::unique_lock<StoreMutex> lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return store::AsReadAnswer::Failed(SQLITE_CANTOPEN);
    // What goes beside the columns the operator changed, once one is written: the time of the change,
    // the mark taken away, and the intent.
    const store::AlsoWrite also = [&](const store::Columns& written, bool& wrote) {
        // With no column written there is nothing to mirror: the update time, the attendance mark
        // and the list of intents stay as they are.
        if (written.empty()) return SQLITE_OK;
        store::Stmt st = db->Prepare(
            "UPDATE PersonItemTable SET stUpdateTime = ?1, updateTimeNO = ?2, dwRes2 = NULL WHERE rowid = (SELECT rowid "
            "FROM PersonItemTable WHERE dwCustomizeID = ?3 AND dwbDelete = 0 ORDER BY rowid DESC LIMIT 1)");
        const store::LocalTime now = store::Now();
        st.Bind(1, store::DateTimeText(now));
        st.Bind(2, store::MinuteNO(now));
        st.Bind(3, static_cast<uint32_t>(customizeId));
        if (!st.Run()) return st.Code();
        st = store::Stmt();
        // A failed intent is reported as an error, so that the edit is not taken as done without
        // its debt to the attendance database.
        if (!RecordIntent(*db, intent, customizeId)) return SQLITE_ERROR;
        wrote = true;
        return SQLITE_OK;
    };
    store::AsReadAnswer answer;
    // The helper passes on only a number, so the full answer is carried out through the captured
    // variable.
    WriteSyncedUnlocked(TB_PERSONITEM, lock, [&] {
        answer = store::WriteAsRead(db->Handle(), LivePersonKey(customizeId), asRead, shown, edited, also);
        return answer.kind == store::AsReadAnswer::kDone ? 1 : 2;  // 1: committed, to be synced
    });
    return answer;
}

// Finds the row by dwID, its own number in the table, and not by customize id. The update time is
// left alone.
int CDataBaseOperation::UpdatePersonDevPath(unsigned id, const char* devRef)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    store::Stmt st = db->Prepare("UPDATE PersonItemTable SET szDevPath = ?1 WHERE dwID = ?2 AND dwbDelete = 0");
    st.Bind(1, devRef ? devRef : "");
    st.Bind(2, static_cast<uint32_t>(id));
    return RunResult(st);
}

// `person` carries the number of passes still left, not the number to take off.
int CDataBaseOperation::UpdatePersonEffectNumber(const _stPersonItem& person)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    // With passes left only the number is written. At 0 the statement below also deletes the
    // visitor softly in the same step, so no live visitor with an empty count is left between two
    // writes.
    if (person.dwEffectNumber > 0) {
        store::Stmt st = db->Prepare("UPDATE PersonItemTable SET dwEffectNumber = ?1 WHERE dwCustomizeID = ?2 AND dwbDelete = 0");
        st.Bind(1, person.dwEffectNumber);
        st.Bind(2, person.dwCustomizeID);
        return RunResult(st);
    }
    // The visitor has used its last pass.
    store::Stmt st = db->Prepare("UPDATE PersonItemTable SET dwEffectNumber = 0, dwbDelete = 1 WHERE dwCustomizeID = ?1 AND dwbDelete = 0");
    st.Bind(1, person.dwCustomizeID);
    return RunResult(st);
}

// Sets or lifts the mark in dwRes2 that OweEveryone respects. A later UpdatePersonItem, or a
// WritePersonAsRead that writes a column, lifts it too.
int CDataBaseOperation::KeepPersonFromAttendance(unsigned customizeId, bool kept)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    store::Stmt st = db->Prepare("UPDATE PersonItemTable SET dwRes2 = ?2 WHERE dwCustomizeID = ?1 AND dwbDelete = 0");
    st.Bind(1, static_cast<uint32_t>(customizeId));
    if (kept) st.Bind(2, 1);
    else st.BindNull(2);
    return RunResult(st);
}

// Answers 0 when no row has the id, 2 on failure and 1 otherwise; a deleted person still answers
// 1, with `live` false.
int CDataBaseOperation::QueryPersonMirrorRow(unsigned customizeId, PersonMirrorRow& row)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    // Backwards along PersonItemTable_Current: the live row first, else the newest deleted one.
    store::Stmt st = db->Prepare(
        "SELECT dwbDelete, bUserValidList, szName, szGroupInfo, IFNULL(dwRes2, 0) FROM PersonItemTable "
        "WHERE dwCustomizeID = ?1 ORDER BY dwCustomizeID DESC, dwbDelete, dwID DESC LIMIT 1");
    st.Bind(1, static_cast<uint32_t>(customizeId));
    if (!st.Next()) return st.Failed() ? 2 : 0;
    row = PersonMirrorRow{};
    row.customizeId = customizeId;
    row.live = st.Int64(0) == 0;
    row.validKind = st.Int(1);
    row.name = st.Text(2);
    row.group = st.Text(3);
    row.keptFromAttendance = st.Int64(4) != 0;
    return 1;
}

// Without an intent one statement is enough. With one, deletion and intents share a transaction,
// so a deletion is not committed without the note of what the attendance database still has to do.
int CDataBaseOperation::DeletePersonItems(const std::vector<unsigned>& customizeIds, const Intent* intent)
{
    if (!intent) return SoftDeleteByCustomizeIds(TB_PERSONITEM, customizeIds);
    if (customizeIds.empty()) return 2;
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    store::Transaction tx(*db);
    if (!tx.Ok()) return 2;
    // One list serves both statements, so each id asked for gets an intent, even one that no row
    // has.
    const std::string ids = store::JsonIdList(customizeIds);
    store::Stmt st = db->Prepare(
        "UPDATE PersonItemTable SET dwbDelete = 1 WHERE dwCustomizeID IN (SELECT value FROM json_each(?1))");
    st.Bind(1, ids);
    if (!st.Run()) return 2;
    st = store::Stmt();
    if (!RecordIntents(*db, intent, ids)) return 2;
    return tx.Commit() ? 1 : 2;
}

// The table's name is put into the text because SQLite binds values, not names; the ids are still
// bound. An empty list answers 2.
int CDataBaseOperation::SoftDeleteByCustomizeIds(Table table, const std::vector<unsigned>& customizeIds)
{
    if (customizeIds.empty()) return 2;
    Lock lock(m_lock);
    store::Db* db = Conn(table);
    if (!db) return 2;
    store::Stmt st = db->Prepare(std::string("UPDATE ") + TableName(table) +
                                 " SET dwbDelete = 1 WHERE dwCustomizeID IN (SELECT value FROM json_each(?1))");
    st.Bind(1, store::JsonIdList(customizeIds));
    return RunResult(st);
}

int CDataBaseOperation::DeleteExpiredVisitors()
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    // Visitors with a validity window that ended before this minute; count-limited visitors and staff stay.
    store::Stmt st = db->Prepare(
        "UPDATE PersonItemTable SET dwbDelete = 1 WHERE (bUserValidList = 1 OR bUserValidList = 2) "
        "AND endTimeNO < ?1 AND dwbDelete = 0");
    // The comparison is by whole minutes and strict: at 10:30 a window that ended at 10:29 is
    // deleted, while one ending at 10:30 stays until the next minute.
    st.Bind(1, store::MinuteNO(store::Now()));
    return RunResult(st);
}
