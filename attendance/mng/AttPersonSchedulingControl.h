#pragma once
// CAttPersonSchedulingControl: the database work of the personnel scheduling page, on one-shot
// workers: the staff overview of a department, the calendar of one person, and the changes that may
// touch many persons (a schedule assigned to the persons chosen, temporary schedules added,
// cancelled or made days without periods, the clearing of a person's schedule over a range); and
// the (synchronous) assignment of a schedule to one person.
//
// A change is written a group at a time (at most kChangeGroupPersons persons and kChangeGroupRows
// rows), each group in one transaction, each person in it apart (att::GroupWrite): a person deleted
// elsewhere or refused is left as she was and counted, every other one is written; only a failure of
// the group itself (its transaction lost) rolls it back and ends the change. Its persons are read on its worker
// (AttPersonSet), never handed over as rows. Changes run one at a time, in the order they were
// asked for; each reports its progress (when its persons are counted, after every group, at its
// end) and hears StopChanges, and the program's close, between two groups: what it wrote stays.
//
// A staff overview is counted on its worker, which takes its persons' identities in its order, and
// read by them a range of rows at a time (StaffRows, on the thread that shows them): a department of
// tens of thousands of persons costs the controller the overview's query and four bytes a person,
// never its rows, and the rows stay those persons' until the next overview (AttLists.h).
//
// Jobs own their data: each runs on copies of its parameters, on its worker's own database
// connection, and hands its result to the page's callback on that worker. Every request returns
// the number of its job; results are handed on tagged with it, and a staff overview or calendar
// that a newer request of the same kind has overtaken is dropped (the newer request also stops the
// running one of its kind). The page compares the tag with its latest request once more when the
// result reaches the UI thread. The controller's lock guards only the last results, the pending
// list and the changes' turns and stops, and is never held across a database call or a callback, so
// no UI call ever waits for a job.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "attendance/db/AttLists.h"
#include "attendance/db/AttRecords.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttCalendar.h"
#include "attendance/mng/AttPersonSet.h"

class CAttPersonSchedulingControl {
public:
    static CAttPersonSchedulingControl* GetInstance();
    static void DestroyInstance() {}

    // Run on the job's worker thread; rc is the SQLite code of the job's database work.
    // The staff overview of a request is ready: its query and its number of rows.
    struct StaffOverview {
        std::string deptUid, startDate, endDate;
        int total = 0;
        std::shared_ptr<const AttRowIds> ids{};  // the rows' persons (AttLists.h), shared by the copies
    };
    using StaffRowCallback = std::function<void(uint64_t job, int rc, const StaffOverview& overview)>;
    using CalendarReadyCallback = std::function<void(uint64_t job, int rc, const std::vector<_stAttCalendarEntry>& calendar)>;
    using ScheduleChangedCallback = std::function<void(uint64_t job, int rc)>;
    // Set by the page before its first request; a job uses the callbacks set when it started.
    void SetCallbacks(StaffRowCallback staffRow, CalendarReadyCallback calendarReady, ScheduleChangedCallback scheduleChanged);

    // The active persons of the department with their assignments and numbers of temporary days in
    // the range, counted. 0 (nothing started) for a range ParseAttRange refuses.
    uint64_t RequestStaffOverview(const char* deptUid, const char* startDate, const char* endDate);
    // Rows first .. first + n - 1 of an overview (in the order the persons were added), each person as
    // she is now (a person deleted since: an empty row); the SQLite code.
    static int StaffRows(const StaffOverview& overview, int first, int n, AttBoundRows<_stAttScheduleOverview>& out);
    // A row of the last staff overview delivered, read now; false (out untouched) outside it.
    bool GetStaffRow(int index, _stAttScheduleOverview& out) const;

    // The person's calendar over the range (BuildCalendar with a copy of the holidays taken now).
    // 0 for a range ParseAttRange refuses; a start after the end gives an empty calendar.
    uint64_t RequestCalendar(const char* startDate, const char* endDate, const _stAttScheduleOverview& person);
    // The last calendar delivered; returns its job (0 before any).
    uint64_t GetCalendar(std::vector<_stAttCalendarEntry>& out) const;

    // Replaces every assignment of the person by row, in one transaction: 2 when removing the old
    // ones fails, else the insert's SQLite code (on failure the old assignment stays).
    int AssignSchedule(_stAttUserOfRun row);

    // ---- Changes for many persons ----
    static constexpr int kChangeGroupPersons = 500;
    static constexpr int kChangeGroupRows = 2000;
    // Where a change stands: of its total (persons; rows for a change of given rows), done had their
    // group written, failed of them were left as they were: their persons were deleted elsewhere
    // (gone, in persons) or refused otherwise (refused, in persons; firstFailure: the first one's code).
    struct ChangeProgress {
        int total = 0, done = 0, failed = 0;
        int gone = 0, refused = 0;
        int firstFailure = SQLITE_OK;
        bool ended = false;
        bool stopped = false;  // ended by a Stop or the program's close before its last group
        int rc = SQLITE_OK;    // the change's own failure: a group lost (rolled back whole) ends it
        int Written() const { return done - failed; }
    };
    using ChangeProgressCallback = std::function<void(uint64_t job, const ChangeProgress& progress)>;
    // Run on the change's worker, as the progress callback (the end is also told through the
    // schedule-changed callback, after it).
    void SetChangeProgressCallback(ChangeProgressCallback progress);

