/*
 * Shows the schedules in a list and, beside it, the chosen schedule's days as a grid of hours in
 * which its time periods are coloured. The base page runs the list and calls the overrides here to
 * get, show, edit and store records, which they pass on to CAttSchedulingMng. Choosing a row leads
 * to ShowScheduleDays, which reads the schedule from the manager again, rebuilds the grid for its
 * unit and paints each period. The three period buttons change days through the manager and then
 * redraw the same way, so the grid follows what the manager holds.
 */
#include "attendance/AttSchedulingMnfDlg.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "attendance/AttAddSchedulingDlg.h"
#include "attendance/AttSchePeriodAdd.h"
#include "attendance/db/AttCompute.h"
#include "attendance/kit/AttRecordPage.h"
#include "attendance/kit/AttShell.h"
#include "attendance/mng/AttSchePeriodMng.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/AnsiText.h"

namespace {
constexpr int kHours = 25;  // the columns "0" to "24"
constexpr int kDayNameWidth = 70, kHourWidth = 35;
// 70 + 25 * 35 = 945 pixels, without the frame.
constexpr int kDayColumnsWidth = kDayNameWidth + kHours * kHourWidth;
constexpr int kRightGap = 20;  // the least the day grid leaves free at the page's right edge

int ColumnsWidth(const std::vector<att::AttColumn>& columns)
{
    int sum = 0;
    for (const att::AttColumn& c : columns) sum += c.width;
    return sum;
}

// The order of the columns is fixed by ShowCells, which fills them by number; column 0 is the
// untitled filler.
att::AttListPageSpec PageSpecOf()
{
    const ui::Coord y{0.086, -29};
    // Every column shows whole in the list at full screen, also beside the rows' scroll bar: each as
    // wide as its widest heading of the three languages, a date or a unit needs.
    std::vector<att::AttColumn> columns = {{{}, 0},
                                           {LANG_KEY("Number", "SCHEDULE PERIOD"), 50},
                                           {LANG_KEY("Schedule name", "SCHEDULE PERIOD"), 150},
                                           {LANG_KEY("Enable data", "SCHEDULE PERIOD"), 92},
                                           {LANG_KEY("End data", "SCHEDULE PERIOD"), 92},
                                           {LANG_KEY("Period number", "SCHEDULE PERIOD"), 64},
                                           {LANG_KEY("Period", "SCHEDULE PERIOD"), 80}};
    // Summed before the columns are moved into the spec, after which the vector could no longer be
    // counted on. The widths here give 528.
    const int used = ColumnsWidth(columns);
    return {
        .page = {.buttons = {{CAttSchedulingMnfDlg::IDC_ADD, LANG_KEY("Add schedule", "SCHEDULE PERIOD"), 629, {0.071}, y, ui::ListAction::Add},
                             {CAttSchedulingMnfDlg::IDC_EDIT, LANG_KEY("Edit schedule", "SCHEDULE PERIOD"), 629, {0.071, 100}, y, ui::ListAction::Edit},
                             {CAttSchedulingMnfDlg::IDC_DELETE, LANG_KEY("Delete schedule", "SCHEDULE PERIOD"), 629, {0.071, 200}, y, ui::ListAction::Delete},
                             {CAttSchedulingMnfDlg::IDC_ADD_PERIOD, LANG_KEY("Add time period", "SCHEDULE PERIOD"), 629, {0.4}, y},
                             {CAttSchedulingMnfDlg::IDC_DELETE_PERIOD, LANG_KEY("Delete time period", "SCHEDULE PERIOD"), 629, {0.4, 100}, y},
                             {CAttSchedulingMnfDlg::IDC_CLEAR_PERIODS, LANG_KEY("Clear time period", "SCHEDULE PERIOD"), 629, {0.4, 200}, y}},
                 .listId = CAttSchedulingMnfDlg::IDC_LIST,
                 .columns = std::move(columns),
                 .openColumns = {0, 1, 2, 3, 4, 5, 6},
                 // The filler takes what the columns leave, and nothing when they fill the list.
                 .fillerMinus = used,
                 // The list reaches to 5 pixels before the day grid (at 0.4 W).
                 .listW = {0.4 - 0.071, -5},
                 .chooseFirst = LANG_KEY("Please choose a schedule", "SCHEDULE PERIOD")},
        .chooseAgain = LANG_KEY("Failed to get schedule information, please choose schedule again", "SCHEDULE PERIOD"),
        .addFailed = LANG_KEY("Add schedule failed", "SCHEDULE PERIOD"),
        .modifyFailed = LANG_KEY("Modify schedule failed", "SCHEDULE PERIOD"),
        .deleteFailed = LANG_KEY("This schedule is in use and cannot be deleted", "SCHEDULE PERIOD"),
        .deleteQuestion = LANG_KEY("Cannot be restored after delete.Are you sure you want to delete this schedule?", "SCHEDULE PERIOD"),
        .selectFirstAfterDelete = true,
    };
}
}  // namespace

