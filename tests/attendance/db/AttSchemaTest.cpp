// The column order of every table and view is interface: rows are read by position.
#include <filesystem>
#include <fstream>

#include "attendance/db/AttDbFixture.h"

namespace {

std::vector<std::string> Columns(sqlite3* db, const std::string& table)
{
    std::vector<std::string> out;
    att::Stmt q(db, "SELECT name FROM pragma_table_info(?)");
    q.Bind(1, table);
    while (att::Step(q) == SQLITE_ROW) out.push_back(q.Text(0));
    return out;
}

// Cuts a text at its spaces and drops empty pieces, so a trailing or doubled space adds no column:
// "A  B " gives A and B.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        // The last word has no space behind it. Left at npos, end + 1 would wrap round to 0 and
        // the loop would start over without end.
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Builds the 57 names that tb_REPORT_7 and view_REPORT_7 share: 14 fixed ones, three for each of
// 11 kinds, then 10 more. The callers put "id" in front, and the view also ends with REMARK.
std::string Report7Columns()
{
    std::string cols = "USERID NAME DEPTNAME YEARDATE STARTTIME ENDTIME YINGCHUQINTIME SHIJI_CHECKINTIME SHIJI_CHECKOUTTIME "
                       "SHIJI_CHI_DAO_TIME SHIJI_ZAO_TUI_TIME SHIJI_QUEQIN_CI SHIJI_CHIDAO_CI SHIJI_ZAOTUI_CI ";
    // The three columns of one kind stand side by side, so NIAN_JIA_START, NIAN_JIA_END and
    // NIAN_JIA_TIME all come before TIAO_XIU_START. The space at the end of each part separates it
    // from the next name.
    for (const char* kind : {"NIAN_JIA", "TIAO_XIU", "HUN_JIA", "PEI_CHAN_JIA", "SANG_JIA", "CHU_CHAI", "WAI_CHU",
                             "QI_TA_YOU_XIN_JIA", "SHI_JIA", "BING_JIA", "QI_TA_WU_XIN_JIA"})
        for (const char* part : {"_START ", "_END ", "_TIME "}) cols += std::string(kind) + part;
    return cols + "CHULI_CHECKINTIME CHULI_CHECKOUTTIME CHULI_CHI_DAO_TIME CHULI_ZAO_TUI_TIME CHULI_QUEQIN_CI "
                  "CHULI_CHIDAO_CI CHULI_ZAOTUI_CI SHIJICHUQINTIME DETAIL CUSTOMKEY";
}

}  // namespace

