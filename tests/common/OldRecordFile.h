#pragma once
// A pass-record file as an older program left it: many records and none of the indexes the reads
// and list searches need. For the tests and benchmarks of the indexes the store makes when it opens
// such a file.
#include <string>

#include "store/Db.h"

namespace oldfile {

inline constexpr const char* kRecordIndexes[] = {
    "RecordItemTable_CreateTime", "RecordItemTable_CustomizeID", "RecordItemTable_Key", "RecordItemTable_Search",
    "RecordItemTable_Device",     "RecordItemTable_Verify",      "RecordItemTable_Abnormal"};

// Drops the list indexes of a record file. False when a statement failed.
inline bool DropRecordIndexes(store::Db& raw)
{
    for (const char* index : kRecordIndexes)
        if (!raw.Exec((std::string("DROP INDEX IF EXISTS ") + index).c_str())) return false;
    return true;
}
inline bool DropRecordIndexes(const std::string& path)
{
    store::Db raw;
    return raw.Open(path) == 0 && DropRecordIndexes(raw);
}

// Drops the indexes of the record file at path (closed by the store) and adds `rows` records of
// 5 000 persons and eight terminals, in no order of time. False when a statement failed.
inline bool MakeOldRecordFile(const std::string& path, int rows)
{
    store::Db raw;
    if (raw.Open(path) != 0 || !DropRecordIndexes(raw)) return false;
    store::Stmt fill = raw.PrepareOnce(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO RecordItemTable(szName, dwDeviceID, stCreateTime, createTimeNO, dwVerfyType, dwUserType, "
        "szPicPath1, szPicPath2, szIDCard, szTelNum, birthdayNO, dwCustomizeID, dwbExistPic, szGroupInfo) "
        "SELECT 'Person ' || (i * 7919 % 5000), i % 8, '2024-01-01 00:00:00', i * 7919 % ?1 * 7, i % 4, "
        "i % 10 = 0, '1_0', '', '', '', 1000 + i % 90, i * 7919 % 5000, 1, '' FROM n");
    fill.Bind(1, rows);
    return fill.Run();
}

// Whether the record file has the index.
inline bool HasIndex(const std::string& path, const char* index)
{
    store::Db raw;
    if (raw.Open(path) != 0) return false;
    store::Stmt st = raw.PrepareOnce("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1");
    st.Bind(1, index);
    return st.Next();
}

}  // namespace oldfile
