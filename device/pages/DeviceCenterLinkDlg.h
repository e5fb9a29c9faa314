#pragma once
// The centre-link page (page code 301000): the terminals connected to the platform right now, shown
// again from page 1 whenever one connects or goes; "Refresh" shows the list again without asking any
// terminal; the centre-settings button changes the platform's own centre address, a stored record
// (ui::EditStored: read as stored when its dialog opens; stored on a worker only while it is as read,
// logged, and the terminal link restarted on it; changed elsewhere meanwhile: told, and the dialog
// opens again on what is stored with the operator's edits); a double-click on a row opens that
// terminal's configuration window through the logon dialog. A list page on the frame over
// CDeviceCenterLinkControl. Created once by the main window as a hidden child.
#include "device/DeviceCenterLinkControl.h"
#include "platform/win/Singleton.h"
#include "ui/ListPage.h"

class CDeviceCenterLinkDlg : public ui::ListPage<CDeviceCenterLinkDlg, _stDeviceInfo>,
                             public TSingleton<CDeviceCenterLinkDlg> {
public:
    enum { IDD = 675, IDC_REFRESH = 1013, IDC_CENTRE_SETTINGS = 1014 };
    CDeviceCenterLinkDlg();

    // kept: the operator's edits of a round whose write found the address changed elsewhere.
    void OnCentreSettings(ui::FieldValues kept = {});
    void LogonRowTerminal(int row);

protected:
    void InitPage() override { SearchAgain(); }
    void ShowRow(CShowInfo& view, const _stDeviceInfo& device, int itemNumber) override;
    void OnPageCommand(int id) override;
    void OnOpenRow(int row) override { LogonRowTerminal(row); }

private:
    class CentreAddress;
    // The write of the address the dialog gave, on a worker, and what its answer asks.
    void SaveCentre(const _stCenterLink& edited, const _stCenterLink& shown, const std::string& stamp);

    ui::FieldValues m_centreEdits;  // the operator's edits of the address being written
};