TEST_F(AttDbTest, TablesHaveTheirColumnsInOrder)
{
    std::string overtime = "UID USERUID STARTTIME ENDTIME YUANYING WORKMINS";
    // Five groups of three follow the six fixed columns, 21 in all. The order inside a group
    // counts as much as the order of the groups.
    for (int i = 0; i < 5; ++i) {
        std::string n = std::to_string(i);
        overtime += " USED_SLEEPTIME_" + n + " SLEEPTIME_START_" + n + " SLEEPTIME_END_" + n;
    }
    struct Case { const char* table; std::string columns; } cases[] = {
        {"tb_DEPARTMENTS", "UID DEPTID DEPTNAME DefaultSchUID"},
        {"tb_USERINFO", "UID USERID NAME DEFAULTDEPTID ISLEAVE PINYINSHOU"},
        {"tb_acc_monitor_log", "id USERID TIME"},
        {"tb_CHECKEXACT", "acc_log_id LOGTIME YUANYING CHECKEXACT_TYPE"},
        {"tb_CHECKEXACT_TYPE", "id NAME"},
        {"tb_HOLIDAYS", "UID HOLIDAYNAME STARTTIME ENDTIME SCHCLASSUID"},
        {"tb_SCHCLASS", "UID SCHNAME STARTTIME ENDTIME CHECKINTIME1 CHECKINTIME2 CHECKOUTTIME1 CHECKOUTTIME2 WORKDAY "
                        "WORKMINS COLOR USED_SLEEPTIME SLEEPTIME1 SLEEPTIME2"},
        {"tb_NUM_RUN", "UID NAME STARTDATE ENDDATE CYLE UNITS"},
        {"tb_NUM_RUN_DEIL", "NUM_RUNUID DAYS SCHCLASSUID"},
        {"tb_USER_OF_RUN", "USERUID NUM_OF_RUN_UID STARTDATE ENDDATE"},
        {"tb_USER_TEMP_SCH", "USERUID ONEDATE SCHCLASSUID"},
        {"tb_LEAVECLASS", "UID NAME UNPAID"},
        {"tb_USER_SPEDAY", "UID USERUID STARTSPECDAY ENDSPECDAY LATEUID YUANYING"},
        {"tb_USER_OVERTIME", overtime},
        {"tb_SETTING_2", "UID signin_excee_how_minute_record_late signout_advance_how_minute_record_early "
                         "no_signin_record_set no_signout_record_set once_late_greater_than_how_minute_record_absent "
                         "once_early_greater_than_how_minute_record_absent"},
        {"tb_REPORT_1", "id USERID NAME TIME ATTENDSTATUS ABNORMALSTATUS DEPTNAME"},
        {"tb_REPORT_2", "id USERID NAME YEARDATE STARTTIME ENDTIME CHECKINTIME CHECKOUTTIME LATETIME LEAVEEARLYTIME "
                        "WORKTIME DEPTNAME ABNORMALTYPE WORKTIME_gu"},
        {"tb_REPORT_3", "id DEPTNAME USERID NAME YINGDAO SHIDAO LATETIME LEAVEEARLYTIME KUANGGONG WORKTIME"},
        {"tb_REPORT_4", "id USERID NAME STARTTIME ENDTIME VALIDTIME ATTENDANCEDATE"},
        {"tb_REPORT_5", "id USERID YEARDATE DEPTNAME NAME TIME KUANGGONG LATE EARLY DETAIL CUSTOMKEY"},
        {"tb_REPORT_6", "id USERID NAME YINGDAO_CI YINGDAO_TIME SHIDAO_CI SHIDAO_TIME QUEQIN_CI CHIDAO_CI ZAOTUI_CI "
                        "GUO_JIA_DAYS GUO_JIA_TIME NIAN_JIA_TIME TIAO_XIU_TIME HUN_JIA_TIME PEI_CHAN_JIA_TIME "
                        "SANG_JIA_TIME CHU_CHAI_TIME WAI_CHU_TIME QI_TA_YOU_XIN_JIA_TIME YI_CHANG_BU_DAN_CI "
                        "SHI_JIA_TIME BING_JIA_TIME QI_TA_WU_XIN_JIA_TIME CHI_DAO_TIME ZAO_TUI_TIME HE_JI_TIME"},
        {"tb_REPORT_7", "id " + Report7Columns()},
        {"tb_REPORT_5_REMARK", "CUSTOMKEY REMARK"},
    };
    // Ties this list to kRequiredTables by size: a table added there without a case here stops the
    // test. A table under another name is caught by the loop below, where its column list comes
    // back empty.
    ASSERT_EQ(std::size(cases), std::size(CVXAttendanceDB::kRequiredTables));
    for (const auto& c : cases) EXPECT_EQ(Columns(db->Connection(), c.table), Split(c.columns)) << c.table;
    // Counts the columns without relying on how the expected text was put together: 1 for id, then
    // 14 + 33 + 10.
    EXPECT_EQ(Columns(db->Connection(), "tb_REPORT_7").size(), 58u);
}

