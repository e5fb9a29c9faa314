#pragma once
// The set-up of the leave, replenishment and overtime page tests: the kit's (offscreen application,
// English texts, an attendance database of the test's own, message boxes answered and recorded)
// with two departments of staff, the managers' kinds read from that database, and the shared range
// of May 2024.
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "attendance/db/AttDate.h"
#include "attendance/kit/KitFixture.h"
#include "attendance/mng/AttAskForLeaveMng.h"
#include "attendance/mng/AttSupplementNewMng.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"

class RecordsTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        CAttAskForLeaveMng::GetInstance()->LoadLeaveClasses();
        CAttSupplementNewMng::GetInstance()->LoadSupplementTypes();
        AddDepartment("1", "Sales", {{"12", "Wang Fang"}, {"2", "Li Lei"}});
        AddDepartment("2", "Plant", {{"10", "Zhao Min"}, {"9", "Chen Jie"}});
        g_AttStartDate = MakeAttTime(2024, 5, 1);
        g_AttEndDate = MakeAttTime(2024, 5, 31);
    }
    void TearDown() override
    {
        CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
        KitTest::TearDown();
    }
    static CVXAttendanceDB* Db() { return CVXAttendanceDB::GetInstance(); }
    // Runs SQL of the test's own on this thread's connection.
    static void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(Db()->Connection(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    // Another writer: statements on a connection of its own to the database at `path` (any thread).
    static void OtherWriter(const std::string& path, const std::string& sql)
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 10000);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(other);
    }
    std::string DbPath() { return dir.File("Data/data/vxattendance.db"); }
    void OtherWrites(const std::string& sql) { OtherWriter(DbPath(), sql); }
    static int Count(const std::string& sql)
    {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(Db()->Connection(), sql.c_str(), -1, &q, nullptr);
        const int n = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
        sqlite3_finalize(q);
        return n;
    }

    // The page, shown at the screen's size, over the test's range.
    template <class Page>
    std::unique_ptr<Page> ShowPage()
    {
        auto page = std::make_unique<Page>();
        page->EnsureInitialised();
        page->resize(1756, 906);
        page->SetDateRange(g_AttStartDate, g_AttEndDate);
        page->show();
        EXPECT_TRUE(PumpUntilIdle());
        return page;
    }
    // Presses a button of a page, and waits until the job and the search it started have ended (a
    // search is counted on the page's worker, a job for many runs there).
    template <class Page>
    static void Press(Page& page, int id)
    {
        page.OnCommand(id, 0);
        Settle(page);
    }
    template <class Page>
    static void Settle(Page& page)
    {
        ASSERT_TRUE(PumpUntil([&] { return !page.BatchRunning() && !page.Searching(); }));
        ASSERT_TRUE(PumpUntilIdle());
    }
    // Row r's cells from column 1 on, joined by "|".
    static std::string RowText(CMyListCtrl* list, int r)
    {
        std::string out;
        for (int c = 1; c < list->columnCount(); ++c) out += (c > 1 ? "|" : "") + list->GetItemText(r, c).toStdString();
        return out;
    }
    // The first cells (number and personnel ID) of every row, "n:id".
    static std::vector<std::string> Rows(CMyListCtrl* list)
    {
        std::vector<std::string> out;
        for (int r = 0; r < list->GetItemCount(); ++r)
            out.push_back(list->GetItemText(r, 1).toStdString() + ":" + list->GetItemText(r, 2).toStdString());
        return out;
    }
};

// The tests of one page: the page shown over the test's data, as in the program.
template <class Page>
class RecordPageTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        page = ShowPage<Page>();
    }
    void TearDown() override
    {
        page.reset();
        RecordsTest::TearDown();
    }
    // The person combo's entry of the person with that number.
    void Choose(const char* userId)
    {
        if (const int entry = EntryOf(page->Persons(), userId)) page->PersonCombo()->SetCurSel(entry);
    }
    CMyListCtrl* List() { return page->List(); }

    std::unique_ptr<Page> page;
};

