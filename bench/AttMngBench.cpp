// Attendance managers against plain baselines measured in the same run, on one database:
//  - ReloadAllDays of 300 schedules x 20 day rows (one query per schedule) against one statement
//    reading the same 6,000 rows;
//  - IsHoliday for the 366 midnights of a year with 200 holidays against a linear scan of the
//    holidays' spans for every day;
//  - a leave search over 5,000 persons (one query each) against one statement reading the same rows;
//  - BuildCalendar of 366 days with 3 periods a day against copying the same number of entries.
// Each prints min / median of 7 rounds and the ratio of the medians.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "attendance/mng/AttCalendar.h"
#include "attendance/mng/AttHolidayMng.h"
#include "attendance/mng/AttSchedulingMng.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds over the rounds of one measurement.
struct Figures {
    double min = 0, median = 0;
};

// Times each round separately and sorts the results, so the median is the element at size / 2:
// index 3 of 7 rounds, index 1 of 3. At least one round is needed, as front() of an empty vector
// is undefined.
Figures Measure(const std::function<void()>& work, int rounds = 7)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

void Print(const char* what, const char* baseline, Figures m, Figures b)
{
    // The ratio compares the medians, above 1 meaning slower than the baseline; a baseline median
    // of 0 prints 0.00 instead of dividing by it.
    std::printf("%-34s %9.3f / %9.3f ms   baseline %-28s %9.3f / %9.3f ms   ratio %.2f\n", what, m.min, m.median,
                baseline, b.min, b.median, b.median > 0 ? m.median / b.median : 0.0);
}

// Steps a statement to its end, counting rows.
size_t ReadAll(sqlite3* db, const char* sql)
{
    sqlite3_stmt* q = nullptr;
    size_t rows = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW) {
            // Fetches a value from each row, so the baseline reads column data and does not just
            // step.
            sqlite3_column_text(q, 0);
            ++rows;
        }
    // After a failed prepare q is still null, which sqlite3_finalize takes as a no-op, and the
    // count stays 0.
    sqlite3_finalize(q);
    return rows;
}

}  // namespace

