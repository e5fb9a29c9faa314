#pragma once
// The outcome of a change made through an attendance manager. The operations that address a row by
// its position return the plain integer of Legacy(), where one row in use (-1) and a position outside
// the list (-1) look alike; the operations that address a row by its UID return an AttChange, so a
// page can tell a refusal from a failure and say which.
#include <string>

struct AttChange {
    enum Kind {
        kOk,
        kNoSuchRow,      // no cached row at that position or with that UID; nothing was done
        kInUse,          // count rows still use the record; nothing was deleted
        kUnknownPeriod,  // the time period is not among the cached ones
        kCrossed,        // the time period crosses another one of the same day
        kDbFailed,       // the statement failed with the SQLite code `code`
        kChanged,        // the record is stored otherwise than as it was read; nothing was written
    };
    Kind kind = kOk;
    int count = 0;
    int code = 0;

    static constexpr int kChangedCode = -4;
    bool Ok() const { return kind == kOk; }

    // 0; -1 no such row; -count in use; -2 unknown period; -3 crossed; -4 changed; the SQLite code.
    int Legacy() const
    {
        switch (kind) {
        case kOk: return 0;
        case kNoSuchRow: return -1;
        case kInUse: return -count;
        case kUnknownPeriod: return -2;
        case kCrossed: return -3;
        case kChanged: return kChangedCode;
        case kDbFailed: return code;
        }
        return code;
    }

    static AttChange FromCode(int sqliteCode) { return sqliteCode == 0 ? AttChange{} : AttChange{kDbFailed, 0, sqliteCode}; }
    static AttChange NoSuchRow() { return {kNoSuchRow, 0, 0}; }
    static AttChange Changed() { return {kChanged, 0, 0}; }
    // A delete statement that answers -n for n rows using the record.
    static AttChange FromDeleteCode(int rc) { return rc < 0 ? AttChange{kInUse, -rc, 0} : FromCode(rc); }
};
