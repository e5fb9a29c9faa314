#include "device/pages/DeviceCenterLinkDlg.h"

#include "device/OrvantisMngPlateformControl.h"
#include "device/pages/SetupLocalConfigDlg.h"
#include "device/pages/TerminalLogon.h"
#include "platform/text/Text.h"

namespace {
const ui::ListPageSpec kSpec{
    .rowType = ROW_LINK_DEVICE,
    .rowX = {0.074},
    .rowW = {0.846},
    .columns = {{1030, LANG_KEY("STADEVLabel1", "Device Management"), {0.074}, {0.116}},
                {1031, LANG_KEY("STADEVLabel2", "Device Management"), {0.198}, {0.236}},
                {1032, LANG_KEY("STADEVLabel3", "Device Management"), {0.441}, {0.115}},
                {1033, LANG_KEY("STADEVLabel4", "Device Management"), {0.563}, {0.115}},
                {1034, LANG_KEY("STADEVLabel5", "Device Management"), {0.685}, {0.116}},
                {1035, LANG_KEY("STADEVLabel6", "Device Management"), {0.808}, {0.112}}},
    .separators = {{0.189}, {0.433}, {0.555}, {0.677}, {0.8}},
    .buttons = {{CDeviceCenterLinkDlg::IDC_REFRESH, LANG_KEY("Refresh", "DEVICE INFO"), 629, {0.072}, {0.086, -29},
                 ui::ListAction::Refresh},
                {CDeviceCenterLinkDlg::IDC_CENTRE_SETTINGS, LANG_KEY("Add device", "DEVICE INFO"), 629, {0.072, 97},
                 {0.086, -29}}},
    .pageButtonIds = {1015, 1016, 1017, 1018, 1019},
    .pleaseWaitTip = false,
    .noDataTip = false,
};
}  // namespace

CDeviceCenterLinkDlg::CDeviceCenterLinkDlg() : ListPage(kSpec, *CDeviceCenterLinkControl::GetInstance()) {}

void CDeviceCenterLinkDlg::ShowRow(CShowInfo& view, const _stDeviceInfo& device, int itemNumber)
{
    _stLinkDeviceRow row{};
    row.nItem = itemNumber;
    CopyToField(row.szDeviceName, sizeof row.szDeviceName, FieldText(device.szDeviceName, sizeof device.szDeviceName));
    CopyToField(row.szIP, sizeof row.szIP, FieldText(device.szIPAddr, sizeof device.szIPAddr));
    row.nPort = static_cast<int>(device.dwPort);
    row.nDeviceType = device.nType;
    view.ShowLinkDeviceRow(&row);
}

void CDeviceCenterLinkDlg::OnPageCommand(int id)
{
    if (id == IDC_CENTRE_SETTINGS) OnCentreSettings();
}

void CDeviceCenterLinkDlg::OnCentreSettings()
{
    CSetupLocalConfigDlg settings;
    if (RunEditor(settings) != plat::IDOK) return;
    const _stCenterLink address = settings.m_result;
    RunJob(
        "centre address", [address] { return CDeviceCenterLinkControl::GetInstance()->SaveCenterLink(&address); },
        [this, address](int result) {
            RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
            // The rows change when the terminals leave and come back on the new address.
            if (result == 1) COrvantisMngPlateformControl::Active()->Restart(&address);
        });
}

void CDeviceCenterLinkDlg::LogonRowTerminal(int row)
{
    _stDeviceInfo device{};
    if (!RowItem(row, device)) return;
    devpages::OpenTerminalConfig(this, FieldText(device.szIPAddr, sizeof device.szIPAddr));
}