// The day grid is not made here but in InitPage, so m_dayGrid can be null until then.
CAttSchedulingMnfDlg::CAttSchedulingMnfDlg() : AttListPage(PageSpecOf()) {}

// The day grid is built before the base page's InitPage, because Refilled reaches BuildDayGrid,
// which uses m_dayGrid without a test for null.
void CAttSchedulingMnfDlg::InitPage()
{
    m_dayGrid = new CMyListCtrl(this);
    Bind(IDC_DAYS, m_dayGrid);
    att::StyleAttList(m_dayGrid, {{{}, 0}, {{}, kDayNameWidth}}, {}, nullptr, {.headerFont = 14, .bodyFont = 12, .rowHeight = 35});
    for (int h = 0; h < kHours; ++h) {
        m_dayGrid->AddColumn(QString::number(h), 0, COL_FIRST_HOUR + h, kHourWidth);
        m_dayGrid->SetColumnTextColor(COL_FIRST_HOUR + h);
    }
    m_dayGrid->SetColumnFont();
    m_dayGrid->SetHeaderSkin();
    m_dayGrid->SetHeaderTextWhite();
    BuildDayGrid(kAttUnitWeek);
    AttListPage::InitPage();
    // The first schedule is chosen at the start, and its days are drawn by a direct call, so the
    // grid does not depend on SelectRow reporting the change.
    if (RowCount() > 0) {
        List()->SelectRow(0);
        ShowScheduleDays(0);
    }
}

void CAttSchedulingMnfDlg::LayoutPage(int w, int h)
{
    if (!m_dayGrid) return;
    // The day grid is wide enough for the whole week of hours where the page has room for it, and
    // never narrower than 0.86 W / 1.64 (which at full screen is 25 pixels short of the hour 24).
    const int x = plat::Trunc(0.4 * w);
    const int whole = kDayColumnsWidth + 2 * m_dayGrid->frameWidth();
    // With a frame of 1 pixel the whole grid is 947 wide. A page of 1700 has room for 1000, so it
    // gets 947; a page of 1500 has room for 880 and gets that, being more than the lower bound of
    // 786.
    const int width = std::max(plat::Trunc(0.86 * w / 1.64), std::min(whole, w - x - kRightGap));
    m_dayGrid->setGeometry(x, plat::Trunc(0.1 * h), width, plat::Trunc(0.75 * h));
}

std::vector<_stAttNumRunEntry> CAttSchedulingMnfDlg::Records()
{
    std::vector<_stAttNumRunEntry> all;
    CAttSchedulingMng::GetInstance()->GetSchedules(all);
    return all;
}

// The column numbers are those of PageSpecOf, so a column added or moved there has to be followed
// here.
void CAttSchedulingMnfDlg::ShowCells(int row, const _stAttNumRunEntry& s, int number)
{
    List()->SetItemInt(number, row, 1);
    List()->SetItemText(row, 2, AnsiToQString(s.run.NAME));
    List()->SetItemText(row, 3, AnsiToQString(s.run.STARTDATE));
    List()->SetItemText(row, 4, AnsiToQString(s.run.ENDDATE));
    List()->SetItemInt(s.run.CYLE, row, 5);
    List()->SetItemText(row, 6, AnsiToQString(GetScheduleUnitName(s.run.UNITS)));
}

// A null schedule means that a new one is being added, and the editor then opens without a record.
std::unique_ptr<ui::EditorFrame> CAttSchedulingMnfDlg::MakeEditor(const _stAttNumRunEntry* schedule)
{
    return schedule ? std::make_unique<CAttAddSchedulingDlg>(*schedule) : std::make_unique<CAttAddSchedulingDlg>();
}

void CAttSchedulingMnfDlg::Collected(ui::EditorFrame& frame, const _stAttNumRunEntry* old, _stAttNumRunEntry& out)
{
    // The cast holds because MakeEditor creates no other kind of editor.
    const auto& editor = static_cast<const CAttAddSchedulingDlg&>(frame);
    // An edit starts from the old record, so that what the editor does not show, such as the UID
    // and the days, is carried over.
    out = old ? *old : _stAttNumRunEntry{};
    out.run.NAME = editor.Name();
    out.run.STARTDATE = FormatAttDate(editor.Start());
    out.run.ENDDATE = FormatAttDate(editor.End());
    out.run.CYLE = editor.Cycle();
    out.run.UNITS = editor.Unit();
}

