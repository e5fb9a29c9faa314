/*
 * Shows a terminal's name, identity and addresses and turns the edited fields back into a network
 * block. InitPage binds ten texts and the DHCP switch to the form. ReadControls collects them
 * again and leaves the checking to the form, whose refusal it shows to the operator and returns to
 * the caller.
 */
#include "device/pages/ConfigPages.h"
#include "ui/MessageBoxes.h"

using namespace devcfg;
using ui::FormItem;
using ui::FormKind;
using ui::TextFilter;

namespace {
ui::FormSpec Spec()
{
    const LangKey labels[11] = {
        LANG_KEY("Title", "NET PARAM"),        LANG_KEY("Device ID", "NET PARAM"),   LANG_KEY("Version number", "NET PARAM"),
        LANG_KEY("Web port", "NET PARAM"),     LANG_KEY("DHCP", "NET PARAM"),        LANG_KEY("IP addrress", "NET PARAM"),
        LANG_KEY("Subnet mask", "NET PARAM"),  LANG_KEY("Gateway", "NET PARAM"),     LANG_KEY("MAC address", "NET PARAM"),
        LANG_KEY("DNS1", "NET PARAM"),         LANG_KEY("NDS2", "NET PARAM"),
    };
    ui::FormSpec s;
    // Eleven labels face ten edits: row 4, at y 176, holds the DHCP check box at 181. That is why
    // the edits below jump from y 137 to 215.
    for (int i = 0; i < 11; ++i) s.items.push_back({.id = 1030 + i, .rect = {0, 20 + 39 * i, 220, 29}, .text = labels[i]});
    s.items.push_back({.id = 1041, .kind = FormKind::Warning, .rect = {15, 470, 600, 29},
                       .text = LANG_KEY("Revise IP,Subnet mask,Gateway or Web port, Device will reboot", "NET PARAM")});
    struct Field {
        int id, y, maxBytes;
        TextFilter filter;
        bool disabled;
    };
    // The disabled rows, 9062, 9063 and 9068, only display what the terminal reported. The web
    // port has no byte limit because its value is capped through the ceiling instead.
    const Field fields[10] = {
        {9061, 20, 63, TextFilter::None, false},          {9062, 59, 0, TextFilter::None, true},
        {9063, 98, 0, TextFilter::None, true},            {9064, 137, 0, TextFilter::Digits, false},
        {9065, 215, 63, TextFilter::DigitsAndDots, false}, {9066, 254, 31, TextFilter::DigitsAndDots, false},
        {9067, 293, 31, TextFilter::DigitsAndDots, false}, {9068, 332, 0, TextFilter::Printable, true},
        {9069, 371, 31, TextFilter::DigitsAndDots, false}, {9070, 410, 31, TextFilter::DigitsAndDots, false},
    };
    for (const Field& f : fields)
        s.items.push_back({.id = f.id, .kind = FormKind::Edit, .rect = {230, f.y, 210, 29}, .maxBytes = f.maxBytes,
                           .filter = f.filter, .ceiling = f.id == 9064 ? ui::kMaxPort : 0, .disabled = f.disabled});
    s.items.push_back({.id = CPageNetParam::IDC_DHCP, .kind = FormKind::Check, .rect = {230, 181, 18, 18}});
    return s;
}
}  // namespace

CPageNetParam::CPageNetParam() : CBlockPage(Spec()) {}

void CPageNetParam::InitPage()
{
    // The order must follow the edit ids from 9061 on. DHCP has no edit and takes no place, so
    // index 4 is 9065, the IP address.
    std::string* texts[10] = {&m_form.name, &m_form.deviceId, &m_form.version, &m_form.webPort, &m_form.ip,
                              &m_form.mask, &m_form.gateway,  &m_form.mac,     &m_form.dns1,    &m_form.dns2};
    for (int i = 0; i < 10; ++i) BindText(9061 + i, texts[i]);
    BindSwitch(IDC_DHCP, &m_form.dhcp);
    ShowForm();
}

int CPageNetParam::ReadControls(_stNetParam& block)
{
    // Without this, Read would work on the texts the form held before the operator's edits.
    CollectForm();
    LangKey message;
    const int result = m_form.Read(block, &message);
    // The message is used only for a result other than 1.
    if (result != 1) ShowTipBox(this, message);
    return result;
}
