#pragma once
// Holiday page (page code 702000): the holidays of the holiday manager, numbered, with their names
// and first and last days; added and edited through CAttEditHolidayDlg, deleted at once, cleared
// after a question. An added holiday is appended and an edited one rewritten in place; Refresh and a
// delete show the manager's start-date order again. Each row keeps the holiday it shows, so an edit
// or delete acts on that holiday whatever the manager's order became meanwhile. A date that is no
// date (a table edited by another program) is listed in red.
// Reached through TSingleton<CAttHolidayMngDlg>::GetInstance; created once by the main window as a hidden child.
//
// UI thread only.
#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttListPage.h"

class CAttHolidayMngDlg : public att::AttListPage<_stAttHoliday> {
public:
    enum { IDD = 705 };
    enum { IDC_ADD = 1013, IDC_EDIT = 1016, IDC_DELETE = 1014, IDC_CLEAR = 1093, IDC_REFRESH = 1015, IDC_LIST = 1092 };
    // A holiday row posted to the page: wParam is a heap copy of one _stAttHoliday that the page owns.
    static constexpr int WM_ATT_HOLIDAY_ROW = plat::WM_USER + 1000;

    CAttHolidayMngDlg();

    // Deletes every holiday after the question.
    void OnBnClickedClear();
    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;

protected:
    std::vector<_stAttHoliday> Records() override;
    void ShowCells(int row, const _stAttHoliday& holiday, int number) override;
    std::unique_ptr<ui::EditorFrame> MakeEditor(const _stAttHoliday* holiday) override;
    void Collected(ui::EditorFrame& editor, const _stAttHoliday* old, _stAttHoliday& out) override;
    int AddRecord(_stAttHoliday& holiday) override;
    int DeleteRecord(const _stAttHoliday& holiday) override;
    store::AsReadAnswer ReadRecord(const _stAttHoliday& chosen, _stAttHoliday& out, std::string& stamp) override;
    store::AsReadAnswer WriteRecord(const _stAttHoliday& edited, const _stAttHoliday& shown, const std::string& stamp) override;
    void OnPageCommand(int id) override;
};
