/*
 * A recursive query counts from 1 to n inside SQLite and feeds a single INSERT, so one prepared
 * statement makes all the rows.
 */
#pragma once
// Benchmarks: n staff persons ("Person 1" ... with customize ids 1 ... n) written straight into a
// person table file in one transaction, much faster than the store's one-row inserts.
#include <sqlite3.h>

#include <cstdio>
#include <string>

inline void FillPersons(const std::string& file, int n)
{
    sqlite3* h = nullptr;
    sqlite3_open(file.c_str(), &h);
    sqlite3_stmt* fill = nullptr;
    // The count starts at 1 before ?1 is tested, so n = 0 still gives one row. szIDCard repeats
    // after 10000 rows: persons 1 and 10001 both end in 0001.
    sqlite3_prepare_v2(h,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                       "INSERT INTO PersonItemTable(szName, szIDCard, stBirthday, szTelNum1, szNative, szAddress, "
                       "szNotes, dwCustomizeID, ValidBeginTime, ValidEndTime, stCreateTime, stUpdateTime, szPicPath, "
                       "szDevPath, szOwnerName, szGroupInfo, szRFIDCard, stBoardingDay) "
                       "SELECT 'Person ' || i, printf('11010119900101%04d', i % 10000), '1990-01-01', '13800000000', "
                       "'', '', '', i, '2019-01-01 00:00:00', '2099-01-01 00:00:00', '2024-01-01 08:00:00', "
                       "'2024-01-01 08:00:00', '1_0', '', '', 'Sales', '', '2024-01-01' FROM n",
                       -1, &fill, nullptr);
    sqlite3_bind_int(fill, 1, n);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    // The INSERT returns no rows, so one step runs it whole.
    if (sqlite3_step(fill) != SQLITE_DONE) std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(h));
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    // Finalized before the close, which would otherwise fail with SQLITE_BUSY.
    sqlite3_finalize(fill);
    sqlite3_close(h);
}
