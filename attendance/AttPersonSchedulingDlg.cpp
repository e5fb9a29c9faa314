/*
 * Shows the staff of one department with their schedules over the page's date range, draws an
 * hour-by-hour calendar for the selected person, and starts the operator's schedule changes.
 * Requests go to CAttPersonSchedulingControl, whose workers answer through callbacks that are
 * posted to the UI thread. m_staffJob and m_calendarJob hold the job each grid is waiting for, so
 * an answer to an older request is dropped. When a change ends, the staff are requested again, and
 * the calendar follows once they have arrived. InitPage has to run before dates are set or results
 * shown, since it creates the controls.
 */
#include "attendance/AttPersonSchedulingDlg.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <map>
#include <utility>

#include "attendance/AttDepartmentSche.h"
#include "attendance/AttPersonnelAddSche.h"
#include "attendance/AttPersonnelAddTempSche.h"
#include "attendance/AttScheduleGrid.h"
#include "attendance/kit/AttShell.h"
#include "attendance/kit/PageTips.h"
#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "ui/MessageBoxes.h"
#include "ui/StoredEdit.h"
#include "ui/core/JobLine.h"
#include "ui/core/MyControl.h"
#include "ui/core/PersonGone.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"

namespace {
using Dlg = CAttPersonSchedulingDlg;

// fy picks the button row: 0.086 is the row of the department box, 0.452 the row of the dates.
// LayoutPage and PaintPage use the same fractions and the same -29, so a row moves only if all
// three places change.
ui::ListButton Button(int id, LangKey text, double fy, int dx, bool shown = true)
{
    return {id, text, shown ? 629 : 630, {0.072, dx}, {fy, -29}, ui::ListAction::Command, shown};
}

// StaffCell answers by the index of these columns, so their order must match its cases. The last
// column, index 12 and one pixel wide, carries the person's UID.
att::AttPageSpec Spec()
{
    return {.buttons = {Button(Dlg::IDC_ASSIGN, LANG_KEY("Personnel sche", "PERSONNEL SCHEDULE"), 0.086, 300),
                        Button(Dlg::IDC_DEPT_DEFAULT, LANG_KEY("Department schedule", "PERSONNEL SCHEDULE"), 0.086, 200),
                        Button(Dlg::IDC_ADD_TEMP, LANG_KEY("Add period", "PERSONNEL SCHEDULE"), 0.452, 400),
                        Button(Dlg::IDC_DAY_OFF, LANG_KEY("Delete period", "PERSONNEL SCHEDULE"), 0.452, 500),
                        Button(Dlg::IDC_CLEAR, LANG_KEY("Clear period", "PERSONNEL SCHEDULE"), 0.452, 600),
                        Button(Dlg::IDC_CANCEL_TEMP, LANG_KEY("Cancel temporary schedule", "PERSONNEL SCHEDULE"), 0.452, 700),
                        Button(Dlg::IDC_SAVE, LANG_KEY("Save", "PERSONNEL SCHEDULE"), 0.452, 800, false),
                        // Under the calendar, while a change runs.
                        {Dlg::IDC_STOP, LANG_KEY("Stop", "PERSONNEL SCHEDULE"), 629, {0.071}, {0.85, 11},
                         ui::ListAction::Command, false}},
            .listId = Dlg::IDC_STAFF,
            .columns = {{{}, 0},
                        {LANG_KEY("Number", "PERSONNEL SCHEDULE"), 80},
                        {LANG_KEY("Personnel ID", "PERSONNEL SCHEDULE"), 130},
                        {LANG_KEY("Name", "PERSONNEL SCHEDULE"), 109},
                        {LANG_KEY("Current schedule name", "PERSONNEL SCHEDULE"), 220},
                        {LANG_KEY("Start of current schedule", "PERSONNEL SCHEDULE"), 260},
                        {LANG_KEY("End time of current schedule", "PERSONNEL SCHEDULE"), 290},
                        {LANG_KEY("Temporary schedule(Yes/No)", "PERSONNEL SCHEDULE"), 270},
                        {LANG_KEY("Start time of schedule definition", "PERSONNEL SCHEDULE"), 340},
                        {LANG_KEY("End time of schedule definition", "PERSONNEL SCHEDULE"), 320},
                        {LANG_KEY("Schedule period", "PERSONNEL SCHEDULE"), 160},
                        {LANG_KEY("Period unit", "PERSONNEL SCHEDULE"), 120},
                        {{}, 1}},
            .listH = {0.3},
            .look = {.headerFont = 18, .bodyFont = 14, .rowHeight = 30},
            .chooseFirst = LANG_KEY("Please Choose people first", "PERSONNEL SCHEDULE")};
}

// Column 0 has no width and holds the plain date, column 1 the date with its weekday; the 24 hours
// follow from column 2, so hour 8 is column 10. The one-pixel column at the end is the filler.
std::vector<att::AttColumn> CalendarColumns()
{
    std::vector<att::AttColumn> columns = {{{}, 0}, {{}, 150}};
    for (int hour = 0; hour < 24; ++hour) columns.push_back({{}, 50, QString::number(hour)});
    columns.push_back({{}, 1});
    return columns;
}
// The sum of the widths above, 150 + 1200 + 1 = 1351. FollowFillerColumn is given this number, so
// a width changed in CalendarColumns must be changed here too.
constexpr int kCalendarWidths = 150 + 24 * 50 + 1;

// The line of a change: its progress, or how it ended, how much it wrote and whom it left.
std::string ChangeLine(const CAttPersonSchedulingControl::ChangeProgress& p)
{
    return ui::JobLine({.verb = ui::JobTally::Verb::Write,
                        .total = p.total,
                        .settled = p.done,
                        .written = p.Written(),
                        .gone = p.gone,
                        .refused = p.refused,
                        .running = !p.ended,
                        .stopped = p.stopped,
                        .failed = p.rc != SQLITE_OK});
}

// A department's default schedule as its edit knows it: the department read as stored now, its
// pop-up on it, and the write of the default as it was read (the department cache follows).
class DepartmentRecord final : public ui::StoredRecord {
public:
    explicit DepartmentRecord(std::string uid) : uid_(std::move(uid)) {}
    // Fills both stored_ and stamp_. Editor and Write work from them, so a read has to come first.
    store::AsReadAnswer Read() override { return CAttDepartmentMng::GetInstance()->ReadDepartment(uid_, stored_, stamp_); }
    std::unique_ptr<ui::EditorFrame> Editor() override { return std::make_unique<CAttDepartmentSche>(_stAttDepartmentEntry{stored_}); }
    std::optional<store::AsReadAnswer> Write(ui::EditorFrame& editor) override
    {
        // The edit is made on a copy, because the write also needs the department as it was read.
        _stAttDepartment edited = stored_;
        edited.DefaultSchUID = static_cast<const CAttDepartmentSche&>(editor).EditedScheduleUid(stored_.DefaultSchUID);
        const store::AsReadAnswer written = CAttDepartmentMng::GetInstance()->WriteDepartmentSchedule(edited, stored_, stamp_);
        // stored_ moves on only after a successful write, so Latest never gives a default that was
        // not stored.
        if (written.Ok()) stored_ = edited;
        return written;
    }
    // The department as last read or written.
    const _stAttDepartment& Latest() const { return stored_; }

private:
    const std::string uid_;
    _stAttDepartment stored_;
    std::string stamp_;
};
}  // namespace

