#pragma once
// Rows of the seven attendance report tables and their views, the sink the computation writes
// them to, and the report statements of the attendance database (inserts, listings, notes).
//
// Texts are held in memory as ANSI (CP936) like every text of the attendance module and are
// converted to UTF-8 at the statement boundary. Text fields are std::string, so a long period
// name followed by its status word is stored whole rather than cut to a fixed field.
#include <array>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "attendance/db/AttRecords.h"
#include "store/AsRead.h"

// Number of leave classes (tb_LEAVECLASS "1".."11").
constexpr int kAttLeaveClassCount = 11;

// The leave class number behind each leave column group of tb_REPORT_7 (the report columns place
// the kinds in another order than the class numbers): NIAN_JIA, TIAO_XIU, HUN_JIA, PEI_CHAN_JIA,
// SANG_JIA, CHU_CHAI, WAI_CHU, QI_TA_YOU_XIN_JIA, SHI_JIA, BING_JIA, QI_TA_WU_XIN_JIA.
constexpr std::array<int, kAttLeaveClassCount> kAttLeaveColumnClass = {7, 1, 6, 9, 8, 5, 4, 10, 2, 3, 11};

// The column group (0..10) of a leave class number 1..11, or -1 for any other number.
int AttLeaveColumnOfClass(int classNo);

struct _stAttReport1Row {
    int id = 0;
    std::string USERID, NAME, TIME, ATTENDSTATUS, ABNORMALSTATUS, DEPTNAME;
};

struct _stAttReport2Row {
    int id = 0;
    std::string USERID, NAME, YEARDATE, STARTTIME, ENDTIME, CHECKINTIME, CHECKOUTTIME, LATETIME, LEAVEEARLYTIME,
        WORKTIME, DEPTNAME;
    int ABNORMALTYPE = 0;
    std::string WORKTIME_gu;
};

struct _stAttReport3Row {
    int id = 0;
    std::string DEPTNAME, USERID, NAME;
    int YINGDAO = 0, SHIDAO = 0, LATETIME = 0, LEAVEEARLYTIME = 0, KUANGGONG = 0, WORKTIME = 0;
};

struct _stAttReport4Row {
    int id = 0;
    std::string USERID, NAME, STARTTIME, ENDTIME, VALIDTIME, ATTENDANCEDATE;
};

struct _stAttReport5Row {
    int id = 0;
    std::string USERID, YEARDATE, DEPTNAME, NAME, TIME;
    int KUANGGONG = 0, LATE = 0, EARLY = 0;
    std::string DETAIL, REMARK, CUSTOMKEY;
};

struct _stAttReport6Row {
    int id = 0;
    std::string USERID, NAME;
    int YINGDAO_CI = 0, YINGDAO_TIME = 0, SHIDAO_CI = 0, SHIDAO_TIME = 0, QUEQIN_CI = 0, CHIDAO_CI = 0,
        ZAOTUI_CI = 0, GUO_JIA_DAYS = 0, GUO_JIA_TIME = 0, NIAN_JIA_TIME = 0, TIAO_XIU_TIME = 0, HUN_JIA_TIME = 0,
        PEI_CHAN_JIA_TIME = 0, SANG_JIA_TIME = 0, CHU_CHAI_TIME = 0, WAI_CHU_TIME = 0, QI_TA_YOU_XIN_JIA_TIME = 0,
        YI_CHANG_BU_DAN_CI = 0, SHI_JIA_TIME = 0, BING_JIA_TIME = 0, QI_TA_WU_XIN_JIA_TIME = 0, CHI_DAO_TIME = 0,
        ZAO_TUI_TIME = 0, HE_JI_TIME = 0;
};

// The _TIME column of tb_REPORT_6 for a leave class number 1..11 (nullptr for any other).
int* AttReport6LeaveTime(_stAttReport6Row& row, int classNo);

struct _stAttReport7Leave {
    std::string START, END;
    int TIME = 0;
};

struct _stAttReport7Row {
    int id = 0;
    std::string USERID, NAME, DEPTNAME, YEARDATE, STARTTIME, ENDTIME;
    int YINGCHUQINTIME = 0;
    std::string SHIJI_CHECKINTIME, SHIJI_CHECKOUTTIME;
    int SHIJI_CHI_DAO_TIME = 0, SHIJI_ZAO_TUI_TIME = 0, SHIJI_QUEQIN_CI = 0, SHIJI_CHIDAO_CI = 0, SHIJI_ZAOTUI_CI = 0;
    std::array<_stAttReport7Leave, kAttLeaveClassCount> leave;  // column order, see kAttLeaveColumnClass
    std::string CHULI_CHECKINTIME, CHULI_CHECKOUTTIME;
    int CHULI_CHI_DAO_TIME = 0, CHULI_ZAO_TUI_TIME = 0, CHULI_QUEQIN_CI = 0, CHULI_CHIDAO_CI = 0,
        CHULI_ZAOTUI_CI = 0, SHIJICHUQINTIME = 0;
    std::string DETAIL, CUSTOMKEY, REMARK;
};

// Keys of the rows: "%s_%s_%d_%d_%d" for tb_REPORT_5, "%s_%s" for tb_REPORT_7 (and for notes).
std::string AttReport5Key(const _stAttReport5Row& row);
std::string AttReport7Key(const std::string& userId, const std::string& yearDate);

// Where the computation puts its rows. Each Add returns false when the row could not be stored.
class IAttReportSink {
public:
    virtual ~IAttReportSink() = default;
    virtual bool AddReport1(const _stAttReport1Row& row) = 0;
    virtual bool AddReport2(const _stAttReport2Row& row) = 0;
    virtual bool AddReport3(const _stAttReport3Row& row) = 0;
    virtual bool AddReport4(const _stAttReport4Row& row) = 0;
    virtual bool AddReport5(const _stAttReport5Row& row) = 0;
    virtual bool AddReport6(const _stAttReport6Row& row) = 0;
    virtual bool AddReport7(const _stAttReport7Row& row) = 0;
};

