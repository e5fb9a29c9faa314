#include "attendance/db/AttCompute.h"

#include "attendance/db/VXAttendanceDB.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cstdio>

// ---- time of day -------------------------------------------------------------------------------

namespace {

int64_t SecondOfDay(AttTime t)
{
    const AttCivil c = SplitAttTime(t);
    return c.hour * 3600 + c.minute * 60 + c.second;
}

}  // namespace

bool TryParseAttTimeOfDay(const std::string& text, int& seconds)
{
    int h = 0, m = 0, sec = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &sec) != 3 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 ||
        sec > 59)
        return false;
    seconds = h * 3600 + m * 60 + sec;
    return true;
}

std::string CivilHM(AttTime t)
{
    return FormatAttDateTime(t).substr(11, 5);
}

std::string CivilHMS(AttTime t)
{
    return FormatAttDateTime(t).substr(11, 8);
}

// ---- rules and decisions -----------------------------------------------------------------------

const char* const kAttReversedPeriodDetail = "时间段结束早于开始,按0计算";

int ScheduleDayNumber(int units, int cycle, AttTime day)
{
    (void)cycle;
    const AttCivil c = SplitAttTime(day);
    if (units == kAttUnitWeek)
        return c.weekday == 0 ? 7 : c.weekday;
    if (units == kAttUnitMonth)
        return c.day;
    return 0;
}

int64_t AttSpanSeconds(int64_t start, int64_t end)
{
    return end > start ? end - start : 0;
}

// ---- inputs ------------------------------------------------------------------------------------

bool MakeAttPeriod(const _stAttSchClass& row, AttPeriod& out)
{
    out = AttPeriod{};
    out.uid = row.UID;
    out.name = row.SCHNAME;
    out.startText = row.STARTTIME;
    out.endText = row.ENDTIME;
    out.workMins = row.WORKMINS;
    out.usedSleep = row.USED_SLEEPTIME;
    if (!TryParseAttTimeOfDay(row.STARTTIME, out.start) || !TryParseAttTimeOfDay(row.ENDTIME, out.end) ||
        !TryParseAttTimeOfDay(row.CHECKINTIME1, out.in1) || !TryParseAttTimeOfDay(row.CHECKINTIME2, out.in2) ||
        !TryParseAttTimeOfDay(row.CHECKOUTTIME1, out.out1) || !TryParseAttTimeOfDay(row.CHECKOUTTIME2, out.out2))
        return false;
    if (out.usedSleep == 1 &&
        (!TryParseAttTimeOfDay(row.SLEEPTIME1, out.sleep1) || !TryParseAttTimeOfDay(row.SLEEPTIME2, out.sleep2)))
        out.usedSleep = 0;
    return true;
}