// Builds the question and keeps it within 127 bytes by shortening the name alone; the dates stay
// whole. In English with two 10-character dates the text around the name takes 74 bytes, so a name
// of up to 53 bytes fits. A longer one gets 127 - 77 = 50 bytes and "...".
std::string ClearScheduleQuestion(int languageType, const std::string& name, const std::string& start, const std::string& end)
{
    constexpr size_t kBoxBytes = 127;
    auto compose = [&](const std::string& who) {
        if (languageType == LANGUAGE_CHINESE || languageType == LANGUAGE_BIG5)
            return GetLangText("Tiplabel1", "COMMON") + "'" + who + "'" + GetLangText("Tiplabel2", "COMMON") + start +
                   GetLangText("Tiplabel3", "COMMON") + end + GetLangText("Tiplabel4", "COMMON");
        return "Are you sure want to clear the schedule of " + who + " from " + start + " to " + end + "?";
    };
    const std::string whole = compose(name);
    if (whole.size() <= kBoxBytes) return whole;
    // The sizes are unsigned, so the subtraction is capped: if the text around the name and the
    // three dots already fill the limit, room is 0 instead of wrapping round to a huge number.
    const size_t room = kBoxBytes - std::min(kBoxBytes, compose("").size() + 3);
    return compose(name.substr(0, AnsiPrefixLength(name, room)) + "...");
}