// Views are compared position by position instead of as whole lists, because some positions may
// carry any name. Such a position still has to exist, since it shifts the ones after it.
TEST_F(AttDbTest, ViewsHaveTheirColumnsAtTheirPositions)
{
    // "-" marks a position whose name is free.
    struct Case { const char* view; std::string columns; } cases[] = {
        {"view_USERINFO", "USERID NAME DEFAULTDEPTID ISLEAVE USERUID DEPTUID DEPTNAME PINYINSHOU -"},
        {"view_acc_monitor_log", "id TIME USERUID NAME - - USERID DEPTNAME DEPTUID"},
        {"view_CHECKEXACT", "acc_log_id DEPTNAME NAME USERID ACCTIME YUANYING LOGTIME USERUID DEPTUID -"},
        {"view_HOLIDAYS", "UID HOLIDAYNAME STARTTIME ENDTIME - - - - - - - - - - - - - -"},
        {"view_NUM_RUN_DEIL_SCHCLASS", "NUM_RUNUID DAYS SCHCLASSUID STARTTIME ENDTIME COLOR"},
        {"view_USER_OF_RUN", "USERUID NUM_RUN_NAME USER_RUN_STARTDATE USER_RUN_ENDDATE NUM_RUN_STARTDATE "
                             "NUM_RUN_ENDDATE CYLE UNITS NUM_OF_RUN_UID"},
        {"view_USER_SPEDAY", "UID USERUID STARTSPECDAY ENDSPECDAY LATEUID YUANYING - -"},
        {"view_USER_TEMP_SCH_SCHCLASS", "USERUID ONEDATE SCHCLASSUID STARTTIME ENDTIME COLOR"},
        {"view_REPORT_1", "id USERID NAME TIME ATTENDSTATUS ABNORMALSTATUS DEPTNAME"},
        {"view_REPORT_2", "id USERID NAME YEARDATE STARTTIME ENDTIME CHECKINTIME CHECKOUTTIME LATETIME LEAVEEARLYTIME "
                          "WORKTIME DEPTNAME ABNORMALTYPE WORKTIME_gu"},
        {"view_REPORT_3", "id DEPTNAME USERID NAME YINGDAO SHIDAO LATETIME LEAVEEARLYTIME KUANGGONG WORKTIME"},
        {"view_REPORT_4", "id USERID NAME STARTTIME ENDTIME VALIDTIME ATTENDANCEDATE"},
        {"view_REPORT_5", "id USERID YEARDATE DEPTNAME NAME TIME KUANGGONG LATE EARLY DETAIL REMARK CUSTOMKEY"},
        {"view_REPORT_6", "id USERID NAME YINGDAO_CI YINGDAO_TIME SHIDAO_CI SHIDAO_TIME QUEQIN_CI CHIDAO_CI ZAOTUI_CI "
                          "GUO_JIA_DAYS GUO_JIA_TIME NIAN_JIA_TIME TIAO_XIU_TIME HUN_JIA_TIME PEI_CHAN_JIA_TIME "
                          "SANG_JIA_TIME CHU_CHAI_TIME WAI_CHU_TIME QI_TA_YOU_XIN_JIA_TIME YI_CHANG_BU_DAN_CI "
                          "SHI_JIA_TIME BING_JIA_TIME QI_TA_WU_XIN_JIA_TIME CHI_DAO_TIME ZAO_TUI_TIME HE_JI_TIME"},
        {"view_REPORT_7", "id " + Report7Columns() + " REMARK"},
    };
    for (const auto& c : cases) {
        auto expected = Split(c.columns);
        auto actual = Columns(db->Connection(), c.view);
        // Must end the test on a mismatch: the loop below uses one index for both lists and would
        // read past the end of a shorter actual list.
        ASSERT_EQ(actual.size(), expected.size()) << c.view;
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i] != "-") {
                EXPECT_EQ(actual[i], expected[i]) << c.view << " [" << i << "]";
            }
    }
    // The period's copy of the holiday's columns keeps names of its own, so the holiday's STARTTIME
    // and ENDTIME stay unambiguous.
    auto holiday = Columns(db->Connection(), "view_HOLIDAYS");
    EXPECT_EQ(std::count(holiday.begin(), holiday.end(), "STARTTIME"), 1);
    // The list above has 15 cases, so a view added to the schema without a case shows up here.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'"), 15);
}

