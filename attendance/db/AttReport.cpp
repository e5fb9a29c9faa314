/*
 * Stores attendance report rows in seven SQLite tables, reads them back whole or by page, and
 * keeps the notes attached to report rows. One field list per row type drives the insert text, the
 * parameter binding and the decoding of view rows, so those three cannot drift apart. Rows may
 * first collect in a memory buffer and then pass to a sink, which can be the one that inserts them
 * here. Statements run on the calling thread's connection. Clearing the tables raises a generation
 * number, which snapshot reads compare so that a page never mixes two runs.
 */
#include "attendance/db/AttReport.h"

#include <cstdio>

// Searches the column table for the class number, the reverse of indexing it: class 7 stands first
// and gives 0, class 1 gives 1, class 11 gives 10. Callers must test for -1 before using the
// answer as an index into the leave array of a tb_REPORT_7 row.
int AttLeaveColumnOfClass(int classNo)
{
    for (int i = 0; i < kAttLeaveClassCount; ++i)
        if (kAttLeaveColumnClass[i] == classNo)
            return i;
    return -1;
}

// Maps by class number, since the members stand in another order. The pairs must agree with
// kAttLeaveColumnClass, or the same leave would land under different kinds in reports 6 and 7. The
// pointer aims into the row given and lives no longer than it.
int* AttReport6LeaveTime(_stAttReport6Row& row, int classNo)
{
    switch (classNo) {
    case 1: return &row.TIAO_XIU_TIME;
    case 2: return &row.SHI_JIA_TIME;
    case 3: return &row.BING_JIA_TIME;
    case 4: return &row.WAI_CHU_TIME;
    case 5: return &row.CHU_CHAI_TIME;
    case 6: return &row.HUN_JIA_TIME;
    case 7: return &row.NIAN_JIA_TIME;
    case 8: return &row.SANG_JIA_TIME;
    case 9: return &row.PEI_CHAN_JIA_TIME;
    case 10: return &row.QI_TA_YOU_XIN_JIA_TIME;
    case 11: return &row.QI_TA_WU_XIN_JIA_TIME;
    default: return nullptr;
    }
}

// USERID "12" on "2024-03-05" with KUANGGONG 0, LATE 10 and EARLY 0 gives "12_2024-03-05_0_10_0".
// Because the three numbers are part of the key, a run that computes another value for the same
// day forms a different key, and a note stored under the old one no longer matches it.
std::string AttReport5Key(const _stAttReport5Row& row)
{
    return row.USERID + "_" + row.YEARDATE + "_" + std::to_string(row.KUANGGONG) + "_" + std::to_string(row.LATE) +
           "_" + std::to_string(row.EARLY);
}

std::string AttReport7Key(const std::string& userId, const std::string& yearDate)
{
    return userId + "_" + yearDate;
}

// The sink must be another object than this buffer: adding to a vector while it is being walked
// would invalidate the loop.
int CAttReportBuffer::MoveTo(IAttReportSink& sink)
{
    int failures = 0;
    // The member pointer still dispatches virtually, so the sink's own override receives the row.
    // A refused row is counted but not kept, because the vector is cleared afterwards either way;
    // the caller learns only how many were lost.
    auto move = [&](auto& rows, auto add) {
        for (const auto& row : rows)
            failures += (sink.*add)(row) ? 0 : 1;
        rows.clear();
    };
    move(r1, &IAttReportSink::AddReport1);
    move(r2, &IAttReportSink::AddReport2);
    move(r3, &IAttReportSink::AddReport3);
    move(r4, &IAttReportSink::AddReport4);
    move(r5, &IAttReportSink::AddReport5);
    move(r6, &IAttReportSink::AddReport6);
    move(r7, &IAttReportSink::AddReport7);
    return failures;
}

// ---- report statements ----------------------------------------------------------------------------

#include "attendance/db/AttLists.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "platform/text/Text.h"

#include <atomic>
#include <memory>

