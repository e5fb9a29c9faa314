/*
 * Runs the scheduling work on worker threads and answers through callbacks that carry the job
 * number. Reads (staff overview, calendar) replace each other: a new request cancels the one
 * before, and a result is kept only while its job is the latest. Changes do not replace each
 * other: StartChange queues them, and each waits its turn, counts its items and writes them group
 * by group. m_mutex guards the callbacks, results, queue and running count; it is released before
 * a callback, hook or database call.
 */
#include "attendance/mng/AttPersonSchedulingControl.h"

#include <algorithm>
#include <chrono>

#include "attendance/db/AttLists.h"
#include "attendance/mng/AttHolidayMng.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"

namespace {
// Sets the old token and puts a fresh one in its place.
std::shared_ptr<AttCancel> Replace(std::shared_ptr<AttCancel>& slot)
{
    // The worker that holds the old token keeps it alive through its own pointer and sees it set;
    // the new job starts with an unset one. Call with m_mutex held, together with the change of
    // job number.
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
    // A job copies the callbacks when it is requested, so new ones reach later requests only.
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
        // Counted before the worker exists, so that WaitIdle cannot find zero between the request
        // and the thread's start.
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
        // No worker was started, so the count is taken back here and the refusal is told on the
        // calling thread, before the request has returned its job number.
        done();
        onRefused();
    }
}

