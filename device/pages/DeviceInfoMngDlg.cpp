/*
 * Fills the list frame in for LAN terminals: a constant spec gives the columns, buttons and check
 * boxes, and the overrides turn the frame's calls into work. Rows, the count of ticked terminals
 * and the sending of the centre block all belong to the CDeviceInfoMngControl singleton. A button
 * press arrives in OnPageCommand and leads either to the centre settings editor and a push, or to
 * OpenTerminalConfig without an address. Opening a row ends in the same OpenTerminalConfig call,
 * with the row's address filled in.
 */
#include "device/pages/DeviceInfoMngDlg.h"

#include "device/pages/CenterLinkSettingDlg.h"
#include "device/pages/TerminalLogon.h"
#include "platform/text/Text.h"
#include "ui/MessageBoxes.h"

namespace {
// The three buttons share the fraction 0.072 and differ by the offsets 0, 97 and 194, so a further
// one in the row would take 291.
const ui::ListPageSpec kSpec{
    .rowType = ROW_SEARCH_DEVICE,
    .rowW = {0.806},
    .columns = {{1030, LANG_KEY("Serial number", "DEVICE INFO"), {0.104}, {0.086}},
                {1031, LANG_KEY("Device name", "DEVICE INFO"), {0.198}, {0.236}},
                {1032, LANG_KEY("IP address", "DEVICE INFO"), {0.441}, {0.176}},
                {1033, LANG_KEY("MAC address", "DEVICE INFO"), {0.625}, {0.176}},
                {1034, LANG_KEY("Setting result", "DEVICE INFO"), {0.808}, {0.112}}},
    .separators = {{0.189}, {0.433}, {0.616}, {0.8}},
    .buttons = {{CDeviceInfoMngDlg::IDC_ONE_CLICK_SETTING, LANG_KEY("One click setting", "DEVICE INFO"), 629, {0.072},
                 {0.086, -29}},
                {CDeviceInfoMngDlg::IDC_IP_ADD, LANG_KEY("IP add", "DEVICE INFO"), 629, {0.072, 97}, {0.086, -29}},
                {CDeviceInfoMngDlg::IDC_SEARCH, LANG_KEY("Search", "DEVICE INFO"), 630, {0.072, 194}, {0.086, -29},
                 ui::ListAction::Search}},
    .checkBoxes = {.layout = 11, .x = {0.102, -18}, .allY = {0.133, -18}, .rowY = {0.174, -18}, .rowPitch = {0.044},
                   .allWhenPageTicked = true},
    .pageButtonIds = {1016, 1017, 1018, 1019, 1020},
    .tips = false,
    .pleaseWaitTip = false,
    .noDataTip = false,
};
}  // namespace

CDeviceInfoMngDlg::CDeviceInfoMngDlg() : ListPage(kSpec, *CDeviceInfoMngControl::GetInstance()) {}

void CDeviceInfoMngDlg::ShowRow(CShowInfo& view, const _stDiscoveryItem& item, int itemNumber)
{
    view.ShowSearchDeviceRow(&item, itemNumber);
}

void CDeviceInfoMngDlg::OnPageCommand(int id)
{
    // Search has no branch here because its entry in kSpec carries ListAction::Search.
    if (id == IDC_ONE_CLICK_SETTING) OnOneClickSetting();
    else if (id == IDC_IP_ADD) OnIpAdd();
}

void CDeviceInfoMngDlg::OnOneClickSetting()
{
    CDeviceInfoMngControl* control = CDeviceInfoMngControl::GetInstance();
    // Checked before the editor opens, so that nobody fills in a centre block that has no terminal
    // to go to.
    if (control->GetSelectedCount() == 0) {
        ShowTipBox(this, LANG_KEY("Please check the device first", "TIPS"));
        return;
    }
    CCenterLinkSettingDlg settings;
    if (RunEditor(settings) != plat::IDOK) return;  // the check marks stay
    // A result of 1 shows no box, since the rows report their own outcomes.
    const bool started = AwaitJob([&] { return control->PushCenterParam(&settings.m_block); }, [this](int result) {
        if (result != 1) ShowTipBox(this, LANG_KEY("The centre settings could not be sent", "DEVICE INFO"));
    });
    if (!started) return;  // nothing was sent: the check marks stay
    // The results fill in row by row; the boxes show unchecked at once.
    ResetCheckBoxes(m_checkLayout);
    ShowCheckBoxes();
}

void CDeviceInfoMngDlg::OnIpAdd()
{
    devpages::OpenTerminalConfig(this, std::string());
}

void CDeviceInfoMngDlg::LogonRowTerminal(int row)
{
    _stDiscoveryItem item{};
    // A row without an item opens nothing.
    if (!RowItem(row, item)) return;
    devpages::OpenTerminalConfig(this, FieldText(item.szIPAddr, sizeof item.szIPAddr));
}
