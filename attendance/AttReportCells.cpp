/*
 * Turns attendance report records into the cell texts of five lists and describes the columns
 * those cells go under. A record passes through one of the cell builders, which puts its texts in
 * the order of the columns given for the same tab; the position in the list is the only link
 * between the two. JoinCells then packs the cells into one string per row, and CellOf, SplitCells
 * and WithCell address that string by the same column numbers. A column added, removed or moved
 * therefore has to change in the column table, the matching builder and the column constants
 * together. The functions keep no state between calls.
 */
#include "attendance/AttReportCells.h"

#include <charconv>
#include <cstdint>

#include "attendance/db/AttDate.h"
#include "ui/widgets/AnsiText.h"

namespace att {
namespace {


// Most cells are digits and times: those skip the code-page conversion.
QString Text(const std::string& ansi)
{
    // Reads the bytes as unsigned, since a plain char may be signed and would then never reach
    // 0x80. One such byte sends the whole text through the conversion, because a multi-byte
    // character cannot be converted in pieces.
    for (unsigned char c : ansi)
        if (c >= 0x80) return AnsiToQString(ansi);
    // Only bytes below 0x80 get here, and for those Latin-1 gives the same characters as ASCII.
    return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
}

// The most frequent values share one text.
QString Count(int value) { return value == 0 ? QStringLiteral("0") : QString::number(value); }
// The shortcut for 0 gives the same text that ReportHours(0) would, so both paths agree.
QString Hours(int seconds) { return seconds == 0 ? QStringLiteral("0.0") : QString::fromLatin1(ReportHours(seconds)); }
// Zero and negative values both leave the cell empty, unlike Hours, which shows "0.0" for zero.
QString HoursMinutes(int seconds) { return seconds > 0 ? QString::fromLatin1(FormatHoursMinutes(seconds)) : QString(); }

// Column 0 (hidden) and column 1 (the number, filled in by the page) first.
QStringList Start(int columns)
{
    // The two empty cells make the first value a builder appends land in column 2, the personnel
    // ID. The argument is the full column count, these two included; it only reserves room, so a
    // wrong number would not pad or cut the row.
    QStringList cells;
    cells.reserve(columns);
    cells << QString() << QString();
    return cells;
}

// The daily and the exception list both take the width of their details column from here, so the
// two stay alike in each language.
int DetailsWidth(int languageType) { return languageType == 0 ? 750 : 400; }

// Cells must not hold this character themselves: the row text has no escaping, so one inside a
// cell would move all later cells one column to the right.
constexpr QChar kUnitSeparator(0x1F);

}  // namespace

// Gives hours with one decimal, for example 5400 seconds as "1.5" and 100 seconds as "0.0".
std::string ReportHours(int seconds)
{
    // The cast makes a negative value wrap instead of printing a minus sign: -1 becomes 4294967295
    // seconds and shows as "1193046.5".
    const double hours = static_cast<uint32_t>(seconds) / 3600.0;
    char buf[32];
    // to_chars ignores the locale, so the decimal mark is a point everywhere. It writes no
    // terminating zero, which is why the string is built up to the returned end. The longest
    // result has nine characters, well within the buffer.
    const auto end = std::to_chars(buf, buf + sizeof buf, hours, std::chars_format::fixed, 1).ptr;
    return std::string(buf, end);
}

// The same rule as HoursMinutes above, for callers that need a std::string rather than a QString.
std::string ReportHoursMinutes(int seconds)
{
    return seconds > 0 ? FormatHoursMinutes(seconds) : std::string();
}

namespace {
// The columns of the daily list after the three every list starts with.
std::vector<AttColumn> DailyColumns(int languageType)
{
    // These 56 entries follow the hidden column, the number and the ID, which makes 59 columns in
    // all. The first one here is column 3. From "Start of annual leave" on come eleven groups of
    // start, end and duration, in the order in which DailyCells walks the leave array of its row.
    return {{LANG_KEY("Name", "ATTENDANCE REPORT"), 100},
            {LANG_KEY("Dept", "ATTENDANCE REPORT"), 90},
            {LANG_KEY("Date", "ATTENDANCE REPORT"), 90},
            {LANG_KEY("Working hours", "ATTENDANCE REPORT"), 150},
            {LANG_KEY("Off time", "ATTENDANCE REPORT"), 90},
            {LANG_KEY("Should attend time", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("Actual attendance time", "ATTENDANCE REPORT"), 230},
            {LANG_KEY("Actual check-in time", "ATTENDANCE REPORT"), 210},
            {LANG_KEY("Actual check-out time", "ATTENDANCE REPORT"), 220},
            {LANG_KEY("Actually late time", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("Actual early departure time", "ATTENDANCE REPORT"), 280},
            {LANG_KEY("Actual number of lateness", "ATTENDANCE REPORT"), 260},
            {LANG_KEY("Actual number of early departures", "ATTENDANCE REPORT"), 340},
            {LANG_KEY("Actual number of absences", "ATTENDANCE REPORT"), 260},
            {LANG_KEY("Start of annual leave", "ATTENDANCE REPORT"), 220},
            {LANG_KEY("End of annual leave", "ATTENDANCE REPORT"), 210},
            {LANG_KEY("Annual leave time", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("Start of compensatory leave", "ATTENDANCE REPORT"), 280},
            {LANG_KEY("End of compensatory leave", "ATTENDANCE REPORT"), 260},
            {LANG_KEY("Compensatory leave time", "ATTENDANCE REPORT"), 240},
            {LANG_KEY("Wedding start time", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("Wedding end time", "ATTENDANCE REPORT"), 180},
            {LANG_KEY("Wedding time", "ATTENDANCE REPORT"), 160},
            {LANG_KEY("Paternity leave start time", "ATTENDANCE REPORT"), 270},
            {LANG_KEY("Paternity leave end time", "ATTENDANCE REPORT"), 250},
            {LANG_KEY("Paternity leave time", "ATTENDANCE REPORT"), 210},
            {LANG_KEY("Start of funeral leave", "ATTENDANCE REPORT"), 230},
            {LANG_KEY("End of funeral leave", "ATTENDANCE REPORT"), 210},
            {LANG_KEY("Funeral leave time", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("Start of business trip", "ATTENDANCE REPORT"), 230},
            {LANG_KEY("End of business trip", "ATTENDANCE REPORT"), 210},
            {LANG_KEY("Business trip time", "ATTENDANCE REPORT"), 190},
            {LANG_KEY("Start of go out", "ATTENDANCE REPORT"), 160},
            {LANG_KEY("End of go out", "ATTENDANCE REPORT"), 140},
            {LANG_KEY("Out time", "ATTENDANCE REPORT"), 90},
            {LANG_KEY("Other paid leave start times", "ATTENDANCE REPORT"), 290},
            {LANG_KEY("Other paid leave end times", "ATTENDANCE REPORT"), 270},
            {LANG_KEY("Other paid leave duration", "ATTENDANCE REPORT"), 260},
            {LANG_KEY("Leave start time", "ATTENDANCE REPORT"), 170},
            {LANG_KEY("Leave end time", "ATTENDANCE REPORT"), 160},
            {LANG_KEY("Leave duration", "ATTENDANCE REPORT"), 150},
            {LANG_KEY("Start of sick leave", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("End of sick leave", "ATTENDANCE REPORT"), 180},
            {LANG_KEY("Sick leave duration", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("Other unpaid leave starts", "ATTENDANCE REPORT"), 260},
            {LANG_KEY("Other unpaid leave end", "ATTENDANCE REPORT"), 230},
            {LANG_KEY("Other unpaid leave duration", "ATTENDANCE REPORT"), 280},
            {LANG_KEY("Check-in time after processing", "ATTENDANCE REPORT"), 310},
            {LANG_KEY("Check-out time after processing", "ATTENDANCE REPORT"), 320},
            {LANG_KEY("Late after processing", "ATTENDANCE REPORT"), 220},
            {LANG_KEY("Leave early after processing", "ATTENDANCE REPORT"), 290},
            {LANG_KEY("Number of late arrivals after processing", "ATTENDANCE REPORT"), 410},
            {LANG_KEY("Early departures after processing", "ATTENDANCE REPORT"), 340},
            {LANG_KEY("Absences after processing", "ATTENDANCE REPORT"), 260},
            {LANG_KEY("Attendance details", "ATTENDANCE REPORT"), DetailsWidth(languageType)},
            {LANG_KEY("Note", "ATTENDANCE REPORT"), 200}};
}

// The columns of the summary after the three every list starts with.
std::vector<AttColumn> SummaryColumns()
{
    // These 25 entries become columns 3 to 27, in the order SummaryCells appends its values. The
    // unit in each caption tells which helper fills the cell: days and times go through Count,
    // hours through Hours.
    return {{LANG_KEY("Name", "ATTENDANCE REPORT"), 100},
            {LANG_KEY("Should attend(day)", "ATTENDANCE REPORT"), 190},
            {LANG_KEY("Should attend time(hour)", "ATTENDANCE REPORT"), 250},
            {LANG_KEY("Actual attendance(day)", "ATTENDANCE REPORT"), 230},
            {LANG_KEY("Actual attendance time(hour)", "ATTENDANCE REPORT"), 290},
            {LANG_KEY("National holiday(day)", "ATTENDANCE REPORT"), 220},
            {LANG_KEY("National holiday(hour)", "ATTENDANCE REPORT"), 230},
            {LANG_KEY("Summary attendance time(hour)", "ATTENDANCE REPORT"), 300},
            {LANG_KEY("Absence(times)", "ATTENDANCE REPORT"), 150},
            {LANG_KEY("Late(times)", "ATTENDANCE REPORT"), 120},
            {LANG_KEY("Early departure(times)", "ATTENDANCE REPORT"), 230},
            {LANG_KEY("Late time(hour)", "ATTENDANCE REPORT"), 160},
            {LANG_KEY("Early departure(hour)", "ATTENDANCE REPORT"), 220},
            {LANG_KEY("Annual leave(hour)", "ATTENDANCE REPORT"), 190},
            {LANG_KEY("Overtime compensation(hour)", "ATTENDANCE REPORT"), 280},
            {LANG_KEY("Wedding leave(hour)", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("Paternity leave(hour)", "ATTENDANCE REPORT"), 220},
            {LANG_KEY("Funeral leave(hour)", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("Business trip(hour)", "ATTENDANCE REPORT"), 200},
            {LANG_KEY("Out(hour)", "ATTENDANCE REPORT"), 100},
            {LANG_KEY("Other paid(hour)", "ATTENDANCE REPORT"), 170},
            {LANG_KEY("Leave(hour)", "ATTENDANCE REPORT"), 120},
            {LANG_KEY("Sick leave(hour)", "ATTENDANCE REPORT"), 170},
            {LANG_KEY("Other unpaid(hour)", "ATTENDANCE REPORT"), 190},
            {LANG_KEY("Exception supplement(times)", "ATTENDANCE REPORT"), 280}};
}

// Takes head by value, so the caller's own vector stays as it was while the copy grows.
std::vector<AttColumn> Prefixed(std::vector<AttColumn> head, const std::vector<AttColumn>& rest)
{
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}
}  // namespace

// The index in the returned vector is the column number used by the cell builders, CellOf and the
// export. The hidden column has to stay in front even though it has no caption and no width, as
// leaving it out would shift every number by one.
std::vector<AttColumn> ReportColumns(int tab, int languageType)
{
    const AttColumn hidden{{}, 0}, number{LANG_KEY("Number", "ATTENDANCE REPORT"), 80},
        id{LANG_KEY("Personnel ID", "ATTENDANCE REPORT"), 130};
    // Only the daily list and the summary are put together from this head; the other tabs spell
    // out the same three columns themselves.
    const std::vector<AttColumn> head{hidden, number, id};
    switch (tab) {
    case kTabOriginal:
        return {hidden,
                number,
                id,
                {LANG_KEY("Name", "ATTENDANCE REPORT"), 150},
                {LANG_KEY("Dept", "ATTENDANCE REPORT"), 150},
                {LANG_KEY("Attendance time", "ATTENDANCE REPORT"), 200}};
    case kTabDetails:
        return {hidden,
                number,
                id,
                {LANG_KEY("Name", "ATTENDANCE REPORT"), 150},
                {LANG_KEY("Dept", "ATTENDANCE REPORT"), 150},
                {LANG_KEY("Attendance time", "ATTENDANCE REPORT"), 200},
                {LANG_KEY("Attendance status", "ATTENDANCE REPORT"), 180},
                {LANG_KEY("Correction status", "ATTENDANCE REPORT"), 200},
                {LANG_KEY("Exception situation", "ATTENDANCE REPORT"), 200},
                {LANG_KEY("Operating", "ATTENDANCE REPORT"), 150}};
    case kTabDaily: return Prefixed(head, DailyColumns(languageType));
    case kTabSummary: return Prefixed(head, SummaryColumns());
    case kTabExceptions:
        // The name as wide as the original records' name: a site's names ("Person 47000") stand whole.
        return {hidden,
                number,
                id,
                {LANG_KEY("Name", "ATTENDANCE REPORT"), 150},
                {LANG_KEY("Dept", "ATTENDANCE REPORT"), 80},
                {LANG_KEY("Date", "ATTENDANCE REPORT"), 120},
                {LANG_KEY("Schedule period", "ATTENDANCE REPORT"), 160},
                {LANG_KEY("Work check-in time", "ATTENDANCE REPORT"), 190},
                {LANG_KEY("Work check-out time", "ATTENDANCE REPORT"), 210},
                {LANG_KEY("Absence", "ATTENDANCE REPORT"), 80},
                {LANG_KEY("Late", "ATTENDANCE REPORT"), 50},
                {LANG_KEY("Early departure", "ATTENDANCE REPORT"), 160},
                {LANG_KEY("Attendance details", "ATTENDANCE REPORT"), DetailsWidth(languageType)},
                {LANG_KEY("Note", "ATTENDANCE REPORT"), 150},
                {{}, 0}};
    // A tab outside the enum gets no columns, so a caller has to check the tab or the size before
    // it indexes the result.
    default:
        return {};
    }
}

// An unknown tab gives an empty key. The export puts this name, with ".xls" added, into its save
// dialog as the suggested file name.
LangKey ReportName(int tab)
{
    switch (tab) {
    case kTabOriginal: return LANG_KEY("Attendance Original record", "ATTENDANCE REPORT");
    case kTabDetails: return LANG_KEY("Time attendance details", "ATTENDANCE REPORT");
    case kTabDaily: return LANG_KEY("Daily Attendance list", "ATTENDANCE REPORT");
    case kTabSummary: return LANG_KEY("Attendance Statistics Summary", "ATTENDANCE REPORT");
    case kTabExceptions: return LANG_KEY("Exception list", "ATTENDANCE REPORT");
    default: return {};
    }
}

// Adds up the fixed widths: 710 for the original records (0 + 80 + 130 + 150 + 150 + 200) and 1440
// for the details. A list 1000 wide would thus leave 290 for the filler of the original records.
int ReportFillerMinus(int tab)
{
    if (tab != kTabOriginal && tab != kTabDetails) return -1;
    int used = 0;
    // Any language type would do here, since neither of these two tabs has a column whose width
    // depends on it.
    for (const AttColumn& c : ReportColumns(tab, 0)) used += c.width;
    return used;
}

QStringList OriginalCells(const _stAttMonitorLogView& r)
{
    QStringList c = Start(6);
    c << Text(r.USERID) << Text(r.NAME) << Text(r.DEPTNAME) << Text(r.TIME);
    return c;
}

QStringList DetailCells(const _stAttReport1Row& r)
{
    // Columns 7 (correction status) and 9 (operating) get empty texts. The one in column 7 is
    // needed to keep the exception situation in column 8.
    QStringList c = Start(10);
    c << Text(r.USERID) << Text(r.NAME) << Text(r.DEPTNAME) << Text(r.TIME) << Text(r.ATTENDSTATUS) << QString()
      << Text(r.ABNORMALSTATUS) << QString();
    return c;
}

QStringList DailyCells(const _stAttReport7Row& r)
{
    // The first 15 values fill columns 2 to 16, the leave groups start at 17, and the last nine
    // values belong in columns 50 to 58.
    QStringList c = Start(59);
    c << Text(r.USERID) << Text(r.NAME) << Text(r.DEPTNAME) << Text(r.YEARDATE) << Text(r.STARTTIME)
      << Text(r.ENDTIME) << Hours(r.YINGCHUQINTIME) << Hours(r.SHIJICHUQINTIME) << Text(r.SHIJI_CHECKINTIME)
      << Text(r.SHIJI_CHECKOUTTIME) << HoursMinutes(r.SHIJI_CHI_DAO_TIME) << HoursMinutes(r.SHIJI_ZAO_TUI_TIME)
      << Count(r.SHIJI_CHIDAO_CI) << Count(r.SHIJI_ZAOTUI_CI) << Count(r.SHIJI_QUEQIN_CI);
    // Each entry takes three columns, so entry k starts at 17 + 3k: entry 0 is annual leave in 17
    // to 19, entry 10 other unpaid leave in 47 to 49. The array needs exactly eleven entries in
    // caption order, or the processed values after it end up under the wrong captions.
    for (const _stAttReport7Leave& leave : r.leave) c << Text(leave.START) << Text(leave.END) << Hours(leave.TIME);
    c << Text(r.CHULI_CHECKINTIME) << Text(r.CHULI_CHECKOUTTIME) << HoursMinutes(r.CHULI_CHI_DAO_TIME)
      << HoursMinutes(r.CHULI_ZAO_TUI_TIME) << Count(r.CHULI_CHIDAO_CI) << Count(r.CHULI_ZAOTUI_CI)
      << Count(r.CHULI_QUEQIN_CI) << Text(r.DETAIL) << Text(r.REMARK);
    return c;
}

QStringList SummaryCells(const _stAttReport6Row& r)
{
    // The summary has no department, so the counts and hours begin at column 4, right after the
    // name.
    QStringList c = Start(28);
    c << Text(r.USERID) << Text(r.NAME) << Count(r.YINGDAO_CI) << Hours(r.YINGDAO_TIME) << Count(r.SHIDAO_CI)
      << Hours(r.SHIDAO_TIME) << Count(r.GUO_JIA_DAYS) << Hours(r.GUO_JIA_TIME) << Hours(r.HE_JI_TIME)
      << Count(r.QUEQIN_CI) << Count(r.CHIDAO_CI) << Count(r.ZAOTUI_CI) << Hours(r.CHI_DAO_TIME)
      << Hours(r.ZAO_TUI_TIME) << Hours(r.NIAN_JIA_TIME) << Hours(r.TIAO_XIU_TIME) << Hours(r.HUN_JIA_TIME)
      << Hours(r.PEI_CHAN_JIA_TIME) << Hours(r.SANG_JIA_TIME) << Hours(r.CHU_CHAI_TIME) << Hours(r.WAI_CHU_TIME)
      << Hours(r.QI_TA_YOU_XIN_JIA_TIME) << Hours(r.SHI_JIA_TIME) << Hours(r.BING_JIA_TIME)
      << Hours(r.QI_TA_WU_XIN_JIA_TIME) << Count(r.YI_CHANG_BU_DAN_CI);
    return c;
}

// Looks at the counts after processing, not the actual ones: a row with one actual lateness and a
// processed count of 0 is no exception.
bool IsExceptionRow(const _stAttReport7Row& r)
{
    return r.CHULI_QUEQIN_CI != 0 || r.CHULI_CHIDAO_CI != 0 || r.CHULI_ZAOTUI_CI != 0;
}

// Mixes both sides of the row: the check-in and check-out times are the actual ones, while the
// three counts are those after processing, the same ones IsExceptionRow tests.
QStringList ExceptionCells(const _stAttReport7Row& r)
{
    QStringList c = Start(15);
    // The order is tied to the kException column constants: ID in 2, name in 3, date in 5, note in
    // 13 and the key in 14. Start and end time share column 6, as in "09:00-18:00"; with both
    // empty the cell still shows the dash.
    c << Text(r.USERID) << Text(r.NAME) << Text(r.DEPTNAME) << Text(r.YEARDATE)
      << Text(r.STARTTIME) + QLatin1Char('-') + Text(r.ENDTIME) << Text(r.SHIJI_CHECKINTIME)
      << Text(r.SHIJI_CHECKOUTTIME) << Count(r.CHULI_QUEQIN_CI) << Count(r.CHULI_CHIDAO_CI)
      << Count(r.CHULI_ZAOTUI_CI) << Text(r.DETAIL) << Text(r.REMARK) << Text(r.CUSTOMKEY);
    return c;
}

// Empty cells keep their separators, so every column can be found again by counting. A freshly
// built row begins with two separators, for the hidden cell and the number.
QString JoinCells(const QStringList& cells)
{
    return cells.join(kUnitSeparator);
}

// Walks over `column` separators and returns what stands before the next one, without splitting
// the whole row. For "A", "B", "C" joined and column 1, the search starts at 0, finds the
// separator at 1, moves to 2, finds the next at 3 and returns the one character "B".
QString CellOf(const QString& row, int column)
{
    qsizetype from = 0;
    for (int c = 0; c < column; ++c) {
        from = row.indexOf(kUnitSeparator, from);
        if (from < 0) return QString();
        ++from;
    }
    const qsizetype to = row.indexOf(kUnitSeparator, from);
    // The last cell has no separator behind it; a length of -1 makes mid take the rest of the
    // text.
    return row.mid(from, to < 0 ? -1 : to - from);
}

// The views point into the row's own characters, so the row must outlive the list and stay
// unchanged while it is used; a temporary must not be passed.
QList<QStringView> SplitCells(const QString& row)
{
    return QStringView(row).split(kUnitSeparator);
}

// Returns a new text and leaves `row` as it is. With three cells and column 5, three empty cells
// are added first, so that index 5 exists when it is assigned.
QString WithCell(const QString& row, int column, const QString& cell)
{
    QStringList cells = row.split(kUnitSeparator);
    while (cells.size() <= column) cells << QString();
    cells[column] = cell;
    return JoinCells(cells);
}

}  // namespace att
