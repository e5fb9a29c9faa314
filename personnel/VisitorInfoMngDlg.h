#pragma once
// The visitor page (page code 403000): the visitors of the current search five cards a page,
// searched by name, telephone, ID number or the person visited or through the advanced search, added
// and edited in the person editor (personnel/PersonListPage.h, on the list frame). Visitors are not
// deleted here: they leave the list when the platform retires them. The Export button opens the
// export dialog once a search ran.
// Reached through TSingleton<CVisitorInfoMngDlg>::GetInstance; created once by the main window as a
// hidden child.
#include "personnel/PersonListPage.h"
#include "personnel/core/VisitorInfoMngControl.h"
#include "platform/win/Singleton.h"

class CVisitorInfoMngDlg : public personnel::PersonListPage<CVisitorInfoMngDlg>, public TSingleton<CVisitorInfoMngDlg> {
public:
    enum { IDD = 360 };
    enum { IDC_ADD = 1013, IDC_EXPORT = 1014, IDC_SEARCH = 1015, IDC_SEARCH_EDIT = 9061 };
    CVisitorInfoMngDlg();

protected:
    void ShowRow(CShowInfo& view, const personnel::PersonCard& card, int itemNumber) override;
    void OnPageCommand(int id) override;
};