namespace {

// How a text crosses the statement boundary: Plain goes in and out unchanged, Ansi is converted to
// UTF-8 on insert and back on reading, and ViewOnlyAnsi is converted on reading and left out of
// inserts. Integers are recognised by the C++ type of the field; Int only documents that.
enum class Kind { Plain, Ansi, Int, ViewOnlyAnsi };

// Visits the fields of a row in view order with their column names; fields marked ViewOnly are
// read from the view but never inserted.
template <class F> void Fields(_stAttReport1Row& r, F&& f)
{
    // The order of the calls is binding. ReadRows takes the first call as view column 1 (column 0
    // is the id) and Insert numbers its parameters by the same walk, so a field added or moved
    // here has to match the column order of the view.
    f("USERID", r.USERID, Kind::Plain);
    f("NAME", r.NAME, Kind::Ansi);
    f("TIME", r.TIME, Kind::Plain);
    f("ATTENDSTATUS", r.ATTENDSTATUS, Kind::Ansi);
    f("ABNORMALSTATUS", r.ABNORMALSTATUS, Kind::Ansi);
    f("DEPTNAME", r.DEPTNAME, Kind::Ansi);
}
template <class F> void Fields(_stAttReport2Row& r, F&& f)
{
    f("USERID", r.USERID, Kind::Plain);
    f("NAME", r.NAME, Kind::Ansi);
    f("YEARDATE", r.YEARDATE, Kind::Plain);
    f("STARTTIME", r.STARTTIME, Kind::Plain);
    f("ENDTIME", r.ENDTIME, Kind::Plain);
    f("CHECKINTIME", r.CHECKINTIME, Kind::Plain);
    f("CHECKOUTTIME", r.CHECKOUTTIME, Kind::Plain);
    f("LATETIME", r.LATETIME, Kind::Plain);
    f("LEAVEEARLYTIME", r.LEAVEEARLYTIME, Kind::Plain);
    f("WORKTIME", r.WORKTIME, Kind::Plain);
    f("DEPTNAME", r.DEPTNAME, Kind::Ansi);
    f("ABNORMALTYPE", r.ABNORMALTYPE, Kind::Int);
    f("WORKTIME_gu", r.WORKTIME_gu, Kind::Plain);
}
template <class F> void Fields(_stAttReport3Row& r, F&& f)
{
    f("DEPTNAME", r.DEPTNAME, Kind::Ansi);
    f("USERID", r.USERID, Kind::Plain);
    f("NAME", r.NAME, Kind::Ansi);
    f("YINGDAO", r.YINGDAO, Kind::Int);
    f("SHIDAO", r.SHIDAO, Kind::Int);
    f("LATETIME", r.LATETIME, Kind::Int);
    f("LEAVEEARLYTIME", r.LEAVEEARLYTIME, Kind::Int);
    f("KUANGGONG", r.KUANGGONG, Kind::Int);
    f("WORKTIME", r.WORKTIME, Kind::Int);
}
template <class F> void Fields(_stAttReport4Row& r, F&& f)
{
    f("USERID", r.USERID, Kind::Plain);
    f("NAME", r.NAME, Kind::Ansi);
    f("STARTTIME", r.STARTTIME, Kind::Plain);
    f("ENDTIME", r.ENDTIME, Kind::Plain);
    f("VALIDTIME", r.VALIDTIME, Kind::Plain);
    f("ATTENDANCEDATE", r.ATTENDANCEDATE, Kind::Plain);
}
template <class F> void Fields(_stAttReport5Row& r, F&& f)
{
    f("USERID", r.USERID, Kind::Plain);
    f("YEARDATE", r.YEARDATE, Kind::Plain);
    f("DEPTNAME", r.DEPTNAME, Kind::Ansi);
    f("NAME", r.NAME, Kind::Ansi);
    f("TIME", r.TIME, Kind::Plain);
    f("KUANGGONG", r.KUANGGONG, Kind::Int);
    f("LATE", r.LATE, Kind::Int);
    f("EARLY", r.EARLY, Kind::Int);
    f("DETAIL", r.DETAIL, Kind::Ansi);
    // A skipped field shifts what follows: REMARK is view column 10 but takes no insert parameter,
    // so CUSTOMKEY is read from column 11 and bound as parameter 10. Both counters must therefore
    // be kept apart, as Insert and ReadRows do.
    f("REMARK", r.REMARK, Kind::ViewOnlyAnsi);
    f("CUSTOMKEY", r.CUSTOMKEY, Kind::Plain);
}
template <class F> void Fields(_stAttReport6Row& r, F&& f)
{
    f("USERID", r.USERID, Kind::Plain);
    f("NAME", r.NAME, Kind::Ansi);
// The column name is made from the member name, so the two cannot differ; renaming a member
// changes the SQL as well.
#define ORV_R6_INT(c) f(#c, r.c, Kind::Int)
    ORV_R6_INT(YINGDAO_CI); ORV_R6_INT(YINGDAO_TIME); ORV_R6_INT(SHIDAO_CI); ORV_R6_INT(SHIDAO_TIME);
    ORV_R6_INT(QUEQIN_CI); ORV_R6_INT(CHIDAO_CI); ORV_R6_INT(ZAOTUI_CI); ORV_R6_INT(GUO_JIA_DAYS);
    ORV_R6_INT(GUO_JIA_TIME); ORV_R6_INT(NIAN_JIA_TIME); ORV_R6_INT(TIAO_XIU_TIME); ORV_R6_INT(HUN_JIA_TIME);
    ORV_R6_INT(PEI_CHAN_JIA_TIME); ORV_R6_INT(SANG_JIA_TIME); ORV_R6_INT(CHU_CHAI_TIME); ORV_R6_INT(WAI_CHU_TIME);
    ORV_R6_INT(QI_TA_YOU_XIN_JIA_TIME); ORV_R6_INT(YI_CHANG_BU_DAN_CI); ORV_R6_INT(SHI_JIA_TIME);
    ORV_R6_INT(BING_JIA_TIME); ORV_R6_INT(QI_TA_WU_XIN_JIA_TIME); ORV_R6_INT(CHI_DAO_TIME); ORV_R6_INT(ZAO_TUI_TIME);
    ORV_R6_INT(HE_JI_TIME);
#undef ORV_R6_INT
}
// Column stems of the leave groups of tb_REPORT_7, in column order (kAttLeaveColumnClass).
const char* const kLeaveStems[kAttLeaveClassCount] = {"NIAN_JIA", "TIAO_XIU", "HUN_JIA", "PEI_CHAN_JIA",
                                                      "SANG_JIA", "CHU_CHAI", "WAI_CHU", "QI_TA_YOU_XIN_JIA",
                                                      "SHI_JIA", "BING_JIA", "QI_TA_WU_XIN_JIA"};
template <class F> void Fields(_stAttReport7Row& r, F&& f)
{
    f("USERID", r.USERID, Kind::Plain);
    f("NAME", r.NAME, Kind::Ansi);
    f("DEPTNAME", r.DEPTNAME, Kind::Ansi);
    f("YEARDATE", r.YEARDATE, Kind::Plain);
    f("STARTTIME", r.STARTTIME, Kind::Plain);
    f("ENDTIME", r.ENDTIME, Kind::Plain);
    f("YINGCHUQINTIME", r.YINGCHUQINTIME, Kind::Int);
    f("SHIJI_CHECKINTIME", r.SHIJI_CHECKINTIME, Kind::Plain);
    f("SHIJI_CHECKOUTTIME", r.SHIJI_CHECKOUTTIME, Kind::Plain);
    f("SHIJI_CHI_DAO_TIME", r.SHIJI_CHI_DAO_TIME, Kind::Int);
    f("SHIJI_ZAO_TUI_TIME", r.SHIJI_ZAO_TUI_TIME, Kind::Int);
    f("SHIJI_QUEQIN_CI", r.SHIJI_QUEQIN_CI, Kind::Int);
    f("SHIJI_CHIDAO_CI", r.SHIJI_CHIDAO_CI, Kind::Int);
    f("SHIJI_ZAOTUI_CI", r.SHIJI_ZAOTUI_CI, Kind::Int);
    // Each group adds three columns, group 0 giving NIAN_JIA_START, NIAN_JIA_END and
    // NIAN_JIA_TIME. The stems and r.leave share one index, so both have to keep the order of
    // kAttLeaveColumnClass. The name pointer is valid only during the call; a visitor that needs
    // it longer must copy it.
    for (int i = 0; i < kAttLeaveClassCount; ++i) {
        const std::string stem = kLeaveStems[i];
        f((stem + "_START").c_str(), r.leave[i].START, Kind::Plain);
        f((stem + "_END").c_str(), r.leave[i].END, Kind::Plain);
        f((stem + "_TIME").c_str(), r.leave[i].TIME, Kind::Int);
    }
    f("CHULI_CHECKINTIME", r.CHULI_CHECKINTIME, Kind::Plain);
    f("CHULI_CHECKOUTTIME", r.CHULI_CHECKOUTTIME, Kind::Plain);
    f("CHULI_CHI_DAO_TIME", r.CHULI_CHI_DAO_TIME, Kind::Int);
    f("CHULI_ZAO_TUI_TIME", r.CHULI_ZAO_TUI_TIME, Kind::Int);
    f("CHULI_QUEQIN_CI", r.CHULI_QUEQIN_CI, Kind::Int);
    f("CHULI_CHIDAO_CI", r.CHULI_CHIDAO_CI, Kind::Int);
    f("CHULI_ZAOTUI_CI", r.CHULI_ZAOTUI_CI, Kind::Int);
    f("SHIJICHUQINTIME", r.SHIJICHUQINTIME, Kind::Int);
    f("DETAIL", r.DETAIL, Kind::Ansi);
    f("CUSTOMKEY", r.CUSTOMKEY, Kind::Plain);
    f("REMARK", r.REMARK, Kind::ViewOnlyAnsi);
}

template <class Row> std::string InsertSql(int table)
{
    // An empty row serves only to drive the field walk; its values are not used. The id is not
    // among the fields, so the database assigns it. The marks come out in the order in which
    // Insert later binds.
    Row r;
    std::string columns, marks;
    Fields(r, [&](const char* name, auto&, Kind kind) {
        if (kind == Kind::ViewOnlyAnsi)
            return;
        columns += (columns.empty() ? "" : ",") + std::string(name);
        marks += marks.empty() ? "?" : ",?";
    });
    return "INSERT INTO tb_REPORT_" + std::to_string(table) + "(" + columns + ") VALUES(" + marks + ")";
}

// The insert statements of this thread, prepared on first use for the current connection.
struct ReportInserts {
    sqlite3* db = nullptr;
    // Indexed by table number 1 to 7, so slot 0 stays empty.
    std::unique_ptr<att::Stmt> stmt[8];
};
// One set per thread, matching the connection per thread, so no lock is needed around binding and
// stepping.
thread_local ReportInserts t_inserts;

template <class Row> int Insert(int table, const Row& row)
{
    sqlite3* db = CVXAttendanceDB::GetInstance()->Connection();
    if (!db)
        return SQLITE_MISUSE;
    // A prepared statement works only on the connection that prepared it, so a changed connection
    // drops all of them, not just the one needed now.
    if (t_inserts.db != db) {
        for (auto& s : t_inserts.stmt)
            s.reset();
        t_inserts.db = db;
    }
    std::unique_ptr<att::Stmt>& q = t_inserts.stmt[table];
    if (!q)
        q = std::make_unique<att::Stmt>(db, InsertSql<Row>(table));
    // Fields takes a mutable row because ReadRows fills one through it; the copy lets the same
    // walk serve a const row.
    Row copy = row;
    int index = 0;
    Fields(copy, [&](const char*, auto& value, Kind kind) {
        // Must skip the same fields as InsertSql, and before the index is raised, or every later
        // value would go into the wrong column.
        if (kind == Kind::ViewOnlyAnsi)
            return;
        ++index;
        // The branch is chosen at compile time, since the same lambda is instantiated for string
        // and for integer fields and each Bind call fits only its own kind.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
            q->Bind(index, kind == Kind::Ansi ? ToUtf8(value) : value);
        } else {
            q->Bind(index, static_cast<int64_t>(value));
        }
    });
    // The result is saved before the reset, which readies the cached statement for the next row.
    const int rc = att::Done(*q);
    if (q->Handle())
        q->Reset();
    else
        q.reset();  // not prepared: tried again on the next use
    return rc;
}