CAttPersonSchedulingDlg::CAttPersonSchedulingDlg() : AttPageFrame(Spec())
{
    // The total comes from the overview already held, so counting reads nothing and cannot fail.
    // The rows themselves are read in runs of n from first, and only SQLITE_OK counts as a good
    // read.
    m_staff.SetSource({[this](int& total) { return total = m_staffOverview.total, true; },
                       [this](int first, int n, AttBoundRows<_stAttScheduleOverview>& rows) {
                           return CAttPersonSchedulingControl::StaffRows(m_staffOverview, first, n, rows) == SQLITE_OK;
                       }});
}

CAttPersonSchedulingDlg::~CAttPersonSchedulingDlg() = default;

// Creates the controls, then connects the jobs, and only then chooses a department. That last step
// sends the first staff request, which needs the date boxes for its range and the callbacks for
// its answer.
void CAttPersonSchedulingDlg::InitPage()
{
    m_pDeptCombo = new CComboboxEx(this);
    Bind(IDC_DEPARTMENT, m_pDeptCombo);
    m_pDeptCombo->SetStyle(140, 3);
    m_pDeptCombo->SetFaceText(GetLangText(LANG_KEY("Dept", "PERSONNEL SCHEDULE")).c_str());
    m_pDeptCombo->show();
    QObject::connect(m_pDeptCombo, &CComboboxEx::Selected, this, [this](int index) { ChooseDepartment(index); });
    // Both registrations end up in OnMessage, which tells departments from persons by wParam.
    CAttDepartmentMng::GetInstance()->RegisterDepartmentObserver(this);
    CAttDepartmentMng::GetInstance()->RegisterUserObserver(this);

    m_pCalendar = new CMyListCtrl(this);
    Bind(IDC_CALENDAR, m_pCalendar);
    att::StyleAttList(m_pCalendar, CalendarColumns(), {}, nullptr, {.headerFont = 16, .bodyFont = 13, .rowHeight = 25});
    m_pCalendar->show();
    att::FollowFillerColumn(m_pCalendar, kCalendarColumns, kCalendarWidths);

    m_tips = new att::PageTips(this, {TIP_SUCCESS, TIP_FAILED, TIP_NO_DATA});
    m_progress = new CColorStatic(this);
    Bind(IDC_PROGRESS, m_progress);
    m_progress->setFont(plat::MakeFont("Arial", -20, 700));
    m_progress->SetColors(Qt::white, att::kEditFill);
    m_progress->hide();
    m_dates = new att::DateBoxPair(this, {att::DateFamily::PageRange, {0.072, 90, 0.452}});

    // The jobs hand their results over on their workers; the page takes copies on the UI thread (posted
    // to the application, so a worker never names a page that may be going away).
    StaffGrid()->SetRowCounter([this] { return m_staff.Count(); });
    // The grid asks StaffCell for its texts, so after new data it needs only a reload or repaint,
    // not a refill.
    StaffGrid()->SetCellTextSource([this](int row, int column) { return StaffCell(row, column); });

    // The pointer turns null when the page is destroyed. It is tested inside the posted function,
    // on the UI thread, so a result that arrives late is dropped.
    QPointer<Dlg> self(this);
    CAttPersonSchedulingControl::GetInstance()->SetCallbacks(
        [self](uint64_t job, int rc, const CAttPersonSchedulingControl::StaffOverview& overview) {
            // The overview is captured by value: the reference belongs to the worker's call, which
            // may be over before the UI thread gets here.
            plat::RunOnUi(nullptr, [self, job, rc, overview] {
                if (self) self->ShowStaffRows(job, rc, overview);
            });
        },
        [self](uint64_t job, int rc, const std::vector<_stAttCalendarEntry>& calendar) {
            plat::RunOnUi(nullptr, [self, job, rc, calendar] {
                if (self) self->ShowCalendar(job, rc, calendar);
            });
        },
        [self](uint64_t job, int rc) {
            plat::RunOnUi(nullptr, [self, job, rc] {
                if (self) self->ScheduleChanged(job, rc);
            });
        });
    // Progress has its own callback, apart from the one that reports the end: ShowChange keeps the
    // line up to date, ScheduleChanged refreshes the grids.
    CAttPersonSchedulingControl::GetInstance()->SetChangeProgressCallback(
        [self](uint64_t job, const CAttPersonSchedulingControl::ChangeProgress& progress) {
            plat::RunOnUi(nullptr, [self, job, progress] {
                if (self) self->ShowChange(job, progress);
            });
        });

    FillDepartmentList();
    // With no departments nothing is requested; the page stays empty until a refill of the list
    // brings one.
    if (!m_departments.empty()) ChooseDepartment(0);
}

