#pragma once
// CAttPersonSchedulingDlg: the personnel scheduling page (page code 705000): who works when. The
// operator picks a department; the staff grid lists its active persons with their schedules: at the
// start those of the first department, read again at every view of the page and whenever persons are
// added or deleted (on any page) while it is in view. A page that shows no department's staff (none
// was there when it started, or its department went) lists those of the department its combo names
// as soon as it is in view, as they are then. A click on a person fills the calendar grid: one row per date of the page's range, one column per
// hour, each time period of the date drawn as a band in its colour with its start and end times. From here
// the operator assigns a schedule to persons (CAttPersonnelAddSche), sets the department's default
// schedule (CAttDepartmentSche), adds, cancels or deletes temporary schedules
// (CAttPersonnelAddTempSche) and clears the person's schedule over the range.
//
// The database work runs on the controller's jobs (CAttPersonSchedulingControl). Their results
// reach the page as copies on the UI thread, tagged with their request: the page shows only the
// latest staff overview and the latest calendar it asked for, so a slow earlier job never paints over
// a later choice. A staff overview arrives as its number of rows; the grid reads the rows it shows a
// block at a time by the persons the overview counted (a ui::RowWindow over the overview's
// identities), so a department of tens of thousands of persons costs the page a window of rows and
// four bytes a person (row r of the grid is StaffRow(r)), and a row stays its person's until the next
// overview whoever is added, moved or deleted meanwhile. The page keeps the department it shows by
// UID: the department box always names it (a department added or deleted elsewhere refills the box,
// which still names it), "Department schedule" acts on it, and a department deleted meanwhile is
// never addressed by position.
// A click on a person and Clear act on the person as stored now: her row is read again first (and
// Clear once more after its question); a person deleted since empties her row and the calendar, the
// operator is told that the person was deleted elsewhere, and nothing is written for her.
// Outcomes the operator should know of show as the page's tip pictures for two seconds: success and
// failure of a default schedule, failure of a change itself (not one person's), and "no data" when a
// choice had nobody or no date to change.
//
// Assignments, temporary schedules and clears are the controller's changes: they run on its worker
// a group at a time, and the page goes on meanwhile. The line under the calendar follows the latest
// of them (ui::JobLine): its progress while it runs, then how many it wrote, the persons it left as
// they were (deleted elsewhere, or refused), and whether it was stopped or failed; the Stop button
// shows while a change runs and ends every change before its next group. The staff rows in view are
// read again after every group, and when a change ends the staff grid (the department's persons
// counted again) and the selected person's calendar show what it wrote.
//
// UI thread only. Reached through TSingleton<CAttPersonSchedulingDlg>::GetInstance; created once by
// the main window as a hidden child.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/kit/AttPageFrame.h"
#include "attendance/kit/DateBoxPair.h"
#include "attendance/mng/AttCalendar.h"
#include "attendance/mng/AttPersonSchedulingControl.h"
#include "ui/core/RowWindow.h"

class CColorStatic;
class CComboboxEx;
namespace att {
class PageTips;
}

class CAttPersonSchedulingDlg : public att::AttPageFrame {
public:
    enum { IDD = 708 };
    enum {
        IDC_DEPARTMENT = 1123, IDC_STAFF = 1110, IDC_CALENDAR = 1108,
        IDC_ASSIGN = 1013, IDC_DEPT_DEFAULT = 1014, IDC_ADD_TEMP = 1015, IDC_DAY_OFF = 1098,
        IDC_CLEAR = 1099, IDC_CANCEL_TEMP = 1154, IDC_SAVE = 1153, IDC_STOP = 1155, IDC_PROGRESS = 1161,
    };
    // Calendar grid columns: the date (hidden; rows are found by it), the date and weekday, the hours
    // 0 to 23, the period of the last entry written to the row (hidden), then the filler.
    enum { kDateColumn = 0, kDayColumn = 1, kFirstHourColumn = 2, kPeriodColumn = 26, kCalendarColumns = 27 };

    CAttPersonSchedulingDlg();
    ~CAttPersonSchedulingDlg() override;

    // The main window hands the shared range in before it shows the page; the grids keep their rows.
    void SetDateRange(AttTime start, AttTime end);
    att::DateBoxPair* Dates() const { return m_dates; }

