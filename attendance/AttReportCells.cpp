#include "attendance/AttReportCells.h"

#include <charconv>
#include <cstdint>

#include "attendance/db/AttDate.h"
#include "ui/widgets/AnsiText.h"

namespace att {
namespace {

#define REPORT_KEY(key) LANG_KEY(key, "ATTENDANCE REPORT")

// Most cells are digits and times: those skip the code-page conversion.
QString Text(const std::string& ansi)
{
    for (unsigned char c : ansi)
        if (c >= 0x80) return AnsiToQString(ansi);
    return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
}

// The most frequent values share one text.
QString Count(int value) { return value == 0 ? QStringLiteral("0") : QString::number(value); }
QString Hours(int seconds) { return seconds == 0 ? QStringLiteral("0.0") : QString::fromLatin1(ReportHours(seconds)); }
QString HoursMinutes(int seconds) { return seconds > 0 ? QString::fromLatin1(FormatHoursMinutes(seconds)) : QString(); }

// Column 0 (hidden) and column 1 (the number, filled in by the page) first.
QStringList Start(int columns)
{
    QStringList cells;
    cells.reserve(columns);
    cells << QString() << QString();
    return cells;
}

int DetailsWidth(int languageType) { return languageType == 0 ? 750 : 400; }

constexpr QChar kUnitSeparator(0x1F);

}  // namespace

std::string ReportHours(int seconds)
{
    const double hours = static_cast<uint32_t>(seconds) / 3600.0;
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, hours, std::chars_format::fixed, 1).ptr;
    return std::string(buf, end);
}

std::string ReportHoursMinutes(int seconds)
{
    return seconds > 0 ? FormatHoursMinutes(seconds) : std::string();
}

