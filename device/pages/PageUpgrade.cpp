#include "device/pages/ConfigPages.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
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
        request.filter = QStringLiteral("Firmware files (*.swx);;All File (*)");
        const std::string path = ui::ChooseFile(request);
        if (path.empty()) return;  // cancelled: an earlier choice stays
        m_path = path;
        m_bChosen = true;
        Edit(IDC_PATH)->setText(QString::fromStdString(path));
    } else if (id == IDC_UPGRADE) {
        if (!m_bChosen) ShowTipBox(this, LANG_KEY("Please select a directory", "TIPS"));
        else if (StartCallback) StartCallback(m_path);
    }
}
