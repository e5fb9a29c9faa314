#pragma once
// The entrance and exit page (page code 303000): every terminal the platform knows, 16 to a page with
// check boxes; the operator ticks terminals, chooses the update mode ("CLEAR UPDATE", "Entrance
// update", "Exit update"; clear while none is chosen) and saves it for them. The rows, the main
// controller's terminal lists and the home page then show the new types. A terminal seen for the first
// time or renamed shows at once. A list page on the frame over CAccessInfoMngControl; created once by
// the main window as a hidden child.
#include "device/AccessInfoMngControl.h"
#include "platform/win/Singleton.h"
#include "ui/ListPage.h"

class CComboboxEx;

class CAccessInfoMngDlg : public ui::ListPage<CAccessInfoMngDlg, _stDeviceInfo>, public TSingleton<CAccessInfoMngDlg> {
public:
    enum { IDD = 179, IDC_SAVE = 1013, IDC_REFRESH = 1014, IDC_UPDATE_MODE = 1019 };
    CAccessInfoMngDlg();

    void OnSave();
    CComboboxEx* UpdateMode() const { return m_pUpdateMode; }

protected:
    void InitPage() override;
    void LayoutPage(int w, int h) override;
    void ShowRow(CShowInfo& view, const _stDeviceInfo& device, int itemNumber) override;
    void OnPageCommand(int id) override;

private:
    CComboboxEx* m_pUpdateMode = nullptr;
};
