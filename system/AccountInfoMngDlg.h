#pragma once
// The account page (page code 801000): the platform's operator accounts 16 to a page, searched by
// name or account, added and edited in the account editor, the ticked ones deleted (no confirmation;
// the list is searched again). A list page on the frame (ui/ListPage.h); the main window creates it
// once, hidden, and the list stays empty until the first search. A double-click edits the account the
// row names as it is stored now (StoredRecordOf: read by its row id before the editor opens, written
// as it was read).
#include "platform/win/Singleton.h"
#include "system/core/AccountInfoMngControl.h"
#include "ui/ListPage.h"

class CAccountInfoMngDlg : public ui::ListPage<CAccountInfoMngDlg, _stAccountInfo>,
                           public TSingleton<CAccountInfoMngDlg> {
public:
    enum { IDD = 572 };
    enum { IDC_DELETE = 1013, IDC_ADD = 1014, IDC_SEARCH = 1015, IDC_SEARCH_EDIT = 9061 };
    CAccountInfoMngDlg();

protected:
    // The chooser's kind and, for NAME and ACCOUNT, a keyword that is not empty and not too long.
    bool PrepareSearch() override;
    void ShowRow(CShowInfo& view, const _stAccountInfo& account, int itemNumber) override;
    std::unique_ptr<ui::EditorFrame> MakeEditor(const _stAccountInfo* account) override;
    std::unique_ptr<ui::StoredRecord> StoredRecordOf(const _stAccountInfo& row) override;
};
