#include "device/pages/TerminalChooser.h"

#include <QPointer>

#include <algorithm>

#include "platform/post/Post.h"
#include "ui/widgets/ComboBoxEx.h"

namespace device {

TerminalFollowing FollowKnownTerminals(QWidget* page, CComboboxEx* chooser, KnownTerminals& terminals, LangKey allItem)
{
    QPointer<CComboboxEx> combo(chooser);
    // The rows its page gave the chooser stay its limit; a chooser given none shows count + 1 rows up
    // to three, growing again with the terminals as it shrank with them.
    const int pageRows = chooser->ListHeight() / CComboboxEx::kRowHeight;
    auto post = [page, combo](std::function<void(CComboboxEx*)> fn) {
        plat::RunOnUi(page, [combo, fn] {
            if (combo) fn(combo.data());
        });
    };
    const uint64_t setting = terminals.SetCallbacks(
        [post, allItem] {
            post([allItem](CComboboxEx* c) {
                c->ResetContent();
                c->AddString(GetLangText(allItem).c_str());
            });
        },
        [post, pageRows](int count) {
            post([count, pageRows](CComboboxEx* c) { c->SetVisibleRows(std::max(pageRows, std::min(count + 1, 3))); });
        },
        [post](const std::string& name) { post([name](CComboboxEx* c) { c->AddString(name.c_str()); }); });
    return {terminals, setting};
}

}  // namespace device
