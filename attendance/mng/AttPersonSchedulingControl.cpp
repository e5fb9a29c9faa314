#include "attendance/mng/AttPersonSchedulingControl.h"

#include <chrono>

#include "attendance/db/AttLists.h"
#include "attendance/mng/AttHolidayMng.h"
#include "platform/text/Counted.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"

namespace {
// Sets the old token and puts a fresh one in its place.
std::shared_ptr<AttCancel> Replace(std::shared_ptr<AttCancel>& slot)
{
    if (slot) slot->store(true);
    slot = std::make_shared<AttCancel>(false);
    return slot;
}
}  // namespace

CAttPersonSchedulingControl* CAttPersonSchedulingControl::GetInstance()
{
    // Never destroyed, not even by exit().
    static CAttPersonSchedulingControl* instance = new CAttPersonSchedulingControl;
    return instance;
}

void CAttPersonSchedulingControl::SetCallbacks(StaffRowCallback staffRow, CalendarReadyCallback calendarReady,
                                               ScheduleChangedCallback scheduleChanged)
{
    std::lock_guard lock(m_mutex);
    pfnStaffRow = std::move(staffRow);
    pfnCalendarReady = std::move(calendarReady);
    pfnScheduleChanged = std::move(scheduleChanged);
}

void CAttPersonSchedulingControl::SetJobStartHook(std::function<void(uint64_t job)> hook)
{
    std::lock_guard lock(m_mutex);
    m_jobStartHook = std::move(hook);
}

void CAttPersonSchedulingControl::Start(const char* name, uint64_t job, std::function<void()> body,
                                        std::function<void()> onRefused)
{
    std::function<void(uint64_t)> hook;
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
        hook = m_jobStartHook;
    }
    auto done = [this] {
        std::lock_guard lock(m_mutex);
        --m_running;
        m_idle.notify_all();
    };
    if (!plat::StartWorker(name, [body = std::move(body), done, hook, job] {
            // The count drops also when the body throws (StartWorker logs the exception).
            struct End {
                std::function<void()> f;
                ~End() { f(); }
            } end{done};
            if (hook) hook(job);
            body();
        })) {
        done();
        onRefused();
    }
}

bool CAttPersonSchedulingControl::WaitIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (m_calendarCancel) m_calendarCancel->store(true);
    if (m_staffCancel) m_staffCancel->store(true);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_running == 0; });
}

uint64_t CAttPersonSchedulingControl::RequestStaffOverview(const char* deptUid, const char* startDate, const char* endDate)
{
    AttTime first = 0, last = 0;
    if (!ParseAttRange(startDate, endDate, first, last)) return 0;
    const uint64_t job = m_nextJob++;
    std::shared_ptr<AttCancel> cancel;
    StaffRowCallback deliver;
    {
        std::lock_guard lock(m_mutex);
        m_staffJob = job;
        cancel = Replace(m_staffCancel);
        deliver = pfnStaffRow;
    }
    StaffOverview overview{deptUid ? deptUid : "", startDate, endDate, 0, {}};
    Start(
        "staff overview", job,
        [this, job, cancel, deliver, overview]() mutable {
            int rc = CountDeptSchedulePersons(overview.deptUid.c_str(), overview.total, &overview.anchors);
            if (cancel->load()) return;  // a newer request stopped it
            {
                std::lock_guard lock(m_mutex);
                if (job != m_staffJob) return;  // overtaken by a newer request
                m_staff = overview;
            }
            if (deliver) deliver(job, rc, overview);
        },
        [deliver, job, overview] {
            if (deliver) deliver(job, SQLITE_ERROR, {overview.deptUid, overview.startDate, overview.endDate, 0, {}});
        });
    return job;
}

int CAttPersonSchedulingControl::StaffRows(const StaffOverview& overview, int first, int n,
                                          std::vector<_stAttScheduleOverview>& out)
{
    return ListDeptScheduleOverview(overview.deptUid.c_str(), overview.startDate.c_str(), overview.endDate.c_str(), first,
                                    n, [&out](const _stAttScheduleOverview& r) { out.push_back(r); }, nullptr,
                                    &overview.anchors);
}

bool CAttPersonSchedulingControl::GetStaffRow(int index, _stAttScheduleOverview& out) const
{
    StaffOverview overview;
    {
        std::lock_guard lock(m_mutex);
        overview = m_staff;
    }
    if (index < 0 || index >= overview.total) return false;
    std::vector<_stAttScheduleOverview> rows;
    if (StaffRows(overview, index, 1, rows) != SQLITE_OK || rows.empty()) return false;
    out = rows.front();
    return true;
}

