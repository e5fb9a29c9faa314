#pragma once
// The personnel scheduling page and its pop-ups over an attendance database of the test's own: time
// periods, schedules, a holiday, departments with persons, and some assignments, loaded into the
// managers the page reads; the controller's jobs run for real on their workers.
#include <QTest>

#include <chrono>
#include <functional>
#include <future>

#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/kit/KitFixture.h"
#include "attendance/mng/AttHolidayMng.h"
#include "attendance/mng/AttPersonSchedulingControl.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "attendance/mng/AttSchedulingMng.h"
#include "attendance/db/AttSql.h"
#include "ui/widgets/ListCtrl.h"
#include "common/StoredEditors.h"

// A gate that a job's worker waits at until the test opens it, at the latest when the gate goes.
class Gate {
public:
    ~Gate() { Open(); }
    void Open()
    {
        if (!open_) promise_.set_value();
        open_ = true;
    }
    // For the worker: waits until the gate is open.
    std::function<void()> Waiter() const
    {
        return [opened = opened_] { opened.wait(); };
    }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_ = promise_.get_future().share();
    bool open_ = false;
};

// The calendar grid's column of an hour.
constexpr int Hour(int h) { return CAttPersonSchedulingDlg::kFirstHourColumn + h; }

class SchedulingTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        g_AttStartDate = MakeAttTime(2024, 4, 29);
        g_AttEndDate = MakeAttTime(2024, 5, 12);
        Periods()->Load();
        Holidays()->Load();
        Schedules()->Load();
        // Green mornings, blue afternoons (stored low byte red), an orange night shift.
        morning = AddPeriod("Morning", "08:00:00", "12:00:00", 0x00C000);
        afternoon = AddPeriod("Afternoon", "13:30:00", "17:30:00", 0xD08000);
        night = AddPeriod("Night", "22:00:00", "06:00:00", 0x0080FF);
        office = AddSchedule("Office week", 1, {{1, &morning}, {1, &afternoon}, {2, &morning}, {2, &afternoon}, {3, &morning},
                                                {3, &afternoon}, {4, &morning}, {4, &afternoon}, {5, &morning}});
        nights = AddSchedule("Weekend nights", 1, {{6, &night}, {7, &night}});
        monthly = AddSchedule("Month ends", 2, {{1, &morning}, {15, &morning}});
        _stAttHoliday labour{"", "Labour Day", "2024-05-01", "2024-05-01", morning.UID};
        EXPECT_EQ(Holidays()->AddHoliday(labour), 0);

        front = AddDepartment("1", "Front desk", {{"101", "Wang Fang"}, {"102", "Li Lei"}, {"103", "Zhao Min"}});
        workshop = AddDepartment("2", "Workshop", {{"201", "Chen Jie"}, {"202", "Sun Li"}});
        empty = AddDepartment("3", "Archive", {});
        Assign("101", office);
        Assign("102", nights);
        Assign("201", office);
        Sql("DELETE FROM tb_USER_OF_RUN WHERE USERUID = '" + User("103").UID + "'");  // nobody assigned
    }
    void TearDown() override
    {
        page.reset();
        EXPECT_TRUE(Control()->WaitIdle(testwait::kBoundMs));
        Control()->SetJobStartHook(nullptr);
        Control()->SetCallbacks(nullptr, nullptr, nullptr);
        KitTest::TearDown();
        Periods()->Load();
        Holidays()->Load();
        Schedules()->Load();
    }

    static CAttSchePeriodMng* Periods() { return CAttSchePeriodMng::GetInstance(); }
    static CAttHolidayMng* Holidays() { return CAttHolidayMng::GetInstance(); }
    static CAttSchedulingMng* Schedules() { return CAttSchedulingMng::GetInstance(); }
    static CAttPersonSchedulingControl* Control() { return CAttPersonSchedulingControl::GetInstance(); }

    _stAttSchClass AddPeriod(const char* name, const char* start, const char* end, uint32_t color)
    {
        _stAttSchClass p;
        p.SCHNAME = name;
        p.STARTTIME = start;
        p.ENDTIME = end;
        p.COLOR = color;
        EXPECT_EQ(Periods()->AddSchClass(p), 0);
        return p;
    }
    _stAttNumRun AddSchedule(const char* name, int units, std::vector<std::pair<int, const _stAttSchClass*>> days)
    {
        _stAttNumRun run{"", name, "2024-01-01", "2024-12-31", 1, units};
        EXPECT_EQ(Schedules()->AddSchedule(run), 0);
        for (auto [day, period] : days) EXPECT_TRUE(Schedules()->AddDayByUid({run.UID, day, period->UID, "", "", 0}).Ok());
        return run;
    }
    void Assign(const char* userId, const _stAttNumRun& run)
    {
        EXPECT_EQ(Control()->AssignSchedule({User(userId).UID, run.UID, "2024-01-01", "2024-12-31"}), 0);
    }
    void Sql(const std::string& sql)
    {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(CVXAttendanceDB::GetInstance()->Connection(), sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    // Another writer of the attendance database (a tool, another program) runs sql on its own connection.
    void OtherWriter(const std::string& sql) { stored::Other(dir.File("Data/data/vxattendance.db"), sql); }
    // The person deleted by another writer: her user row, her schedules and her temporary days.
    void DeletedElsewhere(const std::string& uid)
    {
        OtherWriter("DELETE FROM tb_USER_TEMP_SCH WHERE USERUID = '" + uid + "'; DELETE FROM tb_USER_OF_RUN WHERE USERUID = '" +
                    uid + "'; DELETE FROM tb_USERINFO WHERE UID = '" + uid + "'");
    }
    // The rows stored for a USERUID.
    int RowsOf(const std::string& uid)
    {
        const std::vector<std::string> n = Column("SELECT (SELECT COUNT(*) FROM tb_USER_TEMP_SCH WHERE USERUID = '" + uid +
                                                  "') + (SELECT COUNT(*) FROM tb_USER_OF_RUN WHERE USERUID = '" + uid + "')");
        return n.empty() ? -1 : std::stoi(n[0]);
    }
    std::vector<std::string> Column(const std::string& sql)
    {
        std::vector<std::string> out;
        att::Stmt q(CVXAttendanceDB::GetInstance()->Connection(), sql);
        while (att::Step(q) == SQLITE_ROW) out.push_back(q.Text(0));
        return out;
    }
    // "date:period name" of a person's temporary rows, in the order they were written.
    std::vector<std::string> TempRows(const char* userId)
    {
        return Column("SELECT substr(t.ONEDATE, 1, 10) || ':' || IFNULL(s.SCHNAME, '') FROM tb_USER_TEMP_SCH t "
                      "LEFT JOIN tb_SCHCLASS s ON s.UID = t.SCHCLASSUID WHERE t.USERUID = '" + User(userId).UID + "' ORDER BY t.rowid");
    }

    // The numbers (USERID) of the persons a pop-up's choice names, in order.
    std::vector<std::string> NumbersOf(const AttPersonSet& chosen)
    {
        std::vector<std::string> out;
        if (chosen.list) {
            EXPECT_EQ(ListAttUsers(*chosen.list, 0, -1, [&](const _stAttUserView& u) { out.push_back(u.USERID); }), SQLITE_OK);
        }
        for (const std::string& uid : chosen.uids) {
            att::Stmt q(CVXAttendanceDB::GetInstance()->Connection(), "SELECT USERID FROM tb_USERINFO WHERE UID = ?");
            q.Bind(1, uid);
            out.push_back(q.Next() ? q.Text(0) : "?");
        }
        return out;
    }
    // The page's button pressed: true once the change it started has ended on the page.
    bool RunChange(int button)
    {
        const uint64_t before = page->ChangeJob();
        page->OnCommand(button, 0);
        return Until([&] { return page->ChangeJob() > before && !page->IsChanging(); });
    }

    // Events are processed until pred holds.
    bool Until(const std::function<bool()>& pred) { return PumpUntil(pred); }

    // The page, shown at the size of a full-HD main window's page area, with its first staff.
    CAttPersonSchedulingDlg& Page()
    {
        if (!page) {
            page = std::make_unique<CAttPersonSchedulingDlg>();
            page->EnsureInitialised();
            page->resize(1756, 906);
            page->show();
            EXPECT_TRUE(Until([&] { return page->StaffGrid()->GetItemCount() > 0; }));
        }
        return *page;
    }
    QString Staff(int row, int column) { return page->StaffGrid()->GetItemText(row, column); }
    QString Cal(int row, int column) { return page->CalendarGrid()->GetItemText(row, column); }
    // A click on a row of the staff grid, as the operator makes it.
    void ClickStaff(int row)
    {
        QRect cell;
        page->StaffGrid()->GetCellRect(row, 3, &cell);
        QTest::mouseClick(page->StaffGrid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The calendar of the staff row, once painted.
    bool ShowCalendarOf(int row)
    {
        page->CalendarGrid()->DeleteAllRows();
        ClickStaff(row);
        return Until([&] { return page->CalendarGrid()->GetItemCount() > 0; });
    }

    _stAttSchClass morning, afternoon, night;
    _stAttNumRun office, nights, monthly;
    _stAttDepartment front, workshop, empty;
    std::unique_ptr<CAttPersonSchedulingDlg> page;
};
