/*
 * Describes the logon form as data and carries three strings through it. InitEditor shows an
 * address that was set before the run, and Collect copies the fields into the members for the
 * caller, who does the logon. The empty messages and the allowed characters are declared per field
 * in the spec, so Collect takes the texts without checking them.
 */
#include "device/pages/DeviceLogonDlg.h"

#include "device/pages/FieldChars.h"
#include "ui/widgets/ColorEdit.h"

namespace {
// The three rows differ only in y: 81, 123 and 165, 42 apart. A label ends at x 123 (2 + 121),
// which leaves 5 before its edit at 128.
ui::EditorField Field(int id, ui::FieldKind kind, LangKey label, int y, int maxBytes, LangKey empty, LangKey hint,
                      bool (*allowed)(char32_t))
{
    return {.id = id, .kind = kind, .label = label, .labelRect = {2, y, 121, 29}, .rect = {128, y, 290, 29},
            .limits = {.maxBytes = maxBytes}, .emptyMessage = empty, .placeholder = hint, .allowed = allowed};
}

const ui::EditorSpec kSpec{
    .width = 470,
    .height = 294,
    .title = LANG_KEY("Device login information", "DEVICE LOGON"),
    .titleRect = {15, 0, 200, 50},
    .ruleY = 234,
    .okId = CDeviceLogonDlg::IDC_OK,
    .cancelId = 0,
    .closeId = CDeviceLogonDlg::IDC_CLOSE,
    .ok = {350, 249},
    .close = {440, 15},
    .fields = {Field(CDeviceLogonDlg::IDC_IP, ui::FieldKind::Text, LANG_KEY("Device name", "DEVICE LOGON"), 81, 63,
                     LANG_KEY("IP can not be empty", "TIPS"), LANG_KEY("Please enter an IP address", "DEVICE LOGON"),
                     &devpages::IsAddressChar),
               Field(CDeviceLogonDlg::IDC_ACCOUNT, ui::FieldKind::Text, LANG_KEY("Device login account", "DEVICE LOGON"),
                     123, 31, LANG_KEY("UserName can not be empty", "TIPS"),
                     LANG_KEY("Please enter account", "DEVICE LOGON"), &devpages::IsAccountChar),
               Field(CDeviceLogonDlg::IDC_PASSWORD, ui::FieldKind::Password,
                     LANG_KEY("Device login password", "DEVICE LOGON"), 165, 31,
                     LANG_KEY("Password can not be empty", "TIPS"), LANG_KEY("Please enter password", "DEVICE LOGON"),
                     &devpages::IsAccountChar)},
};
}  // namespace

CDeviceLogonDlg::CDeviceLogonDlg() : EditorFrame(kSpec) {}

void CDeviceLogonDlg::InitEditor()
{
    // Without a preset address the field keeps its hint and can be edited.
    if (m_strIP.empty()) return;
    SetText(IDC_IP, m_strIP);
    Edit(IDC_IP)->setEnabled(false);
}

CDeviceLogonDlg::SaveJob CDeviceLogonDlg::Collect()
{
    // Also reads the locked field, so a preset address comes back through the same member.
    m_strIP = Text(IDC_IP);
    m_strAccount = Text(IDC_ACCOUNT);
    m_strPassword = Text(IDC_PASSWORD);
    return {};
}