    CComboboxEx* DepartmentCombo() const { return m_pDeptCombo; }
    CMyListCtrl* StaffGrid() const { return List(); }
    CMyListCtrl* CalendarGrid() const { return m_pCalendar; }
    // Row r of the staff grid (nullptr outside it, or for a person deleted since the overview), and
    // the rows the page holds now.
    const _stAttScheduleOverview* StaffRow(int r)
    {
        const std::optional<_stAttScheduleOverview>* row = m_staff.At(r);
        return row && *row ? &**row : nullptr;
    }
    int HeldStaffRows() const { return m_staff.HeldRows(); }
    const std::vector<_stAttDepartmentEntry>& Departments() const { return m_departments; }
    const std::string& CurrentDepartmentUid() const { return m_currentDeptUid; }
    bool IsTipShown(int kind) const;
    // The controller's jobs whose results the page waits for (0: none).
    uint64_t StaffJob() const { return m_staffJob; }
    uint64_t CalendarJob() const { return m_calendarJob; }
    // The changes running (told of by the controller, their end not yet), and the latest change the
    // line under the calendar follows (0: none yet).
    bool IsChanging() const { return !m_changing.empty(); }
    uint64_t ChangeJob() const { return m_changeJob; }
    CColorStatic* ProgressLine() const { return m_progress; }

    // The department combo again from the department cache, naming the department the grid lists
    // (the first one when it lists none; the grids stay unless their department went).
    void FillDepartmentList();
    // The calendar of the person selected in the staff grid, for the page's range.
    void RefreshCalendar();
    // A pick of entry index in the department combo.
    void ChooseDepartment(int index);
    // The calendar grid painted from calendar entries.
    void PaintCalendar(const std::vector<_stAttCalendarEntry>& calendar);

    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;

protected:
    void InitPage() override;
    void LayoutPage(int w, int h) override;
    void PaintPage(QPainter& p) override;
    void OnAction(ui::ListAction action, int id) override;
    void OnRowSelected(int row) override;  // a person chosen in the staff grid: their calendar
    void showEvent(QShowEvent* e) override;

private:
    void RequestStaff();
    // Row r's person read again as she is stored now into out (the row shows her so). False when she
    // could not be read or is gone: her row empties, the calendar too, and the operator is told.
    bool ReadChosenAgain(int row, _stAttScheduleOverview& out);
    // The staff of the department the combo shows, when the page shows no department's.
    void ShowBoxDepartment();
    void ClearGrids();
    void ShowStaffRows(uint64_t job, int rc, const CAttPersonSchedulingControl::StaffOverview& overview);
    QString StaffCell(int row, int column);
    void ShowCalendar(uint64_t job, int rc, const std::vector<_stAttCalendarEntry>& calendar);
    void ScheduleChanged(uint64_t job, int rc);
    void ShowChange(uint64_t job, const CAttPersonSchedulingControl::ChangeProgress& progress);
    // The staff grid of the department shown read again, then the selected person's calendar.
    void RefreshAfterChange();
    // The page's range as texts; false (with the message) for a range the controller refuses.
    bool PageRange(std::string& start, std::string& end);
    int DepartmentIndex(const std::string& uid) const;

    void AssignSchedule();
    void DepartmentSchedule();
    void TemporarySchedules(int mode);
    void ClearSchedule();
    void ShowTip(int kind);

    CComboboxEx* m_pDeptCombo = nullptr;
    CMyListCtrl* m_pCalendar = nullptr;
    att::DateBoxPair* m_dates = nullptr;
    att::PageTips* m_tips = nullptr;  // success, failure, no data

    std::vector<_stAttDepartmentEntry> m_departments;
    std::string m_currentDeptUid;
    CAttPersonSchedulingControl::StaffOverview m_staffOverview;  // the overview shown
    ui::RowWindow<std::optional<_stAttScheduleOverview>> m_staff;
    uint64_t m_staffJob = 0;     // the staff overview shown when it arrives
    uint64_t m_calendarJob = 0;  // the calendar painted when it arrives
    bool m_calendarAfterStaff = false;  // the staff awaited come after a change: the calendar follows
    CColorStatic* m_progress = nullptr;
    std::set<uint64_t> m_changing;
    uint64_t m_changeJob = 0;
};

// The clear confirmation: the person's name between the two dates, in the words of the language
// (Chinese files: the "Tiplabel" texts around them; the others: an English sentence). A long name is
// cut (never inside a character) so that the whole text fits the message box's 127 bytes.
std::string ClearScheduleQuestion(int languageType, const std::string& name, const std::string& start, const std::string& end);
