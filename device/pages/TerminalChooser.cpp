#include "device/pages/TerminalChooser.h"

#include <QPointer>

#include "platform/post/Post.h"
#include "ui/widgets/ComboBoxEx.h"

namespace device {

void FollowKnownTerminals(QWidget* page, CComboboxEx* chooser, KnownTerminals& terminals, LangKey allItem)
{
    QPointer<CComboboxEx> combo(chooser);
    auto post = [page, combo](std::function<void(CComboboxEx*)> fn) {
        plat::RunOnUi(page, [combo, fn] {
            if (combo) fn(combo.data());
        });
    };
    terminals.SetCallbacks(
        [post, allItem] {
            post([allItem](CComboboxEx* c) {
                c->ResetContent();
                c->AddString(GetLangText(allItem).c_str());
            });
        },
        [post](int count) {
            post([count](CComboboxEx* c) {
                if (count < 3) c->SetVisibleRows(count + 1);
            });
        },
        [post](const std::string& name) { post([name](CComboboxEx* c) { c->AddString(name.c_str()); }); });
}

}  // namespace device
