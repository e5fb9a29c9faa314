#pragma once
// att::PersonChoice: the person combo and the search edit on an attendance page's filter row (the
// record pages and the report page). The combo offers "All", then every person of the page's person
// list as "%s  %s" (USERID, NAME) by numeric USERID; the list is every user of every department
// until a person search replaces it with the persons whose number, initials or name start with the
// edit's text, and the combo's drop-down then opens. Enter or Esc anywhere on the host runs that
// search (a held key searches once). The host places both windows and calls LoadAll when the
// department cache tells it that the users changed.
//
// The persons are read from the database as the drop-down shows them (UserRows): the choice holds a
// window of them and the person picked, never the whole list, and reads nothing until the list is
// opened or a person asked for.
//
// UI thread only; the choice belongs to its host.
#include <QObject>

#include <optional>

#include "attendance/db/AttDepartmentMng.h"
#include "attendance/kit/UserRows.h"
#include "platform/text/Language.h"

class CComboboxEx;
class ColorEdit;
namespace plat {
class Window;
}

namespace att {

struct PersonChoiceSpec {
    int comboId = 0;
    int editId = 9061;
    LangKey face{};      // the combo's grey face text until a pick (empty: none)
    LangKey allText{};   // entry 0
    LangKey hint{};      // the edit's hint while empty
    int notifyOffset = -1;  // >= 0: the host hears CBEX_SELECT with offset + picked entry
};

class PersonChoice : public QObject {
public:
    PersonChoice(plat::Window* host, const PersonChoiceSpec& spec);

    CComboboxEx* Combo() const { return combo_; }
    ColorEdit* Edit() const { return edit_; }
    UserRows& Persons() { return persons_; }

    // The combo's current entry: 0 for "All", k for person k - 1.
    int Current() const;
    // The person of the current entry; false for "All" (or an entry past the list).
    bool Chosen(_stAttUser& out) const;
    // Every user of every department, then the combo.
    void LoadAll();
    // The person search of Enter and Esc: the list, the combo and its drop-down.
    void RunSearch();
    // The combo from the person list (by numeric USERID), "All" current.
    void Fill();
    // Combo at (comboX, y), edit at (editX, y), 140 x 29.
    void Place(int comboX, int editX, int y);

private:
    void Picked(int entry);

    PersonChoiceSpec spec_;
    mutable UserRows persons_;
    std::optional<std::pair<int, _stAttUser>> picked_;  // the entry picked and its person
    bool sized_ = false;  // the drop-down's rows fitted to the list since the last fill
    CComboboxEx* combo_ = nullptr;
    ColorEdit* edit_ = nullptr;
};

}  // namespace att
