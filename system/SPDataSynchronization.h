#pragma once
// Synchronisation page: the second child page of the platform settings window. It lists the online
// terminals with their synchronisation watermark and starts and stops a pull of their stored records or
// snapshots through the synchronisation controller, showing its progress per terminal.
//
// Choices, progress and results belong to terminals (by terminal id), not to row positions: a list
// filled again in another order shows each terminal with its own tick and figures. The chosen
// terminals live in a CSyncSelection that a run reads as it reaches each terminal (rows clicked
// during a run count when the run gets there). UI thread only: the controller's reports reach the
// page through WireSynchronization, as posted copies.
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "ui/FormPage.h"

class CMyListCtrl;
class CSyncSelection;
namespace ui {
class DateBox;
}

class CSPDataSynchronization : public ui::FormPage {
public:
    enum { IDD = 732 };
    enum {
        IDC_START = 1013, IDC_STOP = 1014, IDC_REFRESH = 1015, IDC_TYPE = 1198, IDC_LIST = 1199,
        IDC_WITH_PIC = 802001, IDC_ALL_SELECT = 802002,
    };
    CSPDataSynchronization();
    ~CSPDataSynchronization() override;

    // The settings window's functions: refresh the list, start a run (false: refused), stop it.
    using StartFunction = std::function<bool(const _stSearchAllCond& query, std::shared_ptr<const CSyncSelection> rows)>;
    void SetFunctions(std::function<void()> refresh, StartFunction start, std::function<void()> stop);

    // The controller's reports, on the UI thread.
    void FillList(const std::vector<_stDeviceInfo>& devices);
    void ShowProgress(int code, int terminalId, int done, int total);
    void OnFinished();

    // The dates of the two fields (year, month, day).
    void SetRange(int beginYear, int beginMonth, int beginDay, int endYear, int endMonth, int endDay);
    void ClickRow(int row);  // a press on a row: its choice flips
    CMyListCtrl* List() const { return m_pList; }
    ui::DateBox* BeginBox() const { return m_pBegin; }
    ui::DateBox* EndBox() const { return m_pEnd; }
    const CSyncSelection& Selection() const { return *m_selection; }

protected:
    void InitPage() override;
    void OnSize(int w, int h) override;
    void OnToggled(int id) override;
    void OnButton(int id) override;

private:
    void OnStart();
    void ColourRow(int row, bool chosen);
    void ShowFigures(int row);
    int RowOf(int terminalId) const;

    CMyListCtrl* m_pList = nullptr;
    ui::DateBox* m_pBegin = nullptr;
    ui::DateBox* m_pEnd = nullptr;
    std::shared_ptr<CSyncSelection> m_selection;
    std::vector<int> m_rowIds;  // the terminal id of each row
    struct Figures {
        QString progress, result;
    };
    std::map<int, Figures> m_figures;  // by terminal id
    int m_nWithPic = 0;
    int m_nAllSelect = 0;
    std::function<void()> m_refresh;
    StartFunction m_start;
    std::function<void()> m_stop;
};

// Connects the page and the synchronisation controller in both directions: the controller's terminal
// list, progress and finished reports go to the page; the page's refresh, start and stop go to the
// controller. The settings window calls it once, when it builds its child pages.
void WireSynchronization(CSPDataSynchronization& page);
