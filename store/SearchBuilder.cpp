#include "store/SearchBuilder.h"

#include <algorithm>

#include "platform/text/Text.h"
#include "store/Db.h"

namespace search {
namespace {

constexpr const char* kLike = " LIKE ? ESCAPE '\\'";
// Birth dates before 1900 (the empty 0000-00-00 among them) were once stored as their day number
// wrapped to 32 bits, from 2^32 - 1387060 up; no real date comes near 2^31.
constexpr int64_t kWrappedBirthdayNO = int64_t(1) << 31;

// Builds a query piece by piece: fixed SQL text, values bound in order.
class Builder {
public:
    explicit Builder(Query& q) : q_(q) {}
    void Sql(const char* text) { q_.where += text; }
    void Number(const char* fragment, int64_t n)
    {
        q_.where += fragment;
        q_.values.push_back(Value::Number(n));
    }
    void Like(const char* column, const std::string& text)
    {
        q_.where += column;
        q_.where += kLike;
        q_.values.push_back(Value::Text(ContainsPattern(text)));
    }
    // The advanced searches' fragments: each begins with " AND ".
    void AndLike(const char* column, const std::string& text)
    {
        if (text.empty()) return;
        q_.where += " AND ";
        Like(column, text);
    }

private:
    Query& q_;
};

// Kinds within the person, record and snapshot families; the visitor/record variants differ by the
// list selector only.
bool IsPersonKind(int kind) { return (kind >= 0 && kind <= 5) || (kind >= 16 && kind <= 21); }
bool IsRecordKind(int kind) { return (kind >= 32 && kind <= 37) || (kind >= 48 && kind <= 53); }
bool IsSnapKind(int kind) { return kind >= 64 && kind <= 66; }

// The conditions the advanced searches of persons and records share: registration time, birthday
// bounds (none when the age range takes every birth date), then name, ID number, telephone, gender
// and card number when given.
void AdvancedCommon(const Params& p, Builder& b, const char* telephoneColumn)
{
    b.Number("createTimeNO >= ?", p.fromNo);
    b.Number(" AND createTimeNO <= ?", p.toNo);
    if (!p.anyAge) {
        b.Number(" AND birthdayNO >= ?", p.birthFrom);
        if (p.birthFrom > 0 || p.birthTo < 0) {
            b.Number(" AND birthdayNO <= ?", p.birthTo);
        } else {
            // A range from day 0 takes those without a birth date, also rows stored with the wrapped
            // number an empty date once had.
            b.Number(" AND (birthdayNO <= ?", p.birthTo);
            b.Number(" OR birthdayNO >= ?)", kWrappedBirthdayNO);
        }
    }
    b.AndLike("szName", p.name);
    b.AndLike("szIDCard", p.idCard);
    b.AndLike(telephoneColumn, p.telephone);
    if (p.gender == 0 || p.gender == 1) b.Number(" AND dwGender = ?", p.gender);
    if (p.cardNo != 0) b.AndLike("dwMjCardNo", std::to_string(p.cardNo));
}

void BuildPerson(int kind, const Params& p, Builder& b)
{
    const bool visitors = kind >= 16;
    switch (kind & 0x0F) {
    case 1: b.Like("szName", p.name); b.Sql(" AND "); break;
    case 2: b.Like("szTelNum1", p.telephone); b.Sql(" AND "); break;
    case 3: b.Like("szIDCard", p.idCard); b.Sql(" AND "); break;
    case 4:
        // Staff by department; the visitor list's kind 20 is by host.
        if (visitors) b.Like("szOwnerName", p.owner);
        else b.Like("szGroupInfo", p.group);
        b.Sql(" AND ");
        break;
    case 5:
        AdvancedCommon(p, b, "szTelNum1");
        b.AndLike("szAddress", p.address);
        b.AndLike("szGroupInfo", p.group);
        b.AndLike("szOwnerName", p.owner);
        b.Sql(" AND ");
        break;
    default: break;  // all
    }
    b.Sql(visitors ? "bUserValidList > 0 AND dwbDelete = 0" : "bUserValidList = 0 AND dwbDelete = 0");
}

void BuildRecord(int kind, const Params& p, Builder& b)
{
    const char* list = kind >= 48 ? "dwUserType = 1" : "dwUserType = 0";
    int sub = kind & 0x0F;
    if ((sub == 2 && p.verifyType == 0) || (sub == 3 && p.deviceId == 0)) sub = 0;  // not chosen: all
    switch (sub) {
    case 1: b.Like("szName", p.name); b.Sql(" AND "); break;
    case 2: b.Number("dwVerfyType = ? AND ", p.verifyType); break;
    case 3: b.Number("dwDeviceID = ? AND ", p.deviceId); break;
    case 4:
        AdvancedCommon(p, b, "szTelNum");
        if (p.deviceId != 0) b.Number(" AND dwDeviceID = ?", p.deviceId);
        if (p.verifyType != 0) b.Number(" AND dwVerfyType = ?", p.verifyType);
        b.Sql(" AND ");
        break;
    case 5:
        // Abnormal temperature: every stored record, with or without picture.
        b.Sql(list);
        b.Sql(" AND dwbAbnormal = 1 AND dwbDelete = 0");
        return;
    default: break;
    }
    b.Sql(list);
    b.Sql(" AND dwbExistPic = 1 AND dwbDelete = 0");
}

void BuildSnap(int kind, const Params& p, Builder& b)
{
    b.Number("createTimeNO >= ?", p.fromNo);
    b.Number(" AND createTimeNO <= ?", p.toNo);
    if (kind == 65 && p.deviceId != 0) b.Number(" AND dwDeviceID = ?", p.deviceId);
    if (kind == 66) b.Sql(" AND dwbAbnormal = 1");
    b.Sql(" AND dwbDelete = 0");
}

}  // namespace

Table TableOfKind(int kind)
{
    if (IsPersonKind(kind)) return Table::Person;
    if (IsRecordKind(kind)) return Table::Record;
    if (IsSnapKind(kind)) return Table::Snap;
    return Table::None;
}

const char* TableName(Table table)
{
    switch (table) {
    case Table::Person: return "PersonItemTable";
    case Table::Record: return "RecordItemTable";
    case Table::Snap: return "SnapItemTable";
    default: return "";
    }
}

bool Build(int kind, const Params& params, Query& query)
{
    query = Query{};
    query.table = TableOfKind(kind);
    Builder b(query);
    switch (query.table) {
    case Table::Person:
        BuildPerson(kind, params, b);
        query.order = "dwID";
        if ((kind & 0x0F) == 0) query.whole = kind >= 16 ? Whole::Visitors : Whole::Staff;
        query.scattered = query.whole == Whole::None;
        return true;
    case Table::Record:
        BuildRecord(kind, params, b);
        // Newest first; the abnormal-temperature lists keep the stored order.
        if ((kind & 0x0F) != 5) {
            query.order = "createTimeNO DESC, dwID DESC";
            query.key = "createTimeNO";
            query.descending = true;
        } else {
            query.order = "dwID";
        }
        if (query.values.empty() && (kind & 0x0F) != 5)  // a kind whose criterion was left out reads all
            query.whole = kind >= 48 ? Whole::VisitorRecords : Whole::StaffRecords;
        // An index holds the whole condition of the lists by door-opening mode, terminal or abnormal
        // temperature, and of an advanced search by pass time alone; the others test rows.
        query.scattered = (kind & 0x0F) == 1 || ((kind & 0x0F) == 4 && query.values.size() > 2);
        return true;
    case Table::Snap:
        BuildSnap(kind, params, b);
        query.order = "dwID";
        query.scattered = true;
        return true;
    default: return false;
    }
}

std::string CountSql(const Query& query)
{
    const std::string k = query.key;
    return std::string("SELECT COUNT(*)") + (query.scattered ? ", MIN(" + k + "), MAX(" + k + ")" : "") + " FROM " +
           TableName(query.table) + " WHERE " + query.where;
}

std::string AllSql(const Query& query, const std::string& columns)
{
    return "SELECT " + columns + " FROM " + TableName(query.table) + " WHERE " + query.where + " ORDER BY " +
           query.order;
}

std::string PageSql(const Query& query, const std::string& columns)
{
    return AllSql(query, columns) + " LIMIT ? OFFSET ?";
}

std::string TailPageSql(const Query& query, const std::string& columns)
{
    // The list's order (key, then dwID, both one way) the other way.
    const std::string k = query.key, way = query.descending ? "" : " DESC";
    const std::string reversed = k == "dwID" ? k + way : k + way + ", dwID" + way;
    // A scattered list's rows lie between its keys found: the read begins at the last one, not at
    // the end of the index it walks.
    const std::string from = !query.scattered ? "" : query.descending ? " AND " + k + " >= ?" : " AND " + k + " <= ?";
    return "SELECT * FROM (SELECT " + columns + " FROM " + TableName(query.table) + " WHERE " + query.where + from +
           " ORDER BY " + reversed + " LIMIT ? OFFSET ?) ORDER BY " + query.order;
}

std::string AddedSinceSql(const Query& query)
{
    const std::string table = TableName(query.table);
    const std::string k = query.key;
    return "SELECT COUNT(*), (" + HighestIdSql(query) + "), MIN(" + k + "), MAX(" + k + ") FROM " + table +
           " NOT INDEXED WHERE " + query.where + " AND dwID > ?";
}

std::string HighestIdSql(const Query& query)
{
    return std::string("SELECT COALESCE(MAX(dwID), 0) FROM ") + TableName(query.table);
}

PageWindow WindowOf(int64_t first, int64_t perPage, int64_t total)
{
    PageWindow w;
    if (first < 0 || perPage <= 0 || first >= total) return w;
    w.rows = std::min(perPage, total - first);
    const int64_t fromEnd = total - first - w.rows;
    w.fromTail = fromEnd < first;
    w.skip = w.fromTail ? fromEnd : first;
    return w;
}

const char* const kPersonColumns =
    "dwID, dwPersonType, szName, dwGender, dwNation, dwCardType, szIDCard, stBirthday, szTelNum1, szNative, "
    "szAddress, szNotes, dwMjCardFrom, dwMjCardNo, bUserValidList, dwCustomizeID, ValidBeginTime, ValidEndTime, "
    "stUpdateTime, dwEffectNumber, szPicPath, szDevPath, szOwnerName, szGroupInfo, dwMjCardNoBase, szRFIDCard, "
    "stBoardingDay, dwRes1";

const char* const kRecordColumns =
    "dwID, stCreateTime, fSimilarity1, fSimilarity2, dwStatus, dwVerfyType, dwChn, szPicPath1, dwDeviceID, "
    "dwCustomizeID, createTimeNO";

std::string NewestFirstSeekSql(const Query& query, const std::string& columns)
{
    return "SELECT " + columns + " FROM " + TableName(query.table) + " WHERE " + query.where +
           " AND createTimeNO <= ? AND (createTimeNO < ? OR dwID < ?) ORDER BY " + query.order + " LIMIT ?";
}

std::string AnchoredPageSql(const Query& query, const std::string& columns)
{
    const std::string k = query.key;
    const std::string from = query.descending ? " AND " + k + " <= ? AND (" + k + " < ? OR dwID <= ?)"
                                              : " AND " + k + " >= ? AND (" + k + " > ? OR dwID >= ?)";
    return "SELECT " + columns + " FROM " + TableName(query.table) + " WHERE " + query.where + from + " ORDER BY " +
           query.order + " LIMIT ? OFFSET ?";
}

std::string AfterIdSql(const Query& query, const std::string& columns)
{
    return "SELECT " + columns + " FROM " + TableName(query.table) + " WHERE " + query.where +
           " AND dwID > ? ORDER BY dwID LIMIT ?";
}

std::string AscendingKeysSql(const Query& query)
{
    const std::string k = query.key;
    return "SELECT " + k + ", dwID FROM " + TableName(query.table) + " WHERE " + query.where + " AND " + k +
           " >= ? AND (" + k + " > ? OR dwID > ?) ORDER BY " + k + ", dwID";
}

std::string CurrentPersonsSql(const std::string& columns, bool liveOnly)
{
    // One index probe per id picks the row; the rows themselves are then read by row id.
    return "SELECT " + columns +
           " FROM PersonItemTable WHERE dwID IN (SELECT (SELECT p.dwID FROM PersonItemTable AS p "
           "WHERE p.dwCustomizeID = ids.value" + std::string(liveOnly ? " AND p.dwbDelete = 0" : "") +
           " ORDER BY p.dwbDelete, p.dwID DESC LIMIT 1) FROM json_each(?1) AS ids)";
}

std::string ContainsPattern(const std::string& text)
{
    return store::LikeContains(std::string_view(text.data(), Utf8PrefixLength(text, kMaxSearchText)));
}

int64_t BirthdayLowerBound(int thisYear, int maxAge)
{
    int64_t n = (static_cast<int64_t>(thisYear) - maxAge - 1900) * 730;
    return n < 0 ? 0 : n;
}

int64_t BirthdayUpperBound(int thisYear, int minAge)
{
    return (static_cast<int64_t>(thisYear) - minAge - 1899) * 730;
}

}  // namespace search
