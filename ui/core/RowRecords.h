#pragma once
// Row records of CShowInfo, one per row kind. Pages fill them in their row callbacks from the
// controllers' records; texts are NUL-terminated ANSI in fixed fields (read bounded, a full field
// without NUL is still safe). The field widths are binding: row callbacks copy into them.
#include <cstdint>
#include <string>

#include "platform/orvantis/DateTime.h"

struct _stPassPanel {
    int nReserved;
    char szName[32];
    char szText[64];  // terminal name or formatted temperature (the home page decides)
    int nAccessType;  // 1 entrance, 2 exit
    _stDateTime stTime;
    int nPicLen;
    int nPicLen2;
};

struct _stAccessRow {
    int nItem;
    char szDeviceName[64];
    char szIP[64];
    int nAccessType;
};

struct _stPersonCard {
    char szName[32];
    int nGender;  // 0 male, 1 female
    char szIDNumber[32];
    char szPhone[32];
    char szDepartment[64];
    int nPicLen;
};

struct _stVisitorCard {
    char szName[32];
    char szIDNumber[32];
    char szPhone[32];
    _stDateTime stVisitTime;
    char szVisited[32];
    int nPicLen;
};

struct _stRecordRow {
    char szName[32];
    int nVerifyType;
    char szDeviceName[64];
    _stDateTime stTime;
    int nPicLen;
    int nPicLen2;
    int nTemperature;  // thousandths of a degree; units digit 1 = Fahrenheit; 0 when display is off
};

struct _stLogRow {
    int nItem;
    char szTime[32];
    int nLogType;
    char szDevice[64];
    char szInfo[64];
};

struct _stAccountRow {
    int nItem;
    char szAccount[32];
    char szName[32];
    int dwRoleType;  // 0 admin, 1 super admin
    char szPhone[32];
};

struct _stLinkDeviceRow {
    int nItem;
    char szDeviceName[64];
    char szIP[64];
    int nPort;
    int nDeviceType;
};

// Per-terminal progress of distribution and import (the controllers keep and hand it over as is).
struct _stProgressRow {
    uint32_t hDevice;
    char szDeviceName[64];
    char szIP[64];
    uint32_t dwOwn1;
    uint32_t dwCount;
    uint32_t dwSuccess;
    uint32_t dwFailed;
    uint32_t dwOwn2;
};
using _stDeviceProgress = _stProgressRow;

namespace rowview {
// What the LAN-terminal row shows of one found terminal (CShowInfo reads it from the terminal
// library's discovery record).
struct DiscoveryRow {
    std::string name, ip, mac;
    int pushResult = 0;
};
}  // namespace rowview