// The rows of a query over view_REPORT_n (every column), to the callback.
template <class Row> int ReadRows(att::Stmt& q, const std::function<void(const Row&)>& cb, AttCancel* cancel)
{
    // Covers a missing connection or a failed prepare: the caller gets the code and the callback
    // is not called.
    if (!q.Ok())
        return q.Code();
    while (q.Next()) {
        // Tested after a row is fetched but before it is decoded, so no callback follows once the
        // token is seen set. Rows already handed over stay with the caller, who has to treat them
        // as a partial list.
        if (cancel && att::Stopped(cancel))
            return SQLITE_ABORT;
        Row row;
        row.id = q.Int(0);
        int col = 0;
        Fields(row, [&](const char*, auto& value, Kind kind) {
            // Raised before use, so the first field reads column 1, behind the id. No field is
            // skipped here: view-only ones are read too.
            ++col;
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                value = kind == Kind::Plain ? q.Text(col) : att::Ansi(q, col);
            else
                value = q.Int(col);
        });
        if (cb)
            cb(row);
    }
    return q.Code();
}

template <class Row> int List(int table, const std::function<void(const Row&)>& cb, AttCancel* cancel)
{
    att::Stmt q(CVXAttendanceDB::GetInstance()->Connection(), "SELECT * FROM view_REPORT_" + std::to_string(table));
    return ReadRows<Row>(q, cb, cancel);
}