bool CAttPersonSchedulingControl::WaitIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // Only the reads are cancelled here. Changes run on until they end or StopChanges stops them,
    // so a caller in a hurry calls that first; false means the time ran out with jobs still
    // running.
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
        // Job number and token change under one lock, so the latest number and the unset token
        // belong to the same request.
        m_staffJob = job;
        cancel = Replace(m_staffCancel);
        deliver = pfnStaffRow;
    }
    StaffOverview overview{deptUid ? deptUid : "", startDate, endDate, 0, {}};
    Start(
        "staff overview", job,
        [this, job, cancel, deliver, overview]() mutable {
            auto ids = std::make_shared<AttRowIds>();
            int rc = CountDeptSchedulePersons(overview.deptUid.c_str(), *ids, cancel.get());
            // Taken from the ids found, also when the count failed: the receiver gets rc and has
            // to look at it.
            overview.total = static_cast<int>(ids->Size());
            overview.ids = std::move(ids);
            if (cancel->load()) return;  // a newer request stopped it
            {
                std::lock_guard lock(m_mutex);
                // A newer request can come in between the token test and this lock; without the
                // second test an old result would overwrite m_staff.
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
                                          AttBoundRows<_stAttScheduleOverview>& out)
{
    // The overview delivered for a refused job has no ids; it reads as empty, and out is left as
    // it was.
    if (!overview.ids) return SQLITE_OK;
    return ReadDeptScheduleOverview(*overview.ids, overview.startDate.c_str(), overview.endDate.c_str(), first, n, out);
}

bool CAttPersonSchedulingControl::GetStaffRow(int index, _stAttScheduleOverview& out) const
{
    StaffOverview overview;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the database read below runs without the lock. The row ids are shared,
        // not copied.
        overview = m_staff;
    }
    if (index < 0 || index >= overview.total) return false;
    AttBoundRows<_stAttScheduleOverview> rows;
    // A successful read can still hold no row at that position, hence the test of the element
    // itself.
    if (StaffRows(overview, index, 1, rows) != SQLITE_OK || rows.empty() || !rows.front()) return false;
    out = *rows.front();
    return true;
}

uint64_t CAttPersonSchedulingControl::RequestCalendar(const char* startDate, const char* endDate,
                                                      const _stAttScheduleOverview& person)
{
    AttCalendarInput in;
    if (!ParseAttRange(startDate, endDate, in.first, in.last)) return 0;
    in.person = person;
    // Taken on the calling thread, so the job works with the holidays as they were at the request.
    // The first use of the manager in the program also loads them here.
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
            // Without an assigned schedule dayRows stays empty, and only temporary rows can give
            // periods.
            if (!in.person.NUM_OF_RUN_UID.empty())
                rc = db->ListNumRunDeils(in.person.NUM_OF_RUN_UID.c_str(), 0, true,
                                         [&in](const _stAttNumRunDeil& d) { in.dayRows.push_back(d); }, cancel.get());
            int trc = db->QueryUserTempSchedules(in.person.USERUID.c_str(), start.c_str(), end.c_str(),
                                                 [&in](const _stAttUserTempSchView& t) { in.tempRows.push_back(t); },
                                                 cancel.get());
            // Both reads run even when the first fails; the first error is the one reported, along
            // with a calendar built from the rows that did arrive.
            if (rc == SQLITE_OK) rc = trc;
            std::vector<_stAttCalendarEntry> calendar = BuildCalendar(in, holidays, cancel.get());
            if (cancel->load()) return;  // a newer request stopped it
            {
                std::lock_guard lock(m_mutex);
                if (job != m_calendarJob) return;
                m_calendar = calendar;
                // Set together with m_calendar: it names the job whose result is held, while
                // m_calendarJob may already name a newer one still running. GetCalendar hands out
                // the pair under one lock.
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
    // A failed delete is answered as 2 in place of ReplaceUserOfRun's own code. This call runs on
    // the caller's thread and does not wait for the queued changes.
    return deleteFailed ? 2 : rc;
}

void CAttPersonSchedulingControl::SetChangeProgressCallback(ChangeProgressCallback progress)
{
    std::lock_guard lock(m_mutex);
    m_changeProgress = std::move(progress);
}

void CAttPersonSchedulingControl::SetChangeGroupHook(std::function<void(uint64_t job, const ChangeProgress& progress)> hook)
{
    std::lock_guard lock(m_mutex);
    m_groupHook = std::move(hook);
}

void CAttPersonSchedulingControl::StopChanges()
{
    std::lock_guard lock(m_mutex);
    // Reaches the running change and those still queued. The running one stops before its next
    // group, so the groups already written stay; changes requested later get tokens of their own.
    for (auto& [job, stop] : m_changeStops) stop->store(true);
    m_turn.notify_all();
}

bool CAttPersonSchedulingControl::WaitTurn(uint64_t job, const AttCancel& cancel)
{
    std::unique_lock lock(m_mutex);
    // Changes run one at a time in the order they were queued. A job that gives up here is still
    // in the queue, and the caller must go on to EndTurn.
    while (m_changeQueue.empty() || m_changeQueue.front() != job) {
        if (cancel.load() || plat::StopRequested()) return false;
        // The program's stop is not told through the condition: looked at now and then.
        m_turn.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
}

void CAttPersonSchedulingControl::EndTurn(uint64_t job)
{
    std::lock_guard lock(m_mutex);
    // Removes the job wherever it stands, since one stopped while waiting is not at the front.
    // Left in, it would block every job behind it.
    std::erase(m_changeQueue, job);
    m_changeStops.erase(job);
    m_turn.notify_all();
}

uint64_t CAttPersonSchedulingControl::StartChange(const char* name, Change change)
{
    const uint64_t job = m_nextJob++;
    auto stop = std::make_shared<AttCancel>(false);
    ScheduleChangedCallback deliver;
    ChangeProgressCallback report;
    std::function<void(uint64_t, const ChangeProgress&)> hook;
    {
        std::lock_guard lock(m_mutex);
        // Queued before the worker starts, so the order is that of the requests and not of the
        // threads.
        m_changeQueue.push_back(job);
        m_changeStops[job] = stop;
        deliver = pfnScheduleChanged;
        report = m_changeProgress;
        hook = m_groupHook;
    }
    // The name is kept as a plain pointer and used when the job ends, so it must outlive the job;
    // the callers pass literals.
    auto finish = [this, job, deliver, report, name](ChangeProgress p) {
        // The turn is given up before the callbacks run, so a slow receiver does not hold up the
        // next change, which may already be writing when this one is reported.
        EndTurn(job);
        p.ended = true;
        if (p.rc != SQLITE_OK)
            plat::Log("%s: %d of %d written, then %d %s", name, p.Written(), p.total, p.rc, CVXAttendanceDB::GetLastErrorText());
        if (p.gone + p.refused > 0)
            plat::Log("%s: %d of %d written; persons left as they were: %d deleted elsewhere, %d refused (first: %d)", name,
                      p.Written(), p.total, p.gone, p.refused, p.firstFailure);
        if (report) report(job, p);
        if (deliver) deliver(job, p.rc);
    };
    Start(
        name, job,
        [this, job, stop, report, hook, finish, change = std::move(change)] {
            ChangeProgress p;
            const auto stopped = [&] { return stop->load() || plat::StopRequested(); };
            if (!WaitTurn(job, *stop)) {
                // A count cut short by a stop is reported as stopped, not as an error, and the
                // reset drops its partial total. SQLITE_ABORT without a stop remains a failure.
                p.stopped = true;
            } else if (p.rc = change.count(p.total, stop.get()); p.rc == SQLITE_ABORT && stopped()) {
                p = {};
                p.stopped = true;
            } else if (p.rc == SQLITE_OK) {
                if (report) report(job, p);
                // With a total of 250 and a group of 100 the writes are 100, 100 and 50. The group
                // size must be at least 1, or the loop would not move on.
                for (int first = 0; first < p.total; first += change.group) {
                    if (stopped()) {
                        p.stopped = true;
                        break;
                    }
                    const int n = std::min(change.group, p.total - first);
                    att::GroupFailures f;
                    if (const int rc = change.write(first, n, f); rc != SQLITE_OK) {
                        p.rc = rc;  // the group lost: the groups before stay written
                        break;
                    }
                    p.done += n;
                    // Failures are added in the unit of the total: rows when the change is a list
                    // of rows, else persons. The two counts below come from f.failed in both
                    // cases.
                    p.failed += change.rows ? f.rows : f.failed;
                    p.gone += f.gone;
                    p.refused += f.failed - f.gone;
                    if (p.firstFailure == SQLITE_OK) p.firstFailure = f.firstFailure;
                    if (report) report(job, p);
                    if (hook) hook(job, p);
                }
            }
            // Runs on each way through the steps above, also when the job was stopped before its
            // count, so `end` must cope with nothing having been prepared.
            if (change.end) change.end();
            finish(p);
        },
        [finish] {
            ChangeProgress none;
            none.rc = SQLITE_ERROR;
            finish(none);
        });
    return job;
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
        // The pending rows are copied and stay in the list; without ClearPendingTempSchedules the
        // next call would send them again.
        rows = m_pending;
    }
    return RequestTempScheduleChange(std::move(rows), CVXAttendanceDB::kTempAddPeriod);
}

uint64_t CAttPersonSchedulingControl::RequestTempScheduleChange(std::vector<_stAttUserTempSch> rows,
                                                                CVXAttendanceDB::TempDayChange change)
{
    // Shared and constant, because the steps below are kept as copyable functions and would
    // otherwise each carry the whole list.
    auto held = std::make_shared<const std::vector<_stAttUserTempSch>>(std::move(rows));
    return StartChange(
        "temporary schedules",
        {.count = [held](int& total, AttCancel*) { return total = static_cast<int>(held->size()), SQLITE_OK; },
         .group = kChangeGroupRows,
         .write = [held, change](int first, int n, att::GroupFailures& failures) {
             // The position belongs to one group: with first 200 and n 50 the source hands out
             // rows 200 to 249, then answers false to end the statement's input.
             size_t next = static_cast<size_t>(first);
             const size_t end = next + static_cast<size_t>(n);
             return CVXAttendanceDB::GetInstance()->ApplyUserTempScheduleDays(
                 [&](_stAttUserTempSch& row) {
                     if (next >= end) return false;
                     row = (*held)[next++];
                     return true;
                 },
                 change, failures);
         },
         .end = {},
         .rows = true});
}

CAttPersonSchedulingControl::Change CAttPersonSchedulingControl::PersonsChange(
    AttPersonSet persons, int group, std::function<int(const std::vector<std::string>& uids, att::GroupFailures& failures)> write)
{
    // The choice is turned into a kept set of users when the job's turn comes, not at the request.
    // The write step then reads that set by position, and the end step drops it.
    auto chosen = std::make_shared<const AttPersonSet>(std::move(persons));
    return {.count =
                [chosen](int& total, AttCancel* cancel) {
                    return CVXAttendanceDB::GetInstance()->KeepChosenUsers(chosen->list ? &*chosen->list : nullptr,
                                                                           chosen->uids, total, cancel);
                },
            .group = group,
            .write =
                [write = std::move(write)](int first, int n, att::GroupFailures& failures) {
                    std::vector<std::string> uids;
                    const int rc = CVXAttendanceDB::GetInstance()->ChosenUsers(first, n, uids);
                    return rc != SQLITE_OK ? rc : write(uids, failures);
                },
            .end = [] { CVXAttendanceDB::GetInstance()->DropChosenUsers(); }};
}

uint64_t CAttPersonSchedulingControl::RequestAssignSchedule(AttPersonSet persons, const _stAttUserOfRun& run)
{
    return StartChange("schedule assignment",
                       PersonsChange(std::move(persons), kChangeGroupPersons,
                                     [run](const std::vector<std::string>& uids, att::GroupFailures& failures) {
                                         return CVXAttendanceDB::GetInstance()->ReplaceUserOfRuns(uids, run, failures);
                                     }));
}

uint64_t CAttPersonSchedulingControl::RequestTempScheduleChange(AttPersonSet persons, std::vector<std::string> dates,
                                                                std::string periodUid, CVXAttendanceDB::TempDayChange change)
{
    // Whole persons a group: as many as their dates' rows allow.
    const int perPerson = std::max<int>(1, static_cast<int>(dates.size()));
    const int group = std::clamp(kChangeGroupRows / perPerson, 1, kChangeGroupPersons);
    return StartChange(
        "temporary schedules",
        PersonsChange(std::move(persons), group,
                      [dates = std::move(dates), periodUid = std::move(periodUid), change](
                          const std::vector<std::string>& uids, att::GroupFailures& failures) {
                          if (dates.empty()) return SQLITE_OK;
                          size_t k = 0;
                          return CVXAttendanceDB::GetInstance()->ApplyUserTempScheduleDays(
                              [&](_stAttUserTempSch& row) {
                                  if (k >= uids.size() * dates.size()) return false;
                                  // One counter walks persons and dates: with two dates, k = 0 and
                                  // 1 are the first person's, k = 2 is the second person's first
                                  // date.
                                  row = {uids[k / dates.size()], dates[k % dates.size()], periodUid};
                                  ++k;
                                  return true;
                              },
                              change, failures);
                      }));
}

uint64_t CAttPersonSchedulingControl::RequestClearSchedule(const _stAttUserTempSch& clearTemplate, const char* startDate,
                                                           const char* endDate)
{
    AttTime first = 0, last = 0;
    if (!ParseAttRange(startDate, endDate, first, last)) return 0;
    std::vector<_stAttUserTempSch> rows;
    // One row without a period for each date, both ends included: 30 January to 2 February gives
    // four. Only USERUID is taken from the template. A start after the end gives no rows, and the
    // job still runs and reports its end.
    for (AttTime day = first; day <= last; day += 86400) rows.push_back({clearTemplate.USERUID, FormatAttDate(day), ""});
    return RequestTempScheduleChange(std::move(rows), CVXAttendanceDB::kTempNoPeriods);
}
