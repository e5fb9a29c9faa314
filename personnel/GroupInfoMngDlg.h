#pragma once
// The department page (page code 401000): the departments 16 to a page, Add through the department
// editor, a DELETE button on every row, Refresh (back to page 1 from the list in memory). A delete
// shows Please Wait until it is answered, and the DELETE buttons do nothing meanwhile. A list page
// on the frame (ui/ListPage.h); the main window creates it once, hidden. After a change it posts
// WM_GROUP_LIST_CHANGED to itself; the handler runs what the program installed (the home page's
// department reload).
#include <functional>

#include "personnel/GroupInfoMngControl.h"
#include "platform/win/Singleton.h"
#include "ui/ListPage.h"

constexpr int WM_GROUP_LIST_CHANGED = plat::WM_USER + 112;

class CGroupInfoMngDlg : public ui::ListPage<CGroupInfoMngDlg, _stGroupItem>, public TSingleton<CGroupInfoMngDlg> {
public:
    enum { IDD = 187 };
    enum { IDC_ADD = 1049, IDC_REFRESH = 1050 };
    CGroupInfoMngDlg();

    void ResetToFirstPage() { SearchAgain(); }
    void SetGroupsChangedHandler(std::function<void()> handler) { m_onGroupsChanged = std::move(handler); }
    int OnGroupsChanged();
    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;

protected:
    void InitPage() override;
    void ShowRow(CShowInfo& view, const _stGroupItem& group, int itemNumber) override;
    std::unique_ptr<ui::EditorFrame> MakeEditor(const _stGroupItem* group) override;
    void OnRowButton(int row) override;
    void OnDeleteDone(int result) override;
    void OnEditorDone(int result) override;

private:
    std::function<void()> m_onGroupsChanged;
    bool m_deleting = false;  // a row's delete runs on a worker
};
