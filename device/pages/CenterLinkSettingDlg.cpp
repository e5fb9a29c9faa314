/*
 * Lays out the centre-link dialog as a constant table for EditorFrame and supplies the two steps
 * the frame leaves to it. Check names the first input that is wrong, and Collect turns the
 * controls into m_block, which the opener reads afterwards. Check looks at address and port only
 * while Enable is ticked, so Collect also has to cope with a port text that was never checked.
 */
#include "device/pages/CenterLinkSettingDlg.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "device/LocalAddress.h"
#include "platform/text/Text.h"

namespace {
using ui::EditorField;
using ui::FieldKind;

// The label is 29 pixels high and the box 18, so each has its own top; a box 6 lower stands about
// level with its text, as in 81 and 87.
EditorField Box(int id, LangKey label, int labelY, int boxY)
{
    return {.id = id, .kind = FieldKind::Check, .label = label, .labelRect = {2, labelY, 121, 29},
            .rect = {128, boxY, 18, 18}};
}
EditorField TextField(int id, FieldKind kind, LangKey label, int y, int maxBytes, LangKey hint)
{
    return {.id = id, .kind = kind, .label = label, .labelRect = {2, y, 121, 29}, .rect = {128, y, 290, 29},
            .limits = {.maxBytes = maxBytes}, .placeholder = hint};
}

// Rows stand 42 pixels apart, from 81 to 333. One more at 375 would end at 404, past the rule at
// 402, so a new row needs ruleY, the OK button and the height moved too.
const ui::EditorSpec kSpec{
    .width = 470,
    .height = 462,
    .title = LANG_KEY("Center link", "CENTER LINK"),
    .titleRect = {15, 0, 150, 50},
    .ruleY = 402,
    .okId = CCenterLinkSettingDlg::IDC_OK,
    .cancelId = 0,
    .closeId = CCenterLinkSettingDlg::IDC_CLOSE,
    .ok = {350, 417},
    .close = {440, 15},
    .fields = {Box(CCenterLinkSettingDlg::IDC_ENABLE, LANG_KEY("Enable", "CENTER LINK"), 81, 87),
               TextField(CCenterLinkSettingDlg::IDC_IP, FieldKind::Text, LANG_KEY("Sever ip addr", "CENTER LINK"), 123, 63,
                    LANG_KEY("Please enter an IP address", "DEVICE INFO")),
               TextField(CCenterLinkSettingDlg::IDC_PORT, FieldKind::Text, LANG_KEY("Port", "CENTER LINK"), 165, 0,
                    LANG_KEY("Please enter the center port", "DEVICE INFO")),
               TextField(CCenterLinkSettingDlg::IDC_ACCOUNT, FieldKind::Text, LANG_KEY("Username", "CENTER LINK"), 207, 31,
                    LANG_KEY("Please enter account", "DEVICE INFO")),
               TextField(CCenterLinkSettingDlg::IDC_PASSWORD, FieldKind::Password, LANG_KEY("Password", "CENTER LINK"), 249,
                    31, LANG_KEY("Please enter password", "DEVICE INFO")),
               Box(CCenterLinkSettingDlg::IDC_UPLOAD_SNAP, LANG_KEY("Upload snap info", "CENTER LINK"), 291, 297),
               Box(CCenterLinkSettingDlg::IDC_UPLOAD_RECORD, LANG_KEY("Upload record info", "CENTER LINK"), 333, 339)},
};

// A port text of digits only, 1 to 65535.
bool IsPort(const std::string& text)
{
    // At most five digits keeps atoi far inside int (99999 at worst). Signs and spaces fail the
    // digit test; "00080" passes as 80, "000080" is too long.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const int port = std::atoi(text.c_str());
    return port >= 1 && port <= 65535;
}
}  // namespace

CCenterLinkSettingDlg::CCenterLinkSettingDlg() : EditorFrame(kSpec) {}

int CCenterLinkSettingDlg::PortOfText(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol stops at the limits of long. Where long is wider than int, a bare cast could wrap
    // 4294967297 to 1; the clamp gives INT_MAX.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

LangKey CCenterLinkSettingDlg::Check()
{
    // A block that turns reporting on goes to many terminals at once: it must name a reachable centre.
    if (!Checked(IDC_ENABLE)) return {};
    if (!IsValidIPv4(Text(IDC_IP).c_str())) return LANG_KEY("Please enter a valid IP address", "TIPS");
    if (!IsPort(Text(IDC_PORT))) return LANG_KEY("The port must be between 1 and 65535", "TIPS");
    return {};
}

CCenterLinkSettingDlg::SaveJob CCenterLinkSettingDlg::Collect()
{
    // Starting from zeros keeps values of an earlier OK out of the block.
    m_block = _stCenterParam{};
    m_block.dwbEnable = Checked(IDC_ENABLE) ? 1 : 0;
    CopyToField(m_block.szServerIP, sizeof m_block.szServerIP, Text(IDC_IP));
    // With Enable clear this may be 0, negative or above 65535.
    m_block.dwPort = PortOfText(Text(IDC_PORT));
    CopyToField(m_block.szUserName, sizeof m_block.szUserName, Text(IDC_ACCOUNT));
    CopyToField(m_block.szPassword, sizeof m_block.szPassword, Text(IDC_PASSWORD));
    m_block.dwbUploadSnap = Checked(IDC_UPLOAD_SNAP) ? 1 : 0;
    m_block.dwbUploadVerify = Checked(IDC_UPLOAD_RECORD) ? 1 : 0;
    return {};
}