uint64_t CAttPersonSchedulingControl::RequestCalendar(const char* startDate, const char* endDate,
                                                      const _stAttScheduleOverview& person)
{
    AttCalendarInput in;
    if (!ParseAttRange(startDate, endDate, in.first, in.last)) return 0;
    in.person = person;
    AttHolidaySpans holidays = CAttHolidayMng::GetInstance()->GetHolidaySpans();
    const uint64_t job = m_nextJob++;
    std::shared_ptr<AttCancel> cancel;
    CalendarReadyCallback deliver;
    {
        std::lock_guard lock(m_mutex);
        m_calendarJob = job;
        cancel = Replace(m_calendarCancel);
        deliver = pfnCalendarReady;
    }
    std::string start = startDate, end = endDate;
    Start(
        "calendar", job,
        [this, job, cancel, deliver, start, end, in = std::move(in), holidays = std::move(holidays)]() mutable {
            CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
            int rc = SQLITE_OK;
            if (!in.person.NUM_OF_RUN_UID.empty())
                rc = db->ListNumRunDeils(in.person.NUM_OF_RUN_UID.c_str(), 0, true,
                                         [&in](const _stAttNumRunDeil& d) { in.dayRows.push_back(d); }, cancel.get());
            int trc = db->QueryUserTempSchedules(in.person.USERUID.c_str(), start.c_str(), end.c_str(),
                                                 [&in](const _stAttUserTempSchView& t) { in.tempRows.push_back(t); },
                                                 cancel.get());
            if (rc == SQLITE_OK) rc = trc;
            std::vector<_stAttCalendarEntry> calendar = BuildCalendar(in, holidays, cancel.get());
            if (cancel->load()) return;  // a newer request stopped it
            {
                std::lock_guard lock(m_mutex);
                if (job != m_calendarJob) return;
                m_calendar = calendar;
                m_calendarShown = job;
            }
            if (deliver) deliver(job, rc, calendar);
        },
        [deliver, job] {
            if (deliver) deliver(job, SQLITE_ERROR, {});
        });
    return job;
}

uint64_t CAttPersonSchedulingControl::GetCalendar(std::vector<_stAttCalendarEntry>& out) const
{
    std::lock_guard lock(m_mutex);
    out = m_calendar;
    return m_calendarShown;
}

int CAttPersonSchedulingControl::AssignSchedule(_stAttUserOfRun row)
{
    bool deleteFailed = false;
    int rc = CVXAttendanceDB::GetInstance()->ReplaceUserOfRun(row, &deleteFailed);
    return deleteFailed ? 2 : rc;
}

void CAttPersonSchedulingControl::ClearPendingTempSchedules()
{
    std::lock_guard lock(m_mutex);
    m_pending.clear();
}

void CAttPersonSchedulingControl::AddPendingTempSchedule(const _stAttUserTempSch& row)
{
    std::lock_guard lock(m_mutex);
    m_pending.push_back(row);
}

uint64_t CAttPersonSchedulingControl::InsertTempSchedulesJob()
{
    std::vector<_stAttUserTempSch> rows;
    {
        std::lock_guard lock(m_mutex);
        rows = m_pending;
    }
    return RequestTempScheduleChange(std::move(rows), CVXAttendanceDB::kTempAddPeriod);
}

uint64_t CAttPersonSchedulingControl::RequestTempScheduleChange(std::vector<_stAttUserTempSch> rows,
                                                                CVXAttendanceDB::TempDayChange change)
{
    const size_t n = rows.size();
    return StartTempScheduleChange(
        [rows = std::move(rows), next = size_t{0}](_stAttUserTempSch& row) mutable {
            if (next >= rows.size()) return false;
            row = rows[next++];
            return true;
        },
        n, change);
}

uint64_t CAttPersonSchedulingControl::RequestTempScheduleChange(std::vector<std::string> userUids,
                                                                std::vector<std::string> dates, std::string periodUid,
                                                                CVXAttendanceDB::TempDayChange change)
{
    const size_t n = userUids.size() * dates.size();
    return StartTempScheduleChange(
        [userUids = std::move(userUids), dates = std::move(dates), periodUid = std::move(periodUid),
         k = size_t{0}](_stAttUserTempSch& row) mutable {
            if (dates.empty() || k >= userUids.size() * dates.size()) return false;
            row = {userUids[k / dates.size()], dates[k % dates.size()], periodUid};
            ++k;
            return true;
        },
        n, change);
}

uint64_t CAttPersonSchedulingControl::StartTempScheduleChange(std::function<bool(_stAttUserTempSch&)> next, size_t rows,
                                                              CVXAttendanceDB::TempDayChange change)
{
    const uint64_t job = m_nextJob++;
    ScheduleChangedCallback deliver;
    {
        std::lock_guard lock(m_mutex);
        deliver = pfnScheduleChanged;
    }
    Start(
        "temporary schedules", job,
        [job, deliver, change, rows, next = std::move(next)] {
            int rc = CVXAttendanceDB::GetInstance()->ApplyUserTempScheduleDays(next, change);
            if (rc != SQLITE_OK)
                plat::Log("temporary schedules (%s) not changed: %d %s", Counted(rows, "row", "rows").c_str(), rc,
                          CVXAttendanceDB::GetLastErrorText());
            if (deliver) deliver(job, rc);
        },
        [deliver, job] {
            if (deliver) deliver(job, SQLITE_ERROR);
        });
    return job;
}

uint64_t CAttPersonSchedulingControl::RequestClearSchedule(const _stAttUserTempSch& clearTemplate, const char* startDate,
                                                           const char* endDate)
{
    AttTime first = 0, last = 0;
    if (!ParseAttRange(startDate, endDate, first, last)) return 0;
    std::vector<_stAttUserTempSch> rows;
    for (AttTime day = first; day <= last; day += 86400) rows.push_back({clearTemplate.USERUID, FormatAttDate(day), ""});
    return RequestTempScheduleChange(std::move(rows), CVXAttendanceDB::kTempNoPeriods);
}
