#include "device/pages/ConfigPages.h"
#include "ui/widgets/ColorEdit.h"

using namespace devcfg;
using ui::FormItem;
using ui::FormKind;

namespace {
ui::FormSpec Spec()
{
    const LangKey labels[3] = {LANG_KEY("Original password", "USER PARAM"), LANG_KEY("New password", "USER PARAM"),
                               LANG_KEY("New password confirm", "USER PARAM")};
    ui::FormSpec s;
    for (int i = 0; i < 3; ++i) {
        s.items.push_back({.id = 1030 + i, .rect = {0, 98 + 39 * i, 220, 29}, .text = labels[i]});
        s.items.push_back({.id = 9061 + i, .kind = FormKind::Edit, .rect = {230, 98 + 39 * i, 140, 29}, .maxBytes = 63,
                           .filter = ui::TextFilter::Printable, .masked = true});
    }
    return s;
}
}  // namespace

CPageChangePwd::CPageChangePwd() : CConfigPage(Spec()) {}

// The typed texts go with the save; the queue checks them against the block get 20 returns
// (CheckNewPassword) and shows the refusal's message when they do not pass. The texts stay.
bool CPageChangePwd::OnSave(SaveRequest& save)
{
    save.current = QStringToAnsi(Edit(IDC_CURRENT)->text());
    save.next = QStringToAnsi(Edit(IDC_NEW)->text());
    save.again = QStringToAnsi(Edit(IDC_AGAIN)->text());
    return true;
}
