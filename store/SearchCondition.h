#pragma once
// The platform-only person companion and the list-search condition pair with its search kinds.
// Texts are NUL-terminated in fixed fields (CP936 in memory; the store reads and writes UTF-8).
#include <cstdint>

#include "platform/orvantis/OrvantisTypes.h"

// What the platform keeps of a person beyond the terminal record; never sent to a terminal.
struct _stPersonExtraItem {
    char szLeading[64];      // never filled; converted with the other texts
    char szOwnerName[32];    // a visitor's host
    char szText1[32];        // never filled
    char szText2[32];
    char szText3[32];
    char szText4[32];
    char szGroupInfo[64];    // department of a staff member
    int32_t dwMjCardNoBase;  // radix of the card number: 10 or 16 (0 counts as 10)
    _stDate stBoardingDay;   // onboarding date
};

// First half of a list-search condition. Zeroed before it is filled: an empty text, a card number of
// 0 and a gender other than 0/1 are left out of the query.
struct _stSearchCondition {
    int32_t dwType;             // reserved, 0
    _stDateTime stBeginTime;    // time range of the advanced and snapshot searches
    _stDateTime stEndTime;
    char szName[32];
    int32_t dwGender;           // 0 male, 1 female, other: any
    int32_t dwMinAge;
    int32_t dwMaxAge;
    uint32_t dwMjCardNo;        // matched as a part of the decimal number; 0: any
    char szIDCard[32];
    char szTelNum[32];
    char szAddress[64];
};

// Second half of a list-search condition.
struct _stSearchConditionEx {
    char szOwnerName[32];       // a visitor's host
    char szGroupInfo[64];       // department
    int32_t dwVerfyType;        // door-opening mode; 0: any
    int32_t dwDeviceID;         // terminal id; 0: any
};

// The list-search kinds: which list is searched and which fields of the condition count.
enum SearchType : int {
    ST_PERSON_ALL = 0,
    ST_PERSON_NAME = 1,
    ST_PERSON_TEL = 2,
    ST_PERSON_IDCARD = 3,
    ST_PERSON_GROUP = 4,
    ST_PERSON_ADVANCED = 5,
    ST_VISITOR_ALL = 16,
    ST_VISITOR_NAME = 17,
    ST_VISITOR_TEL = 18,
    ST_VISITOR_IDCARD = 19,
    ST_VISITOR_OWNER = 20,
    ST_VISITOR_ADVANCED = 21,
    ST_RECORD_ALL = 32,
    ST_RECORD_NAME = 33,
    ST_RECORD_VERIFY = 34,
    ST_RECORD_DEVICE = 35,
    ST_RECORD_ADVANCED = 36,
    ST_RECORD_ABNORMAL = 37,
    ST_VISITOR_RECORD_ALL = 48,
    ST_VISITOR_RECORD_NAME = 49,
    ST_VISITOR_RECORD_VERIFY = 50,
    ST_VISITOR_RECORD_DEVICE = 51,
    ST_VISITOR_RECORD_ADVANCED = 52,
    ST_VISITOR_RECORD_ABNORMAL = 53,
    ST_SNAP_ALL = 64,
    ST_SNAP_DEVICE = 65,
    ST_SNAP_ABNORMAL = 66,
};
