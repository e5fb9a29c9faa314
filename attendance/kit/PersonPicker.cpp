#include "attendance/kit/PersonPicker.h"

#include <QListWidget>

#include <algorithm>

#include "attendance/kit/AttShell.h"
#include "platform/win/Fonts.h"
#include "platform/win/Window.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/PngButton.h"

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
        list_ = new QListWidget(host);
        host->Bind(spec_.listId, list_);
        list_->setGeometry(spec_.listRect);
        list_->show();
        list_->setFont(plat::MakeFont("Arial", -14, 400));
        list_->setStyleSheet(QStringLiteral("QListWidget { background: rgb(5,62,92); color: white;"
                                            " border: 1px solid rgb(50,147,203); }"
                                            "QListWidget::item:selected { background: rgb(40,115,160); }"
                                            "QListWidget::indicator { width: 11px; height: 11px; border: 1px solid rgb(65,173,236);"
                                            " background: rgb(4,34,58); }"
                                            "QListWidget::indicator:checked { background: rgb(5,215,161); }"));
        toggle_ = new PNGButton;
        toggle_->Create(spec_.toggleAt.x(), spec_.toggleAt.y(), host, spec_.toggleId, 637, 638, 637, 638);
        host->Bind(spec_.toggleId, toggle_);
        QObject::connect(toggle_, &PNGButton::Command, this, [this] { ToggleAll(); });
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
    list_->clear();
    for (const _stAttUser& u : offered_) {
        auto* item = new QListWidgetItem(AnsiToQString(u.USERID + " " + u.NAME), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    allChecked_ = false;
    toggle_->SetCheck(false);
}

void PersonPicker::PickDepartment(int index)
{
    departments_->SetCurSel(index);
    Offer();
}

void PersonPicker::ToggleAll()
{
    if (!list_) return;
    allChecked_ = !allChecked_;
    toggle_->SetCheck(allChecked_);
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(allChecked_ ? Qt::Checked : Qt::Unchecked);
}

void PersonPicker::SetChecked(int item, bool checked)
{
    if (list_ && item >= 0 && item < list_->count()) list_->item(item)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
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
    for (int i = 0; i < list_->count() && i < static_cast<int>(offered_.size()); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) out.push_back(offered_[i]);
    return out.empty() ? spec_.noPerson : LangKey{};
}

}  // namespace att