// The exception rows of tb_REPORT_7 (the partial index idx_report7_exceptions holds their ids).
const char kExceptionRows[] = "(CHULI_QUEQIN_CI <> 0 OR CHULI_CHIDAO_CI <> 0 OR CHULI_ZAOTUI_CI <> 0)";

// Rows first .. first + count - 1 of a report list: found by id when the ids run without a gap,
// else by the id of row `first` (read through the ids alone).
template <class Row>
int ListPage(const AttReportRange& range, int first, int count, const std::function<void(const Row&)>& cb, AttCancel* cancel)
{
    const std::string n = std::to_string(range.table);
    const std::string filter = range.exceptionsOnly ? kExceptionRows : "1";
    // A negative count asks for everything; the total is enough from any starting row, as running
    // past the end only yields fewer rows.
    if (count < 0)
        count = range.total;
    std::string sql = "SELECT * FROM view_REPORT_" + n;
    // With firstId 1, first 100 and count 50 this reads ids 101 to 150 directly, without stepping
    // over the rows before them. A count of 0 gives 101 to 100, an empty range.
    if (range.dense && !range.exceptionsOnly)
        sql += " WHERE id BETWEEN ?1 AND ?2";
    else
        sql += " WHERE id >= (SELECT id FROM tb_REPORT_" + n + " WHERE " + filter + " ORDER BY id LIMIT 1 OFFSET ?1) AND " +
               filter + " LIMIT ?2";
    att::Stmt q(CVXAttendanceDB::GetInstance()->Connection(), sql);
    // The parameters mean different things in the two forms: first and last id here, offset and
    // row limit below. In the second form an offset past the end makes the inner select NULL, the
    // comparison is then not true for any row, and the page is empty.
    if (range.dense && !range.exceptionsOnly)
        q.Bind(1, range.firstId + first).Bind(2, range.firstId + first + static_cast<int64_t>(count) - 1);
    else
        q.Bind(1, first).Bind(2, count);
    return ReadRows<Row>(q, cb, cancel);
}

}  // namespace