// Only the run is handed over; days are added afterwards, through OnAddTimePeriod.
int CAttSchedulingMnfDlg::AddRecord(_stAttNumRunEntry& schedule)
{
    return CAttSchedulingMng::GetInstance()->AddSchedule(schedule.run);
}

// ReadSchedule gives the run and the stamp that WriteRecord later needs. The days come from the
// manager's entry, or from the chosen record when the manager does not find the schedule.
store::AsReadAnswer CAttSchedulingMnfDlg::ReadRecord(const _stAttNumRunEntry& chosen, _stAttNumRunEntry& out,
                                                     std::string& stamp)
{
    CAttSchedulingMng* schedules = CAttSchedulingMng::GetInstance();
    const store::AsReadAnswer read = schedules->ReadSchedule(chosen.run.UID, out.run, stamp);
    if (read.Ok() && !schedules->FindSchedule(chosen.run.UID.c_str(), out)) out.days = chosen.days;
    return read;
}

store::AsReadAnswer CAttSchedulingMnfDlg::WriteRecord(const _stAttNumRunEntry& edited, const _stAttNumRunEntry& shown,
                                                      const std::string& stamp)
{
    return CAttSchedulingMng::GetInstance()->WriteSchedule(edited.run, shown.run, stamp);
}

int CAttSchedulingMnfDlg::DeleteRecord(const _stAttNumRunEntry& schedule)
{
    return CAttSchedulingMng::GetInstance()->DeleteScheduleByUid(schedule.run.UID.c_str()).Legacy();
}

// The chosen row may be gone after a refill, and the grid must not go on showing days of a
// schedule that is no longer chosen.
void CAttSchedulingMnfDlg::Refilled()
{
    const int row = SelectedRow();
    if (row >= 0 && row < RowCount()) {
        ShowScheduleDays(row);
    } else {
        BuildDayGrid(kAttUnitWeek);  // no schedule chosen: an empty week
        m_shown = -1;
    }
}

void CAttSchedulingMnfDlg::OnRowSelected(int row)
{
    ShowScheduleDays(row);
}

// Row n stands for day n + 1, which PaintPeriod and OnDeleteTimePeriod both rely on. A unit
// without days leaves the grid empty.
void CAttSchedulingMnfDlg::BuildDayGrid(int unit)
{
    m_dayGrid->DeleteAllRows();
    // OnDeleteTimePeriod takes the day from the selected row, so a selection from the schedule
    // shown before must not survive.
    m_dayGrid->SelectRow(-1);
    for (int day = 1; day <= ScheduleDayCount(unit); ++day) {
        m_dayGrid->InsertItem(day - 1, QString());
        m_dayGrid->SetItemText(day - 1, 1, AnsiToQString(ScheduleDayName(unit, day)));
    }
}

// Looks the schedule up by UID instead of using the list's copy, which a change of days does not
// update here. For an invalid row or a schedule not found, the grid and m_shown stay as they were.
void CAttSchedulingMnfDlg::ShowScheduleDays(int index)
{
    if (!m_dayGrid || index < 0 || index >= RowCount()) return;
    _stAttNumRunEntry schedule;  // as the manager holds it now
    if (!CAttSchedulingMng::GetInstance()->FindSchedule(Shown()[index].run.UID.c_str(), schedule)) return;
    BuildDayGrid(schedule.run.UNITS);
    // Periods are painted in stored order, so where two share an hour the later one covers the
    // earlier.
    for (const _stAttNumRunDeil& d : schedule.days) PaintPeriod(d.STARTTIME, d.ENDTIME, d.COLOR, d.DAYS);
    m_shown = index;
    m_dayGrid->viewport()->update();
}

// Colours the hours from start to end in the row of the day and writes both times. For 08:30 to
// 12:00, first is 8 and last is 11, as the end lies on the hour; for 08:30 to 12:20, last is 12.
void CAttSchedulingMnfDlg::PaintPeriod(const std::string& startText, const std::string& endText, uint32_t colour, int day)
{
    const int row = day - 1;
    int start = 0, end = 0;
    if (row < 0 || row >= m_dayGrid->GetItemCount()) return;  // no such day in this schedule's unit
    if (!TryParseAttTimeOfDay(startText, start) || !TryParseAttTimeOfDay(endText, end)) return;
    const int first = start / 3600;
    // Compared with 60 and not 0, so that seconds do not matter: an end of 12:00:30 also closes
    // hour 11.
    int last = end % 3600 < 60 ? end / 3600 - 1 : end / 3600;  // an end on the hour closes the hour before
    if (last < 0) last = 23;  // ending at midnight: the day's last hour, never the name column
    // The text takes the inverse of the background: on (0, 0, 255) it is (255, 255, 0).
    const QColor c = att::ColorOfRef(colour), text(255 - c.red(), 255 - c.green(), 255 - c.blue());
    for (int h = first; h <= last; ++h) m_dayGrid->SetCellBkColor(row, COL_FIRST_HOUR + h, c);
    m_dayGrid->SetItemText(row, COL_FIRST_HOUR + first, QString::fromLatin1(FormatHoursMinutes(start).c_str()));
    m_dayGrid->SetCellTextColor(row, COL_FIRST_HOUR + first, text);
    // Written after the start, so a period within one hour, such as 08:10 to 08:40, shows its end
    // only.
    m_dayGrid->SetItemText(row, COL_FIRST_HOUR + last, QString::fromLatin1(FormatHoursMinutes(end).c_str()));
    m_dayGrid->SetCellTextColor(row, COL_FIRST_HOUR + last, text);
}

