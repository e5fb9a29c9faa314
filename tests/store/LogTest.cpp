/*
 * Checks how system-log lines reach LogItemTable and how the store counts and pages them. Lines
 * are written through the CRedundance writers or straight through the process-wide store; the
 * tests then read the stored columns back with Rows(), or ask the store itself through Count() and
 * QueryLogItems. That store is a singleton shared by the tests, so the fixture opens it in SetUp
 * and closes it in TearDown. The last test also saves devices, groups and system parameters from
 * several threads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "StoreFixture.h"
#include "platform/text/Language.h"
#include "store/Redundance.h"

namespace {

using T = CDataBaseOperation;

class Log : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // These are the texts the writers look up by key. The key Long stands for 90 letters, more
        // than a row holds, so that the cutting of a looked-up text can be tested too.
        dir.Write("Config/English.ini",
                  "[SYSTEM LOG]\nImport failed=Import failed\nPerson Max=Person Max\nTime Out=Time Out\n"
                  "List added failed=List added failed\nAdd department=Add department\n"
                  "Long=" + std::string(90, 'L') + "\n");
        TSingleton<CLanguage>::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
        // The writers go through the process-wide store: point it at this test's folder.
        ASSERT_EQ(shared->OpenDataBase(), 1);
        // The tests here go through shared alone, so the fixture's own store object is not kept
        // open beside it.
        db.CloseDataBase();
    }
    void TearDown() override
    {
        // The singleton outlives the test object: left open, it would still point at this folder
        // when the next test begins.
        shared->CloseDataBase();
        StoreFixture::TearDown();
    }
    struct Row {
        std::string info;
        int type, device, error;
        std::string time;
        unsigned day;
    };
    std::vector<Row> Rows()
    {
        // Reading in dwID order makes the index the order of writing, and back() the latest line.
        auto raw = Raw(T::TB_LOGITEM);
        store::Stmt s = raw->Prepare("SELECT szInfo, dwLogType, dwDeviceID, dwbError, stCreateTime, createTimeNO FROM LogItemTable ORDER BY dwID");
        std::vector<Row> rows;
        while (s.Next()) rows.push_back({s.Text(0), s.Int(1), s.Int(2), s.Int(3), s.Text(4), static_cast<unsigned>(s.Int64(5))});
        return rows;
    }
    unsigned Count(int cls, int device, _stDateTime from = {2024, 1, 1, 0, 0, 0, 0}, _stDateTime to = {2024, 12, 31, 0, 0, 0, 0})
    {
        _stLogQuery q {from, to, cls};
        // Starts at a count no test expects, so a query that reports success without setting it is
        // noticed.
        unsigned n = 12345;
        EXPECT_EQ(shared->QueryLogItemCount(q, device, n), 1);
        return n;
    }
    T* shared = TSingleton<CDataBaseOperation>::GetInstance();
};

}  // namespace

TEST_F(Log, TheOpenBeginsTheFilesWriteAheadLogSoTheFirstLineDoesNot)
{
    // A clean close empties and removes the file's write-ahead log; the open begins a new one (its
    // header written and synced) with a write that adds no row, before any line is written.
    shared->CloseDataBase();
    const std::string wal = T::DataFolder() + "/LogItemEx.db-wal";
    struct stat st {};
    ASSERT_TRUE(::stat(wal.c_str(), &st) != 0 || st.st_size == 0);
    ASSERT_EQ(shared->OpenDataBase(), 1);
    ASSERT_EQ(::stat(wal.c_str(), &st), 0);
    // A SQLite write-ahead log begins with a 32-byte header, so a larger file shows that the open
    // itself wrote something after it.
    EXPECT_GT(st.st_size, 32);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(Log, WritersBuildTheirRows)
{
    SetTime(2024, 3, 5, 9, 7, 3);
    CRedundance::WriteSystemLog("Add department", LOG_ADD_DEPARTMENT, 0, 0);
    // The quote and the SQL behind it must arrive as plain text; the rows that follow also show
    // that the table still exists.
    CRedundance::WriteSystemLogText("x'); DROP TABLE LogItemTable;--", LOG_LIST_IMPORT, 0, 1);
    // Result 500 has a text of its own, Time Out, which follows the looked-up words after a colon.
    CRedundance::WriteDeviceResultLog(500, LOG_LIST_ADD_EDIT, "List added failed", 7);
    CRedundance::WriteImportFailedLog(12, "O'Brien", 7);
    CRedundance::WriteImportFailedLog(7, "Ann", 8);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].info, "Add department");
    EXPECT_EQ(rows[0].time, "2024-3-5 9:7:3");
    EXPECT_EQ(rows[0].day, 90645u);
    EXPECT_EQ(rows[1].info, "x'); DROP TABLE LogItemTable;--");
    EXPECT_EQ(rows[2].info, "List added failed:Time Out");
    EXPECT_EQ(rows[2].type, LOG_LIST_ADD_EDIT);
    EXPECT_EQ(rows[2].device, 7);
    EXPECT_EQ(rows[2].error, 1);
    EXPECT_EQ(rows[3].info, "O'Brien:Import failed,Person Max");
    EXPECT_EQ(rows[3].type, 52);
    EXPECT_EQ(rows[3].error, 1);
    EXPECT_EQ(rows[4].info, "Ann:Import failed,7");  // a result without a text of its own
}

TEST_F(Log, LongTextsAreCutAtACharacterBoundary)
{
    std::string ansi;
    for (int i = 0; i < 39; ++i) ansi += "\xD6\xD0";  // 78 bytes of CP936, 117 in UTF-8
    CRedundance::WriteSystemLogText(ansi.c_str(), LOG_LIST_IMPORT, 0, 1);
    CRedundance::WriteSystemLog("Long", LOG_LIST_IMPORT, 0, 0);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // A row holds 79 bytes of UTF-8. A 27th character would need 81, so 26 are kept, which are 52
    // bytes of the CP936 input; single-byte letters fill all 79.
    EXPECT_EQ(rows[0].info, ToUtf8(ansi.substr(0, 52)));  // 26 characters = 78 UTF-8 bytes
    EXPECT_EQ(rows[1].info, std::string(79, 'L'));
}

// A line that names a folder keeps what happened and where: a long folder loses its front ("..."), never
// its end, so that the line fits the row (79 bytes in UTF-8) and the log page's line (63 bytes), and a
// double-byte name is kept in whole characters.
TEST_F(Log, ALineKeepsTheEndOfTheFolderItNames)
{
    // In the long-folder case the words before it take 42 bytes and the bracket 1, which leaves 20
    // of 63: three dots and the last 17 bytes of the folder. In the double-byte case the UTF-8
    // limit is reached first: 27 + 3 + 48 + 1 = 79.
    const std::string longFolder = "/tmp/" + std::string(150, 'a') + "/d/e/export/photos";
    struct Case {
        const char* what;
        std::string before, folder, after;  // UTF-8
        std::string row;
    } cases[] = {
        {"a short folder, whole", "List export:failed:the disk is full (", "/tmp/x/out", ")",
         "List export:failed:the disk is full (/tmp/x/out)"},
        {"a long folder, its end", "List export:failed:the file is too large (", longFolder, ")",
         "List export:failed:the file is too large (...d/e/export/photos)"},
        {"double-byte names, whole characters", "导出失败:文件过大 (", "/data/" + std::string(40, 'b') + "/照片/照片/照片/照片/照片/照片/照片/照片/照片/照片", ")",
         "导出失败:文件过大 (...照片/照片/照片/照片/照片/照片/照片)"},
        {"words too long to leave room for the folder: cut at the end, as every row", std::string(70, 'x') + " (",
         "/tmp/x/out", ")", std::string(70, 'x') + " (/tmp/x/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = ToAnsi(c.before + c.folder + c.after);
        // The folder is passed a second time, in the same encoding as the text, so that the writer
        // can tell which part may be shortened.
        CRedundance::WriteSystemLogText(text.c_str(), LOG_LIST_EXPORT, 0, 1, ToAnsi(c.folder));
        EXPECT_EQ(Rows().back().info, c.row);
    }
}

TEST_F(Log, CheckTextLengthLogsRefusals)
{
    const std::string zhong = "\xD6\xD0";
    std::string ten, eleven;
    for (int i = 0; i < 10; ++i) ten += zhong;
    eleven = ten + zhong;
    // Plain text may have 31 bytes, text with a double-byte character 20. Bytes count, not
    // characters: 19 letters and one double-byte character are 20 characters but 21 bytes, and are
    // refused.
    struct Case {
        std::string text;
        int ok;
    } cases[] = {{std::string(31, 'a'), 1}, {std::string(32, 'a'), 0}, {ten, 1}, {eleven, 0},
                 {std::string(19, 'a') + zhong, 0}, {"", 1}};
    for (const auto& c : cases) EXPECT_EQ(CRedundance::CheckTextLength(c.text.c_str(), 31, 20, 0, "row 3", 0), c.ok);
    EXPECT_TRUE(Rows().empty());  // log type 0: no rows
    EXPECT_EQ(CRedundance::CheckTextLength(eleven.c_str(), 31, 20, 0, "row 3", 52), 0);
    // With the fourth argument 1 an empty text is refused; with 0, above, it passed.
    EXPECT_EQ(CRedundance::CheckTextLength("", 31, 20, 1, "empty", 52), 0);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].info, "row 3");
    EXPECT_EQ(rows[0].type, 52);
    EXPECT_EQ(rows[0].error, 1);
    EXPECT_EQ(rows[0].device, 0);
}

TEST_F(Log, CountsAndPagesByDayClassAndTerminal)
{
    struct Write {
        int day, hour, type, device, error;
    } writes[] = {{4, 23, 1, 0, 0},  {5, 0, 10, 0, 0},   {5, 23, 11, 7, 1}, {5, 12, 49, 7, 0},  {5, 12, 52, 8, 1},
                  {5, 12, 81, 0, 0}, {5, 12, 113, 0, 0}, {5, 12, 145, 7, 0}, {5, 12, 178, 0, 1}, {6, 0, 200, 0, 0}};
    for (const auto& w : writes) {
        SetTime(2024, 3, w.day, w.hour, 0, 0);
        // The item carries no time of its own; the row's day comes from the clock set just before.
        _stLogItem item {};
        item.dwLogType = w.type;
        ASSERT_EQ(shared->InsertLogItem(item, w.device, w.error), 1);
    }
    // Both bounds are midnight of the same day, yet the rows of 23:00 count: whole days are
    // compared, with the last one included. Class 0 and the unknown class 42 take every row of the
    // day, and class 6 selects by the error flag (types 11, 52 and 178) rather than by type.
    const _stDateTime day5 {2024, 3, 5, 0, 0, 0, 0};
    struct Case {
        int cls, device;
        unsigned count;
    } cases[] = {{0, 0, 8}, {1, 0, 2}, {2, 0, 2}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}, {6, 0, 3}, {7, 0, 1}, {42, 0, 8},
                 {0, 7, 3}, {6, 7, 1}, {2, 8, 1}};
    for (const auto& c : cases) EXPECT_EQ(Count(c.cls, c.device, day5, day5), c.count) << c.cls << "/" << c.device;
    EXPECT_EQ(Count(0, 0), 10u);

    // Newest first; slots are the row index modulo 16.
    std::vector<std::pair<unsigned, unsigned>> page;
    _stLogQuery q {day5, day5, 0};
    // Skips two rows and takes three. Newest means last inserted: from 178, 145, 113, 81, 52 the
    // page begins at 113, although type 11 has the latest hour.
    _stPageInfo p {0, 0, 2, 3};
    ASSERT_EQ(shared->QueryLogItems(q, p, 0, [&](unsigned slot, const _stLogItem& row) {
        page.push_back({slot, row.dwLogType});
        EXPECT_EQ(row.stCreateTime.wYear, 2024);
        EXPECT_EQ(row.stCreateTime.byDay, 5);
    }), 1);
    EXPECT_EQ(page, (std::vector<std::pair<unsigned, unsigned>>{{2, 113}, {3, 81}, {4, 52}}));
}

TEST_F(Log, SeveralThreadsWriteAtOnce)
{
    constexpr int kThreads = 4, kEach = 12;
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                _stLogItem item {};
                item.dwLogType = LOG_LIST_SEARCH;
                if (shared->InsertLogItem(item, t, 0) != 1) ++failures;
                _stDeviceInfo d {};
                // Each thread uses five ids in its own thousand, so 48 saves leave 4 * 5 = 20
                // devices.
                d.dwDeviceID = t * 1000 + i % 5;  // repeated ids: one row each
                if (shared->SaveDeviceInfo(d) != 1) ++failures;
                // The quote in the name must be stored as text; all 48 names differ, so each gives
                // a row.
                if (shared->InsertGroupItem(("g" + std::to_string(t) + "'" + std::to_string(i)).c_str()) != 1) ++failures;
                _stSysParam p {t, i, 0, 0};
                if (shared->SaveSysParam(p) != 1) ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Count(0, 0, {1900, 1, 1, 0, 0, 0, 0}, {2200, 1, 1, 0, 0, 0, 0}), unsigned(kThreads * kEach));
    std::vector<_stDeviceInfo> devices;
    shared->QueryDeviceInfos(devices);
    EXPECT_EQ(devices.size(), size_t(kThreads * 5));
    std::vector<_stGroupItem> groups;
    shared->QueryGroupItems(groups);
    EXPECT_EQ(groups.size(), size_t(kThreads * kEach));
    // The 48 saves all went to the same single row.
    EXPECT_EQ(RawValue(T::TB_SYSPARAM, "SELECT count(*) FROM SysParamTable"), "1");
}
