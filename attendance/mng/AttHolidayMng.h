#pragma once
// CAttHolidayMng: every holiday (tb_HOLIDAYS) in memory, and the in-holiday test of the personnel
// scheduling calendar. The holiday page lists, adds, edits, deletes and clears holidays only through
// it. Changes go to the database first and reach the cache only when the database accepted them.
//
// The cache is kept in start-date order at every change (ties by UID, so the order never flickers),
// and the holiday spans are worked out with it: GetHolidays and IsHoliday only read. A position
// names a holiday only until the next change; pages address holidays by UID.
//
// Threads: any thread may call (the holiday page on the UI thread, the calendar job on its worker,
// which takes one GetHolidaySpans copy per job). No lock is held across a database call.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "attendance/db/AttDate.h"
#include "attendance/db/AttRecords.h"
#include "attendance/mng/AttCachedList.h"
#include "attendance/mng/AttChange.h"
#include "store/AsRead.h"

// Whole-day spans [start midnight, end midnight] of holidays, for the in-holiday test. A value: the
// calendar job works on its own copy.
class AttHolidaySpans {
public:
    // Holidays whose dates do not parse, or that end before they start, cover no day.
    explicit AttHolidaySpans(const std::vector<_stAttHoliday>& holidays = {});
    // True when a holiday's start midnight <= t <= its end midnight (so noon of the last day is out).
    bool Covers(AttTime t) const;

private:
    std::vector<std::pair<AttTime, AttTime>> m_spans;  // by start
    std::vector<AttTime> m_maxEnd;                     // latest end among spans [0..i]
};

class CAttHolidayMng {
public:
    // Built and loaded on first use.
    static CAttHolidayMng* GetInstance();
    static void DestroyInstance() {}

    // Reads every holiday again (the cache is emptied first). The SQLite code.
    int Load();

    bool GetHolidays(std::vector<_stAttHoliday>& out) const;
    bool GetHolidayAt(int index, _stAttHoliday& out) const;
    bool FindHoliday(const char* uid, _stAttHoliday& out) const;

    // Inserts the holiday (its new UID is written into it). The SQLite code.
    int AddHoliday(_stAttHoliday& holiday);
    // Position-based: -1 for a position outside the cache (no statement runs), else the SQLite code.
    int ModifyHoliday(int index, _stAttHoliday& holiday);
    int DeleteHoliday(int index);
    int ClearHolidays();

    // Changes name, dates and time period of the cached holiday with holiday.UID.
    AttChange ModifyHolidayByUid(const _stAttHoliday& holiday);
    AttChange DeleteHolidayByUid(const char* uid);
    // The holiday with that UID as stored now, with its stamp (its editor's record): the cache follows
    // it (a holiday stored no more leaves the cache). And the edit of a holiday as its editor read it
    // (CVXAttendanceDB::WriteHoliday); the cache holds what is stored after it.
    store::AsReadAnswer ReadHoliday(const std::string& uid, _stAttHoliday& out, std::string& stamp);
    store::AsReadAnswer WriteHoliday(const _stAttHoliday& edited, const _stAttHoliday& shown, const std::string& asRead);

    // t: a calendar time (ParseAttDate's form). A day is a holiday when its midnight is covered.
    bool IsHoliday(AttTime t) const;
    AttHolidaySpans GetHolidaySpans() const;

    // The cache order: start date, then UID; a start date that does not parse sorts last.
    static bool IsStartEarlier(const _stAttHoliday& a, const _stAttHoliday& b);

private:
    CAttHolidayMng();
    ~CAttHolidayMng() = default;
    CAttHolidayMng(const CAttHolidayMng&) = delete;
    CAttHolidayMng& operator=(const CAttHolidayMng&) = delete;

    // Changes the cache, keeps it in start order and works the spans out again.
    template <class Fn>
    void Apply(Fn change);

    AttCachedList<_stAttHoliday> m_cache;
    mutable std::mutex m_spansMutex;  // guards m_spans; never held with the cache's lock
    AttHolidaySpans m_spans;
};
