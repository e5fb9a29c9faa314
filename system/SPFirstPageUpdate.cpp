/*
 * Puts six pairs of boxes on the page and ties each pair to one int of _stFPUpdate through
 * kRuleFields. The record m_stored joins them to the database: its read callback notes in m_found
 * whether a row exists, ShowRules fills m_rules from the row, and Ticked builds a row from m_rules
 * for the write. Inside the page a rule can also be -1, for a pair without a tick; Stored brings
 * that down to 0 before a row is written or given to the apply function.
 */
#include "system/SPFirstPageUpdate.h"

#include <QPainter>

using ui::FormItem;
using ui::FormKind;

namespace {

const QColor kGroupFrame(11, 37, 58);

// The rules in their order on the page.
int _stFPUpdate::*const kRuleFields[CSPFirstPageUpdate::kRules] = {
    &_stFPUpdate::dwIPResetDaily,  &_stFPUpdate::dwVResetDaily,  &_stFPUpdate::dwGPResetDaily,
    &_stFPUpdate::dwIPStaRulePesl, &_stFPUpdate::dwVStaRulePesl, &_stFPUpdate::dwGPStaRulePesl};

// The rules as they are stored: a pair with its first box ticked is 1, any other 0.
_stFPUpdate Stored(const _stFPUpdate& ticked)
{
    _stFPUpdate rules{};
    for (int _stFPUpdate::*rule : kRuleFields) rules.*rule = ticked.*rule == 1 ? 1 : 0;
    return rules;
}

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
    // Box ids run on through both groups, so rule i has 9022 + 2 * i and the id after it: the
    // first row of the second group is rule 3, with boxes 9028 and 9029. InitPage binds by the
    // same formula, so this order has to match kRuleFields.
    int box = CSPFirstPageUpdate::IDC_FIRST_BOX;
    for (const Group& g : groups) {
        items.push_back({.id = 1100 + g.top, .rect = {50, g.top, 130, 29}, .text = g.title});
        for (int i = 0; i < 3; ++i) {
            // The label ids are built from y, which keeps them apart only while the rows do not
            // lie exactly 100 or 200 px from one another: a row at y 64 uses 1264, 1364 and 1464.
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

CSPFirstPageUpdate::CSPFirstPageUpdate()
    : CSettingsChildPage(Spec()),
      m_stored({.read =
                    [this](_stFPUpdate& out, std::string& stamp) {
                        const store::AsReadAnswer read = CDataBaseOperation::GetInstance()->ReadFPUpdate(out, stamp);
                        // Kept beside the row because six zeros can also be a real stored row,
                        // which ShowRules has to show with its second boxes ticked.
                        m_found = read.kind == store::AsReadAnswer::kDone;
                        return read;
                    },
                .show = [this](const _stFPUpdate& rules) { ShowRules(rules, m_found); },
                .collect = [this] { return Ticked(); },
                .write =
                    [](const _stFPUpdate& edited, const _stFPUpdate& shown, const std::string& stamp) {
                        // A pair with neither box ticked is stored as 0, and counts as changed once
                        // the operator ticks one of its boxes.
                        _stFPUpdate before = Stored(shown);
                        // Example: a rule shown as -1 whose second box is then ticked is 0 in
                        // edited and would be 0 in before as well, so no change would be seen; the
                        // -1 makes the two differ.
                        for (int _stFPUpdate::*rule : kRuleFields)
                            if (shown.*rule < 0 && edited.*rule >= 0) before.*rule = -1;
                        return CDataBaseOperation::GetInstance()->WriteFPUpdate(Stored(edited), before, stamp);
                    }})
{
}

_stFPUpdate CSPFirstPageUpdate::Ticked() const
{
    _stFPUpdate rules{};
    for (int i = 0; i < kRules; ++i) rules.*kRuleFields[i] = m_rules[i];
    return rules;
}

void CSPFirstPageUpdate::InitPage()
{
    for (int i = 0; i < kRules; ++i) {
        // Both boxes of a pair share one int, so a value of 1 or 0 belongs to exactly one of them
        // and -1 to neither.
        BindRadio(IDC_FIRST_BOX + 2 * i, &m_rules[i], 1);
        BindRadio(IDC_FIRST_BOX + 2 * i + 1, &m_rules[i], 0);
    }
    CreateTipWindows();
    ShowForm();
    EditsStored(&m_stored);  // read as the page is shown
}

void CSPFirstPageUpdate::ShowRules(const _stFPUpdate& rules, bool found)
{
    for (int i = 0; i < kRules; ++i) m_rules[i] = !found ? -1 : rules.*kRuleFields[i] == 1 ? 1 : 0;
}

_stFPUpdate CSPFirstPageUpdate::Rules() const { return Stored(Ticked()); }

void CSPFirstPageUpdate::Save()
{
    // The apply function is reached only after a successful save, and gets the rules as 1 or 0,
    // without any -1.
    if (SaveStoredRow() && m_applyFunction) m_applyFunction(Rules());
}

void CSPFirstPageUpdate::PaintPage(QPainter& p)
{
    // The base call also switches the brush off, which keeps the two group rectangles below as
    // outlines.
    CSettingsChildPage::PaintPage(p);
    p.setPen(QPen(kGroupFrame, 2));
    // The top edges run through the middle of the group labels (30 + 29 / 2 is about 44, 210 + 29
    // / 2 about 225), so they have to move with the tops given in Spec.
    p.drawRect(QRect(QPoint(40, 44), QPoint(650, 190)));
    p.drawRect(QRect(QPoint(40, 225), QPoint(650, 370)));
}