void CAttPersonSchedulingDlg::LayoutPage(int w, int h)
{
    const int a = plat::Trunc(0.072 * w);
    // The box starts 46 pixels in, just where the "Dept" label drawn by PaintPage ends.
    m_pDeptCombo->move(a + 46, plat::Trunc(0.086 * h - 29));
    m_pCalendar->setGeometry(plat::Trunc(0.071 * w), plat::Trunc(0.474 * h), plat::Trunc(0.851 * w), plat::Trunc(0.375 * h));
    // From beside Stop to the calendar's right edge: room for what a change left.
    m_progress->setGeometry(plat::Trunc(0.071 * w) + 100, plat::Trunc(0.85 * h + 15), std::max(500, plat::Trunc(0.851 * w) - 100), 25);
    m_tips->Place(w, h);
}

// The labels are painted, not controls, so their places are worked out again here and must follow
// LayoutPage and the button offsets.
void CAttPersonSchedulingDlg::PaintPage(QPainter& p)
{
    const int w = width(), h = height(), a = plat::Trunc(0.072 * w);
    p.setFont(plat::MakeFont("Arial", -16, 700));
    p.setPen(att::kPageLabel);
    auto label = [&p](QRect r, LangKey key) {
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, AnsiToQString(GetLangText(key) + ":"));
    };
    label({a, plat::Trunc(0.086 * h - 29), 46, 29}, LANG_KEY("Dept", "PERSONNEL SCHEDULE"));
    const int y = plat::Trunc(0.452 * h - 29);
    // Ends at a + 90, the offset at which InitPage places the date boxes.
    label({a - 10, y, 100, 29}, LANG_KEY("Start and end date", "PERSONNEL SCHEDULE"));
    // Ends at a + 400, where the first button for temporary schedules stands.
    label({a + 302, y, 98, 29}, LANG_KEY("Temporary schedule", "PERSONNEL SCHEDULE"));
}

void CAttPersonSchedulingDlg::SetDateRange(AttTime start, AttTime end)
{
    // The main window may set the range before the page was ever shown, and m_dates exists only
    // once InitPage has run.
    EnsureInitialised();
    m_dates->SetDateRange(start, end);
}

void CAttPersonSchedulingDlg::OnMessage(int msg, intptr_t wParam, intptr_t)
{
    if (msg != static_cast<int>(WM_ATT_DEPT_USER_CHANGED)) return;
    // A wParam of 0 means the departments changed; any other value means their persons did.
    if (wParam == 0) FillDepartmentList();
    // Persons added or deleted on another page: counted again now when in view, else at the next view.
    else if (isVisible()) RequestStaff();
}

void CAttPersonSchedulingDlg::OnAction(ui::ListAction, int id)
{
    switch (id) {
    case IDC_ASSIGN: AssignSchedule(); break;
    case IDC_DEPT_DEFAULT: DepartmentSchedule(); break;
    // This button and the next two open the same pop-up, each in its own mode.
    case IDC_ADD_TEMP: TemporarySchedules(CAttPersonnelAddTempSche::kAdd); break;
    case IDC_CANCEL_TEMP: TemporarySchedules(CAttPersonnelAddTempSche::kCancel); break;
    case IDC_DAY_OFF: TemporarySchedules(CAttPersonnelAddTempSche::kDelete); break;
    case IDC_CLEAR: ClearSchedule(); break;
    // Only asks for the stop. The button stays until ScheduleChanged finds no change running.
    case IDC_STOP: CAttPersonSchedulingControl::GetInstance()->StopChanges(); break;
    default: break;
    }
}

// ---- departments and staff ----------------------------------------------------------------------

int CAttPersonSchedulingDlg::DepartmentIndex(const std::string& uid) const
{
    // The index found is also the position in the department box, since FillDepartmentList adds
    // the names in the order of m_departments.
    for (size_t i = 0; i < m_departments.size(); ++i)
        if (m_departments[i].dept.UID == uid) return static_cast<int>(i);
    return -1;
}