// Fills one database, then times four manager operations, each followed by its baseline. m and b
// are reused from pair to pair, so each Print has to come before the next Measure.
int main()
{
    // The process id keeps benchmarks running at the same time in separate folders.
    auto folder = std::filesystem::temp_directory_path() / ("att-mng-bench-" + std::to_string(::getpid()));
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    if (db->Open((folder / "vxattendance.db").string().c_str()) != 0) {
        std::fprintf(stderr, "cannot open: %s\n", CVXAttendanceDB::GetLastErrorText());
        return 1;
    }
    sqlite3* conn = db->Connection();
    // One transaction around all the inserts spares a commit for each of some 16,500 rows.
    sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<std::string> periods;
    for (int p = 0; p < 20; ++p) {
        _stAttSchClass c;
        c.SCHNAME = "P" + std::to_string(p);
        c.STARTTIME = "08:00:00";
        c.ENDTIME = "09:00:00";
        db->InsertSchClass(c);
        // The insert fills in UID, which the day rows, holidays and calendar input below refer to.
        periods.push_back(c.UID);
    }
    for (int s = 0; s < 300; ++s) {
        _stAttNumRun r{"", "S" + std::to_string(s), "2024-01-01", "2024-12-31", 1, 1};
        db->InsertNumRun(r);
        // d % 7 + 1 spreads the 20 rows over days 1 to 7: days 1 to 6 get three periods, day 7
        // gets two.
        for (int d = 0; d < 20; ++d) db->InsertNumRunDeil({r.UID, d % 7 + 1, periods[d], "", "", 0});
    }
    std::vector<_stAttHoliday> holidays;
    for (int h = 0; h < 200; ++h) {
        char start[32], end[32];
        // Eight holidays a year from 2000 to 2024. The start day stays within 1 to 27, so the end,
        // one day later, exists even in February: h = 100 gives 2012-05-20 to 2012-05-21.
        std::snprintf(start, sizeof start, "%04d-%02d-%02d", 2000 + h / 8, h % 12 + 1, h % 27 + 1);
        std::snprintf(end, sizeof end, "%04d-%02d-%02d", 2000 + h / 8, h % 12 + 1, h % 27 + 2);
        _stAttHoliday x{"", "H", start, end, periods[0]};
        db->InsertHoliday(x);
        holidays.push_back(x);
    }
    std::vector<std::string> leaveUsers;
    // Their users are stored: no leave is written for a user who is not.
    sqlite3_exec(db->Connection(),
                 "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 4999) "
                 "INSERT OR IGNORE INTO tb_USERINFO SELECT 'U' || i, 'U' || i, 'U' || i, '', 0, '' FROM k",
                 nullptr, nullptr, nullptr);
    for (int u = 0; u < 5000; ++u) {
        _stAttUserSpeday l{"", "U" + std::to_string(u), "2024-03-04 09:00:00", "2024-03-04 12:00:00", "2", ""};
        db->InsertUserSpeday(l);
        leaveUsers.push_back(l.USERUID);
    }
    sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);

    CAttSchedulingMng* schedules = CAttSchedulingMng::GetInstance();
    schedules->Load();
    Figures m = Measure([&] { schedules->ReloadAllDays(); });
    Figures b = Measure([&] {
        ReadAll(conn, "SELECT n.NUM_RUNUID, n.DAYS, n.SCHCLASSUID, s.STARTTIME, s.ENDTIME, s.COLOR "
                      "FROM tb_NUM_RUN_DEIL n JOIN tb_SCHCLASS s ON s.UID = n.SCHCLASSUID ORDER BY n.NUM_RUNUID, n.rowid");
    });
    Print("ReloadAllDays 300 x 20", "one statement, 6000 rows", m, b);

    CAttHolidayMng* mng = CAttHolidayMng::GetInstance();
    mng->Load();
    const AttTime first = ParseAttDate("2012-01-01");
    std::vector<std::pair<AttTime, AttTime>> spans;
    // Parsed before the timing starts, so the baseline pays only for the scan.
    for (const auto& h : holidays) spans.emplace_back(ParseAttDate(h.STARTTIME.c_str()), ParseAttDate(h.ENDTIME.c_str()));
    int hits = 0, scanHits = 0;
    m = Measure([&] {
        // Reset in each round, so the count left at the end is that of one round and can be
        // compared with scanHits.
        hits = 0;
        for (int d = 0; d < 366; ++d) hits += mng->IsHoliday(first + d * 86400);
    });
    b = Measure([&] {
        scanHits = 0;
        for (int d = 0; d < 366; ++d) {
            const AttTime t = first + d * 86400;
            // Both ends count. The eight holidays of 2012 lie in separate months and cover two
            // midnights each, so the scan finds 16.
            scanHits += std::any_of(spans.begin(), spans.end(), [t](auto& s) { return s.first <= t && t <= s.second; });
        }
    });
    Print("IsHoliday 366 days, 200 holidays", "linear scan per day", m, b);
    if (hits != scanHits) std::printf("  answers differ: %d against %d\n", hits, scanHits);

    m = Measure([&] {
        for (const std::string& user : leaveUsers) db->QueryUserSpedays(user.c_str(), "2024-01-01", "2024-12-31", {});
    }, 3);
    b = Measure([&] { ReadAll(conn, "SELECT * FROM tb_USER_SPEDAY WHERE ENDSPECDAY >= '2024-01-01 00:00:00' ORDER BY 2"); }, 3);
    Print("leave search, 5000 persons", "one statement, 5000 rows", m, b);

    AttCalendarInput in;
    ParseAttRange("2024-01-01", "2024-12-31", in.first, in.last);
    in.person.UNITS = 1;
    in.person.USER_RUN_STARTDATE = in.person.NUM_RUN_STARTDATE = "2024-01-01";
    in.person.USER_RUN_ENDDATE = in.person.NUM_RUN_ENDDATE = "2024-12-31";
    for (int d = 1; d <= 7; ++d)
        for (int p = 0; p < 3; ++p) in.dayRows.push_back({"R", d, periods[p], "08:00:00", "09:00:00", 0});
    const AttHolidaySpans none;
    size_t entries = 0;
    std::vector<_stAttCalendarEntry> copy;
    m = Measure([&] { entries = BuildCalendar(in, none).size(); });
    // Has to run after BuildCalendar, whose last round set entries. clear() keeps the capacity, so
    // later rounds copy without growing the vector.
    b = Measure([&] {
        copy.clear();
        for (size_t i = 0; i < entries; ++i) copy.push_back({"", "2024-01-01", periods[i % 3], "08:00:00", "09:00:00", 0});
    });
    Print("BuildCalendar 366 days x 3", "copying as many entries", m, b);
    if (copy.size() != entries) std::printf("  entries differ\n");

    // Closed first, so the database is no longer in use when its folder is removed.
    db->Close();
    std::filesystem::remove_all(folder);
    return 0;
}
