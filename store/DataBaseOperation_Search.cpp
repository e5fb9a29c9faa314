// Counting and paging of the person, visitor, pass-record and snapshot lists. A kind selects a
// fixed statement (SearchBuilder); counts are COUNT(*) over an index that holds the condition's
// columns, pages LIMIT/OFFSET in the list's order. The whole lists (a kind without a criterion of
// the user's) read their counts from the counter tables and start a deep page at the nearest anchor
// (store/ListCounts.h). Record pages that continue where the previous page of the same search ended
// (and nothing was written to the table in between) seek by the last row's key instead of counting
// rows off, so a deep page costs no more than the first one. A page in a list's back half is read
// from the list's far end (the order reversed, OFFSET counted from the last row) when the list's
// count is known to hold: the whole lists' from their counters, the others' from their last search
// and the rows stored since.
#include <algorithm>
#include <climits>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <thread>

#include "store/DataBaseOperation.h"
#include "store/SearchBuilder.h"
#include "store/StoreRows.h"

namespace {

int BindQuery(store::Stmt& st, const search::Query& q)
{
    int i = 0;
    for (const search::Value& v : q.values) {
        if (v.isText) st.Bind(++i, v.text);
        else st.Bind(++i, v.number);
    }
    return i;
}

}  // namespace

void CDataBaseOperation::OpenWholeLists(Table table)
{
    for (WholeList& w : m_whole) w = WholeList{};
    store::Db& db = m_db[table];
    m_counts[table].clear();
    m_rowEdits[table] = RowEdits{TableName(table), 0};
    if (table == TB_PERSONITEM || table == TB_RECORDITEM || table == TB_SNAPITEM)
        sqlite3_update_hook(db.Handle(), &CDataBaseOperation::OnRowEdit, &m_rowEdits[table]);
    m_counted[table] = store::EnsureListCounter(db, TableName(table)) &&
                       store::WatchListChanges(db, TableName(table), [this, table](int64_t key) {
                           // Called from inside this object's own statements: the mutex is held.
                           for (int w = 1; w <= 4; ++w) {
                               const auto whole = static_cast<search::Whole>(w);
                               const bool persons = whole == search::Whole::Staff || whole == search::Whole::Visitors;
                               if (persons == (table == TB_PERSONITEM)) WholeOf(whole).anchors.Changed(key);
                           }
                       });
}

void CDataBaseOperation::OnRowEdit(void* watch, int op, const char*, const char* table, long long)
{
    // Called from inside this object's own statements: the mutex is held.
    auto* w = static_cast<RowEdits*>(watch);
    if (op != SQLITE_INSERT && std::strcmp(table, w->table) == 0) ++w->edits;
}

namespace {

// A whole list's page is read from the list's end when that is as near as an anchor would be.
bool WholeFromTail(const search::PageWindow& w) { return w.fromTail && w.skip < 2 * store::ListAnchors::kStep; }

// The scan of a whole list's keys that finds its anchors.
store::ListAnchors::Scan KeyScan(store::Db& db, const search::Query& q)
{
    return [&db, &q](const store::ListAnchors::Key* after, int64_t limit,
                     const std::function<void(const store::ListAnchors::Key&)>& push) -> int64_t {
        store::Stmt st = db.Prepare(search::AscendingKeysSql(q) + " LIMIT ?");
        int i = BindQuery(st, q);
        const int64_t from = after ? after->key : INT64_MIN;
        st.Bind(++i, from);
        st.Bind(++i, from);
        st.Bind(++i, after ? after->id : INT64_MIN);
        st.Bind(++i, limit);
        int64_t n = 0;
        for (; st.Next(); ++n) push(store::ListAnchors::Key{st.Int64(0), st.Int64(1)});
        return st.Failed() ? -1 : n;
    };
}

}  // namespace

bool CDataBaseOperation::WholeListTotal(store::Db& db, const search::Query& q, int64_t& total)
{
    WholeList& w = WholeOf(q.whole);
    const int64_t version = store::DataVersion(db);
    if (version != w.version) {  // another connection wrote to the file
        w.anchors.Clear();
        w.version = version;
    }
    store::Stmt count = db.Prepare(store::WholeListCountSql(q.whole));
    if (!count.Next()) return false;
    total = count.Int64(0);
    return true;
}

