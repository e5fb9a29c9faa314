/*
 * Lists the terminals page by page and gives one access type to those ticked. kSpec describes
 * columns, buttons and check boxes to the ListPage frame, while CAccessInfoMngControl supplies the
 * devices and the count of those selected. InitPage has to run before a save, as it creates the
 * mode box that OnSave reads. OnSave hands the chosen type to RunJob and reloads the page only
 * when the result is 1.
 */
#include "device/pages/AccessInfoMngDlg.h"

#include "platform/text/Text.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
const ui::ListPageSpec kSpec{
    .rowType = ROW_ACCESS,
    .columns = {{1030, LANG_KEY("STACOMLabel1", "EL Management"), {0.104}, {0.099}},
                {1031, LANG_KEY("STACOMLabel2", "EL Management"), {0.211}, {0.237}},
                {1032, LANG_KEY("STACOMLabel3", "EL Management"), {0.455}, {0.237}},
                {1033, LANG_KEY("STACOMLabel4", "EL Management"), {0.699}, {0.221}}},
    .separators = {{0.202}, {0.446}, {0.69}},
    .buttons = {{CAccessInfoMngDlg::IDC_REFRESH, LANG_KEY("REFRESH", "ACCESS INFO"), 629, {0.072}, {0.086, -29},
                 ui::ListAction::Refresh},
                {CAccessInfoMngDlg::IDC_SAVE, LANG_KEY("SAVE", "ACCESS INFO"), 629, {0.072, 247}, {0.086, -29}}},
    .checkBoxes = {.layout = 11, .x = {0.102, -18}, .allY = {0.133, -18}, .rowY = {0.174, -18}, .rowPitch = {0.044},
                   .allWhenPageTicked = true},
    .pageButtonIds = {1015, 1016, 1017, 1018, 1020},
    .pleaseWaitTip = false,
    .noDataTip = false,
    .clearSelectionOnSearch = false,
};
}  // namespace

CAccessInfoMngDlg::CAccessInfoMngDlg() : ListPage(kSpec, *CAccessInfoMngControl::GetInstance()) {}

void CAccessInfoMngDlg::InitPage()
{
    m_pUpdateMode = new CComboboxEx(this);
    Bind(IDC_UPDATE_MODE, m_pUpdateMode);
    m_pUpdateMode->SetStyle(140, 3);
    m_pUpdateMode->SetFaceText(GetLangText(LANG_KEY("SELECT UPDATE MODE", "ACCESS INFO")).c_str());
    if (m_pUpdateMode->ListHeight() == 0) m_pUpdateMode->InitVisibleRows(3);
    // The order is part of the logic: the index of the chosen entry is the access type that OnSave
    // passes to ApplyAccessType.
    for (LangKey item : {LANG_KEY("CLEAR UPDATE", "ACCESS INFO"), LANG_KEY("Entrance update", "ACCESS INFO"),
                         LANG_KEY("Exit update", "ACCESS INFO")})
        m_pUpdateMode->AddString(GetLangText(item).c_str());
    m_pUpdateMode->show();
    CAccessInfoMngControl::GetInstance()->ResetDevices();
    SearchAgain();
}

void CAccessInfoMngDlg::LayoutPage(int w, int h)
{
    // The box does not exist until InitPage has run, hence the test. At 1920 by 1080 the products
    // 138.24 and 92.88 are cut to 138 and 92, which puts the box at 235, 63. The fractions match
    // those of the buttons in kSpec, so change them together.
    if (m_pUpdateMode) m_pUpdateMode->setGeometry(plat::Trunc(0.072 * w) + 97, plat::Trunc(0.086 * h) - 29, 140, 29);
}

void CAccessInfoMngDlg::ShowRow(CShowInfo& view, const _stDeviceInfo& device, int itemNumber)
{
    _stAccessRow row{};
    row.nItem = itemNumber;
    CopyToField(row.szDeviceName, sizeof row.szDeviceName, FieldText(device.szDeviceName, sizeof device.szDeviceName));
    CopyToField(row.szIP, sizeof row.szIP, FieldText(device.szIPAddr, sizeof device.szIPAddr));
    row.nAccessType = device.nAccessType;
    view.ShowAccessRow(&row);
}

void CAccessInfoMngDlg::OnPageCommand(int id)
{
    if (id == IDC_SAVE) OnSave();
}

void CAccessInfoMngDlg::OnSave()
{
    CAccessInfoMngControl* control = CAccessInfoMngControl::GetInstance();
    if (control->GetSelectedCount() == 0) {
        ShowTipBox(this, LANG_KEY("Please check the device first", "TIPS"));
        return;
    }
    // 0 clear, 1 entrance, 2 exit; clear while no mode was chosen.
    const int accessType = m_pUpdateMode->IsChosen() ? m_pUpdateMode->GetCurSel() : 0;
    // The mode is read before the job starts and captured by value, so the job touches no widget
    // and a later choice in the box does not alter it.
    RunJob("access type", [control, accessType] { return control->ApplyAccessType(accessType); },
           [this](int result) {
               // After a failure the ticks stay, so the operator can save again without choosing
               // the terminals anew.
               if (result == 1) {
                   ResetCheckBoxes(m_checkLayout);
                   LoadCurrentPage();  // the rows with their new types; boxes shown again when they come
               }
               RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
           });
}
