#pragma once
// Time-period page (page code 703000): every time period of the time-period manager in a twelve-column
// list (name, the eight times, the lunch switch, the recorded minutes, the colour), added and edited
// through CSetupSchedulPeriod and deleted at once (no question). Each row keeps the period it shows,
// so an edit or delete acts on that period whatever the list's order; the manager refuses the delete
// of a period that schedules, holidays or temporary schedules still name.
// Reached through TSingleton<CAttSchedulingPeriodDlg>::GetInstance; created once by the main window as a hidden child.
//
// UI thread only.
#include "attendance/SetupSchedulPeriod.h"
#include "attendance/db/AttRecords.h"
#include "attendance/kit/AttListPage.h"

class CAttSchedulingPeriodDlg : public att::AttListPage<_stAttSchClass> {
public:
    enum { IDD = 706 };
    enum { IDC_ADD = 1013, IDC_EDIT = 1014, IDC_DELETE = 1015, IDC_SAVE = 1016, IDC_LIST = 1117, COL_COLOUR = 12 };
    CAttSchedulingPeriodDlg();

    // The values a period shows in the editor, and the period the editor's values make.
    static SchClassTexts TextsOf(const _stAttSchClass& period);
    static _stAttSchClass PeriodOf(const SchClassTexts& texts);

protected:
    std::vector<_stAttSchClass> Records() override;
    void ShowCells(int row, const _stAttSchClass& period, int number) override;
    std::unique_ptr<ui::EditorFrame> MakeEditor(const _stAttSchClass* period) override;
    void Collected(ui::EditorFrame& editor, const _stAttSchClass* old, _stAttSchClass& out) override;
    int AddRecord(_stAttSchClass& period) override;
    int DeleteRecord(const _stAttSchClass& period) override;
    store::AsReadAnswer ReadRecord(const _stAttSchClass& chosen, _stAttSchClass& out, std::string& stamp) override;
    store::AsReadAnswer WriteRecord(const _stAttSchClass& edited, const _stAttSchClass& shown, const std::string& stamp) override;
};
