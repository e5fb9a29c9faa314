#include "attendance/kit/PersonChoice.h"

#include <algorithm>

#include "attendance/kit/AttShell.h"
#include "platform/win/Window.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"

namespace att {

PersonChoice::PersonChoice(plat::Window* host, const PersonChoiceSpec& spec) : QObject(host), spec_(spec)
{
    combo_ = new CComboboxEx(host);
    host->Bind(spec_.comboId, combo_);
    combo_->SetStyle(140, 3);
    if (!spec_.face.Empty()) combo_->SetFaceText(GetLangText(spec_.face).c_str());
    if (spec_.notifyOffset >= 0) combo_->SetNotifyWindow(host, spec_.notifyOffset);
    combo_->show();
    edit_ = CreateAttEdit(host, spec_.editId, QRect(0, 0, 140, 29), spec_.hint);
}

int PersonChoice::Current() const
{
    return combo_->GetCurSel();
}

bool PersonChoice::Chosen(_stAttUser& out) const
{
    const int p = Current();
    if (p < 1 || p > static_cast<int>(persons_.size())) return false;
    out = persons_[p - 1];
    return true;
}

void PersonChoice::LoadAll()
{
    persons_.clear();
    std::vector<_stAttDepartmentEntry> departments;
    CAttDepartmentMng::GetInstance()->GetDepartments(departments);
    for (const auto& d : departments) persons_.insert(persons_.end(), d.users.begin(), d.users.end());
    Fill();
}

void PersonChoice::RunSearch()
{
    persons_.clear();
    const std::string text = QStringToAnsi(edit_->text());
    SearchAttUsers(text.c_str(), [this](const _stAttUserView& v) {
        persons_.push_back({v.USERUID, v.USERID, v.NAME, v.DEFAULTDEPTID, v.ISLEAVE, v.PINYINSHOU});
    });
    Fill();
    combo_->ShowDropDown();
}

void PersonChoice::Fill()
{
    combo_->ResetContent();
    std::stable_sort(persons_.begin(), persons_.end(), LessAttUserByUserId);
    combo_->AddString(GetLangText(spec_.allText).c_str());
    for (const _stAttUser& u : persons_) combo_->AddString((u.USERID + "  " + u.NAME).c_str());
    combo_->SetCurSel(0);
    const int n = static_cast<int>(persons_.size());
    combo_->SetVisibleRows(n < 6 ? n + 1 : 5);
}

void PersonChoice::Place(int comboX, int editX, int y)
{
    combo_->move(comboX, y);
    edit_->setGeometry(editX, y, 140, 29);
}

}  // namespace att
