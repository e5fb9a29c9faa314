// Operations on RecordItemTable: the pass records of known persons.
// A record row keeps a copy of the person's identifying data at the time of the pass; pages show
// the person's current row instead, read for the whole page in one statement.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/DataBaseOperation.h"
#include "store/SearchBuilder.h"
#include "store/StoreRows.h"

// Reads two decimal digits of the word: tens digit 1 sets abnormal, units digit 1 sets fahrenheit.
// So 3711 gives 1 and 1, and 3701 gives 0 and 1. Another digit, such as 2, counts as 0, and a zero
// or negative word clears both flags.
void CDataBaseOperation::TemperatureFlags(int word, int& abnormal, int& fahrenheit)
{
    abnormal = word > 0 && (word / 10) % 10 == 1 ? 1 : 0;
    fahrenheit = word > 0 && word % 10 == 1 ? 1 : 0;
}

// Passes the name and notes on without converting them; InsertTerminalRecord is the entry for
// records whose text is still ANSI.
int CDataBaseOperation::InsertRecordItem(const char* picRef1, const char* picRef2, const _stRecordItem& record,
                                         int deviceId, int withPicture, const store::EventKey* key)
{
    return InsertRecordRow(picRef1, picRef2, record, store::Field(record.stPersonItem.szName),
                           store::Field(record.stPersonItem.szNotes), deviceId, withPicture, key);
}

// Converts only the name and notes to UTF-8. The other text columns are read from the record by
// InsertRecordRow, in the same way for both entries.
int CDataBaseOperation::InsertTerminalRecord(const char* picRef1, const char* picRef2, const _stRecordItem& ansiRecord,
                                             int deviceId, int withPicture, const store::EventKey* key)
{
    const _stPersonItem& p = ansiRecord.stPersonItem;
    return InsertRecordRow(picRef1, picRef2, ansiRecord, ToUtf8(FieldText(p.szName, sizeof p.szName)),
                           ToUtf8(FieldText(p.szNotes, sizeof p.szNotes)), deviceId, withPicture, key);
}

// Shared insert behind both entries. Name and group come in as separate arguments because the
// callers differ in how they decode them; everything else is taken from the record. Returns 2 when
// the table has no connection.
int CDataBaseOperation::InsertRecordRow(const char* picRef1, const char* picRef2, const _stRecordItem& record,
                                        const std::string& name, const std::string& group, int deviceId,
                                        int withPicture, const store::EventKey* key)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_RECORDITEM);
    if (!db) return 2;
    const _stPersonItem& p = record.stPersonItem;
    int abnormal = 0, fahrenheit = 0;
    TemperatureFlags(record.dwTemperature, abnormal, fahrenheit);
    store::Stmt st = db->Prepare(
        "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, fSimilarity1, fSimilarity2, "
        "dwStatus, dwVerfyType, dwImageSize1, dwImageSize2, dwUserType, szPicPath1, szPicPath2, szIDCard, szTelNum, "
        "birthdayNO, dwGender, dwMjCardNo, dwCustomizeID, dwbExistPic, dwChn, dwbAbnormal, dwbFahrenheit, "
        "dwPersonType, szGroupInfo, szRes1) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
        "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26)");
    // Values are bound by position, so the order of the Bind calls must stay that of the column
    // list; a new column needs its place in both.
    int i = 0;
    st.Bind(++i, name);
    st.Bind(++i, deviceId);
    st.Bind(++i, store::DateTimeText(record.stCreateTime));
    st.Bind(++i, store::SecondNO(record.stCreateTime));
    st.Bind(++i, static_cast<double>(record.fSimilarity1));
    st.Bind(++i, static_cast<double>(record.fSimilarity2));
    st.Bind(++i, record.dwStatus);
    st.Bind(++i, record.dwVerfyType);
    st.Bind(++i, static_cast<int>(record.dwImageSize1));
    st.Bind(++i, static_cast<int>(record.dwImageSize2));
    st.Bind(++i, p.bUserValidList != 0 ? 1 : 0);
    st.Bind(++i, picRef1 ? picRef1 : "");
    st.Bind(++i, picRef2 ? picRef2 : "");
    st.Bind(++i, store::Field(p.szIDCard));
    st.Bind(++i, store::Field(p.szTelNum1));
    st.Bind(++i, store::BirthdayNO(p.stBirthday));
    st.Bind(++i, p.dwGender);
    st.Bind(++i, p.dwMjCardNo);
    st.Bind(++i, p.dwCustomizeID);
    // A row stored with 0 here is one that CompleteRecordPicture can still fill in later.
    st.Bind(++i, withPicture);
    // The whole word is stored next to the two flags derived from it.
    st.Bind(++i, record.dwTemperature);
    st.Bind(++i, abnormal);
    st.Bind(++i, fahrenheit);
    st.Bind(++i, p.dwPersonType);
    st.Bind(++i, group);
    store::BindKey(st, ++i, key);
    return RunResult(st);
}

