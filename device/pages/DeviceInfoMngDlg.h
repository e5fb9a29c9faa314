#pragma once
// The LAN terminal page (page code 302000): the terminals a search of the local network found, 16 to
// a page with check boxes, as their answers arrive; "One click setting" pushes one centre block to
// every ticked terminal and shows each result in the row's "Setting result" cell; "IP add" and a
// double-click on a row open a terminal's configuration window through the logon dialog. A list page
// on the frame (ui/ListPage.h) over CDeviceInfoMngControl; no search runs before Search is pressed.
// Created once by the main window as a hidden child.
#include "device/DeviceInfoMngControl.h"
#include "platform/win/Singleton.h"
#include "ui/ListPage.h"

class CDeviceInfoMngDlg : public ui::ListPage<CDeviceInfoMngDlg, _stDiscoveryItem>, public TSingleton<CDeviceInfoMngDlg> {
public:
    enum { IDD = 193, IDC_SEARCH = 1013, IDC_ONE_CLICK_SETTING = 1014, IDC_IP_ADD = 1015 };
    CDeviceInfoMngDlg();

    void OnOneClickSetting();
    void OnIpAdd();
    void LogonRowTerminal(int row);

protected:
    void ShowRow(CShowInfo& view, const _stDiscoveryItem& item, int itemNumber) override;
    void OnPageCommand(int id) override;
    void OnOpenRow(int row) override { LogonRowTerminal(row); }
};
