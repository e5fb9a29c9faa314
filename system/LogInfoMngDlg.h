#pragma once
// The system-log page (page code 804000): the log lines of a range of days, of one class of log
// types and of one terminal or all, 16 to a page, newest first. It only reads the log. The query is
// taken when SEARCH is pressed and kept for the page switches, so dates or choosers changed later act
// only on the next search. A list page on the frame (ui/ListPage.h) with its own search band: the
// log-type chooser, the terminal chooser (kept in step with the controller's terminals) and the two
// date boxes with their calendars. The main window creates it once, hidden.
#include <string>

#include "platform/win/Singleton.h"
#include "system/core/LogInfoMngControl.h"
#include "ui/ListPage.h"

class CLogInfoMngDlg : public ui::ListPage<CLogInfoMngDlg, _stLogLine>, public TSingleton<CLogInfoMngDlg> {
public:
    enum { IDD = 307 };
    enum { IDC_SEARCH = 1013, IDC_LOG_TYPE = 1015, IDC_DEVICE = 1016, IDC_START_DATE = 1052, IDC_END_DATE = 1053 };
    CLogInfoMngDlg();
    ~CLogInfoMngDlg() override;

    CComboboxEx* LogTypeCombo() const { return m_pLogType; }
    CComboboxEx* DeviceCombo() const { return m_pDevice; }
    ui::DateBox* StartDate() const { return m_pStart; }
    ui::DateBox* EndDate() const { return m_pEnd; }
    void DrawGrid(QPainter& p) override;

protected:
    void InitPage() override;
    void LayoutPage(int w, int h) override;
    bool PrepareSearch() override;  // builds the query; always goes on
    void ShowRow(CShowInfo& view, const _stLogLine& line, int itemNumber) override;

private:
    CComboboxEx* m_pLogType = nullptr;
    CComboboxEx* m_pDevice = nullptr;
    ui::DateBox* m_pStart = nullptr;
    ui::DateBox* m_pEnd = nullptr;
};