int InsertReport1Row(const _stAttReport1Row& row) { return Insert(1, row); }
int InsertReport2Row(const _stAttReport2Row& row) { return Insert(2, row); }
int InsertReport3Row(const _stAttReport3Row& row) { return Insert(3, row); }
int InsertReport4Row(const _stAttReport4Row& row) { return Insert(4, row); }
int InsertReport6Row(const _stAttReport6Row& row) { return Insert(6, row); }

int InsertReport5Row(const _stAttReport5Row& row)
{
    // The key is set on a copy, so whatever CUSTOMKEY the caller's row holds is ignored and the
    // row itself stays unchanged.
    _stAttReport5Row keyed = row;
    keyed.CUSTOMKEY = AttReport5Key(row);
    return Insert(5, keyed);
}

int InsertReport7Row(const _stAttReport7Row& row)
{
    _stAttReport7Row keyed = row;
    keyed.CUSTOMKEY = AttReport7Key(row.USERID, row.YEARDATE);
    return Insert(7, keyed);
}

int ListReport1(const AttRowCallback<_stAttReport1Row>& cb, AttCancel* cancel) { return List(1, cb, cancel); }
int ListReport2(const AttRowCallback<_stAttReport2Row>& cb, AttCancel* cancel) { return List(2, cb, cancel); }
int ListReport3(const AttRowCallback<_stAttReport3Row>& cb, AttCancel* cancel) { return List(3, cb, cancel); }
int ListReport4(const AttRowCallback<_stAttReport4Row>& cb, AttCancel* cancel) { return List(4, cb, cancel); }
int ListReport5(const AttRowCallback<_stAttReport5Row>& cb, AttCancel* cancel) { return List(5, cb, cancel); }
int ListReport6(const AttRowCallback<_stAttReport6Row>& cb, AttCancel* cancel) { return List(6, cb, cancel); }
int ListReport7(const AttRowCallback<_stAttReport7Row>& cb, AttCancel* cancel) { return List(7, cb, cancel); }

