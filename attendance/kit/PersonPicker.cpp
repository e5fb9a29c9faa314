/*
 * Turns an operator's pick of a department, and then of persons within it, into a set of users. A
 * department pick runs Offer, which points offered_ at that department's users and binds the
 * second part, a person combo or a check list, to read its rows from there. The constructor sets
 * just one of persons_ and checks_, and the other methods branch on which it is. Entry 0 of a
 * combo is "All", so entry n means entries_[n - 1] or row n - 1 of offered_. Both Choose overloads
 * ask ChosenStillStored before they take anything.
 */
#include "attendance/kit/PersonPicker.h"

#include <algorithm>

#include "attendance/kit/AttShell.h"
#include "attendance/kit/CheckList.h"
#include "platform/win/Window.h"
#include "ui/core/PersonGone.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ComboBoxEx.h"

namespace att {
namespace {
// The picker works on its own copy, so the combo's entry numbers keep matching entries_ even if
// the cache changes while the pop-up is open.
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

// At most five rows are visible: 3 entries give 3, 200 give 5.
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
            // The person is copied with her entry number because At points into a window of rows
            // that later reads may move.
            if (const _stAttUser* u = p > 0 ? offered_.At(p - 1) : nullptr) picked_.emplace(p, *u);
        });
    } else {
        checks_ = new CheckList(host, spec_.listId, spec_.listRect, spec_.toggleId, spec_.toggleAt);
    }
    // A department of thousands, or everybody, is counted on a worker: the pop-up opens on the first
    // persons and offers the rest when they are counted.
    offered_.CountOnWorker([this] { Counted(); });
    // The pick handler was connected after SetCurSel(0), so the second part is filled here.
    // CountOnWorker has to come first, or a long list would be counted in full on this thread.
    Offer();
}

void PersonPicker::Counted()
{
    if (checks_) {
        checks_->RowsCounted();
        return;
    }
    // The row source asks offered_ for its count, so reloading is enough to show the full list.
    // The + 1 is the "All" entry.
    persons_->ReloadRows();
    persons_->SetVisibleRows(Rows(offered_.Count() + 1));
}

void PersonPicker::Offer()
{
    const int d = departments_->GetCurSel();
    const bool all = d == 0;
    if (all) offered_.Show({.order = spec_.allOrder == PersonPickerSpec::AllOrder::ByUserId ? AttUserList::Order::ByNumber
                                                                                          : AttUserList::Order::ByDepartment});
    else if (d - 1 < static_cast<int>(entries_.size())) offered_.Show({.deptUid = entries_[d - 1].dept.UID, .order = AttUserList::Order::ByDepartment});
    else offered_.Clear();
    // The entry number in picked_ belongs to the list shown before, so it can't be kept.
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
    // The third callback gives a row's key, the user's UID, by which checks are kept; a row
    // without a user has an empty key.
    checks_->SetRows([this] { return offered_.Count(); }, [this](int row) { return offered_.Text(row, " "); },
                     [this](int row) {
                         const _stAttUser* u = offered_.At(row);
                         return u ? u->UID : std::string();
                     });
}

void PersonPicker::PickDepartment(int index)
{
    // Offer reads the department from the combo, so the selection must be set before it is called.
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

AttUserList PersonPicker::Every(int d, AttUserList::Order order) const
{
    if (d == 0) return UserRows::AsCached({.order = order});
    // d must lie within 0 .. entries_.size(), which Choose checks before calling. The order
    // argument has no effect here.
    return UserRows::AsCached({.deptUid = entries_[d - 1].dept.UID, .order = AttUserList::Order::ByDepartment});
}

const _stAttUser* PersonPicker::Person(int entry) const
{
    // The stored copy answers without a read, even when the row has left the window.
    if (picked_ && picked_->first == entry) return &picked_->second;
    return entry > 0 ? offered_.At(entry - 1) : nullptr;
}

LangKey PersonPicker::ChosenStillStored()
{
    std::vector<std::string> named;
    if (persons_) {
        if (const _stAttUser* u = Person(persons_->GetCurSel())) named.push_back(u->UID);
    } else if (!checks_->AllChecked()) {
        // These are the persons checked one by one. With the "All" box on, named stays empty, as
        // nobody was chosen by name.
        named.assign(checks_->Flipped().begin(), checks_->Flipped().end());
    }
    std::vector<std::string> gone;
    if (FindGoneAttUsers(named, gone) != SQLITE_OK || gone.empty()) return {};
    // The persons offered are read again, without her, and she is chosen no more.
    offered_.Reload();
    // If picked_ stayed, Person would go on returning the copy of the deleted user for that entry.
    picked_.reset();
    if (persons_) persons_->ReloadRows();
    else checks_->Forget(gone);
    return ui::kPersonGone;
}

LangKey PersonPicker::Choose(AttPersonSet& out)
{
    out = {};
    if (LangKey gone = ChosenStillStored(); !gone.Empty()) return gone;
    const int d = departments_->GetCurSel();
    // The upper bound is inclusive because of "All": with 4 departments, entries 0 to 4 pass and 5
    // is refused.
    if (d < 0 || d > static_cast<int>(entries_.size())) return spec_.noDepartment;
    const int p = persons_ ? persons_->GetCurSel() : 0;
    if (p < 0) return spec_.noPerson;
    if (d == 0 || p == 0) {
        // Every user of every department, department by department; or every user of the department.
        out.list = Every(d, AttUserList::Order::ByDepartment);
        return {};
    }
    const _stAttUser* u = Person(p);
    if (!u) return spec_.noPerson;
    out.uids.push_back(u->UID);
    return {};
}

LangKey PersonPicker::Choose(std::vector<_stAttUser>& out)
{
    out.clear();
    if (LangKey gone = ChosenStillStored(); !gone.Empty()) return gone;
    UserRows named;
    if (persons_) {
        AttPersonSet chosen;
        if (LangKey refused = Choose(chosen); !refused.Empty()) return refused;
        if (!chosen.list) {
            // The dereference relies on Choose, which succeeds without a list only when Person
            // found a user for this same entry.
            out.push_back(*Person(persons_->GetCurSel()));
            return {};
        }
        named.Show(*chosen.list);
    }
    // The persons in list order (the checked ones of a check list), the list read once.
    (persons_ ? named : offered_).ForEach([&](const _stAttUser& u) {
        // Checks are tested by UID, so they count for rows outside the window too.
        if (!checks_ || checks_->IsKeyChecked(u.UID)) out.push_back(u);
        return true;
    });
    // Only the check list refuses an empty result; in the combo form a department without users is
    // a valid choice.
    return out.empty() && checks_ ? spec_.noPerson : LangKey{};
}

}  // namespace att
