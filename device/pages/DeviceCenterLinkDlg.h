#pragma once
// The centre-link page (page code 301000): the terminals connected to the platform right now, shown
// again from page 1 whenever one connects or goes; "Refresh" shows the list again without asking any
// terminal; the centre-settings button changes the platform's own centre address (stored, logged, and
// the terminal link restarted on it); a double-click on a row opens that terminal's configuration
// window through the logon dialog. A list page on the frame over CDeviceCenterLinkControl. Created
// once by the main window as a hidden child.
#include "device/DeviceCenterLinkControl.h"
#include "platform/win/Singleton.h"
#include "ui/ListPage.h"

class CDeviceCenterLinkDlg : public ui::ListPage<CDeviceCenterLinkDlg, _stDeviceInfo>,
                             public TSingleton<CDeviceCenterLinkDlg> {
public:
    enum { IDD = 675, IDC_REFRESH = 1013, IDC_CENTRE_SETTINGS = 1014 };
    CDeviceCenterLinkDlg();

    void OnCentreSettings();
    void LogonRowTerminal(int row);

protected:
    void InitPage() override { SearchAgain(); }
    void ShowRow(CShowInfo& view, const _stDeviceInfo& device, int itemNumber) override;
    void OnPageCommand(int id) override;
    void OnOpenRow(int row) override { LogonRowTerminal(row); }
};
