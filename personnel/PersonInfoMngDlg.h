#pragma once
// The staff page (page code 402000): the staff of the current search five cards a page, searched by
// name, telephone, ID number or department or through the advanced search, added and edited in the
// person editor, the ticked ones (or, with none ticked, all found) deleted from the table, the
// attendance users and the online terminals (personnel/PersonListPage.h, on the list frame). Export
// opens the export dialog once a search ran, Distribution list the distribution dialog once a search
// ran (personnel/PersonDistributeDlg.h), Import the import dialog (personnel/PersonImportDlg.h),
// after which the search runs again when the import stored persons.
// Reached through TSingleton<CPersonInfoMngDlg>::GetInstance; created once by the main window as a
// hidden child.
#include "personnel/PersonListPage.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "platform/win/Singleton.h"

class CPersonInfoMngDlg : public personnel::PersonListPage<CPersonInfoMngDlg>, public TSingleton<CPersonInfoMngDlg> {
public:
    enum { IDD = 215 };
    enum {
        IDC_DELETE = 1013,
        IDC_ADD = 1014,
        IDC_DISTRIBUTE = 1015,
        IDC_IMPORT = 1016,
        IDC_EXPORT = 1017,
        IDC_SEARCH = 1018,
        IDC_SEARCH_EDIT = 9061,
    };
    CPersonInfoMngDlg();

    // The distribution dialog over the last search (its ticked persons when some are ticked); the
    // ticks go when it closes.
    void Distribute();

protected:
    void ShowRow(CShowInfo& view, const personnel::PersonCard& card, int itemNumber) override;
    void OnPageCommand(int id) override;
};
