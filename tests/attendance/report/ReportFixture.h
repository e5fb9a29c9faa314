#pragma once
// The report page over a month of a small site in an attendance database of its own (the kit's
// set-up: offscreen application, English texts, message boxes answered and recorded): two
// departments of four persons on a day shift and one department without persons, their punches of
// May 2024 with late arrivals, early departures, a forgotten check-out, a day of sick leave and a day
// of absence. The page's worker can be held at a step.
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "attendance/AttComputeFixture.h"
#include "attendance/AttReportDlg.h"
#include "attendance/db/AttLists.h"
#include "attendance/kit/KitFixture.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"

// A worker held at a step until the test opens it (each gate holds once).
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false, open = false;
    void Hold()
    {
        std::unique_lock lock(mutex);
        if (open) return;
        reached = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    bool Reached()
    {
        std::lock_guard lock(mutex);
        return reached;
    }
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

// The page with its worker's slots wrapped: a gate after the page's own progress or finished slot.
class HeldReportPage : public CAttReportDlg {
public:
    Gate* atFirstProgress = nullptr;
    Gate* atFinished = nullptr;
    std::vector<int> opened;  // exception rows double-clicked
    QString Cell(int tab, int row, int column) const { return List(tab)->GetItemText(row, column); }
    // The slots the page gives the report worker of run `run`.
    CAttReportMng::Slots SlotsOf(int run) { return MakeSlots(run); }
    void OnExceptionRowDblClick(int row) override
    {
        opened.push_back(row);
        CAttReportDlg::OnExceptionRowDblClick(row);
    }

protected:
    CAttReportMng::Slots MakeSlots(int run) override
    {
        CAttReportMng::Slots s = CAttReportDlg::MakeSlots(run);
        if (Gate* gate = atFirstProgress)
            s.m_pfnProgress = [progress = s.m_pfnProgress, gate](int current, int total) {
                progress(current, total);
                if (current == 0) gate->Hold();
            };
        if (Gate* gate = atFinished)
            s.m_pfnFinished = [finished = s.m_pfnFinished, gate](int code) {
                finished(code);
                gate->Hold();
            };
        return s;
    }
};

constexpr int kQuery = 1013, kExport = 1014, kInterrupt = 1015, kNotes = 1016;

class ReportPage : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        BuildSite();
        OpenPage(MakeAttTime(2024, 5, 1), MakeAttTime(2024, 5, 31));
    }
    // The page, its date boxes opening on the range from..to as the attendance pages last used it.
    void OpenPage(AttTime from, AttTime to)
    {
        g_AttStartDate = from;
        g_AttEndDate = to;
        page = std::make_unique<HeldReportPage>();
        page->EnsureInitialised();
        page->resize(1756, 906);
        page->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        first.Open();
        finished.Open();
        EXPECT_TRUE(CAttReportMng::GetInstance()->WaitIdle(testwait::kBoundMs));
        page.reset();
        KitTest::TearDown();
    }

    // Two departments (and one without persons), eight persons on a day shift from Monday to Friday,
    // their punches of May 2024: some late arrivals and early departures, a forgotten check-out, a
    // day of sick leave and a day of absence.
    void BuildSite()
    {
        AddDepartment("1", "前台", {{"1", "张伟"}, {"2", "王芳"}, {"3", "李娜"}, {"4", "刘洋"}});
        AddDepartment("2", "生产部", {{"5", "陈静"}, {"6", "杨磊"}, {"7", "赵敏"}, {"12", "黄勇"}});
        AddDepartment("3", "仓库", {});
        AttComputeFixture f;
        const std::string day = f.Period("白班", "09:00:00", "18:00:00", "08:00:00", "10:00:00", "17:00:00", "20:00:00", 480);
        const std::string week = f.Schedule("2024-01-01", "2024-12-31", {day}, {1, 2, 3, 4, 5});
        for (const char* id : {"1", "2", "3", "4", "5", "6", "7", "12"}) {
            const _stAttUser u = User(id);
            f.Assign(u.UID, week, "2024-01-01", "2024-12-31");
            for (int d = 1; d <= 31; ++d) {
                const AttTime t = MakeAttTime(2024, 5, d);
                if (SplitAttTime(t).weekday % 6 == 0) continue;  // Saturday, Sunday
                const std::string date = FormatAttDate(t) + " ";
                const int n = std::stoi(id);
                if (n == 5 && d == 14) {
                    f.Leave(u.UID, date + "09:00:00", date + "18:00:00", "3");
                    continue;
                }
                if (n == 6 && d == 22) continue;
                const int jitter = (n * 7 + d * 3) % 9;
                f.Punch(id, date + (n == 2 && d % 5 == 0 ? "09:12:00" : "08:5" + std::to_string(jitter) + ":00"));
                if (n == 4 && d == 9) continue;
                f.Punch(id, date + (n == 3 && d % 7 == 1 ? "17:40:00" : "18:0" + std::to_string(jitter) + ":00"));
            }
        }
        ASSERT_EQ(f.failures, 0);
        punches = Rows<_stAttMonitorLogView>([](auto cb) {
            return CVXAttendanceDB::GetInstance()->QueryAccMonitorLogs({"2024-05-01", "2024-05-31", 1, AllUids()}, cb);
        }).size();
    }
    static std::vector<std::string> AllUids()
    {
        std::vector<std::string> uids;
        ListAttUsers({.order = AttUserList::Order::ByDepartment}, 0, -1,
                     [&uids](const _stAttUserView& u) { uids.push_back(u.USERUID); });
        return uids;
    }
    template <class Row, class List>
    static std::vector<Row> Rows(List list)
    {
        std::vector<Row> rows;
        EXPECT_EQ(list([&rows](const Row& r) { rows.push_back(r); }), 0);
        return rows;
    }
    void Press(int id) { page->OnCommand(id, 0); }
    bool Done() { return PumpUntil([&] { return !page->IsFilling(); }); }
    static void Sql(const std::string& text)
    {
        ASSERT_EQ(sqlite3_exec(CVXAttendanceDB::GetInstance()->Connection(), text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
    }
    // Thousands of persons with their punches, and their report queried (ReportPageTest.cpp).
    void QueryThousands();
    int Count(int tab) { return page->List(tab)->GetItemCount(); }
    // Every row a tab's list shows, its cells as one text.
    std::vector<QString> Shown(int tab)
    {
        std::vector<QString> rows;
        for (int r = 0; r < page->RowCount(tab); ++r) rows.push_back(page->Row(tab, r) ? *page->Row(tab, r) : QString("?"));
        return rows;
    }
    bool Enabled(int id) { return page->Button(id)->isEnabled(); }
    // The operator picks entry `item` from the combo's drop-down.
    static void Pick(CComboboxEx* combo, int item) { PickEntry(combo, item); }
    void ShowTab(int tab) { Pick(page->TypeCombo(), tab); }
    std::vector<std::string> Combo() { return ComboTexts(page->Persons()->Combo()); }

    std::unique_ptr<HeldReportPage> page;
    size_t punches = 0;
    Gate first, finished;
};
