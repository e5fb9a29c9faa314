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

PersonPicker::PersonPicker(plat::Window* host, const PersonPickerSpec& spec) : QObject(host), spec_(spec), entries_(CacheCopy())
{
    departments_ = MakeCombo(host, spec_.departmentComboId, spec_.departmentAt, spec_.departmentFace);
    departments_->AddString(GetLangText(spec_.allText).c_str());
    for (const auto& e : entries_) departments_->AddString(e.dept.DEPTNAME.c_str());
    departments_->SetVisibleRows(Rows(entries_.size() + 1));
    departments_->SetCurSel(0);
    QObject::connect(departments_, &CComboboxEx::Selected, this, [this](int index) { PickDepartment(index); });

    if (spec_.form == PersonPickerSpec::Form::Combo) {
        persons_ = MakeCombo(host, spec_.personComboId, spec_.personAt, spec_.personFace);
        QObject::connect(persons_, &CComboboxEx::Selected, this, [this](int p) {
            picked_.reset();
            if (const _stAttUser* u = p > 0 ? offered_.At(p - 1) : nullptr) picked_.emplace(p, *u);
        });
    } else {
        checks_ = new CheckList(host, spec_.listId, spec_.listRect, spec_.toggleId, spec_.toggleAt);
    }
    Offer();
}

void PersonPicker::Offer()
{
    const int d = departments_->GetCurSel();
    const bool all = d == 0;
    if (all) offered_.Show({.order = spec_.allOrder == PersonPickerSpec::AllOrder::ByUserId ? AttUserList::Order::ByNumber
                                                                                          : AttUserList::Order::ByDepartment});
    else if (d - 1 < static_cast<int>(entries_.size())) offered_.Show({.deptUid = entries_[d - 1].dept.UID, .order = AttUserList::Order::ByDepartment});
    else offered_.Clear();
    picked_.reset();
    if (persons_) {
        // Under "All" departments the person combo offers "All" alone.
        if (all) offered_.Clear();
        persons_->SetRowSource({AnsiToQString(GetLangText(spec_.allText))}, [this] { return offered_.Count(); },
                               [this](int row) { return offered_.Text(row, "  "); });
        const int n = offered_.Count();
        if (n == 0) persons_->SetDropDownHeight(0);
        else persons_->SetVisibleRows(Rows(n + 1));
        persons_->SetCurSel(0);
        return;
    }
    checks_->SetRows([this] { return offered_.Count(); }, [this](int row) { return offered_.Text(row, " "); },
                     [this](int row) {
                         const _stAttUser* u = offered_.At(row);
                         return u ? u->UID : std::string();
                     });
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

QListView* PersonPicker::List() const
{
    return checks_ ? checks_->List() : nullptr;
}

PNGButton* PersonPicker::Toggle() const
{
    return checks_ ? checks_->Toggle() : nullptr;
}

int PersonPicker::Every(int d, AttUserList::Order order, std::vector<_stAttUser>& out) const
{
    UserRows rows;
    if (d == 0) rows.Show({.order = order});
    else rows.Show({.deptUid = entries_[d - 1].dept.UID, .order = AttUserList::Order::ByDepartment});
    return rows.ForEach([&out](const _stAttUser& u) {
        out.push_back(u);
        return true;
    });
}

LangKey PersonPicker::Choose(std::vector<_stAttUser>& out) const
{
    out.clear();
    const int d = departments_->GetCurSel();
    if (d < 0 || d > static_cast<int>(entries_.size())) return spec_.noDepartment;
    if (persons_) {
        const int p = persons_->GetCurSel();
        if (p < 0) return spec_.noPerson;
        if (d == 0 || p == 0) {
            // Every user of every department, department by department; or every user of the department.
            Every(d, AttUserList::Order::ByDepartment, out);
        } else if (picked_ && picked_->first == p) {
            out.push_back(picked_->second);
        } else {
            const _stAttUser* u = offered_.At(p - 1);
            if (!u) return spec_.noPerson;
            out.push_back(*u);
        }
        return {};
    }
    // The checked persons in list order: the list read once, each person kept when checked.
    offered_.ForEach([&](const _stAttUser& u) {
        if (checks_->IsKeyChecked(u.UID)) out.push_back(u);
        return true;
    });
    return out.empty() ? spec_.noPerson : LangKey{};
}

}  // namespace att
