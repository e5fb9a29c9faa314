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

ui::ListPageSpec PersonCardSpec(bool visitors, int comboX, int editX, int editId)
{
    const ui::Coord bandY{0.086, -29};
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
    plat::RunOnUi(this, [this, result] {
        this->HideTip(TIP_PLEASE_WAIT);
        // 1 and 3 wrote the row (3: a terminal failed). The cards of the page shown are read again
        // once an edit may have changed one of them (saves may end in any order: while an edit's save
        // runs, every result reads them).
        const bool edited = editSaving_ && (result == 1 || result == 3);
        if (saves_ > 0 && --saves_ == 0) editSaving_ = false;
        if (result == kSaveGone || result == kSaveChanged) {
            TellRefusedEdits();
            return;
        }
        if (edited && this->SearchStarted()) this->LoadCurrentPage();
        this->RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
    });
}

template <class Page>
void PersonListPage<Page>::TellRefusedEdits()
{
    for (const PersonSaver::RefusedEdit& refused : list_.TakeRefusedEdits()) {
        const int row = RowOf(refused.customizeId);
        if (refused.result == kSaveGone) {
            if (row >= 0) Gone(row);
            else ShowTipBox(this, ui::kPersonGone);
            continue;
        }
        ShowTipBox(this, LANG_KEY("The record was changed elsewhere", "PERSONNEL INFO"));
        // Her editor again, on what is stored now (not over another editor of the page).
        PersonCard card;
        std::string stamp;
        if (editing_) continue;
        if (row >= 0) {
            if (ReadRowAgain(row, card, stamp)) Edit(modes_.edit, &card, &stamp);
        } else if (list_.ReadAgain(refused.customizeId, card, stamp) == 1) {
            Edit(modes_.edit, &card, &stamp);
        }
    }
}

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
    Edit(modes_.add, nullptr);
}

template <class Page>
void PersonListPage<Page>::OnOpenRow(int row)
{
    PersonCard card;
    std::string stamp;
    if (ReadRowAgain(row, card, stamp)) Edit(modes_.edit, &card, &stamp);
}

template <class Page>
bool PersonListPage<Page>::ReadRowAgain(int row, PersonCard& card, std::string& stamp)
{
    PersonCard held;
    if (!this->RowItem(row, held)) return false;
    const int rc = list_.ReadAgain(held.person.dwCustomizeID, card, stamp);
    if (rc != 1) {
        if (rc == 0) Gone(row);
        else this->RunTip(TIP_FAILED);
        return false;
    }
    const int index = this->ItemIndexOfRow(row + 1);
    list_.PutRow(index, card);
    if (CShowInfo* view = this->RowView(row)) view->RewriteRow([&] { this->ShowRow(*view, card, index + 1); });
    return true;
}

template <class Page>
void PersonListPage<Page>::Gone(int row)
{
    list_.DropRow(this->ItemIndexOfRow(row + 1));
    if (CShowInfo* view = this->RowView(row)) view->ClearRow();
    if (PNGButton* box = this->m_checkBoxes[row + 1]) {
        box->SetCheck(false);
        box->hide();
    }
    this->m_checkStates[row + 1] = 0;
    ShowTipBox(this, ui::kPersonGone);
}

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
void PersonListPage<Page>::Edit(int mode, const PersonCard* card, const std::string* stamp)
{
    CPersonInfoWndDlg editor(mode);
    if (card) editor.SetPersonData(card->szDevPath, &card->person, &card->extra, card->picture.data());
    editing_ = true;
    const int answer = this->RunEditor(editor);
    editing_ = false;
    if (answer != plat::IDOK) return;
    this->RunTip(TIP_PLEASE_WAIT);
    editor.HandTo(list_, stamp ? std::optional<std::string>(*stamp) : std::nullopt);
    ++saves_;
    editSaving_ = editSaving_ || card != nullptr;
    list_.StartSave();
}

template <class Page>
void PersonListPage<Page>::showEvent(QShowEvent* event)
{
    ui::ListPage<Page, PersonCard>::showEvent(event);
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
    dialog.m_nShowCount = selected > 0 ? selected : dialog.m_nRowCount;
    this->RunEditor(dialog);
    list_.ClearSelection();
    this->ResetCheckBoxes(this->m_checkLayout);
    this->ShowCheckBoxes();
}

template class PersonListPage<CPersonInfoMngDlg>;
template class PersonListPage<CVisitorInfoMngDlg>;

}  // namespace personnel