    // The schedule and dates of run given to every person of persons, a savepoint each: a person
    // whose assignment fails keeps the old one and counts as failed. Persons of a list in the list's
    // order.
    uint64_t RequestAssignSchedule(AttPersonSet persons, const _stAttUserOfRun& run);
    // The temporary-schedule dialog's pending rows (person, date, period) for the batch insert.
    void ClearPendingTempSchedules();
    void AddPendingTempSchedule(const _stAttUserTempSch& row);
    // Starts the batch insert of a copy of the pending rows (the list keeps its rows).
    uint64_t InsertTempSchedulesJob();
    // Applies one change to every row (person and date); the rows of a person gone or refused are
    // left as they were (counted as failed rows), the others written.
    uint64_t RequestTempScheduleChange(std::vector<_stAttUserTempSch> rows, CVXAttendanceDB::TempDayChange change);
    // The same for every date of every person (person by person, the dates in order inside), with the
    // period.
    uint64_t RequestTempScheduleChange(AttPersonSet persons, std::vector<std::string> dates, std::string periodUid,
                                       CVXAttendanceDB::TempDayChange change);
    // Makes every date of the range a day without periods for the template's person. 0 for a range
    // ParseAttRange refuses.
    uint64_t RequestClearSchedule(const _stAttUserTempSch& clearTemplate, const char* startDate, const char* endDate);
    // Every change running or waiting for its turn ends before its next group.
    void StopChanges();

    // Stops the running calendar job and waits (at most timeoutMs) until no job of the controller
    // runs. True when none is left.
    bool WaitIdle(int timeoutMs);

    // Test seams, run on the worker: at the start of every job, and after each group of a change
    // once its progress is reported (a test holds a job back with them).
    void SetJobStartHook(std::function<void(uint64_t job)> hook);
    void SetChangeGroupHook(std::function<void(uint64_t job, const ChangeProgress& progress)> hook);

private:
    CAttPersonSchedulingControl() = default;
    ~CAttPersonSchedulingControl() = default;
    CAttPersonSchedulingControl(const CAttPersonSchedulingControl&) = delete;
    CAttPersonSchedulingControl& operator=(const CAttPersonSchedulingControl&) = delete;

    // What a change does on its worker: counts its units (readying their reads), writes units
    // first .. first + n - 1 as one group (its code; a code other than 0 lost the group: nothing of
    // it stays; failures: its persons left as they were), and ends (on every path).
    struct Change {
        std::function<int(int& total, AttCancel* cancel)> count;
        int group = 1;  // units a group
        std::function<int(int first, int n, att::GroupFailures& failures)> write;
        std::function<void()> end;
        bool rows = false;  // its units are rows (failures.rows), else persons
    };
    uint64_t StartChange(const char* name, Change change);
    Change PersonsChange(AttPersonSet persons, int group,
                         std::function<int(const std::vector<std::string>& uids, att::GroupFailures& failures)> write);
    // Waits until the change is the first of those asked for (false when it is stopped first).
    bool WaitTurn(uint64_t job, const AttCancel& cancel);
    void EndTurn(uint64_t job);
    // Runs body on a worker, counted for WaitIdle; when no worker starts, onRefused runs here.
    void Start(const char* name, uint64_t job, std::function<void()> body, std::function<void()> onRefused);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
    std::atomic<uint64_t> m_nextJob{1};

    StaffRowCallback pfnStaffRow;
    CalendarReadyCallback pfnCalendarReady;
    ScheduleChangedCallback pfnScheduleChanged;
    std::function<void(uint64_t)> m_jobStartHook;

    uint64_t m_staffJob = 0;  // latest staff request
    std::shared_ptr<AttCancel> m_staffCancel;
    StaffOverview m_staff;  // the last overview delivered
    uint64_t m_calendarJob = 0;  // latest calendar request
    std::shared_ptr<AttCancel> m_calendarCancel;
    std::vector<_stAttCalendarEntry> m_calendar;
    uint64_t m_calendarShown = 0;  // job of m_calendar
    std::vector<_stAttUserTempSch> m_pending;
    ChangeProgressCallback m_changeProgress;
    std::function<void(uint64_t, const ChangeProgress&)> m_groupHook;
    std::deque<uint64_t> m_changeQueue;  // changes asked for and not ended, in order
    std::map<uint64_t, std::shared_ptr<AttCancel>> m_changeStops;
    std::condition_variable m_turn;
};
