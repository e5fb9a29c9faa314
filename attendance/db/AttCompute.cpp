/*
 * Turns one person's punches, periods, leave and overtime into report rows and running totals.
 * ComputeAttDay handles a day: it parses the punches, sets duplicates aside, evaluates the shifts,
 * then the overtime pieces, and reports what is left; FinishAttPerson writes the totals once the
 * days are done. The steps share the punch list, where the used flag keeps a punch from being
 * taken twice, and the AttDayContext, which carries rules, totals, the row sink and a count of
 * failed writes. Punches must come in time order, because the searches for first and last punch
 * rely on it.
 */
#include "attendance/db/AttCompute.h"

#include "attendance/db/AttReportTexts.h"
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

// The output is written on success alone, so a caller's default survives a bad text. "08:30:00"
// gives 8 * 3600 + 30 * 60 = 30600; "24:00:00" is refused, as the hour stops at 23.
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
    // The formatted text has its hour at offset 11, after a ten-character date and a separator;
    // five characters from there are HH:MM.
    return FormatAttDateTime(t).substr(11, 5);
}

std::string CivilHMS(AttTime t)
{
    return FormatAttDateTime(t).substr(11, 8);
}

// ---- rules and decisions -----------------------------------------------------------------------

int ScheduleDayNumber(int units, int cycle, AttTime day)
{
    (void)cycle;
    const AttCivil c = SplitAttTime(day);
    // Weekday 0 is moved to 7, so a week's days run from 1 to 7 and 0 stays free for units without
    // day numbers.
    if (units == kAttUnitWeek)
        return c.weekday == 0 ? 7 : c.weekday;
    if (units == kAttUnitMonth)
        return c.day;
    return 0;
}

int ScheduleDayCount(int units)
{
    // 31 holds for a month of any length: it is the highest number ScheduleDayNumber can return
    // for that unit.
    return units == kAttUnitWeek ? 7 : units == kAttUnitMonth ? 31 : 0;
}

// Length of a span, with a reversed one counted as 0 so that it can't shorten a sum it is added
// to.
int64_t AttSpanSeconds(int64_t start, int64_t end)
{
    return end > start ? end - start : 0;
}

// ---- inputs ------------------------------------------------------------------------------------

bool MakeAttPeriod(const _stAttSchClass& row, AttPeriod& out)
{
    // Identity and texts are filled before the times are parsed, so they are present in the output
    // even when the result is false.
    out = AttPeriod{};
    out.uid = row.UID;
    out.name = row.SCHNAME;
    out.startText = row.STARTTIME;
    out.endText = row.ENDTIME;
    out.workMins = row.WORKMINS;
    out.usedSleep = row.USED_SLEEPTIME;
    // These six times are required, since the shift evaluation computes with all of them; one
    // unreadable text rejects the period.
    if (!TryParseAttTimeOfDay(row.STARTTIME, out.start) || !TryParseAttTimeOfDay(row.ENDTIME, out.end) ||
        !TryParseAttTimeOfDay(row.CHECKINTIME1, out.in1) || !TryParseAttTimeOfDay(row.CHECKINTIME2, out.in2) ||
        !TryParseAttTimeOfDay(row.CHECKOUTTIME1, out.out1) || !TryParseAttTimeOfDay(row.CHECKOUTTIME2, out.out2))
        return false;
    // The break is optional: if either of its times can't be read, the period stays valid and is
    // evaluated as one without a break.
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
        // The limit on n prevents overflow: the largest n that still passes is 100000, which grows
        // to 1000009 at most before the next digit stops the loop. "12a" gives 12.
        if (c < '0' || c > '9' || n > 100000)
            break;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Cuts each leave record to the given day and sorts the results. The records must already touch
// the day: one that carries the day's date at neither end is taken as leave for the whole day.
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
        // A start text without the day's date means the leave began earlier, so it is cut to
        // midnight.
        if (r.start.find(dayText) == std::string::npos) {
            e.start = day;
            e.key = 0;
        }
        // A leave running past the day ends at its last second and is sorted by that end, whatever
        // its start. One from 14:00 into tomorrow gets key 86399 instead of 50400, and so does one
        // covering the whole day.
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
            // For overtime from 22:00 to 06:00 with a break from 01:00 to 02:00, the first guess
            // is 01:00 on the starting day, before the overtime; a day is added, and the end then
            // falls at 02:00 of that next day.
            if (from < s)
                from += kAttDaySeconds;
            int64_t to = from - SecondOfDay(from) + be;
            if (to < from)
                to += kAttDaySeconds;
            // An empty break, or one that would end after the overtime does, is ignored as a whole
            // rather than cut.
            if (to <= from || to > e)
                continue;
            breaks.push_back(AttInterval{from, to, false});
        }
        // Overlapping breaks must be joined first, or the cutting below would move pieceStart
        // backwards and count time twice.
        MergeAttIntervals(breaks);
        int64_t pieceStart = s;
        for (const AttInterval& b : breaks) {
            if (b.deleted)
                break;
            // The overtime is cut at each break: 18:00 to 22:00 with a break from 19:00 to 19:30
            // leaves 18:00 to 19:00 here, and 19:30 to 22:00 from the line after the loop.
            pieces.push_back(AttInterval{pieceStart, b.start, false});
            pieceStart = b.end;
        }
        pieces.push_back(AttInterval{pieceStart, e, false});
    }
    // Records may come in any order; the sort puts the pieces of all of them in order of time.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const AttInterval& a, const AttInterval& b) { return a.start < b.start; });
    return pieces;
}

