/*
 * Lays out the page for the link to the centre and binds each of its seven controls to a form
 * member. No other code is needed here: CBlockPage takes the spec in the constructor, and InitPage
 * names the ids of that spec again.
 */
#include "device/pages/ConfigPages.h"

using namespace devcfg;
using ui::FormItem;
using ui::FormKind;
using ui::TextFilter;

namespace {
ui::FormSpec Spec()
{
    const LangKey labels[7] = {
        LANG_KEY("Enable or not", "CENTER PARAM"),     LANG_KEY("Sever address", "CENTER PARAM"),
        LANG_KEY("Center port", "CENTER PARAM"),       LANG_KEY("User name", "CENTER PARAM"),
        LANG_KEY("Password", "CENTER PARAM"),          LANG_KEY("Upload real-time snapshots", "CENTER PARAM"),
        LANG_KEY("Upload verify result", "CENTER PARAM"),
    };
    ui::FormSpec s;
    // Label i stands at y 59 + 39 * i. The check boxes of rows 0, 5 and 6 lie 5 lower: label 5 is
    // at 254, its box at 259.
    for (int i = 0; i < 7; ++i) s.items.push_back({.id = 1030 + i, .rect = {0, 59 + 39 * i, 220, 29}, .text = labels[i]});
    // Rows count from the second label here: row 0 gives y 98, beside label 1.
    auto field = [](int id, int row, int maxBytes, TextFilter filter) {
        return FormItem{.id = id, .kind = FormKind::Edit, .rect = {230, 98 + 39 * row, 170, 29}, .maxBytes = maxBytes, .filter = filter};
    };
    s.items.push_back(field(9061, 0, 63, TextFilter::DigitsAndDots));
    s.items.push_back(field(9062, 1, 0, TextFilter::Digits));
    // back() is the edit just added, so this has to follow its push_back directly. The port is
    // bounded by its value and has no byte limit.
    s.items.back().ceiling = ui::kMaxPort;
    s.items.push_back(field(9063, 2, 31, TextFilter::Printable));
    s.items.push_back(field(9064, 3, 31, TextFilter::Printable));
    s.items.back().masked = true;
    s.items.push_back({.id = 301091, .kind = FormKind::Check, .rect = {230, 64, 18, 18}});
    s.items.push_back({.id = 301092, .kind = FormKind::Check, .rect = {230, 259, 18, 18}});
    s.items.push_back({.id = 301093, .kind = FormKind::Check, .rect = {230, 298, 18, 18}});
    return s;
}
}  // namespace

CPageCenterParam::CPageCenterParam() : CBlockPage(Spec()) {}

void CPageCenterParam::InitPage()
{
    BindSwitch(301091, &m_form.enable);
    BindSwitch(301092, &m_form.uploadSnap);
    BindSwitch(301093, &m_form.uploadVerify);
    BindText(9061, &m_form.address);
    BindText(9062, &m_form.port);
    BindText(9063, &m_form.user);
    BindText(9064, &m_form.password);
    ShowForm();
}