// Checks what a freshly opened database holds before anything is added to it.
TEST_F(AttDbTest, SeedRows)
{
    EXPECT_EQ(Column("SELECT NAME FROM tb_CHECKEXACT_TYPE ORDER BY id"), std::vector<std::string>{"忘记打卡"});
    // UID holds text, so the cast is needed for numeric order; as text, "10" and "11" would come
    // before "2". Each expected entry reads UID:NAME:UNPAID, for example "2:事假:1".
    EXPECT_EQ(Column("SELECT UID || ':' || NAME || ':' || UNPAID FROM tb_LEAVECLASS ORDER BY CAST(UID AS INTEGER)"),
              (std::vector<std::string>{"1:调休:0", "2:事假:1", "3:病假:1", "4:外出:0", "5:出差:0", "6:婚假:0",
                                        "7:年假:0", "8:丧假:0", "9:陪产假:0", "10:其他有薪假:0", "11:其他无薪假:1"}));
    // No settings row is seeded. LoadSetting has to supply its defaults for an empty table, which
    // RulesDefaultsAndSaves relies on.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_SETTING_2"), 0);
    EXPECT_EQ(Count("PRAGMA user_version"), CVXAttendanceDB::kSchemaVersion);
}

TEST(AttBuild, NothingTheBuildMakesLandsInAProgramFoldersData)
{
    // Every output of every build statement: none may be under the program folder's Data/, or a
    // rebuild would write over an operator's databases.
    const char* bin = std::getenv("ORV_BIN_DIR");
    // The variable must be set in the test's environment. Going on with a null pointer would break
    // the path and string built from it below.
    ASSERT_NE(bin, nullptr);
    // The build folder is taken to be the parent of the bin folder. The value must not end in a
    // slash, or parent_path would only remove that slash.
    const std::filesystem::path build = std::filesystem::path(bin).parent_path();
    std::ifstream ninja(build / "build.ninja");
    ASSERT_TRUE(ninja) << "the build's rules are read from build.ninja";
    const std::string data = std::string(bin) + "/Data";
    int statements = 0;
    for (std::string line; std::getline(ninja, line);) {
        // rfind with position 0 tests for a prefix only, so indented variable lines, rules and
        // comments are passed over.
        if (line.rfind("build ", 0) != 0) continue;
        ++statements;
        // In a Ninja build statement the outputs stand before the first colon and the inputs after
        // it. Only outputs are searched, so a rule may still read from the folder.
        const std::string outputs = line.substr(0, line.find(": "));
        EXPECT_EQ(outputs.find(data), std::string::npos) << line.substr(0, 200);
        // Output paths may be written relative to the build folder, where the absolute path tested
        // above would not be found.
        EXPECT_EQ(outputs.find("bin/Data/"), std::string::npos) << line.substr(0, 200);
    }
    // Keeps the test from passing on nothing: with an empty or differently laid out build.ninja
    // the loop would find no statement and no failure.
    EXPECT_GT(statements, 100);
}

TEST_F(AttDbTest, AnEmptyFileOpenedElsewhereStillFailsEveryStatement)
{
    // Statements never run against a database that Open refused.
    db->Close();
    // 4096 bytes of 'j' lack the header that every SQLite file starts with, so the content cannot
    // be taken for a database.
    std::string junk = dir.Write("junk.db", std::string(4096, 'j'));
    EXPECT_EQ(db->Open(junk.c_str()), -1);
    _stAttDepartment d;
    // After the refused Open both a write and a read must answer SQLITE_MISUSE. The earlier
    // database was closed first, so neither call can reach it by mistake.
    EXPECT_EQ(db->InsertDepartment(d), SQLITE_MISUSE);
    EXPECT_EQ(db->ListDepartments(0, true, nullptr), SQLITE_MISUSE);
}