static int ClassNumber(const std::string& classUid)
{
    // Integer value of the class UID: leading digits, 0 without any.
    int n = 0;
    for (char c : classUid) {
        if (c < '0' || c > '9' || n > 100000)
            break;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::vector<AttLeaveEntry> AttLeaveOfDay(int64_t day, const std::vector<AttLeaveRecord>& records)
{
    const std::string dayText = FormatAttDate(day);
    std::vector<AttLeaveEntry> out;
    for (const AttLeaveRecord& r : records) {
        AttLeaveEntry e;
        e.uid = r.uid;
        e.classNo = ClassNumber(r.classUid);
        e.unpaid = r.unpaid;
        if (!TryParseAttDateTime(r.start.c_str(), e.start) || !TryParseAttDateTime(r.end.c_str(), e.end))
            continue;
        e.key = static_cast<int>(SecondOfDay(e.start));
        if (r.start.find(dayText) == std::string::npos) {
            e.start = day;
            e.key = 0;
        }
        if (r.end.find(dayText) == std::string::npos) {
            e.end = day + kAttDaySeconds - 1;
            e.key = kAttDaySeconds - 1;
        }
        out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(), [](const AttLeaveEntry& a, const AttLeaveEntry& b) { return a.key < b.key; });
    return out;
}

std::vector<AttInterval> AttOvertimePieces(const std::vector<_stAttUserOvertime>& records)
{
    std::vector<AttInterval> pieces;
    for (const _stAttUserOvertime& r : records) {
        int64_t s = 0, e = 0;
        if (!TryParseAttDateTime(r.STARTTIME.c_str(), s) || !TryParseAttDateTime(r.ENDTIME.c_str(), e))
            continue;
        AttIntervalList breaks;
        for (int i = 0; i < 5; ++i) {
            int bs = 0, be = 0;
            if (r.USED_SLEEPTIME[i] != 1 || !TryParseAttTimeOfDay(r.SLEEPTIME_START[i], bs) ||
                !TryParseAttTimeOfDay(r.SLEEPTIME_END[i], be))
                continue;
            // First occurrence of the break's start at or after the overtime start, its end at or
            // after the break's start.
            int64_t from = s - SecondOfDay(s) + bs;
            if (from < s)
                from += kAttDaySeconds;
            int64_t to = from - SecondOfDay(from) + be;
            if (to < from)
                to += kAttDaySeconds;
            if (to <= from || to > e)
                continue;
            breaks.push_back(AttInterval{from, to, false});
        }
        MergeAttIntervals(breaks);
        int64_t pieceStart = s;
        for (const AttInterval& b : breaks) {
            if (b.deleted)
                break;
            pieces.push_back(AttInterval{pieceStart, b.start, false});
            pieceStart = b.end;
        }
        pieces.push_back(AttInterval{pieceStart, e, false});
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const AttInterval& a, const AttInterval& b) { return a.start < b.start; });
    return pieces;
}

AttDayPlan ChooseAttDayPeriods(const std::vector<std::string>* tempRows, bool holidayFound,
                               const std::vector<std::string>& scheduleList)
{
    AttDayPlan plan;
    if (tempRows && !tempRows->empty()) {
        for (const std::string& uid : *tempRows) {
            if (uid.empty()) {
                plan.periodUids.clear();
                break;
            }
            plan.periodUids.push_back(uid);
        }
    } else if (holidayFound) {
        plan.holiday = true;
    } else {
        plan.periodUids = scheduleList;
    }
    return plan;
}

bool AttHolidayCredited(const std::vector<AttDateRange>& assignments, int64_t day)
{
    for (const AttDateRange& r : assignments)
        if (r.first <= day && day <= r.last)
            return true;
    return false;
}

// ---- evaluation ---------------------------------------------------------------------------------

namespace {

// The status texts written into the report tables (ANSI), from the database's text table.
struct StatusTexts {
    std::string kCheckIn = Text("%s签到");
    std::string kCheckOut = Text("%s签退");
    std::string kNormal = Text("正常记录");
    std::string kDuplicate = Text("重复记录");
    std::string kUnscheduled = Text("未排班打卡");
    std::string kOvertimeRecord = Text("加班记录");
    std::string kLeftover = Text("无效记录");
    std::string kOvertimeIn = Text("加班签到");
    std::string kOvertimeInLate = Text("加班签到迟到");
    std::string kOvertimeOut = Text("加班签退");
    std::string kOvertimeOutEarly = Text("加班签退早退");
    std::string kOvertimeMet = Text("加班排班");
    std::string kOvertimeNotMet = Text("加班条规定时间不满足");
    std::string kGracedLate = Text("不扣工作时间的迟到");
    std::string kGracedEarly = Text("不扣工作时间的早退");
    std::string kDefaultLate = Text("没签到设置默认迟到%d分钟");
    std::string kDefaultEarly = Text("没签退设置默认早退%d分钟");
    std::string kNoPunches = Text("早晚都没打卡");
    std::string kNoCheckIn = Text("没签到");
    std::string kNoCheckOut = Text("没签退");
    std::string kLateDetail = Text("迟到时间%s");
    std::string kEarlyDetail = Text("早退时间%s");
    std::string kGapDetail = Text("缺勤时间段有%d段空缺");
    std::string kReversed = ToAnsi(kAttReversedPeriodDetail);

    static std::string Text(const char* key) { return CVXAttendanceDB::GetInstance()->GetStatusText(key); }
};

const StatusTexts& T()
{
    static const StatusTexts texts;
    return texts;
}

// A time that may be missing (a punch or a counted check-in/out).
struct MaybeTime {
    bool set = false;
    int64_t at = 0;
    explicit operator bool() const { return set; }
    int64_t operator*() const { return at; }
    MaybeTime& operator=(int64_t t)
    {
        set = true;
        at = t;
        return *this;
    }
    void reset() { set = false; }
};

// A status text with its one "%s" replaced (the value may be of any length).
std::string WithText(const std::string& format, const std::string& value)
{
    std::string out = format;
    size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

std::string Printf(const char* fmt, int value)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

void AddPunchRow(AttDayContext& ctx, const std::string& time, const std::string& attend, const std::string& abnormal)
{
    _stAttReport1Row r;
    r.USERID = ctx.person.userId;
    r.NAME = ctx.person.name;
    r.TIME = time.substr(0, 16);
    r.ATTENDSTATUS = attend;
    r.ABNORMALSTATUS = abnormal;
    r.DEPTNAME = ctx.person.deptName;
    if (!ctx.sink.AddReport1(r))
        ++ctx.failures;
}

int ToInt(int64_t v)
{
    return static_cast<int>(v);
}

// Length of a leave piece counted against a shift: the piece, or with a break its parts before
// and after the break.
int64_t LeaveLength(const AttInterval& piece, bool useBreak, int64_t S, int64_t B1, int64_t B2, int64_t E)
{
    if (!useBreak)
        return AttSpanSeconds(piece.start, piece.end);
    int64_t len = 0;
    AttInterval part;
    if (IntersectAttIntervals(piece, AttInterval{S, B1, false}, part))
        len += part.end - part.start;
    if (IntersectAttIntervals(piece, AttInterval{B2, E, false}, part))
        len += part.end - part.start;
    return len;
}

}  // namespace

void EvaluateAttShift(AttDayContext& ctx, int64_t day, const AttPeriod& p, const std::vector<AttLeaveEntry>& leave,
                      std::vector<AttPunch>& punches, size_t periodsOfDay)
{
    const _stAttSetting& v = ctx.rules;
    const AttPerson& who = ctx.person;
    const std::string dayText = FormatAttDate(day);
    const int64_t S = day + p.start, E = day + p.end;
    const int64_t I1 = day + p.in1, I2 = day + p.in2, O1 = day + p.out1;
    int64_t O2 = day + p.out2;
    if (O2 < O1)
        O2 += kAttDaySeconds;
    const bool useBreak = p.usedSleep == 1;
    const int64_t B1 = day + p.sleep1, B2 = day + p.sleep2;
    const bool reversed = E < S;

    _stAttReport2Row r2;
    r2.USERID = who.userId;
    r2.NAME = who.name;
    r2.YEARDATE = dayText;
    r2.DEPTNAME = who.deptName;
    r2.STARTTIME = p.startText.substr(0, 5);
    r2.ENDTIME = p.endText.substr(0, 5);
    _stAttReport7Row r7;
    r7.USERID = who.userId;
    r7.NAME = who.name;
    r7.DEPTNAME = who.deptName;
    r7.YEARDATE = dayText;
    r7.STARTTIME = r2.STARTTIME;
    r7.ENDTIME = r2.ENDTIME;
    r7.SHIJI_CHI_DAO_TIME = r7.SHIJI_ZAO_TUI_TIME = r7.CHULI_CHI_DAO_TIME = r7.CHULI_ZAO_TUI_TIME = -1;

    // 1. Time due.
    int64_t due = AttSpanSeconds(S, E) - (useBreak ? AttSpanSeconds(B1, B2) : 0);
    if (due < 0)
        due = 0;
    r7.YINGCHUQINTIME = ToInt(due);
    ctx.totals.r3.YINGDAO += 1;

    // 2. Leave inside the shift.
    AttIntervalList classPieces;  // pieces of classes 1..11
    AttIntervalList allPieces;
    int pieceCount[kAttLeaveClassCount + 1] = {};
    int64_t leaveTotal = 0, paidTotal = 0;
    const AttInterval shiftSpan = MakeAttInterval(S, E);
    for (const AttLeaveEntry& l : leave) {
        AttInterval o;
        if (shiftSpan.deleted || !IntersectAttIntervals(AttInterval{l.start, l.end, false}, shiftSpan, o)) {
            ctx.totals.leaveSeconds[l.uid] += 0;
            continue;
        }
        const int64_t len = LeaveLength(o, useBreak, S, B1, B2, E);
        allPieces.push_back(o);
        int col = AttLeaveColumnOfClass(l.classNo);
        if (col >= 0) {
            classPieces.push_back(o);
            _stAttReport7Leave& lc = r7.leave[col];
            int n = ++pieceCount[l.classNo];
            if (n == 1) {
                lc.START = CivilHM(o.start);
                lc.END = CivilHM(o.end);
            } else {
                lc.END = CivilHM(o.end) + "_" + std::to_string(n);
            }
            lc.TIME += ToInt(len);
        }
        leaveTotal += len;
        if (l.unpaid == 0)
            paidTotal += len;
        ctx.totals.leaveSeconds[l.uid] += len;
    }
    const bool hasLeave = leaveTotal > 0;

    auto minuteIn = [](int64_t m, int64_t a, int64_t b) { return a <= m && m <= b; };

    // 3. Check-in: the first unused punch in the window.
    MaybeTime ci, co;
    const int64_t inEnd = hasLeave ? E : I2;
    for (AttPunch& pu : punches) {
        if (!pu.used && minuteIn(pu.minute, I1, inEnd)) {
            ci = pu.minute;
            pu.used = true;
            AddPunchRow(ctx, pu.time, WithText(T().kCheckIn, p.name), T().kNormal);
            break;
        }
    }
    if (ci) {
        r2.CHECKINTIME = r7.SHIJI_CHECKINTIME = CivilHM(*ci);
        r7.SHIJI_CHI_DAO_TIME = *ci > S ? ToInt(*ci - S) : 0;
        r7.SHIJI_CHIDAO_CI = *ci > S ? 1 : 0;
    }

    // 4. Check-out: the last unused punch in the window; with several periods the first one at or
    // after the end stops the walk.
    const int64_t outStart = hasLeave ? S : O1;
    AttPunch* out = nullptr;
    for (AttPunch& pu : punches) {
        if (pu.used || !minuteIn(pu.minute, outStart, O2))
            continue;
        out = &pu;
        if (periodsOfDay >= 2 && pu.minute >= E)
            break;
    }
    if (out) {
        co = out->minute;
        out->used = true;
        AddPunchRow(ctx, out->time, WithText(T().kCheckOut, p.name), T().kNormal);
        r2.CHECKOUTTIME = r7.SHIJI_CHECKOUTTIME = CivilHM(*co);
        r7.SHIJI_ZAO_TUI_TIME = *co < E ? ToInt(E - *co) : 0;
        r7.SHIJI_ZAOTUI_CI = *co < E ? 1 : 0;
    }

    // 5.
    r7.SHIJI_QUEQIN_CI = (!ci || !co) ? 1 : 0;

    auto exception = [&](int kuanggong, int late, int early, const std::string& detail) {
        _stAttReport5Row r5;
        r5.USERID = who.userId;
        r5.YEARDATE = dayText;
        r5.DEPTNAME = who.deptName;
        r5.NAME = who.name;
        r5.TIME = p.startText + "-" + p.endText;
        r5.KUANGGONG = kuanggong;
        r5.LATE = late;
        r5.EARLY = early;
        r5.DETAIL = detail;
        r5.CUSTOMKEY = AttReport5Key(r5);
        if (!ctx.sink.AddReport5(r5))
            ++ctx.failures;
    };

    // 6. Counted check-in.
    MaybeTime CI, CO;
    bool gracedLate = false, gracedEarly = false;
    if (ci && *ci <= S) {
        CI = ci;
    } else if (ci) {
        const int64_t late = *ci - S;
        if (v.onceLateAbsentOn == 1 && late > 60LL * v.onceLateAbsentMinutes) {
            // dropped: counts as a missing check-in
        } else if (late <= 60LL * v.lateGrace) {
            CI = S;
            gracedLate = true;
            exception(0, 1, 0, T().kGracedLate);
        } else {
            CI = ci;
            r2.LATETIME = FormatAttDuration(late);
            ctx.totals.r3.LATETIME += ToInt(late);
            exception(0, 1, 0, CivilHMS(*ci));
        }
    } else if (v.noSignInOn != 1) {
        CI = S;
    } else if (v.noSignInMode == 0) {
        CI = S + 60LL * v.noSignInMinutes;
        r2.LATETIME = FormatAttDuration(60LL * v.noSignInMinutes);
        ctx.totals.r3.LATETIME += 60 * v.noSignInMinutes;
        exception(0, 1, 0, Printf(T().kDefaultLate.c_str(), v.noSignInMinutes));
    }

    // 7. Counted check-out, the mirror.
    if (co && *co >= E) {
        CO = co;
    } else if (co) {
        const int64_t early = E - *co;
        if (v.onceEarlyAbsentOn == 1 && early > 60LL * v.onceEarlyAbsentMinutes) {
        } else if (early <= 60LL * v.earlyGrace) {
            CO = E;
            gracedEarly = true;
            exception(0, 0, 1, T().kGracedEarly);
        } else {
            CO = co;
            r2.LEAVEEARLYTIME = FormatAttDuration(early);
            ctx.totals.r3.LEAVEEARLYTIME += ToInt(early);
            exception(0, 0, 1, CivilHMS(*co));
        }
    } else if (v.noSignOutOn != 1) {
        CO = E;
    } else if (v.noSignOutMode == 0) {
        CO = E - 60LL * v.noSignOutMinutes;
        r2.LEAVEEARLYTIME = FormatAttDuration(60LL * v.noSignOutMinutes);
        ctx.totals.r3.LEAVEEARLYTIME += 60 * v.noSignOutMinutes;
        exception(0, 0, 1, Printf(T().kDefaultEarly.c_str(), v.noSignOutMinutes));
    }

    // 8.
    if (!ci && !co) {
        CI.reset();
        CO.reset();
    }

    // 9. Final columns.
    if (CI) {
        r7.CHULI_CHECKINTIME = CivilHM(*CI);
        if (*CI > S) {
            r7.CHULI_CHI_DAO_TIME = ToInt(*CI - S);
            r7.CHULI_CHIDAO_CI = 1;
            r7.DETAIL = WithText(T().kLateDetail, FormatAttDuration(*CI - S));
        } else {
            r7.CHULI_CHI_DAO_TIME = 0;
        }
    }
    if (CO) {
        r7.CHULI_CHECKOUTTIME = CivilHM(*CO);
        if (*CO < E) {
            r7.CHULI_ZAO_TUI_TIME = ToInt(E - *CO);
            r7.CHULI_ZAOTUI_CI = 1;
            r7.DETAIL = WithText(T().kEarlyDetail, FormatAttDuration(E - *CO));
        } else {
            r7.CHULI_ZAO_TUI_TIME = 0;
        }
    }

    // 10. Lateness and early leave excused by leave or the break.
    AttIntervalList cover10 = classPieces;
    if (useBreak)
        cover10.push_back(MakeAttInterval(B1, B2));
    if (ci && *ci > S) {
        AttIntervalList tested{AttInterval{S, *ci, false}};
        if (IsCoveredByAttIntervals(cover10, tested)) {
            r7.CHULI_CHECKINTIME = r7.SHIJI_CHECKINTIME;
            r7.CHULI_CHI_DAO_TIME = 0;
            r7.CHULI_CHIDAO_CI = 0;
        }
    }
    if (co && *co < E) {
        AttIntervalList tested{AttInterval{*co, E, false}};
        if (IsCoveredByAttIntervals(cover10, tested)) {
            r7.CHULI_CHECKOUTTIME = r7.SHIJI_CHECKOUTTIME;
            r7.CHULI_ZAO_TUI_TIME = 0;
            r7.CHULI_ZAOTUI_CI = 0;
        }
    }

    // 11. Gaps.
    AttIntervalList cover11 = classPieces;
    if (ci && co)
        cover11.push_back(MakeAttInterval(*ci, *co));
    if (v.onceLateAbsentOn == 1)
        cover11.push_back(MakeAttInterval(S, S + 60LL * v.onceLateAbsentMinutes));
    if (v.onceEarlyAbsentOn == 1)
        cover11.push_back(MakeAttInterval(E - 60LL * v.onceEarlyAbsentMinutes, E));
    if (useBreak)
        cover11.push_back(MakeAttInterval(B1, B2));
    if (kGraceCountsAsAttended) {
        if (gracedLate)
            cover11.push_back(MakeAttInterval(S, *ci));
        if (gracedEarly)
            cover11.push_back(MakeAttInterval(*co, E));
    }
    AttIntervalList remainder;
    AttIntervalList tested{shiftSpan};
    bool gap = false;
    if (!shiftSpan.deleted && !SubtractAttIntervals(cover11, remainder, tested)) {
        gap = true;
        r7.CHULI_QUEQIN_CI = 1;
        r7.CHULI_CHIDAO_CI = 0;
        r7.CHULI_ZAOTUI_CI = 0;
        char buf[256];
        std::snprintf(buf, sizeof buf, T().kGapDetail.c_str(), static_cast<int>(remainder.size()),
                      CivilHMS(remainder[0].start).c_str(), CivilHMS(remainder[0].end).c_str());
        r7.DETAIL = buf;
    }

    // 12. Time attended.
    if (!gap) {
        const int64_t sick = r7.leave[AttLeaveColumnOfClass(2)].TIME + r7.leave[AttLeaveColumnOfClass(3)].TIME;
        r7.SHIJICHUQINTIME = due >= sick ? ToInt(due - sick) : 0;
    } else {
        r7.SHIJICHUQINTIME = paidTotal > 0 ? ToInt(paidTotal) : 0;
    }

    // 13. Missing punches as counted.
    if (!CI) {
        ctx.totals.r3.KUANGGONG += 1;
        exception(1, 0, 0, CO ? T().kNoCheckIn : T().kNoPunches);
    } else if (!CO) {
        ctx.totals.r3.KUANGGONG += 1;
        exception(1, 0, 0, T().kNoCheckOut);
    } else {
        ctx.totals.r3.SHIDAO += 1;
    }

    // 14. Work time.
    if (CI && CO && *CO >= *CI) {
        int64_t deducted = leaveTotal;
        if (kWorkTimeDeductsLeaveInsideSpanOnly) {
            deducted = 0;
            const AttInterval worked{*CI, *CO, false};
            for (const AttInterval& piece : allPieces) {
                AttInterval inside;
                if (IntersectAttIntervals(piece, worked, inside))
                    deducted += LeaveLength(inside, useBreak, S, B1, B2, E);
            }
        }
        int64_t w = *CO - *CI - deducted;
        if (p.workMins != 0)
            w -= AttSpanSeconds(S, E) - 60LL * p.workMins;
        w = std::max<int64_t>(w, 0);
        r2.WORKTIME = FormatAttDuration(w);
        ctx.totals.r3.WORKTIME += ToInt(w);
    }
    if (!kStandardTimeOnlyWithWorkTime || (CI && CO && *CO >= *CI)) {
        int64_t standard = (p.workMins != 0 ? 60LL * p.workMins : AttSpanSeconds(S, E)) - leaveTotal;
        r2.WORKTIME_gu = FormatAttDuration(std::max<int64_t>(standard, 0));
    }

    if (reversed)
        r7.DETAIL = T().kReversed;

    // 15. Rows and the person's final totals.
    r7.CUSTOMKEY = AttReport7Key(who.userId, dayText);
    if (!ctx.sink.AddReport2(r2))
        ++ctx.failures;
    if (!ctx.sink.AddReport7(r7))
        ++ctx.failures;
    _stAttReport6Row& r6 = ctx.totals.r6;
    r6.YINGDAO_CI += 1;
    r6.YINGDAO_TIME += r7.YINGCHUQINTIME;
    r6.SHIDAO_CI += r7.CHULI_QUEQIN_CI == 0 ? 1 : 0;
    r6.SHIDAO_TIME += r7.SHIJICHUQINTIME;
    r6.QUEQIN_CI += r7.CHULI_QUEQIN_CI;
    r6.CHIDAO_CI += r7.CHULI_CHIDAO_CI;
    r6.ZAOTUI_CI += r7.CHULI_ZAOTUI_CI;
    for (int k = 1; k <= kAttLeaveClassCount; ++k)
        *AttReport6LeaveTime(r6, k) += r7.leave[AttLeaveColumnOfClass(k)].TIME;
    if (r7.CHULI_CHI_DAO_TIME >= 0)
        r6.CHI_DAO_TIME += r7.CHULI_CHI_DAO_TIME;
    if (r7.CHULI_ZAO_TUI_TIME >= 0)
        r6.ZAO_TUI_TIME += r7.CHULI_ZAO_TUI_TIME;
}

void EvaluateAttOvertime(AttDayContext& ctx, int64_t day, const AttInterval& piece, std::vector<AttPunch>& punches)
{
    const AttPerson& who = ctx.person;
    const int64_t s = piece.start, e = piece.end;
    _stAttReport7Row r7;
    r7.USERID = who.userId;
    r7.NAME = who.name;
    r7.DEPTNAME = who.deptName;
    r7.YEARDATE = FormatAttDate(day);
    r7.STARTTIME = CivilHM(s);
    r7.ENDTIME = CivilHM(e);
    r7.YINGCHUQINTIME = ToInt(AttSpanSeconds(s, e));
    r7.SHIJI_CHI_DAO_TIME = r7.SHIJI_ZAO_TUI_TIME = -1;
    const int64_t M = s + (e - s) / 2;

    // Check-in: the last punch not after the start, else the first one after it (up to M).
    AttPunch* in = nullptr;
    for (AttPunch& pu : punches) {
        if (pu.used)
            continue;
        if (pu.minute > M)
            break;
        if (pu.minute <= s) {
            in = &pu;
        } else {
            if (!in)
                in = &pu;
            break;
        }
    }
    if (in) {
        in->used = true;
        if (in->minute <= s) {
            AddPunchRow(ctx, in->time, T().kOvertimeIn, T().kOvertimeRecord);
            r7.SHIJI_CHI_DAO_TIME = 0;
        } else {
            AddPunchRow(ctx, in->time, T().kOvertimeInLate, T().kOvertimeRecord);
            r7.SHIJI_CHI_DAO_TIME = ToInt(in->minute - s);
            r7.SHIJI_CHIDAO_CI = 1;
        }
        r7.SHIJI_CHECKINTIME = CivilHM(in->minute);
    }

    // Check-out: the first punch not before the end, else the last one from M on.
    AttPunch* out = nullptr;
    for (AttPunch& pu : punches) {
        if (pu.used || pu.minute < M)
            continue;
        out = &pu;
        if (pu.minute >= e)
            break;
    }
    if (out) {
        out->used = true;
        if (out->minute < e) {
            AddPunchRow(ctx, out->time, T().kOvertimeOutEarly, T().kOvertimeRecord);
            r7.SHIJI_ZAO_TUI_TIME = ToInt(e - out->minute);
            r7.SHIJI_ZAOTUI_CI = 1;
        } else {
            AddPunchRow(ctx, out->time, T().kOvertimeOut, T().kOvertimeRecord);
            r7.SHIJI_ZAO_TUI_TIME = 0;
        }
        r7.SHIJI_CHECKOUTTIME = CivilHM(out->minute);
    }

    const int q = (r7.SHIJI_CHIDAO_CI || r7.SHIJI_ZAOTUI_CI) ? 1 : 0;
    r7.SHIJI_QUEQIN_CI = r7.CHULI_QUEQIN_CI = q;
    r7.CHULI_CHIDAO_CI = r7.SHIJI_CHIDAO_CI;
    r7.CHULI_ZAOTUI_CI = r7.SHIJI_ZAOTUI_CI;
    if (q) {
        r7.DETAIL = T().kOvertimeNotMet;
    } else {
        r7.SHIJICHUQINTIME = r7.YINGCHUQINTIME;
        r7.DETAIL = T().kOvertimeMet;
    }
    r7.CUSTOMKEY = AttReport7Key(who.userId, r7.YEARDATE);
    if (!ctx.sink.AddReport7(r7))
        ++ctx.failures;
}

void ComputeAttDay(AttDayContext& ctx, const AttDayInput& input)
{
    std::vector<AttPunch> punches;
    punches.reserve(input.punches.size());
    for (const std::string& t : input.punches) {
        int64_t at = 0;
        if (!TryParseAttDateTime(t.c_str(), at))
            continue;
        punches.push_back(AttPunch{t, at - SplitAttTime(at).second, false});
    }
    // Duplicates: the same HH:MM as the punch before.
    for (size_t i = 1; i < punches.size(); ++i) {
        if (!punches[i].used && punches[i].time.compare(11, 5, punches[i - 1].time, 11, 5) == 0) {
            punches[i].used = true;
            AddPunchRow(ctx, punches[i].time, "", T().kDuplicate);
        }
    }
    for (const AttPeriod& p : input.periods)
        EvaluateAttShift(ctx, input.day, p, input.leave, punches, input.periods.size());
    if (input.periods.empty() && input.overtime.empty()) {
        for (AttPunch& pu : punches) {
            if (!pu.used) {
                pu.used = true;
                AddPunchRow(ctx, pu.time, "", T().kUnscheduled);
            }
        }
    }
    for (const AttInterval& piece : input.overtime)
        EvaluateAttOvertime(ctx, input.day, piece, punches);
    for (AttPunch& pu : punches) {
        if (!pu.used) {
            pu.used = true;
            AddPunchRow(ctx, pu.time, "", T().kLeftover);
        }
    }
}

void FinishAttPerson(AttDayContext& ctx, const std::map<std::string, std::pair<std::string, std::string>>& leaveTexts)
{
    AttPersonTotals& t = ctx.totals;
    t.r3.DEPTNAME = ctx.person.deptName;
    t.r3.USERID = ctx.person.userId;
    t.r3.NAME = ctx.person.name;
    if (!ctx.sink.AddReport3(t.r3))
        ++ctx.failures;
    t.r6.USERID = ctx.person.userId;
    t.r6.NAME = ctx.person.name;
    t.r6.HE_JI_TIME = t.r6.SHIDAO_TIME + t.r6.GUO_JIA_TIME;
    if (!ctx.sink.AddReport6(t.r6))
        ++ctx.failures;

    // Leave rows in the order of the leave's start, then UID.
    struct Item {
        std::string start, end, uid;
        int64_t seconds;
    };
    std::vector<Item> items;
    for (const auto& [uid, seconds] : t.leaveSeconds) {
        auto it = leaveTexts.find(uid);
        if (it == leaveTexts.end())
            continue;
        items.push_back(Item{it->second.first, it->second.second, uid, seconds});
    }
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.start != b.start ? a.start < b.start : a.uid < b.uid; });
    for (const Item& i : items) {
        _stAttReport4Row r4;
        r4.USERID = ctx.person.userId;
        r4.NAME = ctx.person.name;
        r4.STARTTIME = i.start.size() >= 8 ? i.start.substr(i.start.size() - 8) : i.start;
        r4.ENDTIME = i.end.size() >= 8 ? i.end.substr(i.end.size() - 8) : i.end;
        r4.VALIDTIME = FormatAttDuration(i.seconds);
        r4.ATTENDANCEDATE = i.start.substr(0, 10);
        if (!ctx.sink.AddReport4(r4))
            ++ctx.failures;
    }
}