std::vector<AttColumn> ReportColumns(int tab, int languageType)
{
    const AttColumn hidden{{}, 0}, number{REPORT_KEY("Number"), 80}, id{REPORT_KEY("Personnel ID"), 130};
    switch (tab) {
    case kTabOriginal:
        return {hidden, number, id, {REPORT_KEY("Name"), 150}, {REPORT_KEY("Dept"), 150}, {REPORT_KEY("Attendance time"), 200}};
    case kTabDetails:
        return {hidden,
                number,
                id,
                {REPORT_KEY("Name"), 150},
                {REPORT_KEY("Dept"), 150},
                {REPORT_KEY("Attendance time"), 200},
                {REPORT_KEY("Attendance status"), 180},
                {REPORT_KEY("Correction status"), 200},
                {REPORT_KEY("Exception situation"), 200},
                {REPORT_KEY("Operating"), 150}};
    case kTabDaily:
        return {hidden,
                number,
                id,
                {REPORT_KEY("Name"), 100},
                {REPORT_KEY("Dept"), 90},
                {REPORT_KEY("Date"), 90},
                {REPORT_KEY("Working hours"), 150},
                {REPORT_KEY("Off time"), 90},
                {REPORT_KEY("Should attend time"), 200},
                {REPORT_KEY("Actual attendance time"), 230},
                {REPORT_KEY("Actual check-in time"), 210},
                {REPORT_KEY("Actual check-out time"), 220},
                {REPORT_KEY("Actually late time"), 200},
                {REPORT_KEY("Actual early departure time"), 280},
                {REPORT_KEY("Actual number of lateness"), 260},
                {REPORT_KEY("Actual number of early departures"), 340},
                {REPORT_KEY("Actual number of absences"), 260},
                {REPORT_KEY("Start of annual leave"), 220},
                {REPORT_KEY("End of annual leave"), 210},
                {REPORT_KEY("Annual leave time"), 200},
                {REPORT_KEY("Start of compensatory leave"), 280},
                {REPORT_KEY("End of compensatory leave"), 260},
                {REPORT_KEY("Compensatory leave time"), 240},
                {REPORT_KEY("Wedding start time"), 200},
                {REPORT_KEY("Wedding end time"), 180},
                {REPORT_KEY("Wedding time"), 160},
                {REPORT_KEY("Paternity leave start time"), 270},
                {REPORT_KEY("Paternity leave end time"), 250},
                {REPORT_KEY("Paternity leave time"), 210},
                {REPORT_KEY("Start of funeral leave"), 230},
                {REPORT_KEY("End of funeral leave"), 210},
                {REPORT_KEY("Funeral leave time"), 200},
                {REPORT_KEY("Start of business trip"), 230},
                {REPORT_KEY("End of business trip"), 210},
                {REPORT_KEY("Business trip time"), 190},
                {REPORT_KEY("Start of go out"), 160},
                {REPORT_KEY("End of go out"), 140},
                {REPORT_KEY("Out time"), 90},
                {REPORT_KEY("Other paid leave start times"), 290},
                {REPORT_KEY("Other paid leave end times"), 270},
                {REPORT_KEY("Other paid leave duration"), 260},
                {REPORT_KEY("Leave start time"), 170},
                {REPORT_KEY("Leave end time"), 160},
                {REPORT_KEY("Leave duration"), 150},
                {REPORT_KEY("Start of sick leave"), 200},
                {REPORT_KEY("End of sick leave"), 180},
                {REPORT_KEY("Sick leave duration"), 200},
                {REPORT_KEY("Other unpaid leave starts"), 260},
                {REPORT_KEY("Other unpaid leave end"), 230},
                {REPORT_KEY("Other unpaid leave duration"), 280},
                {REPORT_KEY("Check-in time after processing"), 310},
                {REPORT_KEY("Check-out time after processing"), 320},
                {REPORT_KEY("Late after processing"), 220},
                {REPORT_KEY("Leave early after processing"), 290},
                {REPORT_KEY("Number of late arrivals after processing"), 410},
                {REPORT_KEY("Early departures after processing"), 340},
                {REPORT_KEY("Absences after processing"), 260},
                {REPORT_KEY("Attendance details"), DetailsWidth(languageType)},
                {REPORT_KEY("Note"), 200}};
    case kTabSummary:
        return {hidden,
                number,
                id,
                {REPORT_KEY("Name"), 100},
                {REPORT_KEY("Should attend(day)"), 190},
                {REPORT_KEY("Should attend time(hour)"), 250},
                {REPORT_KEY("Actual attendance(day)"), 230},
                {REPORT_KEY("Actual attendance time(hour)"), 290},
                {REPORT_KEY("National holiday(day)"), 220},
                {REPORT_KEY("National holiday(hour)"), 230},
                {REPORT_KEY("Summary attendance time(hour)"), 300},
                {REPORT_KEY("Absence(times)"), 150},
                {REPORT_KEY("Late(times)"), 120},
                {REPORT_KEY("Early departure(times)"), 230},
                {REPORT_KEY("Late time(hour)"), 160},
                {REPORT_KEY("Early departure(hour)"), 220},
                {REPORT_KEY("Annual leave(hour)"), 190},
                {REPORT_KEY("Overtime compensation(hour)"), 280},
                {REPORT_KEY("Wedding leave(hour)"), 200},
                {REPORT_KEY("Paternity leave(hour)"), 220},
                {REPORT_KEY("Funeral leave(hour)"), 200},
                {REPORT_KEY("Business trip(hour)"), 200},
                {REPORT_KEY("Out(hour)"), 100},
                {REPORT_KEY("Other paid(hour)"), 170},
                {REPORT_KEY("Leave(hour)"), 120},
                {REPORT_KEY("Sick leave(hour)"), 170},
                {REPORT_KEY("Other unpaid(hour)"), 190},
                {REPORT_KEY("Exception supplement(times)"), 280}};
    case kTabExceptions:
        return {hidden,
                number,
                id,
                {REPORT_KEY("Name"), 80},
                {REPORT_KEY("Dept"), 80},
                {REPORT_KEY("Date"), 120},
                {REPORT_KEY("Schedule period"), 160},
                {REPORT_KEY("Work check-in time"), 190},
                {REPORT_KEY("Work check-out time"), 210},
                {REPORT_KEY("Absence"), 80},
                {REPORT_KEY("Late"), 50},
                {REPORT_KEY("Early departure"), 160},
                {REPORT_KEY("Attendance details"), DetailsWidth(languageType)},
                {REPORT_KEY("Note"), 150},
                {{}, 0}};
    default:
        return {};
    }
}

