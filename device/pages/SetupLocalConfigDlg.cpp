/*
 * Runs the dialog for the centre's listening address and port. InitEditor lists this machine's
 * addresses, and the stored address then decides between list and manual mode. The manual tick is
 * the single switch: it sets which of the two address controls is visible and which one
 * ChosenAddress reads. Check and Collect both go through ChosenAddress, so the address tested is
 * the one put into m_result.
 */
#include "device/pages/SetupLocalConfigDlg.h"

#include <algorithm>
#include <cstdlib>

#include "device/LocalAddress.h"
#include "device/pages/FieldChars.h"
#include "platform/text/Text.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace {
using ui::EditorField;
using ui::FieldKind;

// The address list and the manual edit share one rectangle on purpose; ShowManualInput keeps
// exactly one of them visible.
const ui::EditorSpec kSpec{
    .width = 501,
    .height = 296,
    .title = LANG_KEY("Local configuration", "LOCAL CONFIG"),
    .titleRect = {15, 0, 150, 50},
    .ruleY = 236,
    .okId = CSetupLocalConfigDlg::IDC_OK,
    .cancelId = CSetupLocalConfigDlg::IDC_CANCEL,
    .closeId = CSetupLocalConfigDlg::IDC_CLOSE,
    .ok = {381, 251},
    .cancel = {281, 251},
    .close = {471, 15},
    .fields = {
        {.id = CSetupLocalConfigDlg::IDC_MANUAL, .kind = FieldKind::Check, .label = LANG_KEY("Manual input", "LOCAL CONFIG"),
         .labelRect = {3, 81, 153, 29}, .rect = {166, 87, 18, 18}},
        {.id = CSetupLocalConfigDlg::IDC_ADDRESS_LIST, .kind = FieldKind::Combo,
         .label = LANG_KEY("Central server IP", "LOCAL CONFIG"), .labelRect = {3, 125, 153, 29},
         .rect = {166, 125, 290, 29}, .prompt = LANG_KEY("Select IP address", "LOCAL CONFIG"), .comboStyle = 1},
        {.id = CSetupLocalConfigDlg::IDC_MANUAL_IP, .kind = FieldKind::Text, .rect = {166, 125, 290, 29},
         .limits = {.maxBytes = 31}, .placeholder = LANG_KEY("Central server IP", "LOCAL CONFIG"),
         .allowed = &devpages::IsAddressChar},
        {.id = CSetupLocalConfigDlg::IDC_PORT, .kind = FieldKind::Text, .label = LANG_KEY("Center port", "LOCAL CONFIG"),
         .labelRect = {3, 169, 153, 29}, .rect = {166, 169, 290, 29}, .limits = {.maxBytes = 5},
         .emptyMessage = LANG_KEY("IP or port cannot be empty", "TIPS"),
         .placeholder = LANG_KEY("Center port", "LOCAL CONFIG"), .allowed = &devpages::IsDigit, .clampAbove = 65535},
    },
};
}  // namespace

CSetupLocalConfigDlg::CSetupLocalConfigDlg(const _stCenterLink& stored) : EditorFrame(kSpec), m_stored(stored) {}

std::vector<std::string> CSetupLocalConfigDlg::LocalAddresses() const
{
    return LocalIPv4Addresses();
}

// The list must be filled before FillFromStoredAddress, which selects a row by its index in
// m_addresses.
void CSetupLocalConfigDlg::InitEditor()
{
    m_addresses = LocalAddresses();
    CComboboxEx* list = Combo(IDC_ADDRESS_LIST);
    // Between one and six rows: no address still gives 1, nine give 6.
    list->SetVisibleRows(std::clamp(static_cast<int>(m_addresses.size()), 1, 6));
    // Row i has to remain m_addresses[i], because ChosenAddress turns the selected row back into
    // an address by index.
    for (const std::string& a : m_addresses) list->AddString(a.c_str());
    ShowManualInput(false);
    FillFromStoredAddress();
}

// With no stored address the dialog stays in list mode with nothing filled in, the port included.
void CSetupLocalConfigDlg::FillFromStoredAddress()
{
    const _stCenterLink& stored = m_stored;
    const std::string ip = FieldText(stored.szIPAddr, sizeof stored.szIPAddr);
    if (ip.empty()) return;
    // Filled in even if the address is also found in the list, so ticking manual input later
    // starts from it.
    SetText(IDC_MANUAL_IP, ip);
    // A port of 0 or less counts as not set and leaves the field empty.
    if (stored.dwPort > 0) SetText(IDC_PORT, std::to_string(stored.dwPort));
    const auto at = std::find(m_addresses.begin(), m_addresses.end(), ip);
    if (at != m_addresses.end()) {
        Combo(IDC_ADDRESS_LIST)->SetCurSel(static_cast<int>(at - m_addresses.begin()));
        return;
    }
    // An address that is not this machine's (a loopback centre, a changed network card) stays as it
    // was stored, not replaced by the list's first address.
    SetChecked(IDC_MANUAL, true);
    ShowManualInput(true);
}

void CSetupLocalConfigDlg::ShowManualInput(bool on)
{
    Combo(IDC_ADDRESS_LIST)->setVisible(!on);
    Edit(IDC_MANUAL_IP)->setVisible(on);
}

void CSetupLocalConfigDlg::OnCommand(int id, int code)
{
    // Visibility follows the tick before the base class handles the command.
    if (id == IDC_MANUAL) ShowManualInput(ManualInput());
    EditorFrame::OnCommand(id, code);
}

// In list mode, no selection gives an empty string, which Check reports as a missing address.
std::string CSetupLocalConfigDlg::ChosenAddress() const
{
    if (ManualInput()) return Text(IDC_MANUAL_IP);
    const int index = Combo(IDC_ADDRESS_LIST)->GetCurSel();
    return index >= 0 && index < static_cast<int>(m_addresses.size()) ? m_addresses[index] : std::string();
}

// An empty key means the input is accepted. Emptiness is tested before the IPv4 form so that a
// blank address gets its own message.
LangKey CSetupLocalConfigDlg::Check()
{
    const std::string ip = ChosenAddress();
    if (ip.empty()) return LANG_KEY("IP or port cannot be empty", "TIPS");
    if (!IsValidIPv4(ip.c_str())) return LANG_KEY("Please enter a valid IP address", "TIPS");
    // An empty field gives 0 and is refused by the range test. The field takes at most five
    // digits, so the number fits an int.
    const int port = std::atoi(Text(IDC_PORT).c_str());
    if (port < 1 || port > 65535) return LANG_KEY("The port must be between 1 and 65535", "TIPS");
    return {};
}

CSetupLocalConfigDlg::SaveJob CSetupLocalConfigDlg::Collect()
{
    // Clears the whole result first, so nothing from an earlier collection remains beside the two
    // fields set below.
    m_result = _stCenterLink{};
    CopyToField(m_result.szIPAddr, sizeof m_result.szIPAddr, ChosenAddress());
    m_result.dwPort = std::atoi(Text(IDC_PORT).c_str());
    return {};
}
