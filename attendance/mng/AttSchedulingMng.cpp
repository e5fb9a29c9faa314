/*
 * Keeps schedules with their days in a cached list and changes them in step with the database. A
 * UID form takes m_changeLock, runs its statement and then alters the cached entry; the position
 * forms turn the position into a UID and call it. Look-ups go around that lock and get copies from
 * m_cache. Cached day rows hold times taken from periods, so the time-period manager calls
 * ReloadAllDays after a change of its own, while a new day asks that manager for its period.
 */
#include "attendance/mng/AttSchedulingMng.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "attendance/db/AttDate.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "platform/text/Counted.h"
#include "platform/win/Log.h"

namespace {

// Turns the exception ParseAttTime throws for unreadable text into false, so that one bad row does
// not end a whole comparison.
bool TimeOfDay(const std::string& text, AttTime& out)
{
    try {
        out = ParseAttTime(text.c_str());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

auto SameUid(const std::string& uid)
{
    return [uid](const _stAttNumRunEntry& e) { return e.run.UID == uid; };
}

// The day rows of one schedule, as the database orders them.
int ReadDays(const std::string& uid, std::vector<_stAttNumRunDeil>& out)
{
    out.clear();
    return CVXAttendanceDB::GetInstance()->ListNumRunDeils(uid.c_str(), 1, true,
                                                           [&out](const _stAttNumRunDeil& d) { out.push_back(d); });
}

}  // namespace

// Two spans cross when neither ends before the other starts. With 08:00 to 12:00 placed, 11:30 to
// 13:00 crosses, as 08:00 <= 13:00 and 11:30 <= 12:00; 12:01 to 13:00 does not, as 12:01 <= 12:00
// is false.
bool IsPeriodCrossed(int days, const _stAttSchClass& period, const std::vector<_stAttNumRunDeil>& dayRows)
{
    AttTime newStart = 0, newEnd = 0;
    if (!TimeOfDay(period.STARTTIME, newStart) || !TimeOfDay(period.ENDTIME, newEnd)) return false;
    for (const auto& row : dayRows) {
        if (row.DAYS != days) continue;
        AttTime oldStart = 0, oldEnd = 0;
        if (!TimeOfDay(row.STARTTIME, oldStart) || !TimeOfDay(row.ENDTIME, oldEnd)) continue;
        if (oldStart <= newEnd && newStart <= oldEnd) return true;
    }
    return false;
}

CAttSchedulingMng* CAttSchedulingMng::GetInstance()
{
    static CAttSchedulingMng* instance = new CAttSchedulingMng;  // never destroyed, not even by exit()
    return instance;
}

CAttSchedulingMng::CAttSchedulingMng() { Load(); }

int CAttSchedulingMng::Load()
{
    // The schedules first, then each one's days; the new cache replaces the old one in one step.
    std::lock_guard change(m_changeLock);
    std::vector<_stAttNumRunEntry> fresh;
    // Each schedule starts with an empty day list, which the loop below fills with a query of its
    // own once the list of schedules is complete.
    int rc = CVXAttendanceDB::GetInstance()->ListNumRuns(2, true, [&fresh](const _stAttNumRun& r) { fresh.push_back({r, {}}); });
    for (auto& entry : fresh)
        if (int drc = ReadDays(entry.run.UID, entry.days); drc != 0 && rc == 0) rc = drc;
    m_cache.Assign(std::move(fresh));
    return rc;
}

int CAttSchedulingMng::ReloadAllDays()
{
    std::lock_guard change(m_changeLock);
    return ReloadDaysLocked();
}

// Reads outside the cache lock and then writes the result in one Update, so readers are not held
// up by the queries. m_changeLock is a plain std::mutex: a caller that already holds it must come
// here, since ReloadAllDays would lock it a second time.
int CAttSchedulingMng::ReloadDaysLocked()
{
    std::vector<std::string> uids;
    for (const auto& e : m_cache.Copy()) uids.push_back(e.run.UID);
    int rc = 0;
    std::map<std::string, std::vector<_stAttNumRunDeil>> days;
    for (const auto& uid : uids)
        if (int drc = ReadDays(uid, days[uid]); drc != 0 && rc == 0) rc = drc;
    if (auto hook = m_daysReadHook) hook();
    // Days are matched by UID and not by position, and the run beside them is left untouched.
    m_cache.Update([&days](std::vector<_stAttNumRunEntry>& all) {
        for (auto& e : all)
            if (auto it = days.find(e.run.UID); it != days.end()) e.days = it->second;
    });
    return rc;
}

bool CAttSchedulingMng::GetSchedules(std::vector<_stAttNumRunEntry>& out) const
{
    out = m_cache.Copy();
    return true;
}

bool CAttSchedulingMng::GetScheduleAt(int index, _stAttNumRunEntry& out) const { return m_cache.At(index, out); }

int CAttSchedulingMng::FindScheduleIndex(const char* uid) const { return uid ? m_cache.IndexOf(SameUid(uid)) : -1; }

bool CAttSchedulingMng::FindSchedule(const char* uid, _stAttNumRunEntry& out) const
{
    return uid && m_cache.Find(SameUid(uid), out);
}

// The empty string doubles as "no such position", which the position forms test before they go on.
std::string CAttSchedulingMng::UidAt(int index) const
{
    _stAttNumRunEntry e;
    return m_cache.At(index, e) ? e.run.UID : std::string();
}

int CAttSchedulingMng::AddSchedule(_stAttNumRun& run)
{
    std::lock_guard change(m_changeLock);
    int rc = CVXAttendanceDB::GetInstance()->InsertNumRun(run);
    if (rc != 0) return rc;
    m_cache.Append({run, {}});
    return 0;
}

int CAttSchedulingMng::ModifySchedule(int index, _stAttNumRun& run)
{
    // The position is resolved before the change lock is taken. ModifyScheduleByUid therefore
    // looks the UID up again under the lock and answers NoSuchRow if the schedule went in between.
    std::string uid = UidAt(index);
    if (uid.empty()) return -1;
    run.UID = uid;  // the caller cannot change a UID
    return ModifyScheduleByUid(run).Legacy();
}

AttChange CAttSchedulingMng::ModifyScheduleByUid(const _stAttNumRun& run)
{
    std::lock_guard change(m_changeLock);
    if (FindScheduleIndex(run.UID.c_str()) < 0) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->UpdateNumRun(run);
    if (rc != 0) return AttChange::FromCode(rc);
    // Replaces just the run; assigning a whole new entry would lose the cached days.
    m_cache.ChangeFirst(SameUid(run.UID), [&](_stAttNumRunEntry& e) { e.run = run; });
    return {};
}

store::AsReadAnswer CAttSchedulingMng::ReadSchedule(const std::string& uid, _stAttNumRun& out, std::string& stamp)
{
    // Held across the read as well, so that an older answer cannot land in the cache on top of a
    // change made after it was read.
    std::lock_guard change(m_changeLock);
    const store::AsReadAnswer read = CVXAttendanceDB::GetInstance()->ReadNumRun(uid, out, stamp);
    if (read.kind == store::AsReadAnswer::kGone) m_cache.EraseFirst(SameUid(uid));
    else if (read.kind == store::AsReadAnswer::kDone)
        m_cache.ChangeFirst(SameUid(uid), [&](_stAttNumRunEntry& e) { e.run = out; });
    return read;
}

store::AsReadAnswer CAttSchedulingMng::WriteSchedule(const _stAttNumRun& edited, const _stAttNumRun& shown,
                                                     const std::string& asRead)
{
    std::lock_guard change(m_changeLock);
    const store::AsReadAnswer written = CVXAttendanceDB::GetInstance()->WriteNumRun(edited, shown, asRead);
    if (written.kind == store::AsReadAnswer::kGone) m_cache.EraseFirst(SameUid(shown.UID));
    // The entry keeps the UID of the row that was shown, whatever edited carries, and its days
    // stay.
    if (written.kind == store::AsReadAnswer::kDone)
        m_cache.ChangeFirst(SameUid(shown.UID), [&](_stAttNumRunEntry& e) { e.run = edited, e.run.UID = shown.UID; });
    return written;
}

int CAttSchedulingMng::DeleteSchedule(int index)
{
    std::string uid = UidAt(index);
    if (uid.empty()) return -1;
    return DeleteScheduleByUid(uid.c_str()).Legacy();
}

AttChange CAttSchedulingMng::DeleteScheduleByUid(const char* uid)
{
    std::lock_guard change(m_changeLock);
    // FindScheduleIndex gives -1 for a null uid, so null ends here and never reaches the log or
    // SameUid, which would build a std::string from it.
    if (FindScheduleIndex(uid) < 0) return AttChange::NoSuchRow();
    AttChange result = AttChange::FromDeleteCode(CVXAttendanceDB::GetInstance()->DeleteNumRun(uid));
    if (result.kind == AttChange::kInUse)
        plat::Log("schedule %s is assigned to %s and stays", uid, Counted(result.count, "person", "persons").c_str());
    if (result.Ok()) m_cache.EraseFirst(SameUid(uid));
    return result;
}

int CAttSchedulingMng::AddDay(int index, _stAttNumRunDeil& day)
{
    std::string uid = UidAt(index);
    if (uid.empty()) return -1;
    day.NUM_RUNUID = uid;  // the row belongs to the schedule at that position, whatever it said
    return AddDayByUid(day).Legacy();
}

// Checks run from cheap to costly, and the first that fails decides the answer: the schedule must
// be cached, its period known, and the period clear of that day's rows. The insert comes last, so
// a refused day leaves both database and cache alone. The change lock keeps two callers from both
// passing the crossed test and then placing periods that cross each other.
AttChange CAttSchedulingMng::AddDayByUid(const _stAttNumRunDeil& day)
{
    std::lock_guard change(m_changeLock);
    _stAttNumRunEntry entry;
    if (!FindSchedule(day.NUM_RUNUID.c_str(), entry)) return AttChange::NoSuchRow();
    _stAttSchClass period;
    // This takes the time-period manager's cache lock while m_changeLock is held, which is the one
    // order allowed between the two.
    if (!CAttSchePeriodMng::GetInstance()->FindSchClass(period, day.SCHCLASSUID.c_str()))
        return {AttChange::kUnknownPeriod, 0, 0};
    if (IsPeriodCrossed(day.DAYS, period, entry.days)) return {AttChange::kCrossed, 0, 0};
    int rc = CVXAttendanceDB::GetInstance()->InsertNumRunDeil(day);
    if (rc != 0) return AttChange::FromCode(rc);
    // The cached row takes the period's times and colour from the period just found, so cache and
    // database agree without reading the period back.
    _stAttNumRunDeil row{day.NUM_RUNUID, day.DAYS, day.SCHCLASSUID, period.STARTTIME, period.ENDTIME, period.COLOR};
    m_cache.ChangeFirst(SameUid(day.NUM_RUNUID), [&](_stAttNumRunEntry& e) { e.days.push_back(row); });
    return {};
}

int CAttSchedulingMng::DeleteDay(int index, int days)
{
    std::string uid = UidAt(index);
    // Day numbers start at 0, so a negative one is turned away together with an unknown position.
    if (uid.empty() || days < 0) return -1;
    return DeleteDayByUid(uid.c_str(), days).Legacy();
}

AttChange CAttSchedulingMng::DeleteDayByUid(const char* uid, int days)
{
    std::lock_guard change(m_changeLock);
    if (days < 0 || FindScheduleIndex(uid) < 0) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->DeleteNumRunDeilDay(uid, days);
    // Runs after a failed delete too, so the cached days follow what the database holds; the
    // answer still carries the code of the delete.
    ReloadDaysLocked();
    return AttChange::FromCode(rc);
}

int CAttSchedulingMng::ClearDays(int index)
{
    std::string uid = UidAt(index);
    if (uid.empty()) return -1;
    return ClearDaysByUid(uid.c_str()).Legacy();
}

AttChange CAttSchedulingMng::ClearDaysByUid(const char* uid)
{
    std::lock_guard change(m_changeLock);
    if (FindScheduleIndex(uid) < 0) return AttChange::NoSuchRow();
    int rc = CVXAttendanceDB::GetInstance()->DeleteNumRunDeils(uid);
    if (rc != 0) return AttChange::FromCode(rc);
    // With all rows of the schedule deleted, the result is known to be empty and no reload is
    // needed.
    m_cache.ChangeFirst(SameUid(uid), [](_stAttNumRunEntry& e) { e.days.clear(); });
    return {};
}