// Refills the box and m_departments together, so that an index into one is valid for the other.
// The department shown is remembered by UID, because its index may be different after the refill.
void CAttPersonSchedulingDlg::FillDepartmentList()
{
    m_pDeptCombo->ResetContent();
    CAttDepartmentMng::GetInstance()->GetDepartments(m_departments);
    for (const auto& d : m_departments) m_pDeptCombo->AddString(d.dept.DEPTNAME.c_str());
    m_pDeptCombo->SetVisibleRows(std::min<int>(5, static_cast<int>(m_departments.size())));
    // The staff shown stay, unless their department is gone, and the box names their department
    // wherever the refill put it. A page that shows no department's staff (none was there, or it
    // went) names the first one and shows its staff, at once when it is in view, else when it comes
    // into view (showEvent): its staff as they are then.
    if (!m_currentDeptUid.empty() && DepartmentIndex(m_currentDeptUid) < 0) {
        // Also forgets the jobs under way, so staff of the vanished department cannot appear
        // afterwards.
        ClearGrids();
        m_currentDeptUid.clear();
    }
    m_pDeptCombo->SetCurSel(m_currentDeptUid.empty() ? 0 : DepartmentIndex(m_currentDeptUid));
    if (isVisible()) ShowBoxDepartment();
}

void CAttPersonSchedulingDlg::ShowBoxDepartment()
{
    // Does nothing while a department's staff are shown. A box without a selection counts as the
    // first entry.
    if (m_currentDeptUid.empty() && !m_departments.empty()) ChooseDepartment(std::max(0, m_pDeptCombo->GetCurSel()));
}

void CAttPersonSchedulingDlg::showEvent(QShowEvent* e)
{
    att::AttPageFrame::showEvent(e);
    // Every view shows the staff as they are now: persons may have come or gone since the last one.
    if (!m_currentDeptUid.empty()) RequestStaff();
    else ShowBoxDepartment();
}

// The old contents go before the new request: ClearGrids zeroes the job numbers, so calling it
// after RequestStaff would throw away the answer just asked for. An index outside the list leaves
// the page empty with no department chosen.
void CAttPersonSchedulingDlg::ChooseDepartment(int index)
{
    m_pDeptCombo->SetCurSel(index);
    ClearGrids();
    m_currentDeptUid.clear();
    if (index < 0 || index >= static_cast<int>(m_departments.size())) return;
    m_currentDeptUid = m_departments[index].dept.UID;
    RequestStaff();
}

void CAttPersonSchedulingDlg::ClearGrids()
{
    // Emptied before the reload, because the row count comes from this overview's total; the grid
    // would otherwise ask for the old number of rows.
    m_staffOverview = {};
    m_staff.Reset();
    StaffGrid()->ReloadRows();
    ClearSelection();
    m_pCalendar->DeleteAllRows();
    m_pCalendar->SelectRow(-1);
    // Zero matches no result, as ShowStaffRows and ShowCalendar both turn job 0 away.
    m_staffJob = m_calendarJob = 0;  // results on their way are not shown any more
    m_calendarAfterStaff = false;
}

void CAttPersonSchedulingDlg::RequestStaff()
{
    std::string start, end;
    // The department is tested first, so a page without one does not complain about its dates.
    // PageRange tells the operator itself when the range is bad.
    if (m_currentDeptUid.empty() || !PageRange(start, end)) return;
    // The new number replaces the old one. If job 8 is requested while job 7 runs, the answer of 7
    // no longer matches and is ignored.
    m_staffJob = CAttPersonSchedulingControl::GetInstance()->RequestStaffOverview(m_currentDeptUid.c_str(), start.c_str(), end.c_str());
}

void CAttPersonSchedulingDlg::ShowStaffRows(uint64_t job, int rc, const CAttPersonSchedulingControl::StaffOverview& overview)
{
    if (job == 0 || job != m_staffJob) return;  // a later choice was made since
    if (rc != SQLITE_OK) ShowTip(TIP_FAILED);
    // The same persons read again (after a change) keep the grid's place and selection.
    const bool again = overview.deptUid == m_staffOverview.deptUid && overview.total == m_staffOverview.total;
    // Assigned only after the comparison above, which needs the previous overview.
    m_staffOverview = overview;
    m_staff.Reset();
    if (again) StaffGrid()->RepaintRows();
    else StaffGrid()->ReloadRows();
    // The calendar waits for the staff because it is requested with the selected person's row,
    // which has just been read anew. The flag is cleared as it is read, so it serves one answer
    // only.
    if (std::exchange(m_calendarAfterStaff, false)) RefreshCalendar();
}

