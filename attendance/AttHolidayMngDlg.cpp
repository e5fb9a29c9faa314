/*
 * Connects the generic list page to the holiday manager. The overrides supply the records, the
 * cells of a row and the editor, turn the editor's values into a holiday, and pass adding,
 * reading, writing and deleting on to CAttHolidayMng. Clearing the whole list and taking in rows
 * posted as messages are handled here as well.
 */
#include "attendance/AttHolidayMngDlg.h"

#include <memory>

#include "attendance/AttEditHolidayDlg.h"
#include "attendance/kit/AttShell.h"
#include "attendance/mng/AttHolidayMng.h"
#include "ui/widgets/AnsiText.h"

namespace {
constexpr int kFillerMinus = 750;
const QColor kBadDate(255, 0, 0);

// Clear is the one button without a ListAction; OnPageCommand picks it up by its id instead. The
// column order here is the one ShowCells writes to by number, so the two must change together.
att::AttListPageSpec PageSpecOf()
{
    const ui::Coord y{0.086, -29};
    return {
        .page = {.buttons = {{CAttHolidayMngDlg::IDC_ADD, LANG_KEY("Add holiday", "HOLIDAY"), 629, {0.071}, y, ui::ListAction::Add},
                             {CAttHolidayMngDlg::IDC_EDIT, LANG_KEY("Edit Holiday", "HOLIDAY"), 629, {0.071, 100}, y, ui::ListAction::Edit},
                             {CAttHolidayMngDlg::IDC_DELETE, LANG_KEY("Delete holiday", "HOLIDAY"), 629, {0.071, 200}, y, ui::ListAction::Delete},
                             {CAttHolidayMngDlg::IDC_CLEAR, LANG_KEY("Clear holiday", "HOLIDAY"), 629, {0.071, 300}, y},
                             {CAttHolidayMngDlg::IDC_REFRESH, LANG_KEY("Refresh data", "HOLIDAY"), 630, {0.071, 400}, y, ui::ListAction::Refresh}},
                 .listId = CAttHolidayMngDlg::IDC_LIST,
                 .columns = {{{}, 0},
                             {LANG_KEY("Number", "HOLIDAY"), 150},
                             {LANG_KEY("Holiday name", "HOLIDAY"), 200},
                             {LANG_KEY("Holiday start time", "HOLIDAY"), 200},
                             {LANG_KEY("Holiday end time", "HOLIDAY"), 200}},
                 .openColumns = {0, 1, 2, 3, 4},
                 .fillerMinus = kFillerMinus,
                 .chooseFirst = LANG_KEY("Please choose a holiday", "HOLIDAY")},
        .chooseAgain = LANG_KEY("Please choose a holiday again", "HOLIDAY"),
        .addFailed = LANG_KEY("Add failed", "HOLIDAY"),
        .modifyFailed = LANG_KEY("Modify failed", "HOLIDAY"),
        .deleteFailed = LANG_KEY("Delete failed", "HOLIDAY"),
        .refillAfterChange = false,
    };
}
}  // namespace

CAttHolidayMngDlg::CAttHolidayMngDlg() : AttListPage(PageSpecOf()) {}

std::vector<_stAttHoliday> CAttHolidayMngDlg::Records()
{
    std::vector<_stAttHoliday> all;
    CAttHolidayMng::GetInstance()->GetHolidays(all);
    return all;
}

void CAttHolidayMngDlg::ShowCells(int row, const _stAttHoliday& h, int number)
{
    // Column 0 has no title and width 0, so the visible cells start at column 1.
    List()->SetItemInt(number, row, 1);
    List()->SetItemText(row, 2, AnsiToQString(h.HOLIDAYNAME));
    const std::string* dates[] = {&h.STARTTIME, &h.ENDTIME};
    for (int i = 0; i < 2; ++i) {
        List()->SetItemText(row, 3 + i, AnsiToQString(*dates[i]));
        // A negative StoredDate marks a text that is no date; the text itself is still shown as
        // stored. White is set explicitly, so that a row rewritten with a good date loses its red.
        List()->SetCellTextColor(row, 3 + i, att::StoredDate(*dates[i]) < 0 ? kBadDate : QColor(Qt::white));
    }
}

std::unique_ptr<ui::EditorFrame> CAttHolidayMngDlg::MakeEditor(const _stAttHoliday* h)
{
    // A null holiday asks for the add form.
    if (!h) return std::make_unique<CAttEditHolidayDlg>();
    return std::make_unique<CAttEditHolidayDlg>(h->HOLIDAYNAME, h->SCHCLASSUID, att::StoredDate(h->STARTTIME),
                                                att::StoredDate(h->ENDTIME));
}

void CAttHolidayMngDlg::Collected(ui::EditorFrame& frame, const _stAttHoliday* old, _stAttHoliday& out)
{
    // The static_cast relies on MakeEditor creating nothing but CAttEditHolidayDlg; another editor
    // type there needs a change here too.
    const auto& editor = static_cast<const CAttEditHolidayDlg&>(frame);
    // An edited holiday keeps its UID, so it remains the same record; a new one goes out with an
    // empty UID.
    out.UID = old ? old->UID : std::string();
    out.HOLIDAYNAME = editor.Name();
    out.STARTTIME = FormatAttDate(editor.Start());
    out.ENDTIME = FormatAttDate(editor.End());
    out.SCHCLASSUID = editor.PeriodUid();
}

int CAttHolidayMngDlg::AddRecord(_stAttHoliday& holiday)
{
    return CAttHolidayMng::GetInstance()->AddHoliday(holiday);
}

store::AsReadAnswer CAttHolidayMngDlg::ReadRecord(const _stAttHoliday& chosen, _stAttHoliday& out, std::string& stamp)
{
    // The lookup goes by UID, so the row's position plays no part.
    return CAttHolidayMng::GetInstance()->ReadHoliday(chosen.UID, out, stamp);
}

store::AsReadAnswer CAttHolidayMngDlg::WriteRecord(const _stAttHoliday& edited, const _stAttHoliday& shown,
                                                   const std::string& stamp)
{
    return CAttHolidayMng::GetInstance()->WriteHoliday(edited, shown, stamp);
}

int CAttHolidayMngDlg::DeleteRecord(const _stAttHoliday& holiday)
{
    return CAttHolidayMng::GetInstance()->DeleteHolidayByUid(holiday.UID.c_str()).Legacy();
}

void CAttHolidayMngDlg::OnPageCommand(int id)
{
    if (id == IDC_CLEAR) OnBnClickedClear();
}

void CAttHolidayMngDlg::OnBnClickedClear()
{
    if (!Confirm(LANG_KEY("Are you sure want to clear the holiday", "HOLIDAY"))) return;
    // Any result but 0 counts as a failure, and the list then stays as it was.
    if (CAttHolidayMng::GetInstance()->ClearHolidays() != 0) {
        Message(LANG_KEY("Clear failed", "HOLIDAY"));
        return;
    }
    // Without the refill, rows of holidays that no longer exist would stay and could still be
    // chosen.
    Refill();
    ClearSelection();
}

void CAttHolidayMngDlg::OnMessage(int msg, intptr_t wParam, intptr_t)
{
    if (msg != WM_ATT_HOLIDAY_ROW || !wParam) return;
    // Takes over the poster's copy, which must come from new and must not be deleted by the
    // poster. It is freed when this method returns, so nothing may keep a pointer to it.
    std::unique_ptr<_stAttHoliday> holiday(reinterpret_cast<_stAttHoliday*>(wParam));
    AppendRow(*holiday);
}