// Fills the range that the page functions take. The counts hold only as long as the tables do, so
// pages should be read in the generation in which the range was counted.
int CountReportRows(int table, bool exceptionsOnly, AttReportRange& range)
{
    range = {table, exceptionsOnly};
    const std::string n = std::to_string(table);
    // The exception count reads tb_REPORT_7 whatever table is given, since only its columns fit
    // the filter. It selects two zeros so that both forms yield three columns. On an empty table
    // MIN and MAX are NULL and become 0.
    att::Stmt q(CVXAttendanceDB::GetInstance()->Connection(),
                exceptionsOnly ? "SELECT COUNT(*), 0, 0 FROM tb_REPORT_7 WHERE " + std::string(kExceptionRows)
                               : "SELECT COUNT(*), IFNULL(MIN(id), 0), IFNULL(MAX(id), 0) FROM tb_REPORT_" + n);
    if (!q.Ok())
        return q.Code();
    if (q.Next()) {
        range.total = q.Int(0);
        range.firstId = q.Int64(1);
        // Ids without a gap span exactly as many numbers as there are rows: 1 to 50 with 50 rows
        // is dense, while the same span with 49 rows is not and makes ListPage search by offset.
        range.dense = !exceptionsOnly && range.total > 0 && q.Int64(2) - range.firstId + 1 == range.total;
    }
    return q.Code();
}

int ListReport1Page(const AttReportRange& range, int first, int count, const AttRowCallback<_stAttReport1Row>& cb,
                    AttCancel* cancel)
{
    return ListPage(range, first, count, cb, cancel);
}

int ListReport6Page(const AttReportRange& range, int first, int count, const AttRowCallback<_stAttReport6Row>& cb,
                    AttCancel* cancel)
{
    return ListPage(range, first, count, cb, cancel);
}

int ListReport7Page(const AttReportRange& range, int first, int count, const AttRowCallback<_stAttReport7Row>& cb,
                    AttCancel* cancel)
{
    return ListPage(range, first, count, cb, cancel);
}

