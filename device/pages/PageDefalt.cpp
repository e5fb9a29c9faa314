/*
 * Offers the thirteen groups of settings that can be restored, each with a check box, and one box
 * for all of them. The form owns the ticks: a click is handed to ClickAll or ClickItem, and then
 * the boxes are set again from the form.
 */
#include "device/pages/ConfigPages.h"
#include "ui/widgets/PngButton.h"

using namespace devcfg;
using ui::FormItem;
using ui::FormKind;

namespace {
// The position is the item's identity: text k stands beside box IDC_ITEM_FIRST + k, which shows
// m_form.items[k]. Moving a text alone would label another item's box.
const LangKey kItems[13] = {
    LANG_KEY("Open condition", "FACTORYDEFAULT"),
    LANG_KEY("Notify sound", "FACTORYDEFAULT"),
    LANG_KEY("Title and ip address", "FACTORYDEFAULT"),
    LANG_KEY("Center connection", "FACTORYDEFAULT"),
    LANG_KEY("Capture log+control log", "FACTORYDEFAULT"),
    LANG_KEY("Log", "FACTORYDEFAULT"),
    LANG_KEY("List registration log+control log", "FACTORYDEFAULT"),
    LANG_KEY("Control log", "FACTORYDEFAULT"),
    LANG_KEY("System maintenance time", "FACTORYDEFAULT"),
    LANG_KEY("System parameter setting", "FACTORYDEFAULT"),
    LANG_KEY("Video params", "FACTORYDEFAULT"),
    LANG_KEY("HTTP subscription", "FACTORYDEFAULT"),
    LANG_KEY("RTST", "FACTORYDEFAULT"),
};

ui::FormSpec Spec()
{
    ui::FormSpec s;
    s.items = {
        {.id = 1030, .rect = {0, 59, 260, 29}, .text = LANG_KEY("Restore all", "FACTORYDEFAULT")},
        {.id = CPageDefalt::IDC_ALL, .kind = FormKind::Check, .rect = {270, 64, 18, 18}},
        {.id = 1044, .kind = FormKind::Warning, .rect = {15, 470, 900, 29},
         .text = LANG_KEY("Warning:\"Title and IP Address\" or \"Capture log\" or \"List registration log\" or \"Control\" resotre and reboot",
                          "FACTORYDEFAULT")},
    };
    // Two columns: even items on the left, odd ones on the right.
    for (int k = 0; k < 13; ++k) {
        // Item 5 falls in the third row on the right: y 176, label at x 322, box at 580, 181.
        const int y = 98 + 39 * (k / 2);
        s.items.push_back({.id = 1031 + k, .rect = {10 + 312 * (k % 2), y, 250, 29}, .text = kItems[k]});
        s.items.push_back({.id = CPageDefalt::IDC_ITEM_FIRST + k, .kind = FormKind::Check, .rect = {k % 2 ? 580 : 270, y + 5, 18, 18}});
    }
    return s;
}
}  // namespace

CPageDefalt::CPageDefalt() : CBlockPage(Spec()) {}

void CPageDefalt::OnButton(int id)
{
    if (id == IDC_ALL) m_form.ClickAll();
    else m_form.ClickItem(id - IDC_ITEM_FIRST);
    // One click can change several ticks, so all the boxes are refreshed, not just the clicked
    // one.
    Box(IDC_ALL)->SetCheck(m_form.all);
    for (int k = 0; k < 13; ++k) Box(IDC_ITEM_FIRST + k)->SetCheck(m_form.items[k]);
}

