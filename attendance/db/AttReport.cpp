#include "attendance/db/AttReport.h"

#include <cstdio>

int AttLeaveColumnOfClass(int classNo)
{
    for (int i = 0; i < kAttLeaveClassCount; ++i)
        if (kAttLeaveColumnClass[i] == classNo)
            return i;
    return -1;
}

int* AttReport6LeaveTime(_stAttReport6Row& row, int classNo)
{
    switch (classNo) {
    case 1: return &row.TIAO_XIU_TIME;
    case 2: return &row.SHI_JIA_TIME;
    case 3: return &row.BING_JIA_TIME;
    case 4: return &row.WAI_CHU_TIME;
    case 5: return &row.CHU_CHAI_TIME;
    case 6: return &row.HUN_JIA_TIME;
    case 7: return &row.NIAN_JIA_TIME;
    case 8: return &row.SANG_JIA_TIME;
    case 9: return &row.PEI_CHAN_JIA_TIME;
    case 10: return &row.QI_TA_YOU_XIN_JIA_TIME;
    case 11: return &row.QI_TA_WU_XIN_JIA_TIME;
    default: return nullptr;
    }
}

std::string AttReport5Key(const _stAttReport5Row& row)
{
    return row.USERID + "_" + row.YEARDATE + "_" + std::to_string(row.KUANGGONG) + "_" + std::to_string(row.LATE) +
           "_" + std::to_string(row.EARLY);
}

std::string AttReport7Key(const std::string& userId, const std::string& yearDate)
{
    return userId + "_" + yearDate;
}
