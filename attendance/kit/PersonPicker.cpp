#include "attendance/kit/PersonPicker.h"

#include <algorithm>

#include "attendance/kit/AttShell.h"
#include "attendance/kit/CheckList.h"
#include "platform/win/Window.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ComboBoxEx.h"

namespace att {
namespace {
std::vector<_stAttDepartmentEntry> CacheCopy()
{
    std::vector<_stAttDepartmentEntry> out;
    CAttDepartmentMng::GetInstance()->GetDepartments(out);
    return out;
}

CComboboxEx* MakeCombo(plat::Window* host, int id, QPoint at, LangKey face)
{
    auto* combo = new CComboboxEx(host);
    host->Bind(id, combo);
    combo->SetStyle(140, 3);
    combo->SetFaceText(GetLangText(face).c_str());
    combo->move(at);
    combo->show();
    return combo;
}

int Rows(size_t entries) { return static_cast<int>(std::min<size_t>(5, entries)); }
}  // namespace

PersonPicker::PersonPicker(plat::Window* host, const PersonPickerSpec& spec)
    : PersonPicker(host, spec, CacheCopy())
{
}

PersonPicker::PersonPicker(plat::Window* host, const PersonPickerSpec& spec, std::vector<_stAttDepartmentEntry> departments)
    : QObject(host), spec_(spec), entries_(std::move(departments))
{
    departments_ = MakeCombo(host, spec_.departmentComboId, spec_.departmentAt, spec_.departmentFace);
    departments_->AddString(GetLangText(spec_.allText).c_str());
    for (const auto& e : entries_) departments_->AddString(e.dept.DEPTNAME.c_str());
    departments_->SetVisibleRows(Rows(entries_.size() + 1));
    departments_->SetCurSel(0);
    QObject::connect(departments_, &CComboboxEx::Selected, this, [this](int index) { PickDepartment(index); });

    if (spec_.form == PersonPickerSpec::Form::Combo) {
        persons_ = MakeCombo(host, spec_.personComboId, spec_.personAt, spec_.personFace);
    } else {
        checks_ = new CheckList(host, spec_.listId, spec_.listRect, spec_.toggleId, spec_.toggleAt);
    }
    Offer();
}

std::vector<_stAttUser> PersonPicker::AllUsers() const
{
    std::vector<_stAttUser> all;
    for (const auto& e : entries_) all.insert(all.end(), e.users.begin(), e.users.end());
    if (spec_.allOrder == PersonPickerSpec::AllOrder::ByUserId) std::stable_sort(all.begin(), all.end(), LessAttUserByUserId);
    return all;
}

void PersonPicker::Offer()
{
    const int d = departments_->GetCurSel();
    offered_ = d == 0 ? AllUsers()
               : d - 1 < static_cast<int>(entries_.size()) ? entries_[d - 1].users
                                                           : std::vector<_stAttUser>{};
    if (persons_) {
        persons_->ResetContent();
        persons_->AddString(GetLangText(spec_.allText).c_str());
        // Under "All" departments the person combo offers "All" alone.
        if (d == 0) offered_.clear();
        for (const _stAttUser& u : offered_) persons_->AddString((u.USERID + "  " + u.NAME).c_str());
        if (offered_.empty()) persons_->SetDropDownHeight(0);
        else persons_->SetVisibleRows(Rows(offered_.size() + 1));
        persons_->SetCurSel(0);
        return;
    }
    std::vector<QString> items;
    for (const _stAttUser& u : offered_) items.push_back(AnsiToQString(u.USERID + " " + u.NAME));
    checks_->SetItems(items);
}

void PersonPicker::PickDepartment(int index)
{
    departments_->SetCurSel(index);
    Offer();
}

void PersonPicker::ToggleAll()
{
    if (checks_) checks_->ToggleAll();
}

bool PersonPicker::AllChecked() const
{
    return checks_ && checks_->AllChecked();
}

void PersonPicker::SetChecked(int item, bool checked)
{
    if (checks_) checks_->SetChecked(item, checked);
}

QListWidget* PersonPicker::List() const
{
    return checks_ ? checks_->List() : nullptr;
}

PNGButton* PersonPicker::Toggle() const
{
    return checks_ ? checks_->Toggle() : nullptr;
}

LangKey PersonPicker::Choose(std::vector<_stAttUser>& out) const
{
    out.clear();
    const int d = departments_->GetCurSel();
    if (d < 0 || d > static_cast<int>(entries_.size())) return spec_.noDepartment;
    if (persons_) {
        const int p = persons_->GetCurSel();
        if (p < 0) return spec_.noPerson;
        if (d == 0) {
            // Every user of every department, department by department.
            for (const auto& e : entries_) out.insert(out.end(), e.users.begin(), e.users.end());
        } else if (p == 0) {
            out = entries_[d - 1].users;
        } else {
            if (p - 1 >= static_cast<int>(offered_.size())) return spec_.noPerson;
            out.push_back(offered_[p - 1]);
        }
        return {};
    }
    for (int i : checks_->Checked())
        if (i < static_cast<int>(offered_.size())) out.push_back(offered_[i]);
    return out.empty() ? spec_.noPerson : LangKey{};
}

}  // namespace att
