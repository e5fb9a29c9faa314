#include "system/SPFirstPageUpdate.h"

#include <QPainter>

using ui::FormItem;
using ui::FormKind;

namespace {

const QColor kGroupFrame(11, 37, 58);

ui::FormSpec Spec()
{
    std::vector<FormItem> items;
    const LangKey rows[3] = {LANG_KEY("Internal personnel", "SPFP UPDATE"), LANG_KEY("Visitor", "SPFP UPDATE"),
                             LANG_KEY("Group personnel", "SPFP UPDATE")};
    struct Group {
        LangKey title, first, second;
        int top;  // the group label's y; its rows start 34 px lower
    };
    const Group groups[2] = {
        {LANG_KEY("Reset frequency", "SPFP UPDATE"), LANG_KEY("Daily", "SPFP UPDATE"),
         LANG_KEY("Accumulation", "SPFP UPDATE"), 30},
        {LANG_KEY("Statistic rule", "SPFP UPDATE"), LANG_KEY("Personnel as a unit", "SPFP UPDATE"),
         LANG_KEY("Times as a unit", "SPFP UPDATE"), 210},
    };
    int box = CSPFirstPageUpdate::IDC_FIRST_BOX;
    for (const Group& g : groups) {
        items.push_back({.id = 1100 + g.top, .rect = {50, g.top, 130, 29}, .text = g.title});
        for (int i = 0; i < 3; ++i) {
            const int y = g.top + 34 + 39 * i;
            items.push_back({.id = 1200 + y, .rect = {70, y, 150, 29}, .text = rows[i]});
            items.push_back({.id = 1300 + y, .rect = {270, y, 150, 29}, .text = g.first});
            items.push_back({.id = 1400 + y, .rect = {470, y, 150, 29}, .text = g.second});
            items.push_back({.id = box++, .kind = FormKind::Radio, .rect = {245, y + 6, 18, 18}, .checkLook = true});
            items.push_back({.id = box++, .kind = FormKind::Radio, .rect = {445, y + 6, 18, 18}, .checkLook = true});
        }
    }
    return CSPFirstPageUpdate::Frame(std::move(items), LANG_KEY("TIPS1", "SPFP UPDATE"), 50, 500,
                                     LANG_KEY("Save", "SPFP UPDATE"), {560, 385});
}

}  // namespace

CSPFirstPageUpdate::CSPFirstPageUpdate() : CSettingsChildPage(Spec()) {}

void CSPFirstPageUpdate::InitPage()
{
    for (int i = 0; i < kRules; ++i) {
        BindRadio(IDC_FIRST_BOX + 2 * i, &m_rules[i], 1);
        BindRadio(IDC_FIRST_BOX + 2 * i + 1, &m_rules[i], 0);
    }
    CreateTipWindows();
    ShowForm();
}

void CSPFirstPageUpdate::ShowRules(const _stFPUpdate& rules)
{
    const int values[kRules] = {rules.dwIPResetDaily,  rules.dwVResetDaily,  rules.dwGPResetDaily,
                                rules.dwIPStaRulePesl, rules.dwVStaRulePesl, rules.dwGPStaRulePesl};
    for (int i = 0; i < kRules; ++i) m_rules[i] = values[i] == 1 ? 1 : 0;
    if (IsInitialised()) ShowForm();
}

_stFPUpdate CSPFirstPageUpdate::Rules() const
{
    auto rule = [this](int i) { return m_rules[i] == 1 ? 1 : 0; };
    return _stFPUpdate{rule(0), rule(1), rule(2), rule(3), rule(4), rule(5)};
}

void CSPFirstPageUpdate::Save()
{
    ShowSaveResult(m_saveFunction ? m_saveFunction(Rules()) : 2);
}

void CSPFirstPageUpdate::PaintPage(QPainter& p)
{
    CSettingsChildPage::PaintPage(p);
    p.setPen(QPen(kGroupFrame, 2));
    p.drawRect(QRect(QPoint(40, 44), QPoint(650, 190)));
    p.drawRect(QRect(QPoint(40, 225), QPoint(650, 370)));
}