int SaveReport5Remark(const std::string& customKey, const std::string& remark)
{
    sqlite3* db = CVXAttendanceDB::GetInstance()->Connection();
    att::Stmt find(db, "SELECT 1 FROM tb_REPORT_5_REMARK WHERE CUSTOMKEY = ?");
    // A row means the key has a note, done means it has none; anything else is an error and is
    // returned before any write.
    int rc = att::Step(find.Bind(1, customKey));
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return rc;
    if (rc == SQLITE_DONE) {
        att::Stmt insert(db, "INSERT INTO tb_REPORT_5_REMARK(CUSTOMKEY, REMARK) VALUES(?, ?)");
        return att::Done(insert.Bind(1, customKey).Bind(2, ToUtf8(remark)));
    }
    if (remark.empty()) {
        att::Stmt del(db, "DELETE FROM tb_REPORT_5_REMARK WHERE CUSTOMKEY = ?");
        return att::Done(del.Bind(1, customKey));
    }
    att::Stmt update(db, "UPDATE tb_REPORT_5_REMARK SET REMARK = ? WHERE CUSTOMKEY = ?");
    return att::Done(update.Bind(1, ToUtf8(remark)).Bind(2, customKey));
}

namespace {
store::RecordKey RemarkKey(const std::string& customKey) { return {"tb_REPORT_5_REMARK", "CUSTOMKEY = ?1", {customKey}}; }
}  // namespace

store::AsReadAnswer ReadReport5Remark(const std::string& customKey, std::string& remark, std::string& stamp)
{
    sqlite3* db = CVXAttendanceDB::GetInstance()->Connection();
    remark.clear();
    // The text and the stamp are obtained through one ReadAsRead call, so that the stamp belongs
    // to the text shown. WriteReport5Remark needs it back unchanged as asRead.
    const store::AsReadAnswer read = store::ReadAsRead(db, RemarkKey(customKey), stamp, [&] {
        att::Stmt q(db, "SELECT REMARK FROM tb_REPORT_5_REMARK WHERE CUSTOMKEY = ?");
        if (!q.Bind(1, customKey).Next()) return q.Failed() ? q.Code() : SQLITE_NOTFOUND;
        remark = att::Ansi(q, 0);
        return SQLITE_OK;
    });
    // A missing note is an ordinary state here, not an error: it is answered as success with empty
    // text and an empty stamp, and that empty stamp later sends WriteReport5Remark down its adding
    // path.
    if (read.kind != store::AsReadAnswer::kGone) return read;
    stamp.clear();  // no note: an empty one
    return {};
}

store::AsReadAnswer WriteReport5Remark(const std::string& customKey, const std::string& edited, const std::string& shown,
                                       const std::string& asRead)
{
    sqlite3* db = CVXAttendanceDB::GetInstance()->Connection();
    if (!asRead.empty()) {  // a note as read: changed, or deleted when emptied
        // Setting wrote reports that this callback, rather than a column change, altered the
        // record.
        const store::AlsoWrite remove = [&](const store::Columns&, bool& wrote) {
            wrote = true;
            return att::Done(att::Stmt(db, "DELETE FROM tb_REPORT_5_REMARK WHERE CUSTOMKEY = ?").Bind(1, customKey));
        };
        // Deletion applies only when text was shown and has been emptied. Otherwise the shown and
        // edited texts are compared as the REMARK column, both converted the same way, so an
        // untouched note gives equal values. A note that has vanished since it was read is
        // reported as changed.
        const store::AsReadAnswer written =
            edited.empty() && !shown.empty()
                ? store::WriteAsRead(db, RemarkKey(customKey), asRead, {}, {}, remove)
                : store::WriteAsRead(db, RemarkKey(customKey), asRead, {{"REMARK", ToUtf8(shown)}}, {{"REMARK", ToUtf8(edited)}});
        return written.kind == store::AsReadAnswer::kGone ? store::AsReadAnswer{store::AsReadAnswer::kChanged} : written;
    }
    // None as read: added, unless one was added since.
    att::Transaction tx(db);
    if (!tx.Ok()) return store::AsReadAnswer::Failed(tx.Code());
    std::string stamp;
    // The look and the insert share one transaction. A note found now was added after the editor
    // read none, and this is tested before comparing the texts, so it is reported even when the
    // user edited nothing.
    const store::AsReadAnswer look = store::ReadStamp(db, RemarkKey(customKey), stamp);
    if (look.kind == store::AsReadAnswer::kDone) return {store::AsReadAnswer::kChanged};
    if (look.kind != store::AsReadAnswer::kGone) return look;
    if (edited == shown) return {store::AsReadAnswer::kUnchanged};
    const int rc = att::Done(att::Stmt(db, "INSERT INTO tb_REPORT_5_REMARK(CUSTOMKEY, REMARK) VALUES(?, ?)")
                                 .Bind(1, customKey)
                                 .Bind(2, ToUtf8(edited)));
    if (rc != SQLITE_OK) return store::AsReadAnswer::Failed(rc);
    // The only path that commits; the earlier returns leave nothing written.
    return tx.Commit() ? store::AsReadAnswer{} : store::AsReadAnswer::Failed(tx.Code());
}

