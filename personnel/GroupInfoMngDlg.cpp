/*
 * Fills in the list page's hooks for departments. Rows are drawn from the shared department
 * control's list in memory, which is read from the store when the page is created and again after
 * the editor ends with 1. A DELETE click passes the control's DeleteGroup to StartDelete, and the
 * result comes back in OnDeleteDone. Both kinds of change end in a posted WM_GROUP_LIST_CHANGED,
 * which returns through OnMessage and runs the installed handler.
 */
#include "personnel/GroupInfoMngDlg.h"

#include "personnel/SetupGroupDlg.h"
#include "platform/text/Text.h"

namespace {
const ui::ListPageSpec kSpec{
    .rowType = ROW_DEPARTMENT,
    .rowX = {0.074},
    .rowW = {0.626},
    .columns = {{1030, LANG_KEY("STABUDLabel1", "EL Management"), {0.074}, {0.213}},
                {1031, LANG_KEY("STABUDLabel2", "EL Management"), {0.295}, {0.405}},
                {1032, LANG_KEY("STABUDLabel3", "EL Management"), {0.708}, {0.212}}},
    .separators = {{0.286}, {0.699}},
    .buttons = {{CGroupInfoMngDlg::IDC_REFRESH, LANG_KEY("Refresh", "TEAM INFO"), 629, {0.072}, {0.086, -29},
                 ui::ListAction::Refresh},
                {CGroupInfoMngDlg::IDC_ADD, LANG_KEY("Department add", "TEAM INFO"), 629, {0.072, 97}, {0.086, -29},
                 ui::ListAction::Add}},
    .rowButtons = ui::ListRowButtons{LANG_KEY("DELETE", "TIPS"), 651,
                                     {1014, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045,
                                      1046, 1047, 1048},
                                     {0.814, -26}, {0.171, -13}, {0.044}},
    .pageButtonIds = {1013, 1015, 1018, 1016, 1017},
    .pleaseWaitTip = false,
    .noDataTip = false,
    .deleteFlow = {.confirm = false,
                   .successTip = false,
                   .failureBoxes = {{114, LANG_KEY("There are people in this department,Please delete them first", "TIPS")},
                                    {CGroupInfoMngControl::GROUP_KEPT_BY_ATTENDANCE,
                                     LANG_KEY("The attendance database kept the department", "TIPS")}}},
};
}  // namespace

CGroupInfoMngDlg::CGroupInfoMngDlg() : ListPage(kSpec, *TSingleton<CGroupInfoMngControl>::GetInstance()) {}

void CGroupInfoMngDlg::InitPage()
{
    // Read before the search, because the page's count and rows come from the list in memory and
    // not from the table.
    TSingleton<CGroupInfoMngControl>::GetInstance()->ReloadGroupList();
    ResetToFirstPage();
}

void CGroupInfoMngDlg::ShowRow(CShowInfo& view, const _stGroupItem& group, int itemNumber)
{
    view.ShowDepartmentRow(FieldText(group.szGroupInfo, sizeof group.szGroupInfo).c_str(), itemNumber);
}

std::unique_ptr<ui::EditorFrame> CGroupInfoMngDlg::MakeEditor(const _stGroupItem* group)
{
    return group ? nullptr : std::make_unique<CSetupGroupDlg>();  // departments are added, never edited
}

void CGroupInfoMngDlg::OnEditorDone(int result)
{
    if (result != 1) return;
    TSingleton<CGroupInfoMngControl>::GetInstance()->ReloadGroupList();
    ResetToFirstPage();
    plat::PostMsg(this, WM_GROUP_LIST_CHANGED);
}

void CGroupInfoMngDlg::OnRowButton(int row)
{
    // A delete may wait seconds for a busy database: Please Wait says so (the page shows it for
    // nothing else), and the rows keep their places until it is answered.
    if (m_deleting) return;
    // Set before the delete starts, so a second click ends at the test above; OnDeleteDone clears
    // it.
    m_deleting = true;
    RunTip(TIP_PLEASE_WAIT);
    // Rows count from 0 here and from 1 in ItemIndexOfRow, so row 0 is passed as 1. The index is
    // fixed now and captured by value for the worker.
    const int index = ItemIndexOfRow(row + 1);
    StartDelete([index] { return TSingleton<CGroupInfoMngControl>::GetInstance()->DeleteGroup(index); });
}

void CGroupInfoMngDlg::OnDeleteDone(int result)
{
    // Cleared for every result, refusals such as 114 included; otherwise the DELETE buttons would
    // stay dead.
    m_deleting = false;  // the frame took Please Wait away
    ListPage::OnDeleteDone(result);
    if (result == 1) plat::PostMsg(this, WM_GROUP_LIST_CHANGED);
}

void CGroupInfoMngDlg::OnMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    if (msg == WM_GROUP_LIST_CHANGED) OnGroupsChanged();
    else ListPage::OnMessage(msg, wParam, lParam);
}

int CGroupInfoMngDlg::OnGroupsChanged()
{
    // Calling an empty std::function throws, and none is installed until SetGroupsChangedHandler
    // is called.
    if (m_onGroupsChanged) m_onGroupsChanged();
    return 1;
}