QString CAttPersonSchedulingDlg::StaffCell(int row, int column)
{
    // The number comes from the position alone (row 0 shows 1), so a deleted person's row still
    // has its number while its other cells are empty.
    if (column == 1) return QString::number(row + 1);
    const _stAttScheduleOverview* r = StaffRow(row);
    if (!r) return QString();  // a person deleted since the overview: an empty row
    switch (column) {
    case 2: return AnsiToQString(r->USERID);
    case 3: return AnsiToQString(r->USER_NAME);
    case 4: return AnsiToQString(r->NUM_RUN_NAME);
    case 5: return AnsiToQString(r->USER_RUN_STARTDATE);
    case 6: return AnsiToQString(r->USER_RUN_ENDDATE);
    case 7:
        // Shows a text only when there is at least one temporary schedule; otherwise the cell is
        // blank.
        return r->COUNT_TEMP_SCH > 0
                   ? AnsiToQString(GetLangText(LANG_KEY("There are temporary schedule", "PERSONNEL SCHEDULE")))
                   : QString();
    case 8: return AnsiToQString(r->NUM_RUN_STARTDATE);
    case 9: return AnsiToQString(r->NUM_RUN_ENDDATE);
    case 10: return QString::number(r->CYLE);
    case 11: return QString::number(r->UNITS);
    case 12: return AnsiToQString(r->USERUID);
    default: return QString();
    }
}

// ---- the calendar -------------------------------------------------------------------------------

void CAttPersonSchedulingDlg::OnRowSelected(int row)
{
    _stAttScheduleOverview chosen;
    // A row without a person does nothing. ReadChosenAgain reports a failed read or a deleted
    // person itself, so there is nothing to add here.
    if (StaffRow(row) && ReadChosenAgain(row, chosen)) RefreshCalendar();
}

// Reads one person's row afresh before something is done with it. It returns true only if the
// person is still stored, and only then is out filled; a failed read leaves the row in the grid as
// it was.
bool CAttPersonSchedulingDlg::ReadChosenAgain(int row, _stAttScheduleOverview& out)
{
    AttBoundRows<_stAttScheduleOverview> fresh;
    if (CAttPersonSchedulingControl::StaffRows(m_staffOverview, row, 1, fresh) != SQLITE_OK || fresh.size() != 1) {
        ShowTip(TIP_FAILED);
        return false;
    }
    const bool stored = fresh[0].has_value();
    // Copied out before the next step moves the row into the cache.
    if (stored) out = *fresh[0];
    // An absent person is put in as well, which is what empties her row in the grid.
    m_staff.Put(row, std::move(fresh[0]));
    StaffGrid()->RepaintRows();
    if (stored) return true;
    // Deleted since the overview (here or on another page): her row empties and nothing is written.
    m_pCalendar->DeleteAllRows();
    // A calendar still on its way for this person must not fill the grid just emptied.
    m_calendarJob = 0;
    Message(ui::kPersonGone);
    return false;
}

void CAttPersonSchedulingDlg::RefreshCalendar()
{
    const _stAttScheduleOverview* person = StaffRow(SelectedRow());
    if (!person) return;
    // StaffRow gives a pointer to a row the page holds, and PageRange may put up a message before
    // the request is made, so the person is copied first.
    const _stAttScheduleOverview chosen = *person;
    std::string start, end;
    if (!PageRange(start, end)) return;
    m_calendarJob = CAttPersonSchedulingControl::GetInstance()->RequestCalendar(start.c_str(), end.c_str(), chosen);
}

void CAttPersonSchedulingDlg::ShowCalendar(uint64_t job, int rc, const std::vector<_stAttCalendarEntry>& calendar)
{
    if (job == 0 || job != m_calendarJob) return;  // another person or department was chosen since
    if (rc != SQLITE_OK) ShowTip(TIP_FAILED);
    // The list is painted after a failure too, so the grid shows what this job delivered and not
    // the calendar of the person chosen before.
    PaintCalendar(calendar);
}