void CDataBaseOperation::PrepareWholePage(Table table, int kind, const _stSearchCondition& cond,
                                          const _stSearchConditionEx& condEx, const _stPageInfo& page)
{
    // About ten milliseconds of reading at a time.
    constexpr int64_t kChunk = 32768;
    const uint32_t first = page.dwFirstRow;
    search::Query q;
    if (first < 2 * store::ListAnchors::kStep || !search::Build(kind, SearchParams(kind, cond, condEx), q) ||
        q.whole == search::Whole::None)
        return;
    for (bool more = true; more;) {
        {
            Lock lock(m_lock);
            store::Db* db = Conn(table);
            int64_t total = 0;
            if (!db || !m_counted[table] || !WholeListTotal(*db, q, total) || first >= total ||
                WholeFromTail(search::WindowOf(first, page.dwRowsPerPage, total)))
                return;
            store::ListAnchors& anchors = WholeOf(q.whole).anchors;
            more = anchors.Missing(first, total, q.descending) && anchors.Extend(KeyScan(*db, q), kChunk) > 0;
        }
        // A pass record waiting for the store gets it now, not after the whole list.
        if (more) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

search::Params CDataBaseOperation::SearchParams(int kind, const _stSearchCondition& cond,
                                                const _stSearchConditionEx& condEx)
{
    search::Params p;
    p.name = store::Field(cond.szName);
    p.idCard = store::Field(cond.szIDCard);
    p.telephone = store::Field(cond.szTelNum);
    p.address = store::Field(cond.szAddress);
    p.group = store::Field(condEx.szGroupInfo);
    p.owner = store::Field(condEx.szOwnerName);
    p.gender = cond.dwGender;
    p.cardNo = cond.dwMjCardNo;
    p.deviceId = condEx.dwDeviceID;
    p.verifyType = condEx.dwVerfyType;
    if (search::TableOfKind(kind) == search::Table::Person) {
        // Persons' creation time to the minute; records and snapshots to the second.
        p.fromNo = store::MinuteNO(cond.stBeginTime);
        p.toNo = store::MinuteNO(cond.stEndTime);
    } else {
        p.fromNo = store::SecondNO(cond.stBeginTime);
        p.toNo = store::SecondNO(cond.stEndTime);
    }
    const int year = store::Now().year;
    p.birthFrom = search::BirthdayLowerBound(year, cond.dwMaxAge);
    p.birthTo = search::BirthdayUpperBound(year, cond.dwMinAge);
    // From day 0 (a maximum age reaching before 1900) with no minimum age, as the defaults 0 to 200
    // are: no one is left out by age.
    p.anyAge = p.birthFrom == 0 && cond.dwMinAge <= 0;
    return p;
}

int CDataBaseOperation::CountRows(Table table, int kind, const _stSearchCondition& cond,
                                  const _stSearchConditionEx& condEx, _stPageInfo& page)
{
    search::Query q;
    if (!search::Build(kind, SearchParams(kind, cond, condEx), q)) return 1;
    Lock lock(m_lock);
    store::Db* db = SearchConn(table);
    if (!db) return 2;
    if (q.whole != search::Whole::None && m_counted[table]) {
        store::Stmt st = db->Prepare(store::WholeListCountSql(q.whole));
        if (!st.Next()) return 2;
        page.dwFirstRow = static_cast<uint32_t>(st.Int64(0));
        return 1;
    }
    // The count and what RememberCount notes from one state of the file; not inside a write of this
    // connection's, which may yet be undone.
    const bool ownRead = sqlite3_get_autocommit(db->Handle()) != 0;
    store::Transaction read(*db);
    store::Stmt st = db->Prepare(search::CountSql(q));
    BindQuery(st, q);
    if (!st.Next()) return 2;
    page.dwFirstRow = static_cast<uint32_t>(st.Int64(0));
    if (ownRead && read.Ok()) RememberCount(table, *db, q, st);
    st = store::Stmt();
    read.Commit();
    return 1;
}

void CDataBaseOperation::RememberCount(Table table, store::Db& db, const search::Query& q, store::Stmt& count)
{
    constexpr size_t kKept = 4;  // the searches of the few pages a table's lists fill
    std::vector<CountMemo>& memos = m_counts[table];
    memos.erase(std::remove_if(memos.begin(), memos.end(),
                               [&](const CountMemo& m) { return m.where == q.where && m.values == q.values; }),
                memos.end());
    store::Stmt highest = db.Prepare(search::HighestIdSql(q));
    if (!highest.Next()) return;
    CountMemo memo{db.Handle(), store::DataVersion(db), m_rowEdits[table].edits, count.Int64(0), highest.Int64(0),
                   q.scattered ? count.Int64(1) : 0, q.scattered ? count.Int64(2) : 0, q.where, q.values};
    if (memo.version < 0) return;
    memos.insert(memos.begin(), std::move(memo));
    if (memos.size() > kKept) memos.resize(kKept);
}

bool CDataBaseOperation::ListTotal(Table table, store::Db& db, const search::Query& q, int64_t& total,
                                   int64_t& lastKey)
{
    std::vector<CountMemo>& memos = m_counts[table];
    auto memo = std::find_if(memos.begin(), memos.end(),
                             [&](const CountMemo& m) { return m.where == q.where && m.values == q.values; });
    if (memo == memos.end()) return false;
    if (memo->handle == db.Handle() && memo->edits == m_rowEdits[table].edits) {
        // No row has changed since the count: the list has its rows then and those stored since.
        store::Stmt added = db.Prepare(search::AddedSinceSql(q));
        int i = BindQuery(added, q);
        added.Bind(++i, memo->lastId);
        if (added.Next() && store::DataVersion(db) == memo->version) {
            if (added.Int64(0) > 0) {
                const bool none = memo->total == 0;
                memo->low = none ? added.Int64(2) : std::min(memo->low, added.Int64(2));
                memo->high = none ? added.Int64(3) : std::max(memo->high, added.Int64(3));
            }
            memo->total += added.Int64(0);
            memo->lastId = added.Int64(1);
            total = memo->total;
            lastKey = q.descending ? memo->low : memo->high;
            return true;
        }
    }
    memos.erase(memo);  // it will not hold again
    return false;
}

int CDataBaseOperation::PageRows(Table table, int kind, const _stSearchCondition& cond,
                                 const _stSearchConditionEx& condEx, const _stPageInfo& page, const char* columns,
                                 const std::function<void(store::Stmt&, unsigned)>& decode)
{
    search::Query q;
    if (!search::Build(kind, SearchParams(kind, cond, condEx), q)) return 1;
    if (page.dwRowsPerPage == 0) return 1;
    Lock lock(m_lock);
    store::Db* db = SearchConn(table);
    if (!db) return 2;

    // Record lists newest first: continue from the previous page's last key when that page ended
    // exactly here and the table has not changed since.
    const bool newestFirst = table == TB_RECORDITEM && q.order.rfind("createTimeNO", 0) == 0;
    const int64_t changes = sqlite3_total_changes64(db->Handle());
    const int64_t version = newestFirst ? store::DataVersion(*db) : -1;
    PageCursor& cursor = m_recordCursor;
    const bool seek = newestFirst && page.dwFirstRow > 0 && cursor.handle == db->Handle() &&
                      cursor.changes == changes && cursor.version == version && cursor.nextRow == page.dwFirstRow &&
                      cursor.where == q.where && cursor.values == q.values;
    // The list's count and its page from one state of the file.
    const bool ownRead = sqlite3_get_autocommit(db->Handle()) != 0;
    store::Transaction read(*db);
    const bool whole = q.whole != search::Whole::None && m_counted[table];
    int64_t total = -1, lastKey = 0;  // not known
    if (!seek && page.dwFirstRow > 0) {
        if (whole && !WholeListTotal(*db, q, total)) return 2;
        if (!whole && (!ownRead || !read.Ok() || !ListTotal(table, *db, q, total, lastKey))) total = -1;
        if (total >= 0 && page.dwFirstRow >= total) return 1;  // past the list's end
    }
    const search::PageWindow window = search::WindowOf(page.dwFirstRow, page.dwRowsPerPage, total);
    const bool fromTail = total >= 0 && (whole ? WholeFromTail(window) : window.fromTail);
    int64_t skipped = page.dwFirstRow;
    store::Stmt st;
    if (seek) {
        st = db->Prepare(search::NewestFirstSeekSql(q, columns));
        int i = BindQuery(st, q);
        st.Bind(++i, cursor.lastTime);
        st.Bind(++i, cursor.lastTime);
        st.Bind(++i, cursor.lastId);
        st.Bind(++i, static_cast<int64_t>(page.dwRowsPerPage));
        skipped = 0;
    } else if (fromTail) {
        st = db->Prepare(search::TailPageSql(q, columns));
        int i = BindQuery(st, q);
        if (q.scattered) st.Bind(++i, lastKey);
        st.Bind(++i, window.rows);
        st.Bind(++i, window.skip);
        skipped = window.skip;
    } else if (whole && page.dwFirstRow >= 2 * store::ListAnchors::kStep) {
        // Deep in a whole list: from the nearest anchor.
        store::ListAnchors::Start start;
        if (!WholeOf(q.whole).anchors.Locate(page.dwFirstRow, total, q.descending, KeyScan(*db, q), start)) return 2;
        st = db->Prepare(start.fromAnchor ? search::AnchoredPageSql(q, columns) : search::PageSql(q, columns));
        int i = BindQuery(st, q);
        if (start.fromAnchor) {
            st.Bind(++i, start.anchor.key);
            st.Bind(++i, start.anchor.key);
            st.Bind(++i, start.anchor.id);
        }
        st.Bind(++i, static_cast<int64_t>(page.dwRowsPerPage));
        st.Bind(++i, start.skip);
        skipped = start.skip;
    } else {
        st = db->Prepare(search::PageSql(q, columns));
        int i = BindQuery(st, q);
        st.Bind(++i, static_cast<int64_t>(page.dwRowsPerPage));
        st.Bind(++i, static_cast<int64_t>(page.dwFirstRow));
    }
    m_lastPageRead = PageRead{fromTail, skipped};

    unsigned index = page.dwFirstRow;
    int64_t lastTime = 0, lastId = 0;
    while (st.Next()) {
        lastId = st.Int64(0);
        if (newestFirst) lastTime = st.Int64(search::kRecordTimeColumn);
        decode(st, index % page.dwRowsPerPage);
        ++index;
    }
    if (st.Failed()) return 2;
    st = store::Stmt();
    read.Commit();
    if (newestFirst && index > page.dwFirstRow) {
        cursor = PageCursor{db->Handle(), changes, version, index, lastTime, lastId, q.where, q.values};
    }
    return 1;
}

CDataBaseOperation::PageRead CDataBaseOperation::LastPageRead() const
{
    Lock lock(m_lock);
    return m_lastPageRead;
}

int CDataBaseOperation::QueryPersonItemCount(_stPageInfo& page, const _stSearchCondition& cond,
                                             const _stSearchConditionEx& condEx, int kind)
{
    if (search::TableOfKind(kind) != search::Table::Person) return 1;
    return CountRows(TB_PERSONITEM, kind, cond, condEx, page);
}

int CDataBaseOperation::QueryPersonItems(const _stPageInfo& page, const PersonRowSink& sink, int kind,
                                         const _stSearchCondition& cond, const _stSearchConditionEx& condEx)
{
    if (search::TableOfKind(kind) != search::Table::Person) return 1;
    const PersonRead read = kind >= ST_VISITOR_ALL ? PersonRead::Visitor : PersonRead::Staff;
    PrepareWholePage(TB_PERSONITEM, kind, cond, condEx, page);
    return PageRows(TB_PERSONITEM, kind, cond, condEx, page, search::kPersonColumns, [&](store::Stmt& row, unsigned slot) {
        _stPersonItem person;
        _stPersonExtraItem extra;
        char picRef[32], devRef[32];
        ParsePersonItemRow(row, read, person, extra, picRef, devRef);
        if (sink) sink(slot, person, extra, picRef, devRef);
    });
}

int CDataBaseOperation::QueryPersonItemsAfter(int kind, const _stSearchCondition& cond,
                                              const _stSearchConditionEx& condEx, unsigned afterId, unsigned count,
                                              const PersonRowSink& sink)
{
    search::Query q;
    if (search::TableOfKind(kind) != search::Table::Person || count == 0) return 1;
    search::Build(kind, SearchParams(kind, cond, condEx), q);
    const PersonRead read = kind >= ST_VISITOR_ALL ? PersonRead::Visitor : PersonRead::Staff;
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    store::Stmt st = db->Prepare(search::AfterIdSql(q, search::kPersonColumns));
    int i = BindQuery(st, q);
    st.Bind(++i, static_cast<int64_t>(afterId));
    st.Bind(++i, static_cast<int64_t>(count));
    for (unsigned slot = 0; st.Next(); ++slot) {
        _stPersonItem person;
        _stPersonExtraItem extra;
        char picRef[32], devRef[32];
        ParsePersonItemRow(st, read, person, extra, picRef, devRef);
        if (sink) sink(slot, person, extra, picRef, devRef);
    }
    return st.Failed() ? 2 : 1;
}

int CDataBaseOperation::QueryPersonCustomizeIDs(const _stSearchConditionEx& condEx, std::vector<unsigned>& ids,
                                                int kind, const _stSearchCondition& cond)
{
    if (kind < ST_PERSON_ALL || kind > ST_PERSON_ADVANCED) return 1;
    search::Query q;
    search::Build(kind, SearchParams(kind, cond, condEx), q);
    Lock lock(m_lock);
    store::Db* db = Conn(TB_PERSONITEM);
    if (!db) return 2;
    store::Stmt st = db->Prepare(search::AllSql(q, "dwCustomizeID"));
    BindQuery(st, q);
    while (st.Next()) ids.push_back(static_cast<unsigned>(st.Int64(0)));
    return st.Failed() ? 2 : 1;
}

int CDataBaseOperation::QueryRecordItemCount(const _stSearchCondition& cond, const _stSearchConditionEx& condEx,
                                             int kind, _stPageInfo& page)
{
    if (search::TableOfKind(kind) != search::Table::Record) return 1;
    return CountRows(TB_RECORDITEM, kind, cond, condEx, page);
}

int CDataBaseOperation::QueryRecordItemsAfter(int kind, const _stSearchCondition& cond,
                                              const _stSearchConditionEx& condEx, RecordCursor& cursor, unsigned count,
                                              const RecordRowSink& sink)
{
    search::Query q;
    if (search::TableOfKind(kind) != search::Table::Record || count == 0) return 1;
    search::Build(kind, SearchParams(kind, cond, condEx), q);
    return RecordsWithPersons(
        [&](const RowDecoder& decode) {
            store::Db* db = Conn(TB_RECORDITEM);
            if (!db) return 2;
            // Newest first: after (time, id); the lists in stored order: after the row id.
            store::Stmt st = db->Prepare(!cursor.started ? search::PageSql(q, search::kRecordColumns)
                                         : q.descending  ? search::NewestFirstSeekSql(q, search::kRecordColumns)
                                                         : search::AfterIdSql(q, search::kRecordColumns));
            int i = BindQuery(st, q);
            if (cursor.started && q.descending) {
                st.Bind(++i, cursor.key);
                st.Bind(++i, cursor.key);
            }
            if (cursor.started) st.Bind(++i, cursor.id);
            st.Bind(++i, static_cast<int64_t>(count));
            if (!cursor.started) st.Bind(++i, int64_t{0});
            RecordCursor next = cursor;
            for (unsigned slot = 0; st.Next(); ++slot) {
                next.started = true;
                next.id = st.Int64(0);
                next.key = q.descending ? st.Int64(search::kRecordTimeColumn) : next.id;
                decode(st, slot);
            }
            if (st.Failed()) return 2;
            cursor = next;
            return 1;
        },
        sink);
}

int CDataBaseOperation::QuerySnapItemCount(const _stSearchCondition& cond, int kind, const _stSearchConditionEx& condEx,
                                           _stPageInfo& page)
{
    if (search::TableOfKind(kind) != search::Table::Snap) return 1;
    return CountRows(TB_SNAPITEM, kind, cond, condEx, page);
}

int CDataBaseOperation::QuerySnapItems(const _stSearchCondition& cond, int kind, const _stSearchConditionEx& condEx,
                                       const _stPageInfo& page, const SnapRowSink& sink)
{
    if (search::TableOfKind(kind) != search::Table::Snap) return 1;
    return PageRows(TB_SNAPITEM, kind, cond, condEx, page, kSnapColumns, [&](store::Stmt& row, unsigned slot) {
        ParseSnapItemRow(row, slot, sink);
    });
}