int ReportFillerMinus(int tab)
{
    if (tab != kTabOriginal && tab != kTabDetails) return -1;
    int used = 0;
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
    QStringList c = Start(10);
    c << Text(r.USERID) << Text(r.NAME) << Text(r.DEPTNAME) << Text(r.TIME) << Text(r.ATTENDSTATUS) << QString()
      << Text(r.ABNORMALSTATUS) << QString();
    return c;
}

QStringList DailyCells(const _stAttReport7Row& r)
{
    QStringList c = Start(59);
    c << Text(r.USERID) << Text(r.NAME) << Text(r.DEPTNAME) << Text(r.YEARDATE) << Text(r.STARTTIME)
      << Text(r.ENDTIME) << Hours(r.YINGCHUQINTIME) << Hours(r.SHIJICHUQINTIME) << Text(r.SHIJI_CHECKINTIME)
      << Text(r.SHIJI_CHECKOUTTIME) << HoursMinutes(r.SHIJI_CHI_DAO_TIME) << HoursMinutes(r.SHIJI_ZAO_TUI_TIME)
      << Count(r.SHIJI_CHIDAO_CI) << Count(r.SHIJI_ZAOTUI_CI) << Count(r.SHIJI_QUEQIN_CI);
    for (const _stAttReport7Leave& leave : r.leave) c << Text(leave.START) << Text(leave.END) << Hours(leave.TIME);
    c << Text(r.CHULI_CHECKINTIME) << Text(r.CHULI_CHECKOUTTIME) << HoursMinutes(r.CHULI_CHI_DAO_TIME)
      << HoursMinutes(r.CHULI_ZAO_TUI_TIME) << Count(r.CHULI_CHIDAO_CI) << Count(r.CHULI_ZAOTUI_CI)
      << Count(r.CHULI_QUEQIN_CI) << Text(r.DETAIL) << Text(r.REMARK);
    return c;
}

QStringList SummaryCells(const _stAttReport6Row& r)
{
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

bool IsExceptionRow(const _stAttReport7Row& r)
{
    return r.CHULI_QUEQIN_CI != 0 || r.CHULI_CHIDAO_CI != 0 || r.CHULI_ZAOTUI_CI != 0;
}

QStringList ExceptionCells(const _stAttReport7Row& r)
{
    QStringList c = Start(15);
    c << Text(r.USERID) << Text(r.NAME) << Text(r.DEPTNAME) << Text(r.YEARDATE)
      << Text(r.STARTTIME) + QLatin1Char('-') + Text(r.ENDTIME) << Text(r.SHIJI_CHECKINTIME)
      << Text(r.SHIJI_CHECKOUTTIME) << Count(r.CHULI_QUEQIN_CI) << Count(r.CHULI_CHIDAO_CI)
      << Count(r.CHULI_ZAOTUI_CI) << Text(r.DETAIL) << Text(r.REMARK) << Text(r.CUSTOMKEY);
    return c;
}

QString JoinCells(const QStringList& cells)
{
    return cells.join(kUnitSeparator);
}

QString CellOf(const QString& row, int column)
{
    qsizetype from = 0;
    for (int c = 0; c < column; ++c) {
        from = row.indexOf(kUnitSeparator, from);
        if (from < 0) return QString();
        ++from;
    }
    const qsizetype to = row.indexOf(kUnitSeparator, from);
    return row.mid(from, to < 0 ? -1 : to - from);
}

}  // namespace att