// Turns the entries into one row per date, with a coloured band of hours for each work period.
// Several entries of one date share its row.
void CAttPersonSchedulingDlg::PaintCalendar(const std::vector<_stAttCalendarEntry>& calendar)
{
    CMyListCtrl* grid = m_pCalendar;
    grid->setUpdatesEnabled(false);
    grid->DeleteAllRows();
    std::map<std::string, int> rows;  // date -> row
    for (const _stAttCalendarEntry& e : calendar) {
        // A date seen for the first time gets the next free row; a known one keeps its own.
        // Entries for the 1st, the 1st and the 2nd land in rows 0, 0 and 1.
        auto [at, added] = rows.emplace(e.ONEDATE, grid->GetItemCount());
        const int row = at->second;
        if (added) {
            grid->InsertItem(row, QString());
            grid->SetItemText(row, kDateColumn, AnsiToQString(e.ONEDATE));
            AttTime day = 0;
            // A date that cannot be parsed is still shown, just without its weekday.
            const std::string weekday = TryParseAttDate(e.ONEDATE.c_str(), day) ? " " + GetWeekdayName(SplitAttTime(day).weekday) : "";
            grid->SetItemText(row, kDayColumn, AnsiToQString(e.ONEDATE + weekday));
        }
        // Written for each entry, so a date with several periods keeps the value of the last one.
        grid->SetItemText(row, kPeriodColumn, AnsiToQString(e.SCHCLASSUID));
        AttHourBand band;
        // An entry without a start time, or one that gives no band, still has its row by now, so
        // the date appears with no hours coloured.
        if (e.STARTTIME.empty() || !PlanHourBand(e.STARTTIME, e.ENDTIME, band)) continue;
        // The text takes the complement of the fill so that it stands out: a fill of (255, 128, 0)
        // gives text of (0, 127, 255).
        const QColor fill = att::ColorOfRef(e.COLOR), text(255 - fill.red(), 255 - fill.green(), 255 - fill.blue());
        for (int hour : band.hours) grid->SetCellBkColor(row, kFirstHourColumn + hour, fill);
        // The start time is written in the first hour of the band and the end time in its last,
        // each in the contrasting colour.
        grid->SetItemText(row, kFirstHourColumn + band.startHour, QString::fromLatin1(band.startText.c_str()));
        grid->SetCellTextColor(row, kFirstHourColumn + band.startHour, text);
        grid->SetItemText(row, kFirstHourColumn + band.endHour, QString::fromLatin1(band.endText.c_str()));
        grid->SetCellTextColor(row, kFirstHourColumn + band.endHour, text);
    }
    grid->setUpdatesEnabled(true);
}

// ---- the operator's changes ---------------------------------------------------------------------

bool CAttPersonSchedulingDlg::PageRange(std::string& start, std::string& end)
{
    // Both texts are filled in whatever the result, but callers may use them only after true. The
    // parsed times are needed just for the check, and the operator is told here, so callers simply
    // return.
    start = m_dates->DateText(0);
    end = m_dates->DateText(1);
    AttTime first = 0, last = 0;
    if (ParseAttRange(start.c_str(), end.c_str(), first, last)) return true;
    Message(LANG_KEY("The time is not valid, please set it again", "TIPS"));
    return false;
}

void CAttPersonSchedulingDlg::ScheduleChanged(uint64_t job, int rc)
{
    // A change's last word (its last progress came before).
    m_changing.erase(job);
    // Several changes can be under way: when one of two ends, Stop stays for the other.
    Button(IDC_STOP)->setVisible(IsChanging());
    if (rc != SQLITE_OK) ShowTip(TIP_FAILED);
    // Done after a failure as well, since a change can have written some persons before it failed.
    RefreshAfterChange();
}

void CAttPersonSchedulingDlg::ShowChange(uint64_t job, const CAttPersonSchedulingControl::ChangeProgress& progress)
{
    // Stands before the test for older jobs below, so an earlier change that is still running
    // keeps Stop available even when the line no longer speaks of it.
    if (!progress.ended) {
        m_changing.insert(job);
        Button(IDC_STOP)->show();
    }
    // The rows in view as written so far.
    if (!progress.ended && progress.done > 0) {
        // Drops the rows held so that the repaint reads them again with what has been written; the
        // overview and its total stay as they are.
        m_staff.Forget();
        StaffGrid()->RepaintRows();
    }
    // Relies on later changes having higher numbers. Once job 6 has reported, progress of job 5 no
    // longer touches the line.
    if (job < m_changeJob) return;  // the line follows the latest change
    m_changeJob = job;
    m_progress->setText(AnsiToQString(ChangeLine(progress)));
    m_progress->show();
    // A change that ended well without anybody to work on gets the "no data" tip, as its line
    // alone would look like a success.
    if (progress.ended && progress.total == 0 && progress.rc == SQLITE_OK && !progress.stopped) ShowTip(TIP_NO_DATA);
}

