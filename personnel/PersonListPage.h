#pragma once
// personnel::PersonListPage<Page>: what the staff and the visitor page add to the list frame
// (ui/ListPage.h). Five cards a page from a PersonListControl; the simple searches of the search band
// (personnel/core/ListSearch.h) and, on the chooser's "Advanced search" item, the advanced search
// dialog (personnel/AdvancedSearch.h); the person editor for Add and for a double-clicked card, whose
// person then goes to the controller's save on a worker, with Please Wait until the Success or
// Failed tip. The list is not searched again after a save: an added person shows at the next
// search, while after an edit that wrote the row the page shown is read again, so that its cards
// show what was saved.
//
// A card acts on the person as she is stored now, through the one edit of a stored record
// (ui::EditStored): a double-click reads her again by her customize id first, her card shows what is
// stored and the editor opens on it; after OK her save (on its worker) writes her row only as it was
// read then, and only what the operator changed (personnel::PersonAsRead). A person deleted
// elsewhere (found by the double-click or by the save) empties her card, the operator is told
// (ui::kPersonGone) and nothing is written; a row changed elsewhere while her editor was open is told,
// nothing is written, and the editor opens again on what is stored with the operator's edits put back
// (kept for each edit whose save has not answered). A delete that left the table but not every
// terminal (result 3) shows the persons left at once and keeps the ticks, so that DELETE sends them
// again. A page gives its layout, its editor modes, how a card is shown and its own buttons.
//
// Threads: everything runs on the UI thread except the save result, which comes from the save's
// worker and is posted to the UI thread.
#include <map>
#include <optional>

#include "personnel/core/PersonListControl.h"
#include "ui/ListPage.h"
#include "ui/StoredEdit.h"

class CPersonInfoWndDlg;

namespace personnel {

// What both pages' descriptions share: five cards of the row kind with their check boxes and the
// rules between them, the header band, the "Total" text, and the search band with the chooser's
// items (item 4 is the department on the staff page, the person visited on the visitor page) at
// the given places. A page adds its headings, separators, buttons, pager ids and delete flow.
ui::ListPageSpec PersonCardSpec(bool visitors, int comboX, int editX, int editId);

struct PersonListModes {
    int add = 0, edit = 0;  // the person editor's modes (CPersonInfoWndDlg::Mode)
    int advanced = 0;       // the advanced search dialog's mode
};

template <class Page>
class PersonListPage : public ui::ListPage<Page, PersonCard> {
public:
    PersonListPage(const ui::ListPageSpec& spec, PersonListControl& control, PersonListModes modes);
    ~PersonListPage() override;

    // The result of a save (the controller's result function; any thread).
    void OnSaveResult(int result);
    PersonListControl& Control() const { return list_; }

protected:
    void InitPage() override;
    bool PrepareSearch() override;
    void OnSearchPick(int index) override;
    void OnAdd() override;
    void OnOpenRow(int row) override;
    void OnDeleteDone(int result) override;
    // Shown again (another page was on screen): the cards of the page shown are read again, so that
    // persons deleted or added meanwhile show.
    void showEvent(QShowEvent* event) override;
    // True once a search ran; otherwise the "Please search first" box (the export and distribution).
    bool SearchedFirst();
    // The export dialog for the persons of the last search (the ticked ones when some are); the
    // selection is emptied when it closes.
    void Export();

private:
    class StoredPerson;  // a person as her edit reads and writes her
    // The edit of the person with this customize id as she is stored now, with the operator's edits
    // of an earlier round put back.
    void EditStored(uint32_t customizeId, ui::FieldValues kept = {});
    // The person editor run modally on the page.
    int RunPersonEditor(ui::EditorFrame& editor);
    // After OK: the editor's person to the controller's save (an edit with her row as read).
    void HandToSave(CPersonInfoWndDlg& editor, std::optional<PersonAsRead> asRead);
    // Her card, when the page shows one, shows her as read again, or empties (she is stored no more).
    void ShowRead(const PersonCard& card);
    void DropCard(uint32_t customizeId);
    // The row of the page shown that holds this person, or -1.
    int RowOf(uint32_t customizeId) const;
    // The edits whose save wrote nothing, told; a changed one's editor opens again on what is stored
    // with the operator's edits.
    void TellRefusedEdits();

    PersonListControl& list_;
    const PersonListModes modes_;
    // UI thread: saves whose result has not come, and whether one of them is an edit.
    int saves_ = 0;
    bool editSaving_ = false;
    bool editing_ = false;  // an editor of the page is open
    // The operator's edits of each edit whose save has not answered, by PersonAsRead::ticket.
    std::map<unsigned, ui::FieldValues> pendingEdits_;
    unsigned nextTicket_ = 0;
};

}  // namespace personnel
