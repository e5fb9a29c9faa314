/*
 * Runs the searchable card lists of staff and visitors on top of ui::ListPage: searching, adding,
 * editing, refreshing after a delete, and export. Saves are started through the list control and
 * answer later, through a callback that is moved to the UI thread; saves_, editSaving_ and
 * pendingEdits_ carry the page's state until then. An edit reads the row again, runs the editor on
 * it and hands the save the row as read. When the save finds the row gone or changed, the operator
 * is told, and for a changed row the editor can open again with the edits kept.
 */
#include "personnel/PersonListPage.h"

#include <QShowEvent>

#include "personnel/AdvancedSearch.h"
#include "personnel/ExportDlg.h"
#include "personnel/PersonInfoMngDlg.h"
#include "personnel/PersonInfoWndDlg.h"
#include "personnel/VisitorInfoMngDlg.h"
#include "personnel/core/ListSearch.h"
#include "ui/MessageBoxes.h"
#include "ui/core/PersonGone.h"
#include "ui/widgets/PngButton.h"

namespace personnel {

// The five rows per page, the row pitch and the check box positions must agree: rowYs holds one
// entry per row, 0.14 apart (0.228, 0.368, up to 0.788). A different page size needs all of them
// changed, and the grid lines too.
ui::ListPageSpec PersonCardSpec(bool visitors, int comboX, int editX, int editId)
{
    const ui::Coord bandY{0.086, -29};
    // The order of the search entries matters, because OnSearchPick and BuildListSearch work with
    // the index picked. Only the fifth entry, the row type and the byte limit differ between the
    // two lists.
    return {
        .rowType = visitors ? ROW_VISITOR : ROW_PERSON,
        .rowsPerPage = 5,
        .rowX = {0.104},
        .rowY = {0.143},
        .rowPitch = {0.14},
        .rowW = {0.816},
        .rowH = {0.136},
        .search = ui::ListSearchBand{.items = {LANG_KEY("All", "SEARCH CONDITION"), LANG_KEY("Name", "SEARCH CONDITION"),
                                               LANG_KEY("Telephone number", "SEARCH CONDITION"),
                                               LANG_KEY("ID number", "SEARCH CONDITION"),
                                               visitors ? LANG_KEY("Visitor", "SEARCH CONDITION")
                                                        : LANG_KEY("Department", "SEARCH CONDITION"),
                                               LANG_KEY("Advanced search", "SEARCH CONDITION")},
                                     .comboX = {0.072, comboX},
                                     .comboY = bandY,
                                     .visibleRows = 4,
                                     .editId = editId,
                                     .prompt = LANG_KEY("Please enter search criteria and click search", "TIPS"),
                                     .editX = {0.072, editX},
                                     .editY = bandY,
                                     // room for one byte over the longest limit, so that its message shows
                                     .maxBytes = visitors ? 32 : 64},
        .checkBoxes = {.layout = 0,
                       .x = {0.087},
                       .allY = {0.133, -18},
                       .rowY = {0, -18},
                       .rowYs = {0.228, 0.368, 0.508, 0.648, 0.788},
                       .allWhenPageTicked = true},
        .grid = {.lines = 4, .lineFirst = 0.28, .linePitch = 0.14},
        .total = ui::ListTotal{LANG_KEY("Total", "TIPS")},
    };
}

template <class Page>
PersonListPage<Page>::PersonListPage(const ui::ListPageSpec& spec, PersonListControl& control, PersonListModes modes)
    : ui::ListPage<Page, PersonCard>(spec, control), list_(control), modes_(modes)
{
}

template <class Page>
PersonListPage<Page>::~PersonListPage()
{
    // Undoes InitPage, so that a save ending later does not call into a destroyed page.
    list_.SetResultCallback(nullptr);
}

template <class Page>
void PersonListPage<Page>::InitPage()
{
    list_.SetResultCallback(&ui::PageTrampoline<Page, &PersonListPage::OnSaveResult>::Call);
}

template <class Page>
void PersonListPage<Page>::OnSaveResult(int result)
{
    // The whole answer is handled on the UI thread, where the page's widgets and its save counters
    // are used.
    plat::RunOnUi(this, [this, result] {
        this->HideTip(TIP_PLEASE_WAIT);
        // 1 and 3 wrote the row (3: a terminal failed). The cards of the page shown are read again
        // once an edit may have changed one of them (saves may end in any order: while an edit's save
        // runs, every result reads them).
        const bool edited = editSaving_ && (result == 1 || result == 3);
        // Must follow the line that sets edited, since it may clear editSaving_. With an edit and
        // an add running, saves_ is 2: the first answer lowers it to 1 and leaves editSaving_ set,
        // so the second reads the cards again too, and only then is the flag cleared.
        if (saves_ > 0 && --saves_ == 0) editSaving_ = false;
        if (result == kSaveGone || result == kSaveChanged) {
            TellRefusedEdits();
        } else {
            if (edited && this->SearchStarted()) this->LoadCurrentPage();
            this->RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
        }
        // Tested again after TellRefusedEdits, which may have opened an editor and started a new
        // save: saves_ is then 1 and the edits just filed for that save survive.
        if (saves_ == 0) pendingEdits_.clear();  // every save has answered: no edit waits for its answer
    });
}

// A person as her edit knows her: read again by her customize id, her card showing what is stored,
// the editor on it, and after OK her save with her row as read; its answer comes later.
template <class Page>
class PersonListPage<Page>::StoredPerson final : public ui::StoredRecord {
public:
    StoredPerson(PersonListPage& page, uint32_t customizeId) : page_(page), id_(customizeId) {}

