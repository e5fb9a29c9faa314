#pragma once
// CVXAttendanceDB: the one access object of the attendance database (vxattendance.db).
//
// Threads: every thread that calls a statement method gets its own SQLite connection to the open
// file (WAL journal, synchronous=NORMAL, a busy timeout), opened on first use and closed when the
// thread ends or at Close. So a terminal callback inserting a punch never runs inside another
// thread's transaction, and a long computation never holds a punch back for long. Nothing mutable
// is shared between callers: the error text of a failed statement is kept per thread
// (GetLastErrorText), row callbacks and cancel tokens are arguments of each query.
//
// Results: the SQLite code (0 success, 4 = SQLITE_ABORT when the query's cancel token ended it,
// another code on failure) unless a method says otherwise. Texts in records are in the ANSI code
// page (CP936); the database holds UTF-8. Every value is bound as a parameter.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

// A cancel token: a query checks it before each row and ends with SQLITE_ABORT when it is set.
using AttCancel = std::atomic<bool>;

class CVXAttendanceDB {
public:
    static CVXAttendanceDB* GetInstance();
    // Closes the database; the object itself lives until the program ends.
    static void DestroyInstance();

    // Opens the database at path (ANSI), creating its folder. A missing or empty file receives the
    // schema. An existing file must be an SQLite database holding every attendance table; missing
    // views and indexes are added to it. Results: 0; the SQLite code when the file cannot be
    // opened or the schema cannot be written; -1 when the file is not a database; -2 when tables
    // are missing (named in the error text). A refused file is never written to, and the object
    // stays closed. Every failure also writes a system-log line.
    int Open(const char* path);
    // Closes every thread's connection. Safe to call when nothing is open, and twice.
    void Close();
    bool IsOpen() const;
    std::string GetPath() const;

    // This thread's connection, opened on first use; nullptr (and SQLITE_MISUSE from statements)
    // when the database is not open.
    sqlite3* Connection();

    // The error text of the last statement that failed on this thread, or a text set by a method.
    static const char* GetLastErrorText();
    static void SetLastErrorText(const char* text);

    // Text conversions between the ANSI code page and UTF-8 (whole texts, no length limit).
    static std::string AnsiToUtf8(const char* ansi);
    static std::string Utf8ToAnsi(const char* utf8);

    // Status texts written into the reports. The key may be given in UTF-8 or ANSI; the answer is
    // the ANSI text, "" for an unknown key.
    std::string GetStatusText(const char* key) const;

    // The names of the tables every attendance database must hold.
    static const char* const kRequiredTables[23];
    static constexpr int kSchemaVersion = 1;

private:
    CVXAttendanceDB();
    ~CVXAttendanceDB();
    CVXAttendanceDB(const CVXAttendanceDB&) = delete;
    CVXAttendanceDB& operator=(const CVXAttendanceDB&) = delete;

    void InitStatusTexts();
    int Refuse(int code, const std::string& why);

    mutable std::mutex m_mutex;  // guards the path and the open state
    std::string m_path;          // UTF-8 path of the open database
    bool m_open = false;
    std::unordered_map<std::string, std::string> m_statusTexts;  // key (UTF-8 and ANSI) -> ANSI text
};

// A new row identifier: 32 upper-case hexadecimal digits, random (version-4 layout).
std::string CreateAttUid();

// "%02lld:%02lld:%02lld" of hours, minutes and seconds, or "%02lld:%02lld" when the seconds are 0.
std::string FormatAttDuration(int64_t seconds);
