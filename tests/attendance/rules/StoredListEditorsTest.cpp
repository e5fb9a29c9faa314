// The editors of the holiday, time-period and schedule pages, one row each of the table of editors of a
// stored record (tests/common/StoredEditors.h), each against another writer on a connection of its own.
#include <functional>
#include <memory>

#include "RulePagesFixture.h"
#include "attendance/AttAddSchedulingDlg.h"
#include "attendance/AttEditHolidayDlg.h"
#include "attendance/AttHolidayMngDlg.h"
#include "attendance/AttSchedulingMnfDlg.h"
#include "attendance/AttSchedulingPeriodDlg.h"
#include "attendance/SetupSchedulPeriod.h"
#include "common/StoredEditors.h"

namespace {

using stored::Opening;

// Declared ahead because the two classes refer to each other: a row keeps a reference to the
// fixture, and the fixture's Answer() takes a row. ListRow::File() is defined further down for the
// same reason, once the fixture is complete.
class StoredListEditors;

// An editor a list page opens on its first row: shown, edited (her edit first, then what happens
// meanwhile), OKed; opened again after a change elsewhere, OKed untouched.
class ListRow : public stored::EditorRow {
public:
    // The row borrows the fixture and must not outlive it; the test keeps its rows in a local of
    // the test body.
    explicit ListRow(StoredListEditors& t) : t_(t) {}
    std::string File() const override;
    // Called by the table's seed step, and needed before Edit(): it sets the page pointer through
    // which Edit() opens the editor.
    virtual void OpenPage() = 0;

protected:
    StoredListEditors& t_;
};

class StoredListEditors : public RulePagesTest {
public:
    std::string File() { return dir.File("Data/data/vxattendance.db"); }
    // The rows are not fixtures themselves, so they open their pages through this.
    template <class Page>
    Page* Show()
    {
        return OpenPage<Page>();
    }
    // The editor of type Editor, each time it opens: shown(e) recorded, then on its first opening
    // first(e); then OK.
    template <class Editor>
    void Answer(ListRow& row, std::function<Opening(Editor&)> shown, std::function<void(Editor&)> first)
    {
        // The count is shared because the answer is stored and runs after this function has
        // returned, and a copied handler has to keep counting the same openings.
        auto opening = std::make_shared<int>(0);
        // `row` is captured by reference, so the row has to live as long as this answer can still
        // run.
        OnPopup<Editor>([&row, shown, first, opening](Editor& e) {
            row.Opened(shown(e));
            // The edit, and what happens meanwhile, belong to the first opening. A later one is
            // just recorded and OKed, which shows what the editor offers once the record has
            // changed.
            if ((*opening)++ == 0) first(e);
            // An accepted OK ends the editor; the IDCANCEL returned after it closes one whose OK
            // was refused.
            e.OnCommand(e.Spec().okId, plat::BN_CLICKED);
            return plat::IDCANCEL;
        });
    }
    stored::Table table{
        .seed =
            [this](stored::EditorRow& row) {
                // The three lists are loaded again before the page opens, so that it shows the row
                // as it is stored now, not what an earlier round left in memory.
                Periods()->Load();
                Holidays()->Load();
                Schedules()->Load();
                // The cast holds because the rows handed to this table all derive from ListRow.
                static_cast<ListRow&>(row).OpenPage();
                // Messages that came up while opening are dropped here, so that `told` judges just
                // those of the edit.
                TakeMessages();
            },
        .told = [this] { return stored::ToldOfStored(TakeMessages()); },
    };
};

std::string ListRow::File() const { return t_.File(); }

// A row's column, each as quote() gives it, joined by '|'; every row of the table joined by ';'.
std::string Quoted(const char* table, std::initializer_list<const char*> columns)
{
    // For the columns UID and NAME of a table T this builds SELECT group_concat(quote(UID) || '|'
    // || quote(NAME), ';') FROM T. quote() puts text in quotes and leaves numbers bare, so the
    // text ' 2' and the number 2 come out differently and a changed storage type is noticed.
    std::string joined;
    for (const char* c : columns) joined += std::string(joined.empty() ? "" : " || '|' || ") + "quote(" + c + ")";
    return "SELECT group_concat(" + joined + ", ';') FROM " + table;
}

// The editor's text is in the ANSI code page, and a character outside it has already become '?'
// there. The expected openings below therefore show '?' where the stored name has a check mark.
std::string Ansi(const ui::EditorFrame& e, int id) { return ToUtf8(e.Text(id)); }

std::string DateShown(const ui::DateBox* box)
{
    char text[16];
    // Four, two and two digits, so the result can be compared with the date part of a stored text.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", box->Year(), box->Month(), box->Day());
    return text;
}

// The other writer changes the name and the operator the end date. As these are different fields,
// a correct save shows both.
class HolidayRow final : public ListRow {
public:
    using ListRow::ListRow;
    const char* Name() const override { return "CAttEditHolidayDlg"; }
    std::string Table() const override { return "tb_HOLIDAYS"; }
    // Its period too (another row empties the periods).
    std::string Seed() const override
    {
        // The period is deleted before it is inserted, so the seed can run again when an earlier
        // round left it behind; the holiday refers to it by UID.
        return "DELETE FROM tb_SCHCLASS WHERE UID = 'P-H'; INSERT INTO tb_SCHCLASS VALUES('P-H', 'Day', '09:00:00', "
               "'18:00:00', '08:00:00', '09:00:00', '18:00:00', '19:00:00', 1, 480, 0, 0, '12:00:00', '13:00:00'); "
               "INSERT INTO tb_HOLIDAYS VALUES('H-1', 'May Day ✓ ', '2026-05-01 00:00:00', '2026-05-03 00:00:00', 'P-H')";
    }
    // No WHERE is needed here or in the other rows' statements: the seeded record is the one in
    // its table.
    std::string Change() const override { return "UPDATE tb_HOLIDAYS SET HOLIDAYNAME = 'Labour Day'"; }
    std::string Remove() const override { return "DELETE FROM tb_HOLIDAYS"; }
    std::string Bytes() const override
    {
        return Quoted("tb_HOLIDAYS", {"UID", "HOLIDAYNAME", "STARTTIME", "ENDTIME", "SCHCLASSUID"});
    }
    std::string Written() const override
    {
        // The name comes from the other writer and the 5th of May from the edit; the start and the
        // period stay as seeded.
        return "'H-1'|'Labour Day'|'2026-05-01 00:00:00'|'2026-05-05 00:00:00'|'P-H'";
    }
    // The trailing space is kept, but the check mark shows as '?'. An OK without an edit must not
    // write this shown text back over the stored name.
    Opening Seeded() const override { return {"May Day ? ", "2026-05-03"}; }
    Opening ChangedAndEdited() const override { return {"Labour Day", "2026-05-05"}; }
    void OpenPage() override { page_ = t_.Show<CAttHolidayMngDlg>(); }
    void Edit(bool typeEdit, const std::function<void()>& meanwhile) override
    {
        t_.Answer<CAttEditHolidayDlg>(
            *this,
            [](CAttEditHolidayDlg& e) { return Opening{Ansi(e, CAttEditHolidayDlg::IDC_NAME), DateShown(e.Dates()->Box(1))}; },
            [=](CAttEditHolidayDlg& e) {
                // The edit is typed before `meanwhile` runs, so the other write lands while the
                // editor already holds a changed field. Without typeEdit the fields stay
                // untouched.
                if (typeEdit) e.Dates()->Box(1)->SetDate(2026, 5, 5);
                if (meanwhile) meanwhile();
            });
        // Comes after Answer(), since this call opens the editor and the answer has to be waiting
        // by then.
        page_->Edit(0);
    }

private:
    CAttHolidayMngDlg* page_ = nullptr;
};

class PeriodRow final : public ListRow {
public:
    using ListRow::ListRow;
    const char* Name() const override { return "CSetupSchedulPeriod"; }
    std::string Table() const override { return "tb_SCHCLASS"; }
    // A name outside CP936 with a trailing space, minutes stored as REAL.
    std::string Seed() const override
    {
        // 480.5 minutes show as 480 in the editor. An OK without an edit has to leave the stored
        // 480.5 alone and not replace it with the rounded value.
        return "INSERT INTO tb_SCHCLASS VALUES('P-1', 'Früh ✓ ', '08:00:00', '12:00:00', '07:30:00', '08:30:00', "
               "'11:30:00', '12:30:00', 1, 480.5, 255, 0, '12:00:00', '13:00:00')";
    }
    std::string Change() const override { return "UPDATE tb_SCHCLASS SET SCHNAME = 'Early'"; }
    std::string Remove() const override { return "DELETE FROM tb_SCHCLASS"; }
    std::string Bytes() const override
    {
        // Columns the editor test does not touch are listed too, so a save that alters one of them
        // by the way is noticed.
        return Quoted("tb_SCHCLASS", {"UID", "SCHNAME", "STARTTIME", "ENDTIME", "CHECKINTIME1", "CHECKINTIME2",
                                      "CHECKOUTTIME1", "CHECKOUTTIME2", "WORKDAY", "WORKMINS", "COLOR", "USED_SLEEPTIME",
                                      "SLEEPTIME1", "SLEEPTIME2"});
    }
    std::string Written() const override
    {
        // The edited minutes are stored as the integer 450 in place of 480.5, and the name is the
        // other writer's.
        return "'P-1'|'Early'|'08:00:00'|'12:00:00'|'07:30:00'|'08:30:00'|'11:30:00'|'12:30:00'|1|450|255|0|"
               "'12:00:00'|'13:00:00'";
    }
    Opening Seeded() const override { return {"Früh ? ", "480"}; }
    Opening ChangedAndEdited() const override { return {"Early", "450"}; }
    void OpenPage() override { page_ = t_.Show<CAttSchedulingPeriodDlg>(); }
    void Edit(bool typeEdit, const std::function<void()>& meanwhile) override
    {
        t_.Answer<CSetupSchedulPeriod>(
            *this,
            [](CSetupSchedulPeriod& e) {
                return Opening{Ansi(e, CSetupSchedulPeriod::IDC_NAME), Ansi(e, CSetupSchedulPeriod::IDC_MINUTES)};
            },
            [=](CSetupSchedulPeriod& e) {
                // Minutes are the edited field, the name the one changed elsewhere, so neither
                // side overwrites the other.
                if (typeEdit) e.SetText(CSetupSchedulPeriod::IDC_MINUTES, "450");
                if (meanwhile) meanwhile();
            });
        page_->Edit(0);
    }

private:
    CAttSchedulingPeriodDlg* page_ = nullptr;
};

class ScheduleRow final : public ListRow {
public:
    using ListRow::ListRow;
    const char* Name() const override { return "CAttAddSchedulingDlg"; }
    std::string Table() const override { return "tb_NUM_RUN"; }
    // A period number stored as text, the unit as REAL.
    std::string Seed() const override
    {
        // The cycle ' 2' shows as "2" and the unit 1.5 matches no whole unit number. Both must
        // come through an OK without an edit exactly as stored.
        return "INSERT INTO tb_NUM_RUN VALUES('R-1', 'Office ✓ ', '2026-01-01', '2026-12-31', ' 2', 1.5)";
    }
    std::string Change() const override { return "UPDATE tb_NUM_RUN SET NAME = 'Office B'"; }
    std::string Remove() const override { return "DELETE FROM tb_NUM_RUN"; }
    std::string Bytes() const override { return Quoted("tb_NUM_RUN", {"UID", "NAME", "STARTDATE", "ENDDATE", "CYLE", "UNITS"}); }
    // The edited cycle becomes the number 3, while the unit, which was not edited, keeps its 1.5
    // even though the record is written.
    std::string Written() const override { return "'R-1'|'Office B'|'2026-01-01'|'2026-12-31'|3|1.5"; }
    Opening Seeded() const override { return {"Office ? ", "2"}; }
    Opening ChangedAndEdited() const override { return {"Office B", "3"}; }
    void OpenPage() override { page_ = t_.Show<CAttSchedulingMnfDlg>(); }
    void Edit(bool typeEdit, const std::function<void()>& meanwhile) override
    {
        t_.Answer<CAttAddSchedulingDlg>(
            *this,
            [](CAttAddSchedulingDlg& e) {
                return Opening{Ansi(e, CAttAddSchedulingDlg::IDC_NAME), Ansi(e, CAttAddSchedulingDlg::IDC_CYCLE)};
            },
            [=](CAttAddSchedulingDlg& e) {
                if (typeEdit) e.SetText(CAttAddSchedulingDlg::IDC_CYCLE, "3");
                if (meanwhile) meanwhile();
            });
        page_->Edit(0);
    }

private:
    CAttSchedulingMnfDlg* page_ = nullptr;
};

}  // namespace

TEST_F(StoredListEditors, EachActsOnTheRecordAsItIsStoredNow)
{
    // The same three rows go through each of the checks below, so a row has to stand being seeded
    // and opened repeatedly. The holiday row brings its own period because the period row's
    // Remove() empties that table.
    stored::Rows rows;
    rows.push_back(std::make_unique<HolidayRow>(*this));
    rows.push_back(std::make_unique<PeriodRow>(*this));
    rows.push_back(std::make_unique<ScheduleRow>(*this));
    table.AnOKWithoutAnEditKeepsEveryStoredByte(rows);
    table.AnEditorOpensOnAChangeMadeBeforeIt(rows);
    table.AChangeMadeWhileTheEditorIsOpenIsToldAndHerEditKept(rows);
    table.ARecordDeletedWhileTheEditorIsOpenIsToldAndNothingWritten(rows);
}