// Adds the picture to a record stored without one. The condition on dwbExistPic lets this succeed
// once per row: a second call, a deleted row or an unknown id changes nothing and returns 3.
// Success is 1, a database failure 2.
int CDataBaseOperation::CompleteRecordPicture(int64_t rowId, const char* picRef, uint32_t size,
                                              const store::EventKey* key)
{
    Lock lock(m_lock);
    store::Db* db = Conn(TB_RECORDITEM);
    if (!db) return 2;
    store::Stmt st = db->Prepare("UPDATE RecordItemTable SET szPicPath1 = ?1, dwImageSize1 = ?2, dwbExistPic = 1, "
                                 "szRes1 = ?4 WHERE dwID = ?3 AND dwbExistPic = 0 AND dwbDelete = 0");
    st.Bind(1, picRef ? picRef : "").Bind(2, static_cast<int>(size)).Bind(3, rowId);
    store::BindKey(st, 4, key);
    if (!st.Run()) return 2;
    // The lock is still held, so the count belongs to the update just run.
    return db->Changes() > 0 ? 1 : 3;
}

int CDataBaseOperation::DeleteRecordItems(const std::vector<unsigned>& customizeIds)
{
    return SoftDeleteByCustomizeIds(TB_RECORDITEM, customizeIds);
}

namespace {

// A record row of a page, decoded, waiting for its person.
struct PageRecord {
    unsigned slot = 0;
    // Links the record to its person in RecordsWithPersons.
    int64_t customizeId = 0;
    int deviceId = 0;
    _stRecordItem record;
    char picRef[32];
};

// Column numbers follow the order of search::kRecordColumns, so a change to that list must be
// matched here.
void ParseRecordItemRow(store::Stmt& row, unsigned slot, PageRecord& out)
{
    // Also zeroes stPersonItem, which no column here fills; it stays empty if no person is found.
    std::memset(&out.record, 0, sizeof out.record);
    out.slot = slot;
    out.customizeId = row.Int64(search::kRecordCustomizeIdColumn);
    out.deviceId = row.Int(8);
    _stRecordItem& record = out.record;
    record.dwID = static_cast<uint32_t>(row.Int64(0));
    store::ParseDateTime(row.Text(1), record.stCreateTime);
    record.fSimilarity1 = static_cast<float>(row.Double(2));
    record.fSimilarity2 = static_cast<float>(row.Double(3));
    record.dwStatus = row.Int(4);
    record.dwVerfyType = row.Int(5);
    record.dwTemperature = row.Int(6);
    CopyToField(out.picRef, sizeof out.picRef, row.Text(7), true);
}

// A person row of a page's persons.
struct PagePerson {
    _stPersonItem person;
    _stPersonExtraItem extra;
    char picRef[32], devRef[32];
};

}  // namespace