AttDayPlan ChooseAttDayPeriods(const std::vector<std::string>* tempRows, bool holidayFound,
                               const std::vector<std::string>& scheduleList)
{
    // Temporary rows outrank a holiday, and a holiday outranks the regular schedule. A null list
    // and an empty one both mean that there are no temporary rows.
    AttDayPlan plan;
    if (tempRows && !tempRows->empty()) {
        for (const std::string& uid : *tempRows) {
            // An empty UID cancels the whole day, including the rows already taken: "A", "", "B"
            // leaves no period at all, and the regular schedule is not used in its place.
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

// Both ends of a range belong to it, so a range whose first and last are the same day still
// credits that day.
bool AttHolidayCredited(const std::vector<AttDateRange>& assignments, int64_t day)
{
    for (const AttDateRange& r : assignments)
        if (r.first <= day && day <= r.last)
            return true;
    return false;
}

// ---- evaluation ---------------------------------------------------------------------------------

namespace {

const AttReportTexts& T() { return AttReportTexts::Fixed(); }

// A time that may be missing (a punch or a counted check-in/out).
struct MaybeTime {
    // The flag, not the value, says whether there is a time, as 0 is a possible time. Test it
    // before dereferencing: an unset object still returns a number, and reset leaves the old one
    // behind.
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
    // A text without the placeholder is returned unchanged, and the value is then left out.
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

// The format must consume exactly one int, and a result longer than 255 characters is cut off.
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
    // The first 16 characters hold the date and HH:MM; the seconds are left out of the row.
    r.TIME = time.substr(0, 16);
    r.ATTENDSTATUS = attend;
    r.ABNORMALSTATUS = abnormal;
    r.DEPTNAME = ctx.person.deptName;
    // A failed write is counted and the evaluation goes on, so one lost row doesn't stop the rest
    // of the day.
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
    // With a shift from 09:00 to 18:00 and a break from 12:00 to 13:00, leave from 11:00 to 15:00
    // gives one hour before the break and two after it, so 3 hours rather than 4.
    if (IntersectAttIntervals(piece, AttInterval{S, B1, false}, part))
        len += part.end - part.start;
    if (IntersectAttIntervals(piece, AttInterval{B2, E, false}, part))
        len += part.end - part.start;
    return len;
}

// One end of a shift: the check-in, at the start and late when after it, or the check-out, at the
// end and early when before it. Both ends are counted by the same rules with the direction turned
// round; this is everything that differs between them.
struct ShiftEnd {
    // Multiplying by the direction makes lateness and early leave both positive, so that one
    // comparison serves both ends.
    int direction;  // +1 check-in (late = punch - start), -1 check-out (early = end - punch)
    // The rules of this end.
    int _stAttSetting::*grace;
    int _stAttSetting::*missingOn;
    int _stAttSetting::*missingMode;
    int _stAttSetting::*missingMinutes;
    int _stAttSetting::*absentOn;
    int _stAttSetting::*absentMinutes;
    // Its texts: within the grace, the missing punch's default minutes, the remark of the counted
    // deviation.
    std::string AttReportTexts::*gracedText;
    std::string AttReportTexts::*defaultText;
    std::string AttReportTexts::*detailText;
    // Its columns: the punch and the deviation text (tb_REPORT_2), the person's deviation total
    // (tb_REPORT_3), the actual and the counted punch with their deviation and count (tb_REPORT_7).
    std::string _stAttReport2Row::*punchText;
    std::string _stAttReport2Row::*deviationText;
    int _stAttReport3Row::*deviationTotal;
    std::string _stAttReport7Row::*actualText;
    int _stAttReport7Row::*actualDeviation;
    int _stAttReport7Row::*actualCount;
    std::string _stAttReport7Row::*countedText;
    int _stAttReport7Row::*countedDeviation;
    int _stAttReport7Row::*countedCount;
};

// The initialisers are matched by position, and many neighbours have the same pointer type. Two
// swapped entries would compile and send values to the wrong column, so keep the field order of
// ShiftEnd.
const ShiftEnd kCheckInEnd{+1,
                           &_stAttSetting::lateGrace,
                           &_stAttSetting::noSignInOn,
                           &_stAttSetting::noSignInMode,
                           &_stAttSetting::noSignInMinutes,
                           &_stAttSetting::onceLateAbsentOn,
                           &_stAttSetting::onceLateAbsentMinutes,
                           &AttReportTexts::gracedLate,
                           &AttReportTexts::defaultLate,
                           &AttReportTexts::lateDetail,
                           &_stAttReport2Row::CHECKINTIME,
                           &_stAttReport2Row::LATETIME,
                           &_stAttReport3Row::LATETIME,
                           &_stAttReport7Row::SHIJI_CHECKINTIME,
                           &_stAttReport7Row::SHIJI_CHI_DAO_TIME,
                           &_stAttReport7Row::SHIJI_CHIDAO_CI,
                           &_stAttReport7Row::CHULI_CHECKINTIME,
                           &_stAttReport7Row::CHULI_CHI_DAO_TIME,
                           &_stAttReport7Row::CHULI_CHIDAO_CI};

// The mirror image of kCheckInEnd. A new field in ShiftEnd needs an entry at the same position in
// both tables.
const ShiftEnd kCheckOutEnd{-1,
                            &_stAttSetting::earlyGrace,
                            &_stAttSetting::noSignOutOn,
                            &_stAttSetting::noSignOutMode,
                            &_stAttSetting::noSignOutMinutes,
                            &_stAttSetting::onceEarlyAbsentOn,
                            &_stAttSetting::onceEarlyAbsentMinutes,
                            &AttReportTexts::gracedEarly,
                            &AttReportTexts::defaultEarly,
                            &AttReportTexts::earlyDetail,
                            &_stAttReport2Row::CHECKOUTTIME,
                            &_stAttReport2Row::LEAVEEARLYTIME,
                            &_stAttReport3Row::LEAVEEARLYTIME,
                            &_stAttReport7Row::SHIJI_CHECKOUTTIME,
                            &_stAttReport7Row::SHIJI_ZAO_TUI_TIME,
                            &_stAttReport7Row::SHIJI_ZAOTUI_CI,
                            &_stAttReport7Row::CHULI_CHECKOUTTIME,
                            &_stAttReport7Row::CHULI_ZAO_TUI_TIME,
                            &_stAttReport7Row::CHULI_ZAOTUI_CI};

// One shift of a day, evaluated step by step. Each step reads what the steps before it decided,
// so Run keeps them in their order.
class ShiftEvaluation {
public:
    // Turns the period's seconds of the day into absolute times. A check-out window that closes
    // before it opens runs over midnight: 22:00 to 02:00 puts O2 on the next day. The other times
    // stay on the given day.
    ShiftEvaluation(AttDayContext& ctx, int64_t day, const AttPeriod& p, size_t periodsOfDay)
        : ctx_(ctx), v_(ctx.rules), p_(p), periodsOfDay_(periodsOfDay), dayText_(FormatAttDate(day)),
          S(day + p.start), E(day + p.end), I1(day + p.in1), I2(day + p.in2), O1(day + p.out1),
          O2(day + p.out2 + (p.out2 < p.out1 ? kAttDaySeconds : 0)), useBreak_(p.usedSleep == 1),
          B1(day + p.sleep1), B2(day + p.sleep2), reversed_(E < S), shiftSpan_(MakeAttInterval(S, E)),
          in_{kCheckInEnd, S}, out_{kCheckOutEnd, E}
    {
    }

    // Leave comes before the punches because hasLeave_ widens their windows; check-in comes before
    // check-out so that its punch is already used. Both ends must be counted before the gaps,
    // since the grace flags feed the cover, and the rows come last because nearly every step fills
    // them.
    void Run(const std::vector<AttLeaveEntry>& leave, std::vector<AttPunch>& punches)
    {
        StartRecords();
        CountTimeDue();
        CountLeave(leave);
        TakeCheckIn(punches);
        TakeCheckOut(punches);
        // One absent punch is enough to set this. It reflects the actual punches, before the rules
        // supply a time for a missing one.
        r7_.SHIJI_QUEQIN_CI = (!in_.actual || !out_.actual) ? 1 : 0;
        CountEnd(in_);
        CountEnd(out_);
        if (!in_.actual && !out_.actual) {  // no punch at all: nothing the rules gave counts
            in_.counted.reset();
            out_.counted.reset();
        }
        WriteCountedEnd(in_);
        WriteCountedEnd(out_);
        ExcuseByLeaveOrBreak();
        FindGaps();
        CountTimeAttended();
        CountMissingPunches();
        CountWorkTime();
        WriteRows();
    }

private:
    // What one end found and counted.
    struct End {
        End(const ShiftEnd& r, int64_t b) : rules(r), bound(b) {}
        const ShiftEnd& rules;
        int64_t bound;      // S or E
        MaybeTime actual;   // the punch taken
        MaybeTime counted;  // the time counted
        bool graced = false;
        // How far a time lies on the wrong side of the bound (late or early); <= 0 when it does not.
        int64_t Deviation(int64_t t) const { return rules.direction * (t - bound); }
        // The stretch between the bound and the punch.
        AttInterval DeviationSpan() const
        {
            // Valid only with a punch on the wrong side of the bound; for a punctual punch the
            // start would lie after the end. Callers check the deviation or the grace flag first.
            return rules.direction > 0 ? AttInterval{bound, *actual, false} : AttInterval{*actual, bound, false};
        }
    };

    // 1. The records of the shift.
    void StartRecords()
    {
        const AttPerson& who = ctx_.person;
        r2_.USERID = who.userId;
        r2_.NAME = who.name;
        r2_.YEARDATE = dayText_;
        r2_.DEPTNAME = who.deptName;
        r2_.STARTTIME = p_.startText.substr(0, 5);
        r2_.ENDTIME = p_.endText.substr(0, 5);
        r7_.USERID = who.userId;
        r7_.NAME = who.name;
        r7_.DEPTNAME = who.deptName;
        r7_.YEARDATE = dayText_;
        r7_.STARTTIME = r2_.STARTTIME;
        r7_.ENDTIME = r2_.ENDTIME;
        // -1 stands for no value, and WriteRows leaves it out of the totals; a 0 written later
        // means that the punch was there and on time.
        r7_.SHIJI_CHI_DAO_TIME = r7_.SHIJI_ZAO_TUI_TIME = r7_.CHULI_CHI_DAO_TIME = r7_.CHULI_ZAO_TUI_TIME = -1;
    }

    // 2. Time due: the shift less its break.
    void CountTimeDue()
    {
        // 09:00 to 18:00 with a break from 12:00 to 13:00 gives 32400 - 3600 = 28800 seconds. The
        // lower limit of 0 matters when the break is longer than the shift.
        due_ = std::max<int64_t>(AttSpanSeconds(S, E) - (useBreak_ ? AttSpanSeconds(B1, B2) : 0), 0);
        r7_.YINGCHUQINTIME = ToInt(due_);
        ctx_.totals.r3.YINGDAO += 1;
    }

    // 3. The leave of the day inside the shift.
    void CountLeave(const std::vector<AttLeaveEntry>& leave)
    {
        // Indexed by class number, which starts at 1, hence the extra element.
        int pieceCount[kAttLeaveClassCount + 1] = {};
        for (const AttLeaveEntry& l : leave) {
            AttInterval o;
            if (shiftSpan_.deleted || !IntersectAttIntervals(AttInterval{l.start, l.end, false}, shiftSpan_, o)) {
                // Adding 0 still creates the map entry, so a leave outside the shift gets its row
                // in FinishAttPerson, with no time if nothing else is added.
                ctx_.totals.leaveSeconds[l.uid] += 0;
                continue;
            }
            const int64_t len = LeaveLength(o, useBreak_, S, B1, B2, E);
            allPieces_.push_back(o);
            // A class without a column still counts in the leave totals and in allPieces_, but it
            // stays out of classPieces_ and so neither excuses lateness nor fills a gap.
            int col = AttLeaveColumnOfClass(l.classNo);
            if (col >= 0) {
                classPieces_.push_back(o);
                _stAttReport7Leave& lc = r7_.leave[col];
                int n = ++pieceCount[l.classNo];
                if (n == 1) {
                    lc.START = CivilHM(o.start);
                    lc.END = CivilHM(o.end);
                } else {
                    // Several pieces of one class share a column. 09:00 to 10:00 and 14:00 to
                    // 15:00 give START "09:00", END "15:00_2" and 7200 seconds.
                    lc.END = CivilHM(o.end) + "_" + std::to_string(n);
                }
                lc.TIME += ToInt(len);
            }
            leaveTotal_ += len;
            if (l.unpaid == 0)
                paidTotal_ += len;
            ctx_.totals.leaveSeconds[l.uid] += len;
        }
        // Leave that falls entirely into an active break has length 0, so it doesn't widen the
        // punch windows.
        hasLeave_ = leaveTotal_ > 0;
    }

    // 4. Check-in: the first unused punch in the window (to the shift's end when it has leave).
    void TakeCheckIn(std::vector<AttPunch>& punches)
    {
        // With leave in the shift the person may arrive much later, so the window stays open up to
        // the shift's end.
        const int64_t until = hasLeave_ ? E : I2;
        for (AttPunch& pu : punches) {
            if (!pu.used && I1 <= pu.minute && pu.minute <= until) {
                Take(in_, pu, T().checkIn);
                return;
            }
        }
    }

    // 5. Check-out: the last unused punch in the window (from the shift's start when it has leave);
    // with several periods on the day the first one at or after the end stops the walk.
    void TakeCheckOut(std::vector<AttPunch>& punches)
    {
        const int64_t from = hasLeave_ ? S : O1;
        AttPunch* last = nullptr;
        for (AttPunch& pu : punches) {
            if (pu.used || pu.minute < from || pu.minute > O2)
                continue;
            last = &pu;
            // Keeps later punches for the next period. If the first one ends at 12:00 and its
            // window closes at 14:00, punches at 12:01 and 13:50 give 12:01 as check-out and leave
            // 13:50 free.
            if (periodsOfDay_ >= 2 && pu.minute >= E)
                break;
        }
        if (last)
            Take(out_, *last, T().checkOut);
    }

    // Claims the punch for this end and fills the actual columns, with no rule applied yet. Once
    // it is marked used, later shifts and overtime pass over it.
    void Take(End& end, AttPunch& punch, const std::string& status)
    {
        const ShiftEnd& r = end.rules;
        end.actual = punch.minute;
        punch.used = true;
        AddPunchRow(ctx_, punch.time, WithText(status, p_.name), T().normal);
        r2_.*r.punchText = r7_.*r.actualText = CivilHM(punch.minute);
        const int64_t off = end.Deviation(punch.minute);
        // Replaces the initial -1, so a punctual punch reads as 0 and stays distinct from a
        // missing one.
        r7_.*r.actualDeviation = off > 0 ? ToInt(off) : 0;
        r7_.*r.actualCount = off > 0 ? 1 : 0;
    }

    // 7 and 8. The counted check-in or check-out under the attendance rules.
    void CountEnd(End& end)
    {
        const ShiftEnd& r = end.rules;
        if (end.actual) {
            const int64_t off = end.Deviation(*end.actual);
            // A time on the right side of the bound is kept as punched: arriving at 08:50 for
            // 09:00 counts from 08:50. The absence limit is tested before the grace, so it wins
            // where the two overlap.
            if (off <= 0) {
                end.counted = *end.actual;
            } else if (v_.*r.absentOn == 1 && off > 60LL * (v_.*r.absentMinutes)) {
                // too late (early) for one arrival (leave): counts as a missing punch
            } else if (off <= 60LL * (v_.*r.grace)) {
                // With a grace of 5 minutes, a punch at 09:04 for 09:00 is 240 seconds off, within
                // 300, and counts as 09:00. It adds nothing to the late total but still gets an
                // exception row.
                end.counted = end.bound;
                end.graced = true;
                Exception(end, T().*r.gracedText);
            } else {
                // Beyond the grace the full deviation counts, not just the part above it: 09:20
                // for 09:00 adds 1200 seconds.
                end.counted = *end.actual;
                CountDeviation(end, off);
                Exception(end, CivilHMS(*end.actual));
            }
        } else if (v_.*r.missingOn != 1) {
            // With the rule off, a missing punch is taken as punctual, provided the other punch
            // exists; Run drops both counted times when neither does.
            end.counted = end.bound;
        } else if (v_.*r.missingMode == 0) {
            // Mode 0 assumes a default deviation: 30 minutes at an 18:00 end give 18:00 - 30 =
            // 17:30, because the direction is -1. Another mode leaves the end uncounted, which
            // CountMissingPunches records as absence.
            const int64_t off = 60LL * (v_.*r.missingMinutes);
            end.counted = end.bound + r.direction * off;
            CountDeviation(end, off);
            Exception(end, Printf((T().*r.defaultText).c_str(), v_.*r.missingMinutes));
        }
    }

    void CountDeviation(const End& end, int64_t off)
    {
        r2_.*end.rules.deviationText = FormatAttDuration(off);
        ctx_.totals.r3.*end.rules.deviationTotal += ToInt(off);
    }

    // 9. The counted punch in tb_REPORT_7, with the remark of its deviation (the check-out's
    // replaces the check-in's).
    void WriteCountedEnd(const End& end)
    {
        const ShiftEnd& r = end.rules;
        if (!end.counted)
            return;
        r7_.*r.countedText = CivilHM(*end.counted);
        // Measured from the counted time, not the punch: a graced end sits on its bound and gives
        // 0, while a default for a missing punch gives its full minutes.
        const int64_t off = end.Deviation(*end.counted);
        if (off > 0) {
            r7_.*r.countedDeviation = ToInt(off);
            r7_.*r.countedCount = 1;
            r7_.DETAIL = WithText(T().*r.detailText, FormatAttDuration(off));
        } else {
            r7_.*r.countedDeviation = 0;
        }
    }

    // 10. Lateness and early leave that lie wholly in leave or the break are excused.
    void ExcuseByLeaveOrBreak()
    {
        // Only leave with a report column can excuse, hence classPieces_ and not allPieces_.
        AttIntervalList cover = classPieces_;
        if (useBreak_)
            cover.push_back(MakeAttInterval(B1, B2));
        for (const End* end : {&in_, &out_}) {
            const ShiftEnd& r = end->rules;
            if (!end->actual || end->Deviation(*end->actual) <= 0)
                continue;
            AttIntervalList tested{end->DeviationSpan()};
            // The cover must span the whole deviation. Arriving at 10:00 for 09:00 is excused by
            // leave from 09:00 to 10:00, but not by leave that ends at 09:30.
            if (IsCoveredByAttIntervals(cover, tested)) {
                // Only the columns of this row change; the counted times that later steps read
                // stay as CountEnd left them.
                r7_.*r.countedText = r7_.*r.actualText;
                r7_.*r.countedDeviation = 0;
                r7_.*r.countedCount = 0;
            }
        }
    }

    // 11. Gaps: what of the shift no punch span, rule, break, grace or leave covers.
    void FindGaps()
    {
        AttIntervalList cover = classPieces_;
        // One punch alone proves no presence, so the span needs both. It uses the actual punches,
        // not the times the rules supplied.
        if (in_.actual && out_.actual)
            cover.push_back(MakeAttInterval(*in_.actual, *out_.actual));
        // Lateness up to the absence limit is no gap. With a limit of 60 minutes, a shift from
        // 09:00 and an arrival at 10:30, the cover reaches 10:00, and 10:00 to 10:30 remains as a
        // gap.
        if (v_.onceLateAbsentOn == 1)
            cover.push_back(MakeAttInterval(S, S + 60LL * v_.onceLateAbsentMinutes));
        if (v_.onceEarlyAbsentOn == 1)
            cover.push_back(MakeAttInterval(E - 60LL * v_.onceEarlyAbsentMinutes, E));
        if (useBreak_)
            cover.push_back(MakeAttInterval(B1, B2));
        if (kGraceCountsAsAttended) {
            for (const End* end : {&in_, &out_})
                if (end->graced) {
                    const AttInterval span = end->DeviationSpan();
                    cover.push_back(MakeAttInterval(span.start, span.end));
                }
        }
        AttIntervalList remainder;
        AttIntervalList tested{shiftSpan_};
        // A true result ends the step without a gap. The lines below read the first remaining
        // interval, so they depend on a false result leaving at least one.
        if (shiftSpan_.deleted || SubtractAttIntervals(cover, remainder, tested))
            return;
        gap_ = true;
        // A gap makes the shift an absence, and the late and early counts are cleared so that it
        // isn't counted under two headings.
        r7_.CHULI_QUEQIN_CI = 1;
        r7_.CHULI_CHIDAO_CI = 0;
        r7_.CHULI_ZAOTUI_CI = 0;
        char buf[256];
        // Gives the number of gaps but the times of the first one alone, and replaces any remark
        // about lateness.
        std::snprintf(buf, sizeof buf, T().gapDetail.c_str(), static_cast<int>(remainder.size()),
                      CivilHMS(remainder[0].start).c_str(), CivilHMS(remainder[0].end).c_str());
        r7_.DETAIL = buf;
    }

    // 12. Time attended: the time due less personal and sick leave, or with a gap the paid leave.
    void CountTimeAttended()
    {
        if (!gap_) {
            // Leave classes 2 and 3 are the ones subtracted; leave of other classes counts as
            // attended. With 28800 seconds due and two hours of class 2, 21600 remain.
            const int64_t sick = r7_.leave[AttLeaveColumnOfClass(2)].TIME + r7_.leave[AttLeaveColumnOfClass(3)].TIME;
            r7_.SHIJICHUQINTIME = due_ >= sick ? ToInt(due_ - sick) : 0;
        } else {
            r7_.SHIJICHUQINTIME = paidTotal_ > 0 ? ToInt(paidTotal_) : 0;
        }
    }

    // 13. Missing punches as counted.
    void CountMissingPunches()
    {
        // Tests the counted times, so an end filled in by a rule passes, while a punch beyond the
        // absence limit counts as missing.
        if (in_.counted && out_.counted) {
            ctx_.totals.r3.SHIDAO += 1;
            return;
        }
        ctx_.totals.r3.KUANGGONG += 1;
        AddException(1, 0, 0, in_.counted ? T().noCheckOut : out_.counted ? T().noCheckIn : T().noPunches);
    }

    // 14. Work time and standard time, written together when both punches count and the check-out
    // is not before the check-in. A period whose end lies before its start counts no duration.
    void CountWorkTime()
    {
        const MaybeTime& CI = in_.counted;
        const MaybeTime& CO = out_.counted;
        const bool counted = CI && CO && *CO >= *CI;
        if (counted) {
            int64_t deducted = leaveTotal_;
            if (kWorkTimeDeductsLeaveInsideSpanOnly) {
                deducted = 0;
                const AttInterval worked{*CI, *CO, false};
                for (const AttInterval& piece : allPieces_) {
                    AttInterval inside;
                    // Leave from 09:00 to 10:00 with punches at 10:00 and 18:00 lies outside the
                    // worked span. Deducting it would remove an hour that the span doesn't
                    // contain.
                    if (IntersectAttIntervals(piece, worked, inside))
                        deducted += LeaveLength(inside, useBreak_, S, B1, B2, E);
                }
            }
            int64_t w = *CO - *CI - deducted;
            // Scales the span to the period's recorded minutes. A shift of 32400 seconds recorded
            // as 480 minutes loses 32400 - 28800 = 3600, so full attendance yields 8 hours. With 0
            // recorded minutes the span is kept as it is.
            if (p_.workMins != 0)
                w -= AttSpanSeconds(S, E) - 60LL * p_.workMins;
            w = reversed_ ? 0 : std::max<int64_t>(w, 0);
            r2_.WORKTIME = FormatAttDuration(w);
            ctx_.totals.r3.WORKTIME += ToInt(w);
        }
        if (!kStandardTimeOnlyWithWorkTime || counted) {
            // The standard depends on the period and the leave, not on the punches: the recorded
            // minutes if given, else the whole span.
            int64_t standard = (p_.workMins != 0 ? 60LL * p_.workMins : AttSpanSeconds(S, E)) - leaveTotal_;
            r2_.WORKTIME_gu = FormatAttDuration(reversed_ ? 0 : std::max<int64_t>(standard, 0));
        }
    }

    // 15. The shift's rows and its part of the person's totals.
    void WriteRows()
    {
        // Set last so that it replaces any remark the earlier steps left.
        if (reversed_)
            r7_.DETAIL = T().reversed;
        r7_.CUSTOMKEY = AttReport7Key(ctx_.person.userId, dayText_);
        if (!ctx_.sink.AddReport2(r2_))
            ++ctx_.failures;
        if (!ctx_.sink.AddReport7(r7_))
            ++ctx_.failures;
        _stAttReport6Row& r6 = ctx_.totals.r6;
        r6.YINGDAO_CI += 1;
        r6.YINGDAO_TIME += r7_.YINGCHUQINTIME;
        // A shift counts as attended when it has no gap, even if it was late or ended early.
        r6.SHIDAO_CI += r7_.CHULI_QUEQIN_CI == 0 ? 1 : 0;
        r6.SHIDAO_TIME += r7_.SHIJICHUQINTIME;
        r6.QUEQIN_CI += r7_.CHULI_QUEQIN_CI;
        r6.CHIDAO_CI += r7_.CHULI_CHIDAO_CI;
        r6.ZAOTUI_CI += r7_.CHULI_ZAOTUI_CI;
        for (int k = 1; k <= kAttLeaveClassCount; ++k)
            *AttReport6LeaveTime(r6, k) += r7_.leave[AttLeaveColumnOfClass(k)].TIME;
        // -1 means that no counted time was written for this end; adding it would take a second
        // off the total.
        if (r7_.CHULI_CHI_DAO_TIME >= 0)
            r6.CHI_DAO_TIME += r7_.CHULI_CHI_DAO_TIME;
        if (r7_.CHULI_ZAO_TUI_TIME >= 0)
            r6.ZAO_TUI_TIME += r7_.CHULI_ZAO_TUI_TIME;
    }

    // An exception row of the shift (tb_REPORT_5) for a late (early) end.
    void Exception(const End& end, const std::string& detail)
    {
        AddException(0, end.rules.direction > 0 ? 1 : 0, end.rules.direction < 0 ? 1 : 0, detail);
    }

    void AddException(int kuanggong, int late, int early, const std::string& detail)
    {
        _stAttReport5Row r5;
        r5.USERID = ctx_.person.userId;
        r5.YEARDATE = dayText_;
        r5.DEPTNAME = ctx_.person.deptName;
        r5.NAME = ctx_.person.name;
        r5.TIME = p_.startText + "-" + p_.endText;
        r5.KUANGGONG = kuanggong;
        r5.LATE = late;
        r5.EARLY = early;
        r5.DETAIL = detail;
        // The key is made from the row itself, so the other fields must be filled in before this.
        r5.CUSTOMKEY = AttReport5Key(r5);
        if (!ctx_.sink.AddReport5(r5))
            ++ctx_.failures;
    }

    AttDayContext& ctx_;
    const _stAttSetting& v_;
    const AttPeriod& p_;
    const size_t periodsOfDay_;
    // Members are initialised in the order of declaration, whatever the constructor's list says: S
    // and E must stay above reversed_, shiftSpan_, in_ and out_, which are computed from them.
    const std::string dayText_;
    // The period on the day: start, end, check-in and check-out windows, break.
    const int64_t S, E, I1, I2, O1, O2;
    const bool useBreak_;
    const int64_t B1, B2;
    const bool reversed_;  // the period ends before it starts
    const AttInterval shiftSpan_;

    _stAttReport2Row r2_;
    _stAttReport7Row r7_;
    int64_t due_ = 0;
    AttIntervalList classPieces_;  // leave pieces of the classes 1..11
    AttIntervalList allPieces_;    // every leave piece
    int64_t leaveTotal_ = 0, paidTotal_ = 0;
    bool hasLeave_ = false;
    End in_, out_;
    bool gap_ = false;
};

}  // namespace

void EvaluateAttShift(AttDayContext& ctx, int64_t day, const AttPeriod& p, const std::vector<AttLeaveEntry>& leave,
                      std::vector<AttPunch>& punches, size_t periodsOfDay)
{
    // A fresh object for each shift, so that no counted time or gap carries over; shifts affect
    // each other through the context and the used flags alone.
    ShiftEvaluation(ctx, day, p, periodsOfDay).Run(leave, punches);
}

// Matches one overtime piece with the punches the shifts left over and writes a single tb_REPORT_7
// row. The person's totals are not touched, and the grace and missing-punch rules don't apply
// here.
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
    // The midpoint separates arrivals from departures: for 18:00 to 20:00, punches up to 19:00 may
    // be the check-in and those from 19:00 on the check-out. One exactly at 19:00 can serve as
    // either, but not both.
    const int64_t M = s + (e - s) / 2;

    // Check-in: the last punch not after the start, else the first one after it (up to M).
    AttPunch* in = nullptr;
    for (AttPunch& pu : punches) {
        if (pu.used)
            continue;
        if (pu.minute > M)
            break;
        // Each earlier punch replaces the one before it, so 17:40, 17:55 and 18:05 for an 18:00
        // start give 17:55. The first punch after the start is used only if none came before.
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
            AddPunchRow(ctx, in->time, T().overtimeIn, T().overtimeRecord);
            r7.SHIJI_CHI_DAO_TIME = 0;
        } else {
            AddPunchRow(ctx, in->time, T().overtimeInLate, T().overtimeRecord);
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
        // For an end at 20:00, punches at 19:50, 20:05 and 20:30 give 20:05; the 20:30 one stays
        // unused.
        if (pu.minute >= e)
            break;
    }
    if (out) {
        out->used = true;
        if (out->minute < e) {
            AddPunchRow(ctx, out->time, T().overtimeOutEarly, T().overtimeRecord);
            r7.SHIJI_ZAO_TUI_TIME = ToInt(e - out->minute);
            r7.SHIJI_ZAOTUI_CI = 1;
        } else {
            AddPunchRow(ctx, out->time, T().overtimeOut, T().overtimeRecord);
            r7.SHIJI_ZAO_TUI_TIME = 0;
        }
        r7.SHIJI_CHECKOUTTIME = CivilHM(out->minute);
    }

    const int q = (r7.SHIJI_CHIDAO_CI || r7.SHIJI_ZAOTUI_CI) ? 1 : 0;
    // Actual and counted columns get the same values, as no rule stands between them for overtime.
    r7.SHIJI_QUEQIN_CI = r7.CHULI_QUEQIN_CI = q;
    r7.CHULI_CHIDAO_CI = r7.SHIJI_CHIDAO_CI;
    r7.CHULI_ZAOTUI_CI = r7.SHIJI_ZAOTUI_CI;
    if (q) {
        r7.DETAIL = T().overtimeNotMet;
    } else {
        // Time is credited in full or not at all: a check-in at 18:05 for 18:00 sets the late
        // count, and this line is then skipped.
        r7.SHIJICHUQINTIME = r7.YINGCHUQINTIME;
        r7.DETAIL = T().overtimeMet;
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
        // The seconds are cut off for the comparisons, so 09:00:59 is on time for 09:00. The
        // original text is kept for the rows.
        punches.push_back(AttPunch{t, at - SplitAttTime(at).second, false});
    }
    // Duplicates: the same HH:MM as the punch before.
    for (size_t i = 1; i < punches.size(); ++i) {
        // Compares with the direct neighbour, itself perhaps a duplicate, so of three punches in
        // one minute the first stays usable and the other two are marked.
        if (!punches[i].used && punches[i].time.compare(11, 5, punches[i - 1].time, 11, 5) == 0) {
            punches[i].used = true;
            AddPunchRow(ctx, punches[i].time, "", T().duplicate);
        }
    }
    // Periods are served in the order given, and an earlier one has first choice of the punches.
    // The period count tells the check-out search whether to spare punches for others.
    for (const AttPeriod& p : input.periods)
        EvaluateAttShift(ctx, input.day, p, input.leave, punches, input.periods.size());
    // On a day with neither shifts nor overtime the punches are reported as unscheduled. Marking
    // them used keeps the last loop from reporting them again as leftover.
    if (input.periods.empty() && input.overtime.empty()) {
        for (AttPunch& pu : punches) {
            if (!pu.used) {
                pu.used = true;
                AddPunchRow(ctx, pu.time, "", T().unscheduled);
            }
        }
    }
    // Runs after the shifts, so overtime sees just the punches they didn't take.
    for (const AttInterval& piece : input.overtime)
        EvaluateAttOvertime(ctx, input.day, piece, punches);
    for (AttPunch& pu : punches) {
        if (!pu.used) {
            pu.used = true;
            AddPunchRow(ctx, pu.time, "", T().leftover);
        }
    }
}

// Writes the person's total rows and one row for each leave. Call it once, after the last day has
// been computed, because it reads totals that ComputeAttDay is still adding to.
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
    // Has to be set before the row is handed over, and after the last shift has added its time.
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
        // A leave without start and end texts can't fill a row, so it is passed over.
        if (it == leaveTexts.end())
            continue;
        items.push_back(Item{it->second.first, it->second.second, uid, seconds});
    }
    // Starts are compared as text, which follows time as long as they share one layout with the
    // year first; the UID settles ties and keeps the order the same from run to run.
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.start != b.start ? a.start < b.start : a.uid < b.uid; });
    for (const Item& i : items) {
        _stAttReport4Row r4;
        r4.USERID = ctx.person.userId;
        r4.NAME = ctx.person.name;
        // The last eight characters of a date and time are HH:MM:SS; a shorter text is used whole,
        // since the subtraction would wrap around.
        r4.STARTTIME = i.start.size() >= 8 ? i.start.substr(i.start.size() - 8) : i.start;
        r4.ENDTIME = i.end.size() >= 8 ? i.end.substr(i.end.size() - 8) : i.end;
        r4.VALIDTIME = FormatAttDuration(i.seconds);
        r4.ATTENDANCEDATE = i.start.substr(0, 10);
        if (!ctx.sink.AddReport4(r4))
            ++ctx.failures;
    }
}