std::shared_mutex& AttReportTablesLock()
{
    // A function-local static is built on first use, safely even when several threads call at
    // once, and gives the whole process the same lock.
    static std::shared_mutex lock;
    return lock;
}

namespace {
std::atomic<uint64_t> g_reportGeneration{0};
}  // namespace

uint64_t ReportTablesGeneration() { return g_reportGeneration.load(); }

// The callback runs inside an open transaction on this thread's connection, so it must not issue a
// BEGIN of its own: SQLite does not nest them.
bool ReadReportSnapshot(uint64_t generation, const std::function<bool()>& read)
{
    sqlite3* db = CVXAttendanceDB::GetInstance()->Connection();
    if (!db)
        return false;
    {
        // Held only while the snapshot is taken. A computation that holds the lock exclusively
        // cannot empty the tables in between, and it need not wait for the possibly long read that
        // follows.
        std::shared_lock lock(AttReportTablesLock());
        if (att::Exec(db, "BEGIN") != SQLITE_OK)
            return false;
        // A plain BEGIN is deferred in SQLite and takes no snapshot until the first read. Without
        // this query the snapshot would start inside the callback, after the lock is released. The
        // condition on id keeps the query cheap.
        att::Stmt first(db, "SELECT COUNT(*) FROM tb_REPORT_1 WHERE id < 0");  // the snapshot begins with a read
        first.Next();
        // A clear counts before it begins: a snapshot that may hold any of a later run's tables fails here.
        if (generation != 0 && generation != g_reportGeneration.load()) {
            att::Exec(db, "COMMIT");
            return false;
        }
    }
    const bool ok = read();
    // Ends the read transaction whether the callback succeeded or not; left open, it would hold
    // the old snapshot and make the next BEGIN on this connection fail.
    att::Exec(db, "COMMIT");
    return ok;
}

int ClearReportTables()
{
    // Raised even if the clearing then fails. In that case the old rows remain, but ranges counted
    // earlier are refused and have to be counted again.
    ++g_reportGeneration;  // before the tables change: see ReadReportSnapshot
    sqlite3* db = CVXAttendanceDB::GetInstance()->Connection();
    // One transaction spans all seven tables, so an early return leaves without committing and
    // other connections do not see some tables emptied and others full.
    att::Transaction tx(db);
    if (!tx.Ok())
        return tx.Code();
    for (int i = 1; i <= 7; ++i) {
        const std::string table = "tb_REPORT_" + std::to_string(i);
        int rc = att::Exec(db, ("DELETE FROM " + table).c_str());
        if (rc == SQLITE_OK) {
            // SQLite keeps the last id of an AUTOINCREMENT table in sqlite_sequence, and deleting
            // rows does not lower it. With 0 the next row gets id 1. A table without an entry
            // there simply matches no row, which is not an error.
            att::Stmt seq(db, "UPDATE sqlite_sequence SET seq = 0 WHERE name = ?");
            rc = att::Done(seq.Bind(1, table));
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return att::Commit(tx);
}
