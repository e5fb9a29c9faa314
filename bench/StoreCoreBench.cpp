// Cost of the store's layer on a log insert: InsertLogItem (mutex, cached statement, binds, the time
// text and day number) against the same INSERT through a bare prepared statement on a second file of
// the same schema, in the same run. Both keep a write-ahead log with synced commits (synchronous
// FULL), as the store's files do, so the figure also bounds how many logged operations per second
// the platform can do.
// Usage: bench_store_core [inserts]   (default 1000)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/TempDir.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    CDataBaseOperation db;
    if (db.OpenDataBase() != 1) {
        std::fprintf(stderr, "cannot open the store in %s\n", dir.Path().c_str());
        return 1;
    }

    // Baseline: a file with the log table's schema, written through sqlite3 directly.
    const std::string basePath = dir.Path() + "/baseline.db";
    sqlite3* raw = nullptr;
    sqlite3_open(basePath.c_str(), &raw);
    sqlite3_exec(raw, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(raw,
                 "CREATE TABLE LogItemTable(dwID integer NOT NULL PRIMARY KEY AUTOINCREMENT, dwDeviceID integer NOT "
                 "NULL DEFAULT 0, stCreateTime DateTime NOT NULL, createTimeNO integer NOT NULL DEFAULT 0, dwLogType "
                 "integer NOT NULL DEFAULT 0, szInfo varchar NOT NULL, dwbError integer NOT NULL DEFAULT 0, dwbDelete "
                 "integer NOT NULL DEFAULT 0);"
                 "CREATE INDEX LogItemTable_CreateTime ON LogItemTable(createTimeNO);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO LogItemTable(dwDeviceID, stCreateTime, createTimeNO, dwLogType, szInfo, dwbError) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                       -1, &stmt, nullptr);

    const char* info = "List added successfully";
    _stLogItem item {};
    item.dwLogType = LOG_LIST_ADD_EDIT;
    std::snprintf(item.szInfo, sizeof(item.szInfo), "%s", info);
    int failed = 0;
    double bare = 0, ours = 0;
    // The disk's flush time dominates and drifts with other load on the machine, so the two sides run
    // in alternating rounds and each sees the same conditions.
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        const int n = count / kRounds + (round < count % kRounds ? 1 : 0);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            sqlite3_bind_int(stmt, 1, 7);
            sqlite3_bind_text(stmt, 2, "2024-3-5 9:7:3", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 3, 90645);
            sqlite3_bind_int64(stmt, 4, 50);
            sqlite3_bind_text(stmt, 5, info, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 6, 0);
            failed += sqlite3_step(stmt) != SQLITE_DONE;
            sqlite3_reset(stmt);
        }
        bare += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) failed += db.InsertLogItem(item, 7, 0) != 1;
        ours += Seconds(t0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    db.CloseDataBase();

    std::printf("inserts: %d (failed %d)\n", count, failed);
    std::printf("bare prepared statement: %.3f s (%.0f rows/s)\n", bare, count / bare);
    std::printf("InsertLogItem:           %.3f s (%.0f rows/s)\n", ours, count / ours);
    std::printf("ratio InsertLogItem / bare: %.2f\n", ours / bare);
    return failed ? 1 : 0;
}
