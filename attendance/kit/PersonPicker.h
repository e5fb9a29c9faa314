#pragma once
// att::PersonPicker: the choice of persons in the attendance pop-ups, over the departments of the
// department cache when the pop-up opens. A department combo offers "All" and every department
// (cache order); its pick changes what the second part offers:
//  - Combo form (schedule assignment, temporary schedules): a person combo with "All" and the
//    department's users as "%s  %s" (USERID, NAME); OK takes every user of every department (for
//    "All"), every user of the department, or the one user, as an AttPersonSet (a list that the
//    change reads on its worker, or the one person);
//  - CheckList form (batch leave, replenishment, overtime): a list of check boxes, "%s %s" per person,
//    and the "All / All Not" box whose state checks or unchecks every item; a department pick
//    unchecks everything and resets that box, checking items one by one leaves it as it is; OK takes
//    the checked persons in list order and refuses an empty choice.
// Under "All" the persons stand department by department (DepartmentMajor) or in one list by
// numeric USERID (ByUserId).
//
// The persons are read from the database as the list or combo shows them (UserRows), so the picker
// holds a window of them, however many there are; the checks are kept by person (CheckList). A
// choice never names a person deleted meanwhile: the person picked and the persons checked one by one
// are read again at OK (ChosenStillStored), and the operator is told of one gone. A list
// of more than UserRows::kQuickRows persons is counted on a worker: until its count is in it offers
// its first ones (Offered().Counting()). OK reads the checked persons in one pass; a choice of the
// combo form reads none.
//
// UI thread only; the picker belongs to its host pop-up.
#include <QObject>
#include <QPoint>
#include <QRect>

#include <optional>
#include <utility>
#include <vector>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/kit/UserRows.h"
#include "attendance/mng/AttPersonSet.h"
#include "platform/text/Language.h"

class CComboboxEx;
class PNGButton;
class QListView;
namespace plat {
class Window;
}

namespace att {

class CheckList;

struct PersonPickerSpec {
    enum class Form { Combo, CheckList };
    enum class AllOrder { DepartmentMajor, ByUserId };
    Form form = Form::CheckList;
    AllOrder allOrder = AllOrder::ByUserId;

    int departmentComboId = 0;
    QPoint departmentAt{};
    LangKey departmentFace{}, allText{};
    // Combo form.
    int personComboId = 0;
    QPoint personAt{};
    LangKey personFace{};
    // CheckList form.
    int listId = 1110;
    QRect listRect{25, 100, 420, 180};
    int toggleId = 20008;
    QPoint toggleAt{};
    // Refusals of Choose.
    LangKey noDepartment{}, noPerson{};
};

class PersonPicker : public QObject {
public:
    // Over the department cache's departments now.
    PersonPicker(plat::Window* host, const PersonPickerSpec& spec);

    // What a pick of entry index of the department combo does.
    void PickDepartment(int index);
    // The "All / All Not" box.
    void ToggleAll();
    bool AllChecked() const;
    void SetChecked(int item, bool checked);
    // The persons the second part offers now, in its order (the person combo: without "All").
    UserRows& Offered() { return offered_; }
    CheckList* Checks() const { return checks_; }

    // The chosen persons into out; an empty key, or the refusal to show (out is then empty).
    LangKey Choose(std::vector<_stAttUser>& out);
    // The combo form's choice without reading its persons: their list, or the one person.
    LangKey Choose(AttPersonSet& out);
    // The persons chosen one by one (the one person of the combo, the items checked one by one) as
    // they are stored now: when one of them was deleted meanwhile she is no longer chosen, the persons
    // are offered again without her and the refusal says that the record was deleted elsewhere; else an empty key.
    LangKey ChosenStillStored();

    CComboboxEx* DepartmentCombo() const { return departments_; }
    CComboboxEx* PersonCombo() const { return persons_; }
    QListView* List() const;
    PNGButton* Toggle() const;

private:
    void Offer();
    // The worker's count of the persons offered is in.
    void Counted();
    // The list of every user the department entry d stands for (0: every department).
    AttUserList Every(int d, AttUserList::Order order) const;
    // The person of the person combo's entry (nullptr for "All" or past the list).
    const _stAttUser* Person(int entry) const;

    PersonPickerSpec spec_;
    std::vector<_stAttDepartmentEntry> entries_;
    mutable UserRows offered_;
    std::optional<std::pair<int, _stAttUser>> picked_;  // the person combo's entry picked and its person
    CComboboxEx* departments_ = nullptr;
    CComboboxEx* persons_ = nullptr;
    CheckList* checks_ = nullptr;
};

}  // namespace att
