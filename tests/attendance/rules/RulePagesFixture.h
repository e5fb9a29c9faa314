#pragma once
// The rules, time-period, holiday and schedule pages over an attendance database of the test's own:
// the kit's set-up (offscreen application, English texts, message boxes answered and recorded) with
// the time-period, holiday and schedule managers read again from that database, a few helpers that
// store rows the way the pages' managers do, and a way to answer the pages' pop-ups by type.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attendance/db/AttSql.h"
#include "attendance/kit/KitFixture.h"
#include "attendance/mng/AttHolidayMng.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "attendance/mng/AttSchedulingMng.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"

class RulePagesTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        Periods()->Load();
        Holidays()->Load();
        Schedules()->Load();
        onModal = [this](QWidget* w) { return AnswerPopup(w); };
    }
    void TearDown() override
    {
        shown_.reset();
        KitTest::TearDown();
    }

    // A page of the test's own, initialised and shown at the size the main window gives it; it
    // lives until the test ends or the next OpenPage.
    template <class Page>
    Page* OpenPage()
    {
        shown_.reset();
        auto* page = new Page;
        shown_.reset(page);
        page->EnsureInitialised();
        page->resize(1756, 906);
        page->show();
        QCoreApplication::processEvents();
        return page;
    }

    static CAttSchePeriodMng* Periods() { return CAttSchePeriodMng::GetInstance(); }
    static CAttHolidayMng* Holidays() { return CAttHolidayMng::GetInstance(); }
    static CAttSchedulingMng* Schedules() { return CAttSchedulingMng::GetInstance(); }
    static CVXAttendanceDB* Db() { return CVXAttendanceDB::GetInstance(); }

    // A pop-up of type T is answered by fn (which may press its buttons; its answer counts when the
    // pop-up did not end itself); every other pop-up is cancelled. The latest handler of a type wins.
    template <class T>
    void OnPopup(std::function<int(T&)> fn)
    {
        popups_.insert(popups_.begin(), [fn](QWidget* w) -> std::optional<int> {
            if (auto* t = dynamic_cast<T*>(w)) return fn(*t);
            return std::nullopt;
        });
    }
    int popupRuns = 0;

    void Sql(const std::string& sql)
    {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(Db()->Connection(), sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    std::vector<std::string> Column(const std::string& sql)
    {
        std::vector<std::string> out;
        att::Stmt q(Db()->Connection(), sql);
        while (att::Step(q) == SQLITE_ROW) out.push_back(q.Text(0));
        return out;
    }
    // The stored attendance rules, their columns joined by '|'.
    std::vector<std::string> StoredRules()
    {
        return Column("SELECT signin_excee_how_minute_record_late || '|' || signout_advance_how_minute_record_early || '|' || "
                      "no_signin_record_set || '|' || no_signout_record_set || '|' || "
                      "once_late_greater_than_how_minute_record_absent || '|' || once_early_greater_than_how_minute_record_absent "
                      "FROM tb_SETTING_2");
    }
    // From now on the table refuses every `op` (INSERT, UPDATE or DELETE).
    void Refuse(const std::string& op, const std::string& table)
    {
        Sql("CREATE TRIGGER refuse_" + op + "_" + table + " BEFORE " + op + " ON " + table +
            " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    }

    _stAttSchClass AddPeriod(const std::string& name, const std::string& start, const std::string& end, uint32_t colour = 0x0080FF00)
    {
        _stAttSchClass p;
        p.SCHNAME = ToAnsi(name);
        p.STARTTIME = start;
        p.ENDTIME = end;
        p.CHECKINTIME1 = start, p.CHECKINTIME2 = start;
        p.CHECKOUTTIME1 = end, p.CHECKOUTTIME2 = end;
        p.SLEEPTIME1 = "12:00:00", p.SLEEPTIME2 = "13:00:00";
        p.WORKDAY = 1;
        p.WORKMINS = 480;
        p.COLOR = colour;
        EXPECT_EQ(Periods()->AddSchClass(p), 0);
        return p;
    }
    _stAttHoliday AddHoliday(const std::string& name, const std::string& start, const std::string& end, const std::string& period)
    {
        _stAttHoliday h{"", ToAnsi(name), start, end, period};
        EXPECT_EQ(Holidays()->AddHoliday(h), 0);
        return h;
    }

    // The user picks item i of a combo's drop-down.
    static void PickItem(CComboboxEx* combo, int i)
    {
        combo->ShowDropDown();
        CMyListBox* list = combo->DropDown()->List();
        const QPoint at = list->visualItemRect(list->item(i)).center();
        QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(list->viewport(), &move);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    // The texts of one column of a list, row by row.
    static std::vector<std::string> ColumnTexts(const CMyListCtrl* list, int column)
    {
        std::vector<std::string> out;
        for (int r = 0; r < list->GetItemCount(); ++r) out.push_back(list->GetItemText(r, column).toStdString());
        return out;
    }

private:
    int AnswerPopup(QWidget* w)
    {
        ++popupRuns;
        for (auto& p : popups_)
            if (auto answer = p(w)) return *answer;
        return plat::IDCANCEL;
    }
    std::vector<std::function<std::optional<int>(QWidget*)>> popups_;
    std::unique_ptr<QWidget> shown_;
};