// Only the three buttons that have no ListAction in PageSpecOf are dealt with here.
void CAttSchedulingMnfDlg::OnPageCommand(int id)
{
    if (id == IDC_ADD_PERIOD) OnAddTimePeriod();
    else if (id == IDC_DELETE_PERIOD) OnDeleteTimePeriod();
    else if (id == IDC_CLEAR_PERIODS) OnClearTimePeriods();
}

void CAttSchedulingMnfDlg::OnAddTimePeriod()
{
    const int row = SelectedRow();
    _stAttNumRunEntry chosen, schedule;
    if (!ChosenRecord(row, chosen)) return;
    // Taken from the manager once more, because the schedule's unit decides which days the pop-up
    // offers.
    if (!CAttSchedulingMng::GetInstance()->FindSchedule(chosen.run.UID.c_str(), schedule)) {
        Message(Spec().chooseAgain);
        return;
    }
    const int unit = schedule.run.UNITS;
    if (ScheduleDayCount(unit) == 0) {
        Message(LANG_KEY("Time periods are placed on the days of a weekly or monthly schedule", "SCHEDULE PERIOD"));
        return;
    }
    std::vector<_stAttSchClass> periods;
    CAttSchePeriodMng::GetInstance()->GetSchClasses(periods);
    CAttSchePeriodAdd dialog(unit, periods);
    if (RunPopup(dialog) != plat::IDOK) return;
    std::string refused;
    for (int day : dialog.Days()) {
        // The new day names its period by UID and leaves times and colour blank. This row is a
        // record that hides the outer row, the list index, inside the loop only.
        const _stAttNumRunDeil row{schedule.run.UID, day, dialog.ChosenPeriod().UID, "", "", 0};
        // Each day is added by itself, so one that is refused does not stop the rest. If days 1
        // and 3 of a monthly schedule fail, refused becomes "1,3,".
        if (!CAttSchedulingMng::GetInstance()->AddDayByUid(row).Ok())
            refused += (unit == kAttUnitWeek ? GetWeekdayName(day) : std::to_string(day)) + ",";
    }
    // Redrawn before the message, so the days that were accepted already show behind it.
    ShowScheduleDays(row);
    if (!refused.empty())
        ShowTextBox(this, GetLangText(LANG_KEY("The schedules on the following dates are crossed and could not be added correctly",
                                               "SCHEDULE PERIOD")) + refused);
}

void CAttSchedulingMnfDlg::OnDeleteTimePeriod()
{
    // With no row selected, -1 gives day 0, which the check below turns away.
    const int day = m_dayGrid->m_nSelectedRow + 1;
    if (day < 1 || day > m_dayGrid->GetItemCount()) {
        Message(LANG_KEY("Please choose a time period", "SCHEDULE PERIOD"));
        return;
    }
    const int row = SelectedRow();
    _stAttNumRunEntry chosen;
    if (!ChosenRecord(row, chosen)) return;
    if (!Confirm(LANG_KEY("Are you sure want to delete this time period", "SCHEDULE PERIOD"))) return;
    // The call names the schedule and the day, but no single period of that day.
    if (!CAttSchedulingMng::GetInstance()->DeleteDayByUid(chosen.run.UID.c_str(), day).Ok()) return;
    ShowScheduleDays(row);
    // Clears the selection also when ShowScheduleDays returned early without rebuilding the grid,
    // so a second press asks for a choice first.
    m_dayGrid->SelectRow(-1);
}

void CAttSchedulingMnfDlg::OnClearTimePeriods()
{
    const int row = SelectedRow();
    _stAttNumRunEntry chosen;
    if (!ChosenRecord(row, chosen)) return;
    if (!Confirm(LANG_KEY("Are you sure want to clear the time period?", "SCHEDULE PERIOD"))) return;
    // If clearing fails, the method ends here and the grid keeps what it shows.
    if (!CAttSchedulingMng::GetInstance()->ClearDaysByUid(chosen.run.UID.c_str()).Ok()) return;
    ShowScheduleDays(row);
}
