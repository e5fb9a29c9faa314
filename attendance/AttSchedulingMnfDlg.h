#pragma once
// Schedule page (page code 704000): the schedules of the schedule manager on the left, and on the right
// the days of the selected schedule by the hours 0 to 24, each time period placed on a day drawn as a
// band of its colour with its start and end. Schedules are added and edited through
// CAttAddSchedulingDlg and deleted after a question (the manager refuses one that persons are
// assigned); time periods are placed on days through CAttSchePeriodAdd, and one day's or all of them
// removed after a question.
//
// The days are the day numbers the computation gives a schedule of its unit (ScheduleDayCount): the
// seven weekdays of a weekly schedule, the days 1 to 31 of a monthly one; a daily schedule has none,
// and placing a period on it is refused with a message. Day rows the database holds for other
// numbers are not drawn. A period that ends at midnight ends in the hour 23, one that runs past
// midnight (22:00-06:00) is drawn as its two times without a band. Each schedule row keeps the
// schedule it shows, so every action reaches that schedule whatever the manager's order.
// Reached through TSingleton<CAttSchedulingMnfDlg>::GetInstance; created once by the main window as a hidden child.
//
// UI thread only.
#include <cstdint>
#include <string>

#include "attendance/kit/AttListPage.h"
#include "attendance/mng/AttSchedulingMng.h"

class CAttSchedulingMnfDlg : public att::AttListPage<_stAttNumRunEntry> {
public:
    enum { IDD = 707 };
    enum {
        IDC_ADD = 1013, IDC_EDIT = 1014, IDC_DELETE = 1016, IDC_ADD_PERIOD = 1097, IDC_DELETE_PERIOD = 1098,
        IDC_CLEAR_PERIODS = 1099, IDC_LIST = 1094, IDC_DAYS = 1095, COL_FIRST_HOUR = 2,
    };
    CAttSchedulingMnfDlg();

    // Shows the days of the schedule of that row of the schedule list; a row that holds no schedule
    // leaves the day grid as it is.
    void ShowScheduleDays(int index);
    // The row whose schedule the day grid shows (-1: none).
    int ShownSchedule() const { return m_shown; }
    CMyListCtrl* DayGrid() const { return m_dayGrid; }

    // The handlers of the three time-period buttons.
    void OnAddTimePeriod();
    void OnDeleteTimePeriod();
    void OnClearTimePeriods();

protected:
    std::vector<_stAttNumRunEntry> Records() override;
    void ShowCells(int row, const _stAttNumRunEntry& schedule, int number) override;
    std::unique_ptr<ui::EditorFrame> MakeEditor(const _stAttNumRunEntry* schedule) override;
    void Collected(ui::EditorFrame& editor, const _stAttNumRunEntry* old, _stAttNumRunEntry& out) override;
    int AddRecord(_stAttNumRunEntry& schedule) override;
    int DeleteRecord(const _stAttNumRunEntry& schedule) override;
    store::AsReadAnswer ReadRecord(const _stAttNumRunEntry& chosen, _stAttNumRunEntry& out, std::string& stamp) override;
    store::AsReadAnswer WriteRecord(const _stAttNumRunEntry& edited, const _stAttNumRunEntry& shown,
                                    const std::string& stamp) override;
    void Refilled() override;
    void InitPage() override;
    void LayoutPage(int w, int h) override;
    void OnPageCommand(int id) override;
    void OnRowSelected(int row) override;

private:
    // Empty day rows of a schedule of that unit.
    void BuildDayGrid(int unit);
    // One period on day number `day` (row day - 1): the band of hours in colour, the start and end.
    void PaintPeriod(const std::string& start, const std::string& end, uint32_t colour, int day);

    CMyListCtrl* m_dayGrid = nullptr;
    int m_shown = -1;
};
