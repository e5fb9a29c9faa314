#include "device/pages/ConfigPages.h"

#include <QLineEdit>

#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"

using ui::FormItem;
using ui::FormKind;

namespace {
ui::FormSpec Spec()
{
    ui::FormSpec s;
    s.items = {
        {.id = CPageUpgrade::IDC_PATH, .kind = FormKind::Edit, .rect = {100, 120, 300, 29}, .disabled = true},
        {.id = CPageUpgrade::IDC_BROWSE, .kind = FormKind::Button, .rect = {410, 120, 87, 29}, .text = ui::FormText::Literal("...")},
        {.id = CPageUpgrade::IDC_UPGRADE, .kind = FormKind::Button, .rect = {507, 120, 87, 29}, .text = LANG_KEY("Upgrade", "UPGRADE")},
    };
    return s;
}
}  // namespace

CPageUpgrade::CPageUpgrade() : CConfigPage(Spec()) {}

void CPageUpgrade::SetUpgrading(bool on)
{
    auto* button = Ctrl<CMyButton>(IDC_UPGRADE);
    button->setEnabled(!on);
    button->SetGrayed(on);
}

void CPageUpgrade::OnButton(int id)
{
    if (id == IDC_BROWSE) {
        ui::FileDialogRequest request;
        request.owner = this;
        request.filter = AnsiToQString(GetLangText(LANG_KEY("Firmware file filter", "UPGRADE")));
        const std::string path = ui::ChooseFile(request);
        if (path.empty()) return;  // cancelled: an earlier choice stays
        m_path = path;
        m_bChosen = true;
        // The path whole where it fits, else with its middle left out (the file's name stays); all of it
        // in the box's tool tip. QLineEdit keeps 2 pixels beside its text margins.
        QLineEdit* edit = Edit(IDC_PATH);
        const QString whole = QString::fromStdString(path);
        const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
        edit->setText(edit->fontMetrics().elidedText(whole, Qt::ElideMiddle, room));
        edit->setToolTip(whole);
    } else if (id == IDC_UPGRADE) {
        if (!m_bChosen) ShowTipBox(this, LANG_KEY("Please select a directory", "TIPS"));
        else if (StartCallback) StartCallback(m_path);
    }
}
