#pragma once
// CAttPersonSchedulingControl: the database work of the personnel scheduling page, on one-shot
// workers: the staff overview of a department, the calendar of one person, the batch changes of
// temporary schedules, the clearing of a person's schedule over a range; and the (synchronous)
// assignment of a schedule to a person.
//
// A staff overview is counted on its worker and read a range of rows at a time (StaffRows, on the
// thread that shows them): a department of tens of thousands of persons costs the controller the
// overview's query and its number, never its rows.
//
// Jobs own their data: each runs on copies of its parameters, on its worker's own database
// connection, and hands its result to the page's callback on that worker. Every request returns
// the number of its job; results are handed on tagged with it, and a staff overview or calendar
// that a newer request of the same kind has overtaken is dropped (the newer request also stops the
// running one of its kind). The page compares the tag with its latest request once more when the
// result reaches the UI thread. The controller's lock guards only the last results and the pending
// list, and is never held across a database call or a callback, so no UI call ever waits for a job.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "attendance/db/AttLists.h"
#include "attendance/db/AttRecords.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttCalendar.h"

class CAttPersonSchedulingControl {
public:
    static CAttPersonSchedulingControl* GetInstance();
    static void DestroyInstance() {}

    // Run on the job's worker thread; rc is the SQLite code of the job's database work.
    // The staff overview of a request is ready: its query and its number of rows.
    struct StaffOverview {
        std::string deptUid, startDate, endDate;
        int total = 0;
        std::vector<AttStaffKey> anchors{};  // places in the rows (AttLists.h)
    };
    using StaffRowCallback = std::function<void(uint64_t job, int rc, const StaffOverview& overview)>;
    using CalendarReadyCallback = std::function<void(uint64_t job, int rc, const std::vector<_stAttCalendarEntry>& calendar)>;
    using ScheduleChangedCallback = std::function<void(uint64_t job, int rc)>;
    // Set by the page before its first request; a job uses the callbacks set when it started.
    void SetCallbacks(StaffRowCallback staffRow, CalendarReadyCallback calendarReady, ScheduleChangedCallback scheduleChanged);

    // The active persons of the department with their assignments and numbers of temporary days in
    // the range, counted. 0 (nothing started) for a range ParseAttRange refuses.
    uint64_t RequestStaffOverview(const char* deptUid, const char* startDate, const char* endDate);
    // Rows first .. first + n - 1 of an overview (in the order the persons were added); the SQLite code.
    static int StaffRows(const StaffOverview& overview, int first, int n, std::vector<_stAttScheduleOverview>& out);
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

    // The temporary-schedule dialog's pending rows (person, date, period) for the batch insert.
    void ClearPendingTempSchedules();
    void AddPendingTempSchedule(const _stAttUserTempSch& row);
    // Starts the batch insert of a copy of the pending rows (the list keeps its rows).
    uint64_t InsertTempSchedulesJob();
    // Applies one change to every row (person and date) in one transaction; ScheduleChanged tells
    // the outcome (0, or the code of the failure with nothing changed).
    uint64_t RequestTempScheduleChange(std::vector<_stAttUserTempSch> rows, CVXAttendanceDB::TempDayChange change);
    // The same for every date of every person (person by person, the dates in order inside), with the
    // period: the rows are made one at a time as the job writes them.
    uint64_t RequestTempScheduleChange(std::vector<std::string> userUids, std::vector<std::string> dates,
                                       std::string periodUid, CVXAttendanceDB::TempDayChange change);
    // Makes every date of the range a day without periods for the template's person, in one
    // transaction. 0 for a range ParseAttRange refuses.
    uint64_t RequestClearSchedule(const _stAttUserTempSch& clearTemplate, const char* startDate, const char* endDate);

    // Stops the running calendar job and waits (at most timeoutMs) until no job of the controller
    // runs. True when none is left.
    bool WaitIdle(int timeoutMs);

    // Test seam: runs on the worker at the start of every job (a test holds a job back with it).
    void SetJobStartHook(std::function<void(uint64_t job)> hook);

private:
    CAttPersonSchedulingControl() = default;
    ~CAttPersonSchedulingControl() = default;
    CAttPersonSchedulingControl(const CAttPersonSchedulingControl&) = delete;
    CAttPersonSchedulingControl& operator=(const CAttPersonSchedulingControl&) = delete;

    // Runs the change of the rows next gives as a job.
    uint64_t StartTempScheduleChange(std::function<bool(_stAttUserTempSch&)> next, size_t rows,
                                     CVXAttendanceDB::TempDayChange change);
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
};
