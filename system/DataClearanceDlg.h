#pragma once
// Data clearance page (page code 803000): the kinds of local data to delete, ticked in nine boxes
// ("All" and the eight kinds), and the "Data clear" button that hands them to CDataClearanceControl.
// Reached through TSingleton<CDataClearanceDlg>::GetInstance; created once by the main window as a
// hidden child. After a clearance the program must start again: the page says so and calls the
// restart handler that app/ installs.
#include <functional>

#include "platform/win/Singleton.h"
#include "ui/FormPage.h"

class CDataClearanceDlg : public ui::FormPage, public TSingleton<CDataClearanceDlg> {
public:
    enum { IDD = 679 };
    enum { IDC_CLEAR = 1013, IDC_ALL = 9021, IDC_FIRST_KIND = 9022 };
    CDataClearanceDlg();

    // What the page does once the user has read that the program restarts (app/: a restart).
    static void SetRestartHandler(std::function<void()> handler);

    void OnClear();
    // The controller's result (any thread): the tip of the result, then the restart message.
    void OnClearanceResult(int result);

    // The tick flags: "All", then the eight kinds in the controller's order.
    int m_nFlags[9] = {};

protected:
    void InitPage() override;
    void OnSize(int w, int h) override;
    void OnToggled(int id) override;
    void OnButton(int id) override;
    void PaintPage(QPainter& p) override;

private:
};