// Rows kept in memory in the order they were added, per table.
class CAttReportBuffer : public IAttReportSink {
public:
    std::vector<_stAttReport1Row> r1;
    std::vector<_stAttReport2Row> r2;
    std::vector<_stAttReport3Row> r3;
    std::vector<_stAttReport4Row> r4;
    std::vector<_stAttReport5Row> r5;
    std::vector<_stAttReport6Row> r6;
    std::vector<_stAttReport7Row> r7;

    bool AddReport1(const _stAttReport1Row& row) override { return r1.push_back(row), true; }
    bool AddReport2(const _stAttReport2Row& row) override { return r2.push_back(row), true; }
    bool AddReport3(const _stAttReport3Row& row) override { return r3.push_back(row), true; }
    bool AddReport4(const _stAttReport4Row& row) override { return r4.push_back(row), true; }
    bool AddReport5(const _stAttReport5Row& row) override { return r5.push_back(row), true; }
    bool AddReport6(const _stAttReport6Row& row) override { return r6.push_back(row), true; }
    bool AddReport7(const _stAttReport7Row& row) override { return r7.push_back(row), true; }

    // Hands every row to the sink (each table in its order) and empties the buffer. Returns the
    // number of rows the sink refused.
    int MoveTo(IAttReportSink& sink);
};

// ---- report statements ----------------------------------------------------------------------------
// They run on the calling thread's connection of CVXAttendanceDB. The insert statements are prepared
// on first use and kept per connection (until the thread ends or the database is closed).
// Results are SQLite codes (0 success; 4 = SQLITE_ABORT when a listing was cancelled).

int InsertReport1Row(const _stAttReport1Row& row);
int InsertReport2Row(const _stAttReport2Row& row);
int InsertReport3Row(const _stAttReport3Row& row);
int InsertReport4Row(const _stAttReport4Row& row);
int InsertReport5Row(const _stAttReport5Row& row);  // CUSTOMKEY formed from the row's fields
int InsertReport6Row(const _stAttReport6Row& row);
int InsertReport7Row(const _stAttReport7Row& row);  // CUSTOMKEY formed from USERID and YEARDATE

// Each row of view_REPORT_n, in id order, to the callback (on this thread).
int ListReport1(const AttRowCallback<_stAttReport1Row>& cb, AttCancel* cancel = nullptr);
int ListReport2(const AttRowCallback<_stAttReport2Row>& cb, AttCancel* cancel = nullptr);
int ListReport3(const AttRowCallback<_stAttReport3Row>& cb, AttCancel* cancel = nullptr);
int ListReport4(const AttRowCallback<_stAttReport4Row>& cb, AttCancel* cancel = nullptr);
int ListReport5(const AttRowCallback<_stAttReport5Row>& cb, AttCancel* cancel = nullptr);
int ListReport6(const AttRowCallback<_stAttReport6Row>& cb, AttCancel* cancel = nullptr);
int ListReport7(const AttRowCallback<_stAttReport7Row>& cb, AttCancel* cancel = nullptr);

// Stores the note (ANSI) of a key; an empty note deletes the key's note. Notes outlive new runs.
int SaveReport5Remark(const std::string& customKey, const std::string& remark);
// The note of a key as stored now (ANSI, "" when the key has none) and its stamp ("" when it has
// none), and the edit of a note as it was read (shown: as its editor was given it), as
// store::ReadAsRead and store::WriteAsRead answer: an empty note deletes the key's note, and a note
// added or removed since it was read counts as changed (kChanged, nothing written).
store::AsReadAnswer ReadReport5Remark(const std::string& customKey, std::string& remark, std::string& stamp);
store::AsReadAnswer WriteReport5Remark(const std::string& customKey, const std::string& edited, const std::string& shown,
                                       const std::string& asRead);

// Empties the seven report tables and restarts their ids at 1 (notes are kept). The computation
// does so holding AttReportTablesLock exclusively.
int ClearReportTables();

// The report tables' lock: held shared while a reader takes its snapshot of them (ReadReportSnapshot),
// exclusively while a computation empties them.
std::shared_mutex& AttReportTablesLock();
// The report tables' generation: one more at every ClearReportTables (0: never emptied here). A list
// counted in one generation is read in it or not at all.
uint64_t ReportTablesGeneration();
// Runs read inside one read transaction of this thread's connection whose snapshot is taken under
// that lock: everything read reads one computation's tables whole, even while the next one runs.
// read's answer; false when the transaction could not begin, or when the tables are no longer those
// of generation (a later run has emptied them; read is not called). Generation 0: not compared.
bool ReadReportSnapshot(uint64_t generation, const std::function<bool()>& read);

// The sink that inserts through the statements above; Add returns false when the insert failed.
class CAttReportWriter : public IAttReportSink {
public:
    bool AddReport1(const _stAttReport1Row& row) override { return InsertReport1Row(row) == 0; }
    bool AddReport2(const _stAttReport2Row& row) override { return InsertReport2Row(row) == 0; }
    bool AddReport3(const _stAttReport3Row& row) override { return InsertReport3Row(row) == 0; }
    bool AddReport4(const _stAttReport4Row& row) override { return InsertReport4Row(row) == 0; }
    bool AddReport5(const _stAttReport5Row& row) override { return InsertReport5Row(row) == 0; }
    bool AddReport6(const _stAttReport6Row& row) override { return InsertReport6Row(row) == 0; }
    bool AddReport7(const _stAttReport7Row& row) override { return InsertReport7Row(row) == 0; }
};