int CDataBaseOperation::QueryRecordItems(const RecordRowSink& sink, int kind, const _stSearchCondition& cond,
                                         const _stSearchConditionEx& condEx, const _stPageInfo& page)
{
    if (search::TableOfKind(kind) != search::Table::Record) return 1;
    // Runs before RecordsWithPersons takes the lock: it releases the lock between chunks so that
    // waiting inserts get in, which would be impossible under an outer lock.
    PrepareWholePage(TB_RECORDITEM, kind, cond, condEx, page);
    return RecordsWithPersons(
        [&](const RowDecoder& decode) {
            return PageRows(TB_RECORDITEM, kind, cond, condEx, page, search::kRecordColumns, decode);
        },
        sink);
}

// Runs a count and a page read ahead of the first real search and throws the rows away. CountRows
// returns its count in dwFirstRow, so an empty table skips the page.
void CDataBaseOperation::PrepareFirstSearch()
{
    const _stSearchCondition cond{};
    const _stSearchConditionEx condEx{};
    _stPageInfo count{};
    if (CountRows(TB_RECORDITEM, ST_RECORD_ALL, cond, condEx, count) == 1 && count.dwFirstRow > 0)
        QueryRecordItems([](unsigned, const _stRecordItem&, const _stPersonExtraItem&, const char*, const char*, int) {},
                         ST_RECORD_ALL, cond, condEx, _stPageInfo{0, 0, 0, 1});
    PrepareLogLine();
}

// Collects the page's records through readRows, fetches their persons, then joins the two in
// memory. The sink is called only after both reads succeed, so a failure delivers no rows, and it
// runs with the lock held.
int CDataBaseOperation::RecordsWithPersons(const std::function<int(const RowDecoder&)>& readRows,
                                           const RecordRowSink& sink)
{
    // PageRows locks m_lock again inside readRows, so the mutex has to be recursive.
    Lock lock(m_lock);  // the records and their persons are read as one
    std::vector<PageRecord> records;
    const int result = readRows([&](store::Stmt& row, unsigned slot) { ParseRecordItemRow(row, slot, records.emplace_back()); });
    if (result != 1 || records.empty()) return result;

    // Each record shows its person's current row: one statement for the whole page.
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    std::vector<int64_t> ids;
    ids.reserve(records.size());
    // A person with several passes on the page appears here repeatedly; each record still looks up
    // its own match below.
    for (const PageRecord& r : records) ids.push_back(r.customizeId);
    static const std::string& sql =  // never destroyed: a worker may still ask during an exit()
        *new std::string(search::CurrentPersonsSql(search::kPersonColumns));
    store::Stmt st = db->Prepare(sql);
    // The ids travel as one JSON parameter, so the statement text is the same for any page size.
    st.Bind(1, store::JsonIdList(ids));
    std::vector<PagePerson> persons;
    while (st.Next()) {
        PagePerson& p = persons.emplace_back();
        ParsePersonItemRow(st, PersonRead::Record, p.person, p.extra, p.picRef, p.devRef);
    }
    if (st.Failed()) return 2;
    st = store::Stmt();
    // The binary search below depends on this order.
    std::sort(persons.begin(), persons.end(), [](const PagePerson& a, const PagePerson& b) {
        return a.person.dwCustomizeID < b.person.dwCustomizeID;
    });

    _stPersonExtraItem none;
    std::memset(&none, 0, sizeof none);
    for (PageRecord& r : records) {
        // With persons 3, 7 and 9, a record for 7 lands on 7 and matches; one for 8 lands on 9,
        // and the equality test rejects it.
        auto it = std::lower_bound(persons.begin(), persons.end(), r.customizeId,
                                   [](const PagePerson& p, int64_t id) { return p.person.dwCustomizeID < id; });
        const bool found = it != persons.end() && it->person.dwCustomizeID == r.customizeId;
        // No such person: the record goes out with an empty person.
        if (found) r.record.stPersonItem = it->person;
        // The first reference is the record's picture, the second the person's. Both point into
        // this method's vectors, so a sink that keeps them must copy them.
        if (sink) sink(r.slot, r.record, found ? it->extra : none, r.picRef, found ? it->picRef : "", r.deviceId);
    }
    return 1;
}
