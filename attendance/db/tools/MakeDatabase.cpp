// att_mkdb <path>: makes the shipped attendance database from the schema, replacing an older one.
#include <cstdio>
#include <filesystem>

#include "attendance/db/VXAttendanceDB.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: att_mkdb <database path>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    fs::path target(argv[1]);
    fs::path temp = target;
    temp += ".new";
    std::error_code ec;
    fs::remove(temp, ec);
    CVXAttendanceDB* db = CVXAttendanceDB::GetInstance();
    int rc = db->Open(temp.string().c_str());
    db->Close();
    if (rc != 0) {
        std::fprintf(stderr, "att_mkdb: %s (%d)\n", CVXAttendanceDB::GetLastErrorText(), rc);
        return 1;
    }
    // A single file to ship: leave WAL mode so nothing is left beside it.
    sqlite3* raw = nullptr;
    if (sqlite3_open(temp.string().c_str(), &raw) != SQLITE_OK ||
        sqlite3_exec(raw, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "att_mkdb: %s\n", sqlite3_errmsg(raw));
        sqlite3_close(raw);
        return 1;
    }
    sqlite3_close(raw);
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(target.string() + suffix, ec);
    fs::rename(temp, target, ec);
    if (ec) {
        std::fprintf(stderr, "att_mkdb: %s\n", ec.message().c_str());
        return 1;
    }
    return 0;
}
