/*
 * Converts time periods between the three forms the page needs: the manager's record, the texts
 * the editor works on and the cells of a list row. Records and ShowCells bring them from
 * CAttSchePeriodMng to the list; MakeEditor and Collected take one through CSetupSchedulPeriod and
 * back. ReadRecord yields a record with a stamp, and WriteRecord passes a stamp to the manager
 * with the edited values. The manager finds a record by its UID, which the editor's texts lack, so
 * an edit has to put it back.
 */
#include "attendance/AttSchedulingPeriodDlg.h"

#include <memory>

#include "attendance/kit/AttRecordPage.h"
#include "attendance/kit/AttShell.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "ui/widgets/AnsiText.h"

namespace {
att::AttListPageSpec PageSpecOf()
{
    const ui::Coord y{0.086, -29};
    // ShowCells addresses cells by the index a column has here. Column 0 has no caption and width
    // 0, so the name is column 1 and the colour column 12 (COL_COLOUR); inserting a column shifts
    // the numbers used there and in openColumns.
    return {
        .page = {.buttons = {{CAttSchedulingPeriodDlg::IDC_ADD, LANG_KEY("Add time period", "TIME PERIOD"), 629, {0.072}, y, ui::ListAction::Add},
                             {CAttSchedulingPeriodDlg::IDC_EDIT, LANG_KEY("Edit time period", "TIME PERIOD"), 629, {0.071, 97}, y, ui::ListAction::Edit},
                             {CAttSchedulingPeriodDlg::IDC_DELETE, LANG_KEY("Delete time period", "TIME PERIOD"), 629, {0.071, 194}, y, ui::ListAction::Delete},
                             {CAttSchedulingPeriodDlg::IDC_SAVE, LANG_KEY("Save time period", "TIME PERIOD"), 630, {0.071, 291}, y,
                              ui::ListAction::Command, false}},
                 .listId = CAttSchedulingPeriodDlg::IDC_LIST,
                 .columns = {{{}, 0},
                             {LANG_KEY("Time period name", "TIME PERIOD"), 180},
                             {LANG_KEY("Working hours", "TIME PERIOD"), 170},
                             {LANG_KEY("Off time", "TIME PERIOD"), 100},
                             {LANG_KEY("Start check-in time", "TIME PERIOD"), 200},
                             {LANG_KEY("End check-in time", "TIME PERIOD"), 200},
                             {LANG_KEY("Start check-out time", "TIME PERIOD"), 210},
                             {LANG_KEY("End check-out time", "TIME PERIOD"), 200},
                             {LANG_KEY("Enable lunch break", "TIME PERIOD"), 200},
                             {LANG_KEY("Start time of lunch break", "TIME PERIOD"), 260},
                             {LANG_KEY("End time of lunch break", "TIME PERIOD"), 240},
                             {LANG_KEY("Recorded as working hours (min)", "TIME PERIOD"), 320},
                             {LANG_KEY("Color display", "TIME PERIOD"), 150}},
                 .openColumns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},  // not the colour
                 .chooseFirst = LANG_KEY("Please choose a time period", "TIME PERIOD")},
        .addFailed = LANG_KEY("Added  failed", "TIME PERIOD"),
        .modifyFailed = LANG_KEY("Edit failed", "TIME PERIOD"),
        .deleteFailed = LANG_KEY("In using,cannot be deleted", "TIME PERIOD"),
    };
}
}  // namespace

CAttSchedulingPeriodDlg::CAttSchedulingPeriodDlg() : AttListPage(PageSpecOf()) {}

SchClassTexts CAttSchedulingPeriodDlg::TextsOf(const _stAttSchClass& p)
{
    // Values are matched by position, and the neighbouring times are all strings, so a swapped
    // pair would still compile. A lunch switch of 1 gives 1, any other value 0; 480 minutes become
    // the text "480".
    return {p.SCHNAME,    p.STARTTIME,  p.ENDTIME, p.CHECKINTIME1, p.CHECKINTIME2, p.CHECKOUTTIME1, p.CHECKOUTTIME2,
            static_cast<unsigned char>(p.USED_SLEEPTIME == 1), p.SLEEPTIME1, p.SLEEPTIME2, std::to_string(p.WORKMINS), p.COLOR};
}

