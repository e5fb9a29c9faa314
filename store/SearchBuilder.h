#pragma once
// List searches: a search kind selects a fixed SQL skeleton; the values of the search condition go
// into bound parameters, never into the SQL text. The advanced kinds add fragments from a fixed list,
// each with its own placeholder. Counts are COUNT(*) over the same filter; pages add the list's order
// and LIMIT/OFFSET, so a page shows the same rows in the same order as reading the whole result would.
#include <cstdint>
#include <string>
#include <vector>

namespace search {

// The values a search may use, already taken out of the condition pair: texts in UTF-8, time numbers
// computed (MinuteNO for persons, SecondNO for pass records and snapshots), birthday bounds in DayNO.
struct Params {
    std::string name, idCard, telephone, address, group, owner;
    int gender = 2;             // 0 or 1 filters; anything else means any
    uint32_t cardNo = 0;        // 0: no card criterion
    int deviceId = 0;           // 0: any terminal
    int verifyType = 0;         // 0: any door-opening mode
    int64_t fromNo = 0, toNo = 0;
    int64_t birthFrom = 0, birthTo = 0;
    // The age range takes every birth date (from day 0, no minimum age): no birthday condition.
    bool anyAge = false;
};

// One bound value: a number (bound as 64-bit integer) or a text.
struct Value {
    bool isText = false;
    int64_t number = 0;
    std::string text;
    static Value Number(int64_t n) { return Value{false, n, {}}; }
    static Value Text(std::string s) { return Value{true, 0, std::move(s)}; }
    bool operator==(const Value&) const = default;
};

enum class Table { None, Person, Record, Snap };

// The lists a search reads whole, without a condition of the user's: the store keeps their counts.
enum class Whole { None, Staff, Visitors, StaffRecords, VisitorRecords };

// What a kind selects: FROM <table> WHERE <where> [ORDER BY <order>], with the values bound in order.
// The order is by `key` then dwID, both ascending or both descending.
struct Query {
    Table table = Table::None;
    std::string where;
    std::string order;
    std::vector<Value> values;
    Whole whole = Whole::None;
    const char* key = "dwID";
    bool descending = false;
    // Some of the condition is tested on rows the list's index walks past (a text, a birthday, a
    // time range of a list in row-id order): the rows found may lie anywhere between the list's ends,
    // and its count notes the span of their keys.
    bool scattered = false;
};

// The table a kind searches; None for a kind that is not a list search.
Table TableOfKind(int kind);

// Builds the query of a kind; false (and an empty query) for a kind that is not a list search.
bool Build(int kind, const Params& params, Query& query);

// Name of a table in SQL.
const char* TableName(Table table);

// "SELECT COUNT(*) FROM ..." of the query; a scattered query's also gives the lowest and the highest
// key of the rows found.
std::string CountSql(const Query& query);
// "SELECT <columns> FROM ... ORDER BY ... LIMIT ? OFFSET ?" (the two values are bound after the
// query's own).
std::string PageSql(const Query& query, const std::string& columns);
// The same page read from the list's far end: the order reversed, the page's rows put back into the
// list's order. The query's values, then (a scattered query's) the key of the list's last row found,
// where the read begins, then the number of rows and the rows to skip counted from the list's last
// row are bound. The list's order ends with the row id, so both ways meet the same rows.
std::string TailPageSql(const Query& query, const std::string& columns);
// Which of the two reads a page of a list of `total` rows takes: the one that steps over fewer rows.
struct PageWindow {
    bool fromTail = false;
    int64_t rows = 0;  // rows on the page (0 past the list's end)
    int64_t skip = 0;  // OFFSET of the read: from the first row, or from the last one for a tail read
};
PageWindow WindowOf(int64_t first, int64_t perPage, int64_t total);
// The rows of a list stored after a row id, counted along the row ids (a range of the newest rows
// however the list is ordered), the table's highest row id, and the lowest and highest key of those
// rows: the query's values, then the row id are bound.
std::string AddedSinceSql(const Query& query);
// The table's highest row id (0 when it has no row).
std::string HighestIdSql(const Query& query);
// The whole result in order, without LIMIT (for operations that need every row).
std::string AllSql(const Query& query, const std::string& columns);

// The columns the person and record pages read, in the order their decoders read them.
extern const char* const kPersonColumns;
extern const char* const kRecordColumns;
constexpr int kRecordCustomizeIdColumn = 9;  // dwCustomizeID in kRecordColumns
constexpr int kRecordTimeColumn = 10;        // createTimeNO in kRecordColumns

// A newest-first page that continues after the row (time, id) where the previous page ended: the
// query's values, then time, time, id and the number of rows are bound.
std::string NewestFirstSeekSql(const Query& query, const std::string& columns);

// The rows of a list from the row (key, id) on, that row included, in the list's order: the query's
// values, then key, key, id, the number of rows and the rows to skip are bound.
std::string AnchoredPageSql(const Query& query, const std::string& columns);
// The rows after a row id in a list ordered by row id (persons, snapshots), at most a number of them:
// the query's values, then the row id and the number of rows are bound. Reading a whole result this
// way, chunk after chunk, gives the rows of a full read in the same order.
std::string AfterIdSql(const Query& query, const std::string& columns);
// The key and id of every row after (key, id) in ascending order, whatever the list's own order: the
// query's values, then key, key and id are bound.
std::string AscendingKeysSql(const Query& query);

// The current person row of each customize id in a JSON array bound as ?1 (a record page's persons):
// the live row when an id was given again after a delete, else the newest row, soft-deleted or not;
// an id no row holds gives no row. Rows come in no particular order. liveOnly: live rows only (an id
// whose rows are all deleted gives no row).
std::string CurrentPersonsSql(const std::string& columns, bool liveOnly = false);

// Longest search text that goes into a pattern (bytes of UTF-8, cut at a character boundary).
constexpr size_t kMaxSearchText = 61;

// '%' + text (cut at kMaxSearchText, with '%', '_' and '\' escaped) + '%'; used with ESCAPE '\'.
std::string ContainsPattern(const std::string& text);

// Birthday bounds (DayNO) of an age range in year `thisYear`: those born from 1 January of
// thisYear - maxAge to 31 December of thisYear - minAge; the lower bound never below 0.
int64_t BirthdayLowerBound(int thisYear, int maxAge);
int64_t BirthdayUpperBound(int thisYear, int minAge);

}  // namespace search
