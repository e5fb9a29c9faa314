#pragma once
// CAttSchedulingMng: every schedule (tb_NUM_RUN) in memory with its day rows (tb_NUM_RUN_DEIL, each
// carrying its time period's start, end and colour). The schedule page and the assign and
// department-default dialogs read schedules from here. Changes go to the database first and reach
// the cache only when the database accepted them. A day row is refused when the time-period manager
// does not hold its period or when the period crosses one already placed on the same day number;
// the database refuses to delete a schedule that persons are assigned to.
//
// Threads: any thread may call. Reads take only the cache lock, held while the cache is read or
// changed. Every change (and every reload of the days) runs whole under the manager's change lock:
// its database call and its change of the cache, so a reload never writes days older than a change
// made while it read, and the crossed test of a new day sees the days as the database holds them.
// The change lock is taken before the database's and the time-period manager's cache lock and never
// after them: the time-period manager calls ReloadAllDays after it has let go of its own, and no
// change waits for the UI thread.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "attendance/mng/AttCachedList.h"
#include "attendance/mng/AttChange.h"
#include "store/AsRead.h"

struct _stAttNumRunEntry {
    _stAttNumRun run;
    std::vector<_stAttNumRunDeil> days;  // in the database's row order
};

// True when period, placed on day number `days`, crosses a row of the same day number in dayRows:
// old start <= new end and new start <= old end, times of day to the second, ends included (12:00
// crosses a period starting at 12:00). A period ending before it starts (past midnight) is compared
// with its two times as they are. Rows whose times do not parse cross nothing.
bool IsPeriodCrossed(int days, const _stAttSchClass& period, const std::vector<_stAttNumRunDeil>& dayRows);

class CAttSchedulingMng {
public:
    // Built and loaded on first use.
    static CAttSchedulingMng* GetInstance();
    static void DestroyInstance() {}

    // Reads every schedule (by name) and its days again; the cache is emptied first. The SQLite
    // code of the first failure.
    int Load();
    // Reads the day rows of every cached schedule again (after a time period changed).
    int ReloadAllDays();

    bool GetSchedules(std::vector<_stAttNumRunEntry>& out) const;
    bool GetScheduleAt(int index, _stAttNumRunEntry& out) const;
    int FindScheduleIndex(const char* uid) const;
    bool FindSchedule(const char* uid, _stAttNumRunEntry& out) const;

    // Inserts the schedule (its new UID is written into it) and appends it with no days.
    int AddSchedule(_stAttNumRun& run);

    // Position-based forms: -1 for a position outside the cache before anything runs; otherwise
    // AttChange::Legacy of the UID forms below (-2 unknown period, -3 crossed, -n assigned to n).
    int ModifySchedule(int index, _stAttNumRun& run);
    int DeleteSchedule(int index);
    int AddDay(int index, _stAttNumRunDeil& day);
    int DeleteDay(int index, int days);
    int ClearDays(int index);

    AttChange ModifyScheduleByUid(const _stAttNumRun& run);
    // The schedule with that UID as stored now, with its stamp (its editor's record): the cache follows
    // it. And the edit of a schedule as its editor read it (CVXAttendanceDB::WriteNumRun).
    store::AsReadAnswer ReadSchedule(const std::string& uid, _stAttNumRun& out, std::string& stamp);
    store::AsReadAnswer WriteSchedule(const _stAttNumRun& edited, const _stAttNumRun& shown, const std::string& asRead);
    AttChange DeleteScheduleByUid(const char* uid);
    // day.NUM_RUNUID names the schedule; DAYS and SCHCLASSUID the day and the period.
    AttChange AddDayByUid(const _stAttNumRunDeil& day);
    // Every row of that day number; a negative number is refused. The days are read again.
    AttChange DeleteDayByUid(const char* uid, int days);
    AttChange ClearDaysByUid(const char* uid);

    // Tests: runs on the reloading thread after a reload has read the days and before it writes them
    // into the cache. Set while no change runs.
    void SetDaysReadHook(std::function<void()> hook) { m_daysReadHook = std::move(hook); }

private:
    CAttSchedulingMng();
    ~CAttSchedulingMng() = default;
    CAttSchedulingMng(const CAttSchedulingMng&) = delete;
    CAttSchedulingMng& operator=(const CAttSchedulingMng&) = delete;

    std::string UidAt(int index) const;  // "" outside the cache
    int ReloadDaysLocked();              // with m_changeLock held

    std::mutex m_changeLock;  // one change (database and cache) at a time
    AttCachedList<_stAttNumRunEntry> m_cache;
    std::function<void()> m_daysReadHook;
};