_stAttSchClass CAttSchedulingPeriodDlg::PeriodOf(const SchClassTexts& t)
{
    _stAttSchClass p;
    p.SCHNAME = t.name;
    p.STARTTIME = t.start;
    p.ENDTIME = t.end;
    p.CHECKINTIME1 = t.checkInStart;
    p.CHECKINTIME2 = t.checkInEnd;
    p.CHECKOUTTIME1 = t.checkOutStart;
    p.CHECKOUTTIME2 = t.checkOutEnd;
    p.SLEEPTIME1 = t.lunchStart;
    p.SLEEPTIME2 = t.lunchEnd;
    p.USED_SLEEPTIME = t.lunch;
    p.COLOR = t.colour;
    // The texts carry no workday value, so each period built here gets 1, whether new or edited.
    p.WORKDAY = 1;
    p.WORKMINS = att::LeadingInt(t.minutes);
    return p;
}

std::vector<_stAttSchClass> CAttSchedulingPeriodDlg::Records()
{
    std::vector<_stAttSchClass> all;
    CAttSchePeriodMng::GetInstance()->GetSchClasses(all);
    return all;
}

void CAttSchedulingPeriodDlg::ShowCells(int row, const _stAttSchClass& p, int)
{
    const std::string* texts[] = {&p.SCHNAME, &p.STARTTIME, &p.ENDTIME, &p.CHECKINTIME1, &p.CHECKINTIME2, &p.CHECKOUTTIME1,
                                  &p.CHECKOUTTIME2};
    // Entry c goes to column c + 1: the name (c = 0) to column 1, the last check-out time (c = 6)
    // to column 7. The array must keep the column order of PageSpecOf.
    for (int c = 0; c < 7; ++c) List()->SetItemText(row, c + 1, AnsiToQString(*texts[c]));
    // Only 1 counts as enabled, the same test as in TextsOf, so list and editor agree.
    const LangKey lunch = p.USED_SLEEPTIME == 1 ? LANG_KEY("Enable", "TIME PERIOD") : LANG_KEY("Not enabled", "TIME PERIOD");
    List()->SetItemText(row, 8, AnsiToQString(GetLangText(lunch)));
    List()->SetItemText(row, 9, AnsiToQString(p.SLEEPTIME1));
    List()->SetItemText(row, 10, AnsiToQString(p.SLEEPTIME2));
    // SetItemInt takes the value before row and column, unlike SetItemText.
    List()->SetItemInt(p.WORKMINS, row, 11);
    List()->SetCellBkColor(row, COL_COLOUR, att::ColorOfRef(p.COLOR));
}

std::unique_ptr<ui::EditorFrame> CAttSchedulingPeriodDlg::MakeEditor(const _stAttSchClass* period)
{
    return period ? std::make_unique<CSetupSchedulPeriod>(TextsOf(*period)) : std::make_unique<CSetupSchedulPeriod>();
}

void CAttSchedulingPeriodDlg::Collected(ui::EditorFrame& editor, const _stAttSchClass* old, _stAttSchClass& out)
{
    // The cast is unchecked; it holds because MakeEditor builds nothing but CSetupSchedulPeriod.
    out = PeriodOf(static_cast<const CSetupSchedulPeriod&>(editor).Values());
    // PeriodOf does not set the UID; without this line an edited period would no longer name the
    // record it came from.
    if (old) out.UID = old->UID;
}

int CAttSchedulingPeriodDlg::AddRecord(_stAttSchClass& period)
{
    return CAttSchePeriodMng::GetInstance()->AddSchClass(period);
}

store::AsReadAnswer CAttSchedulingPeriodDlg::ReadRecord(const _stAttSchClass& chosen, _stAttSchClass& out, std::string& stamp)
{
    // Only the UID of the chosen row is used; the values come from the manager, not from the list.
    return CAttSchePeriodMng::GetInstance()->ReadSchClass(chosen.UID, out, stamp);
}

store::AsReadAnswer CAttSchedulingPeriodDlg::WriteRecord(const _stAttSchClass& edited, const _stAttSchClass& shown,
                                                         const std::string& stamp)
{
    return CAttSchePeriodMng::GetInstance()->WriteSchClass(edited, shown, stamp);
}

int CAttSchedulingPeriodDlg::DeleteRecord(const _stAttSchClass& period)
{
    return CAttSchePeriodMng::GetInstance()->DeleteSchClassByUid(period.UID.c_str()).Legacy();
}
