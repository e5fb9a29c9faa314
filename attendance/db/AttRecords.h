#pragma once
// Row records of the attendance tables and views. Texts are ANSI (CP936) in memory; dates
// "YYYY-MM-DD", date-times "YYYY-MM-DD hh:mm:ss", times of day "hh:mm:ss"; UIDs 32 upper-case hex
// digits. Texts are whole strings: nothing is cut to a field size.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A query hands each row to a callback on the querying thread; the row is valid during the call.
template <class Row>
using AttRowCallback = std::function<void(const Row&)>;

// A cancel token: a query checks it before each row and ends with SQLITE_ABORT when it is set.
using AttCancel = std::atomic<bool>;

struct _stAttDepartment {
    std::string UID;
    std::string DEPTID;
    std::string DEPTNAME;
    std::string DefaultSchUID;
};

struct _stAttUser {
    std::string UID;
    std::string USERID;
    std::string NAME;
    std::string DEFAULTDEPTID;
    int ISLEAVE = 0;
    std::string PINYINSHOU;
};

struct _stAttUserView {
    std::string USERID;
    std::string NAME;
    std::string DEFAULTDEPTID;
    int ISLEAVE = 0;
    std::string USERUID;
    std::string DEPTUID;
    std::string DEPTNAME;
    std::string PINYINSHOU;
    std::string DEPTID;
};

struct _stAttPunch {
    int id = 0;
    std::string USERID;
    std::string TIME;
};

struct _stAttCheckExact {
    int acc_log_id = 0;
    std::string LOGTIME;
    std::string YUANYING;
    int CHECKEXACT_TYPE = 0;
};

struct _stAttCheckExactType {
    int id = 0;
    std::string name;
};

struct _stAttCheckExactView {
    int acc_log_id = 0;
    std::string DEPTNAME;
    std::string NAME;
    std::string USERID;
    std::string ACCTIME;
    std::string YUANYING;
    std::string LOGTIME;
    std::string USERUID;
    std::string DEPTUID;
    std::string typeName;
};

struct _stAttMonitorLogView {
    int id = 0;
    std::string TIME;
    std::string USERUID;
    std::string NAME;
    std::string DEFAULTDEPTID;
    int ISLEAVE = 0;
    std::string USERID;
    std::string DEPTNAME;
    std::string DEPTUID;
};

// The report's query block: a date range and departments (mode 0) or persons (mode 1) by UID.
struct _stAttReportQuery {
    std::string startDate;
    std::string endDate;
    int mode = 0;
    std::vector<std::string> uids;
};

struct _stAttHoliday {
    std::string UID;
    std::string HOLIDAYNAME;
    std::string STARTTIME;  // date
    std::string ENDTIME;    // date
    std::string SCHCLASSUID;
};

struct _stAttSchClass {
    std::string UID;
    std::string SCHNAME;
    std::string STARTTIME;
    std::string ENDTIME;
    std::string CHECKINTIME1;
    std::string CHECKINTIME2;
    std::string CHECKOUTTIME1;
    std::string CHECKOUTTIME2;
    int WORKDAY = 0;
    int WORKMINS = 0;
    uint32_t COLOR = 0;
    int USED_SLEEPTIME = 0;
    std::string SLEEPTIME1;
    std::string SLEEPTIME2;
};

struct _stAttNumRun {
    std::string UID;
    std::string NAME;
    std::string STARTDATE;
    std::string ENDDATE;
    int CYLE = 0;
    int UNITS = 0;  // 0 day, 1 week, 2 month
};

struct _stAttNumRunDeil {
    std::string NUM_RUNUID;
    int DAYS = 0;
    std::string SCHCLASSUID;
    std::string STARTTIME;
    std::string ENDTIME;
    uint32_t COLOR = 0;
};

struct _stAttUserOfRun {
    std::string USERUID;
    std::string NUM_OF_RUN_UID;
    std::string STARTDATE;
    std::string ENDDATE;
};

struct _stAttUserTempSch {
    std::string USERUID;
    std::string ONEDATE;  // date
    std::string SCHCLASSUID;
};

struct _stAttUserTempSchView {
    std::string USERUID;
    std::string ONEDATE;  // date
    std::string SCHCLASSUID;
    std::string STARTTIME;
    std::string ENDTIME;
    uint32_t COLOR = 0;
};

struct _stAttScheduleOverview {
    std::string USERUID;
    std::string USERID;
    std::string USER_NAME;
    std::string NUM_RUN_NAME;
    std::string USER_RUN_STARTDATE;
    std::string USER_RUN_ENDDATE;
    int COUNT_TEMP_SCH = -1;
    std::string NUM_RUN_STARTDATE;
    std::string NUM_RUN_ENDDATE;
    int CYLE = -1;
    int UNITS = -1;
    std::string NUM_OF_RUN_UID;
};

struct _stAttLeaveClass {
    std::string UID;
    std::string name;
    int unpaid = 0;
};

// Where a leave or overtime record stands: its row and its UID as stored (nullopt: NULL, which no
// write of the program gives but another tool or an older file may). A list's row names its record
// so, and its edit and its delete find it so.
struct AttRecordAt {
    int64_t rowid = 0;
    std::optional<std::string> uid{};
};

struct _stAttUserSpeday {
    std::string UID;
    std::string USERUID;
    std::string STARTSPECDAY;
    std::string ENDSPECDAY;
    std::string LATEUID;
    std::string YUANYING;
};

struct _stAttUserOvertime {
    std::string UID;
    std::string USERUID;
    std::string STARTTIME;
    std::string ENDTIME;
    std::string YUANYING;
    int WORKMINS = 0;
    int USED_SLEEPTIME[5] = {};
    std::string SLEEPTIME_START[5];
    std::string SLEEPTIME_END[5];
};

// The attendance rules (one row of tb_SETTING_2).
struct _stAttSetting {
    int lateGrace = 0;             // minutes of lateness not deducted
    int earlyGrace = 0;            // minutes of early leave not deducted
    int noSignInOn = 0;            // 1: the missing check-in rule applies
    int noSignInMode = 0;          // 0 late by noSignInMinutes, else absence
    int noSignInMinutes = 0;
    int noSignOutOn = 0;
    int noSignOutMode = 0;
    int noSignOutMinutes = 0;
    int onceLateAbsentOn = 0;      // 1: one late arrival over onceLateAbsentMinutes is an absence
    int onceLateAbsentMinutes = 0;
    int onceEarlyAbsentOn = 0;
    int onceEarlyAbsentMinutes = 0;

    bool operator==(const _stAttSetting&) const = default;
};