void CAttPersonSchedulingDlg::RefreshAfterChange()
{
    // The department shown (the first one when it is gone).
    if (DepartmentIndex(m_currentDeptUid) < 0) {
        ClearGrids();
        m_currentDeptUid.clear();
        if (!m_departments.empty()) ChooseDepartment(0);
        return;
    }
    // Set before the request so that ShowStaffRows finds it when the answer comes and then renews
    // the calendar.
    m_calendarAfterStaff = true;
    RequestStaff();
}

void CAttPersonSchedulingDlg::AssignSchedule()
{
    CAttPersonnelAddSche dlg;
    if (RunPopup(dlg) != plat::IDOK) return;
    // Only starts the job. Its progress and its end come back through ShowChange and
    // ScheduleChanged, so no success is announced here.
    CAttPersonSchedulingControl::GetInstance()->RequestAssignSchedule(
        dlg.ChosenPersons(), {"", dlg.ChosenSchedule().UID, dlg.StartDate(), dlg.EndDate()});
}

void CAttPersonSchedulingDlg::DepartmentSchedule()
{
    // The department listed, which the box names.
    const int index = DepartmentIndex(m_currentDeptUid);
    if (m_currentDeptUid.empty() || index < 0) {
        Message(LANG_KEY("Please Choose a department first", "PERSONNEL SCHEDULE"));
        return;
    }
    // The department as stored now, its default written as it was read.
    DepartmentRecord department(m_currentDeptUid);
    // EditStored works through the three functions of DepartmentRecord and uses the page only to
    // run the pop-up.
    const ui::StoredEditEnd end = ui::EditStored(this, department, [this](ui::EditorFrame& e) { return RunPopup(e); });
    // The index is looked up again instead of reusing the one from above, since the list may have
    // been refilled while the pop-up was open.
    if (end.kind == ui::StoredEditEnd::kWritten)
        if (int at = DepartmentIndex(department.Latest().UID); at >= 0) m_departments[at].dept = department.Latest();
    // Only a write that succeeded or failed gets a tip here; the other ways to end pass without
    // one.
    if (end.kind == ui::StoredEditEnd::kWritten || end.kind == ui::StoredEditEnd::kFailed)
        ShowTip(end.kind == ui::StoredEditEnd::kWritten ? TIP_SUCCESS : TIP_FAILED);
}

void CAttPersonSchedulingDlg::TemporarySchedules(int mode)
{
    std::string start, end;
    if (!PageRange(start, end)) return;
    // The dates can be parsed without a further check because PageRange has just accepted them.
    CAttPersonnelAddTempSche dlg(mode, ParseAttDate(start.c_str()), ParseAttDate(end.c_str()));
    if (RunPopup(dlg) != plat::IDOK) return;
    // The pop-up sends its request itself, and its job number tells whether it did.
    if (dlg.Job() == 0) ShowTip(TIP_NO_DATA);  // nobody or no date chosen: nothing written
}

void CAttPersonSchedulingDlg::ClearSchedule()
{
    const int row = SelectedRow();
    if (!StaffRow(row)) {
        Message(LANG_KEY("Please Choose people first", "PERSONNEL SCHEDULE"));
        return;
    }
    // The person as stored now, asked about by her name of now, and read once more after the answer.
    _stAttScheduleOverview person;
    std::string start, end;
    // The range is taken once, before the question, so the dates cleared are the ones the operator
    // was asked about.
    if (!ReadChosenAgain(row, person) || !PageRange(start, end)) return;
    const std::string question =
        ClearScheduleQuestion(CLanguage::GetInstance()->GetLanguageType(), person.USER_NAME, start, end);
    // The second read runs only after a yes. It catches a person deleted while the question was
    // open, in which case nothing is requested.
    if (!Confirm(question) || !ReadChosenAgain(row, person)) return;
    CAttPersonSchedulingControl::GetInstance()->RequestClearSchedule({person.USERUID, "", ""}, start.c_str(), end.c_str());
}

// ---- tips ----------------------------------------------------------------------------------------

void CAttPersonSchedulingDlg::ShowTip(int kind)
{
    m_tips->Show(kind);
}

bool CAttPersonSchedulingDlg::IsTipShown(int kind) const
{
    // The tips do not exist before InitPage, and until then no tip counts as shown.
    return m_tips && m_tips->IsShown(kind);
}