    // Has to run before Editor and Write, which work on the card_ and stamp_ it fills. ReadAgain
    // gives 1 for a row read and 0 for a row that no longer exists; any other value is reported as
    // a failure and leaves the card on the page.
    store::AsReadAnswer Read() override
    {
        const int rc = page_.list_.ReadAgain(id_, card_, stamp_);
        if (rc == 0) {
            page_.DropCard(id_);
            return {store::AsReadAnswer::kGone};
        }
        if (rc != 1) return store::AsReadAnswer::Failed(SQLITE_ERROR);
        // The list shows the same row the editor is about to open on.
        page_.ShowRead(card_);
        return {};
    }
    std::unique_ptr<ui::EditorFrame> Editor() override
    {
        auto editor = std::make_unique<CPersonInfoWndDlg>(page_.modes_.edit);
        editor->SetPersonData(card_.szDevPath, &card_.person, &card_.extra, card_.picture.data());
        return editor;
    }
    std::optional<store::AsReadAnswer> Write(ui::EditorFrame& editor) override
    {
        // The row goes along exactly as Read left it, stamp included, not as the editor changed
        // it; the editor's own values travel through HandTo.
        PersonAsRead asRead{stamp_, card_.person, card_.extra, card_.szPicPath, card_.szDevPath};
        // The ticket ties a late refusal to its edits: EditStored files them under it and
        // TellRefusedEdits looks them up by it. It must be set before asRead is moved away.
        asRead.ticket = ticket_ = ++page_.nextTicket_;
        page_.HandToSave(static_cast<CPersonInfoWndDlg&>(editor), std::move(asRead));
        return std::nullopt;  // the save answers (OnSaveResult)
    }
    ui::StoredEditTexts Texts() const override { return PersonTexts(); }
    static ui::StoredEditTexts PersonTexts() { return {.gone = ui::kPersonGone}; }
    unsigned Ticket() const { return ticket_; }

private:
    PersonListPage& page_;
    const uint32_t id_;
    PersonCard card_;
    std::string stamp_;
    unsigned ticket_ = 0;
};

// Opens the editor on a stored person; kept is empty for a row the operator opened and holds the
// earlier edits after a refused save. The record lives only for this call, so what the later
// answer needs, the ticket and the edits, is moved into pendingEdits_.
template <class Page>
void PersonListPage<Page>::EditStored(uint32_t customizeId, ui::FieldValues kept)
{
    StoredPerson record(*this, customizeId);
    ui::StoredEditEnd end =
        ui::EditStored(this, record, [this](ui::EditorFrame& editor) { return RunPersonEditor(editor); }, std::move(kept));
    if (end.kind == ui::StoredEditEnd::kPending) pendingEdits_[record.Ticket()] = std::move(end.edits);
    else if (end.kind == ui::StoredEditEnd::kFailed) this->RunTip(TIP_FAILED);
}

template <class Page>
void PersonListPage<Page>::TellRefusedEdits()
{
    // Her edits are taken first: an editor opened again runs modally, and other answers may come meanwhile.
    std::vector<std::pair<PersonSaver::RefusedEdit, ui::FieldValues>> refused;
    for (const PersonSaver::RefusedEdit& r : list_.TakeRefusedEdits()) {
        ui::FieldValues edits;
        // Without a filed entry the edits stay empty, and the editor would open on the stored row
        // alone.
        if (auto it = pendingEdits_.find(r.ticket); it != pendingEdits_.end()) {
            edits = std::move(it->second);
            pendingEdits_.erase(it);
        }
        refused.emplace_back(r, std::move(edits));
    }
    for (auto& [r, edits] : refused) {
        const bool gone = r.result == kSaveGone;
        // A person who is gone has nothing left to edit: the card leaves the page and only the
        // message follows. A changed one keeps the card, which EditStored refreshes when it reads
        // the row.
        if (gone) DropCard(r.customizeId);
        ui::TellStored(this, {gone ? store::AsReadAnswer::kGone : store::AsReadAnswer::kChanged}, StoredPerson::PersonTexts());
        // Her editor again, on what is stored now, with her edits (not over another editor of the page).
        if (!gone && !editing_) EditStored(r.customizeId, std::move(edits));
    }
}

// False means no new condition was set. A refused entry has shown its own message by then; a false
// from SetSearchCondition shows none here.
template <class Page>
bool PersonListPage<Page>::PrepareSearch()
{
    PersonSearch search;
    const LangKey refused = BuildListSearch(list_.IsVisitorList(), this->SearchPick(), this->SearchText(), search);
    if (!refused.Empty()) {
        ShowTipBox(this, refused);
        return false;
    }
    return list_.SetSearchCondition(search.stSearchCond, search.stSearchCondEx, search.dwSearchType);
}

template <class Page>
void PersonListPage<Page>::OnSearchPick(int index)
{
    // Ordinary entries are left to the base. The advanced entry opens its dialog at once, and
    // leaving that dialog without an answer keeps the search condition as it was.
    if (index != SEARCH_ADVANCED) {
        ui::ListPage<Page, PersonCard>::OnSearchPick(index);
        return;
    }
    _stSearchCondition cond;
    _stSearchConditionEx condEx;
    if (!RunAdvancedSearch(this, modes_.advanced, cond, condEx)) return;
    const int advanced = list_.IsVisitorList() ? ST_VISITOR_ADVANCED : ST_PERSON_ADVANCED;
    if (list_.SetSearchCondition(cond, condEx, advanced)) this->SearchAgain();
}

template <class Page>
void PersonListPage<Page>::OnAdd()
{
    CPersonInfoWndDlg editor(modes_.add);
    // An added person has no row as read, so nullopt is passed and the save does not count as an
    // edit.
    if (RunPersonEditor(editor) == plat::IDOK) HandToSave(editor, std::nullopt);
}

template <class Page>
void PersonListPage<Page>::OnOpenRow(int row)
{
    PersonCard held;
    // Only the id is taken from the card held; EditStored reads the row again, so an outdated card
    // is never what gets edited.
    if (this->RowItem(row, held)) EditStored(held.person.dwCustomizeID);
}

template <class Page>
int PersonListPage<Page>::RunPersonEditor(ui::EditorFrame& editor)
{
    // Save answers can arrive while the modal editor runs; TellRefusedEdits reads this flag so as
    // not to open a second editor on top.
    editing_ = true;
    const int answer = this->RunEditor(editor);
    editing_ = false;
    return answer;
}

template <class Page>
void PersonListPage<Page>::HandToSave(CPersonInfoWndDlg& editor, std::optional<PersonAsRead> asRead)
{
    this->RunTip(TIP_PLEASE_WAIT);
    // Looks at asRead before the next line moves it away, and keeps the flag set when an add
    // follows an edit still being saved.
    editSaving_ = editSaving_ || asRead.has_value();
    editor.HandTo(list_, std::move(asRead));
    // Counted before the save starts, so that its answer finds it in saves_. HandTo comes earlier
    // still, because StartSave needs the person in the list control.
    ++saves_;
    list_.StartSave();
}

template <class Page>
void PersonListPage<Page>::ShowRead(const PersonCard& card)
{
    // A person who is not on the page shown has no row to refresh.
    const int row = RowOf(card.person.dwCustomizeID);
    if (row < 0) return;
    // RowOf counts from 0 and ItemIndexOfRow from 1, hence row + 1; the number shown is again one
    // above the item index. Both the list's copy and the visible row are replaced, so that they do
    // not disagree.
    const int index = this->ItemIndexOfRow(row + 1);
    list_.PutRow(index, card);
    if (CShowInfo* view = this->RowView(row)) view->RewriteRow([&] { this->ShowRow(*view, card, index + 1); });
}

template <class Page>
void PersonListPage<Page>::DropCard(uint32_t customizeId)
{
    const int row = RowOf(customizeId);
    if (row < 0) return;
    list_.DropRow(this->ItemIndexOfRow(row + 1));
    if (CShowInfo* view = this->RowView(row)) view->ClearRow();
    // The boxes of the rows start at slot 1, so row 0 uses slot 1. Box and state are both cleared,
    // otherwise the tick would outlast the person.
    if (PNGButton* box = this->m_checkBoxes[row + 1]) {
        box->SetCheck(false);
        box->hide();
    }
    this->m_checkStates[row + 1] = 0;
}

// Finds the row on the current page by customize id, passing over rows that hold no item; -1 when
// the person is not among them.
template <class Page>
int PersonListPage<Page>::RowOf(uint32_t customizeId) const
{
    PersonCard card;
    for (int row = 0; row < this->m_nRowsPerPage; ++row)
        if (this->RowItem(row, card) && card.person.dwCustomizeID == customizeId) return row;
    return -1;
}

template <class Page>
void PersonListPage<Page>::OnDeleteDone(int result)
{
    ui::ListPage<Page, PersonCard>::OnDeleteDone(result);
    // 3: the persons left the table, but a terminal kept them.
    if (result == 3) this->SearchAgain(true);
}

template <class Page>
void PersonListPage<Page>::showEvent(QShowEvent* event)
{
    ui::ListPage<Page, PersonCard>::showEvent(event);
    // Reads the page again when the program shows it, as its rows may have changed meanwhile.
    // Spontaneous events come from the window system, for example on restoring a minimized window,
    // and are skipped, as is a page whose query is still running.
    if (!event->spontaneous() && this->SearchStarted() && !this->QueryPending()) this->LoadCurrentPage();
}

template <class Page>
bool PersonListPage<Page>::SearchedFirst()
{
    if (this->SearchStarted()) return true;
    ShowTipBox(this, LANG_KEY("Please search first", "TIPS"));
    return false;
}

template <class Page>
void PersonListPage<Page>::Export()
{
    if (!SearchedFirst()) return;
    CExportDlg dialog(list_.IsVisitorList() ? EXPORT_VISITORS : EXPORT_STAFF);
    const int selected = list_.GetSelectedCount();
    dialog.m_nRowCount = list_.GetItemCount();
    // With no row ticked the count covers the whole result: of 40 found, 3 ticked give 3 and none
    // ticked give 40.
    dialog.m_nShowCount = selected > 0 ? selected : dialog.m_nRowCount;
    this->RunEditor(dialog);
    // The dialog's answer is not looked at, so the ticks are cleared after a cancel too.
    list_.ClearSelection();
    this->ResetCheckBoxes(this->m_checkLayout);
    this->ShowCheckBoxes();
}

// The member definitions are in a source file, not the header, so each page type must be
// instantiated here; another one would compile elsewhere but fail to link.
template class PersonListPage<CPersonInfoMngDlg>;
template class PersonListPage<CVisitorInfoMngDlg>;

}  // namespace personnel
