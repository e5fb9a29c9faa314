#pragma once
// ui::ListPage<Page, Row>: the frame of a paged list page. A page is a small description (ListPageSpec:
// row kind, rows per page, where rows, check boxes, headers, separators, buttons, the search band and
// tips go, how the delete flow asks and answers) and the few members that differ: how a row is shown, what a search
// checks, which editor Add and a double-click open (MakeEditor; for a row that names a stored record,
// StoredRecordOf: the edit then reads the record as stored before its editor opens and writes it as
// it was read, ui/StoredEdit.h). The frame builds and places the windows, draws the grid,
// runs the search (pager hidden, rows cleared, check boxes reset, Please Wait, query), turns pages,
// runs the delete flow (count, confirmation, worker, result, reload), opens editors, and refreshes the
// rows after a window restore. It stands on CMyDialog and a ui::ListControl.
//
// Waiting. A search or a page turn starts its query at once, but the page shows that it waits (rows
// cleared, pager and check boxes hidden, Please Wait) only when the answer has not come within the
// wait delay (one display frame, SetWaitDelay): a quicker answer is written over the rows shown,
// only the cells that change are repainted, and the page ends exactly as it would after the wait.
// Until then the rows on screen are the old ones, and their check boxes, double-clicks and row
// buttons do nothing.
//
//   class CGroupInfoMngDlg : public ui::ListPage<CGroupInfoMngDlg, _stGroupItem>, ... {
//       CGroupInfoMngDlg() : ListPage(kSpec, *CGroupInfoMngControl::GetInstance()) {}
//       void ShowRow(CShowInfo& view, const _stGroupItem& g, int n) override { view.ShowDepartmentRow(g.szGroupInfo, n); }
//   };
//
// Ownership and threads. The page owns its windows; the controller is not owned and must outlive the
// page. The frame registers the page's callbacks with the controller (function pointers made by
// ui::PageCallbacksOf) and takes them back in its destructor. Callbacks run on the controller's
// workers: they copy what they are handed and post it to the UI thread, where it is applied only
// while the controller's query it belongs to is still the current one, so a slow older query never
// shows on the page. Everything else runs on the UI thread.
#include <QPixmap>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/Language.h"
#include "platform/win/Window.h"
#include "ui/EditorFrame.h"
#include "ui/MyDialog.h"
#include "ui/PageParts.h"
#include "ui/ShowInfo.h"
#include "ui/StoredEdit.h"
#include "ui/core/ListControl.h"
#include "ui/core/MemoryListControl.h"
#include "ui/core/PageCallbacks.h"
#include "ui/widgets/Timers.h"

class CColorStatic;
class CComboboxEx;
class CImageWnd;
class CMyButton;
class ColorEdit;

namespace ui {

struct ListColumn {
    int id = 0;  // the header label's control id
    LangKey text{};
    Coord x{}, w{};
};

// One button per row (the department page's DELETE), shown on the rows that hold an item.
struct ListRowButtons {
    LangKey text{};
    int picture = 0;
    std::vector<int> ids{};  // one per row
    Coord x{}, y{}, pitch{};  // top-left of row r's button: y + r * pitch
};

struct ListCheckBoxes {
    int layout = -1;  // CMyDialog::CreateCheckBoxes layout; -1: none
    Coord x{}, allY{}, rowY{}, rowPitch{};
    std::vector<double> rowYs{};  // when given: row r at rowYs[r] * H + rowY.px instead of the pitch
    bool allWhenPageTicked = false;  // the select-all box shows ticked when every row of the page is
};

// A search chooser with its text field (the account and person pages). The chooser starts at its first
// item; picking that item ("all") empties and disables the field, any other item enables it. The page
// reads both in PrepareSearch (SearchPick, SearchText).
struct ListSearchBand {
    std::vector<LangKey> items{};
    Coord comboX{}, comboY{};
    int comboWidth = 140;
    int visibleRows = 0;  // rows of the drop-down; 0: every item
    int editId = 9061;
    LangKey prompt{};
    Coord editX{}, editY{};
    int editWidth = 140;
    int maxBytes = 31;  // CP936 bytes the field takes
};

struct ListGrid {
    double bandX0 = 0.072, bandY0 = 0.103, bandX1 = 0.921, bandY1 = 0.14;  // header band, RGB(25,99,125)
    int lines = 15;  // row separators, 2 px RGB(11,37,58)
    double lineFirst = 0.184, linePitch = 0.044, lineX0 = 0.072, lineX1 = 0.92;
};

// The "Total" text under the rows: the text of key followed by the number found, white Arial bold,
// its top-left at (x, y); painted once a search has started.
struct ListTotal {
    LangKey text{};
    Coord x{0.07}, y{0.85, 18};
};

// Picture tiles in place of row views (the snapshot page): tile i (0 .. rowsPerPage - 1) at
// x + (i mod columns) * pitchX, y + (i div columns) * pitchY, w x h pixels, hidden until the page
// fills it; its caption label (id captionId + i, white Arial bold on the body colour) at the tile's
// place moved by captionDx, captionDy, captionW wide and captionH high. A double-click on a tile that
// holds an item opens it as a double-clicked row does (OnOpenRow).
struct ListTiles {
    int columns = 6;
    Coord x{}, y{}, pitchX{}, pitchY{};
    int w = 70, h = 80;
    int mode = 1;  // CImageWnd display mode
    int captionId = 1044;
    int captionDx = -24, captionDy = 80, captionW = 118;
    Coord captionH{0.036};
};

struct ListDeleteFlow {
    LangKey searchFirst{};      // box when no search ran yet (empty: no such rule)
    LangKey nothingSelected{};  // box when nothing is ticked (empty: the whole result is deleted)
    LangKey noData{};           // box when there is nothing to delete
    bool confirm = true;        // CWarningDlg with the number to delete
    bool successTip = true;
    std::vector<std::pair<int, LangKey>> failureBoxes{};  // a result with a box of its own, not the Failed tip
};

// A list that is a pop-up (900 x 620 and the like, fixedWidth x fixedHeight): the title band with its title
// (Arial 16 bold, white), dragged by the band; the body with its frame and the rule above the buttons at
// ruleY; a close button without text (picture 652) at (closeX, closeY) that ends the modal run through
// OnClose. Pages run it with plat::DoModal.
struct ListPopup {
    LangKey title{};
    int titleId = 0;
    int titleX = 15, titleW = 150;
    int closeId = 0;
    int closeX = 870, closeY = 15;
    int ruleY = 560;
};

struct ListPageSpec {
    int rowType = 0;
    int rowsPerPage = kRowsPerPage;  // up to kRowsPerPage rows, up to kMaxItemsPerPage tiles
    std::optional<ListTiles> tiles{};  // tiles instead of row views
    Coord rowX{0.104}, rowY{0.145}, rowPitch{0.044}, rowW{0.816}, rowH{0.036};
    std::vector<ListColumn> columns{};
    Coord columnY{0.104}, columnH{0.036};
    std::vector<Coord> separators{};  // x of each; CMyDialog::CreateColumnSeparators(n - 1)
    Coord separatorY{0.104};
    std::vector<ListButton> buttons{};
    std::optional<ListRowButtons> rowButtons{};
    std::optional<ListSearchBand> search{};
    ListCheckBoxes checkBoxes{};
    int pageButtonIds[5] = {IDC_PAGE_BUTTON_FIRST, IDC_PAGE_BUTTON_FIRST + 1, IDC_PAGE_BUTTON_FIRST + 2,
                            IDC_PAGE_BUTTON_FIRST + 3, IDC_PAGE_BUTTON_FIRST + 4};
    bool fixedPager = false;  // the 900-pixel pop-ups' pager places
    ListGrid grid{};
    bool tips = true;
    bool pleaseWaitTip = true;  // while a query runs
    bool pleaseWaitOnPage = true;  // also while a page of the result loads (else only for searches)
    bool noDataTip = true;      // when a query finds nothing
    Coord tipX{0.5, -152}, tipY{0.5, -74};
    int background = 611;   // bitmap stretched over the client (0: the plain body colour)
    int fixedWidth = 0, fixedHeight = 0;  // pop-up lists size themselves; pages are placed by the main window
    ListDeleteFlow deleteFlow{};
    bool clearSelectionOnSearch = true;
    std::optional<ListTotal> total{};
    std::optional<ListPopup> popup{};
};

class ListPageFrame : public plat::Window, public CMyDialog {
public:
    ListPageFrame(const ListPageSpec& spec, ListControlBase& control);
    ~ListPageFrame() override;

    // The flows (UI thread).
    void Search();           // PrepareSearch, then a new search
    // The held query again (after a delete); no PrepareSearch. keepSelection: the ticks stay, also
    // those of rows the search no longer finds.
    void SearchAgain(bool keepSelection = false);
    void LoadCurrentPage() override;
    void OnDelete();         // the DELETE button
    void StartDelete(std::function<int()> work);  // Please Wait, work on a worker, then OnDeleteDone
    // Please Wait, work on a worker, then done(result) on the UI thread (the save of a page). False
    // when the worker could not start (done(2) follows).
    bool RunJob(const std::string& name, std::function<int()> work, std::function<void(int)> done);
    // The same for a job that the controller starts itself (start: its StartJob's answer).
    bool AwaitJob(const std::function<bool()>& start, std::function<void(int)> done);
    int RunEditor(EditorFrame& editor);           // modal; OnEditorDone after OK
    // The edit of a stored record in the page's editors (ui::EditStored, each round through RunEditor):
    // the Failed tip when it could not be read or written, and the rows searched again when it is
    // stored no more.
    StoredEditEnd EditStoredRecord(StoredRecord& record);
    void RefreshRows();      // the rows of the page shown again, from the controller (window restore)
    // Shows the first count columns of the description only: the headings after them and the separators
    // before those are hidden, and the header band and row lines end as far after the last column
    // shown as they end after the last column (a page whose rows leave columns out).
    void ShowColumns(int count);
    // Takes the page's callbacks back from the controller; when it returns, none runs or will run.
    void Detach();
    // Gives them to the controller again (after Detach, or after another user of the controller took them).
    void Attach();

    // How long a query may run before its page shows the waiting state, in ms (0: at once); for the
    // queries started from then on, on every list page. One display frame unless set.
    static void SetWaitDelay(int ms);
    // A query of the page has not been answered yet (its status not applied).
    bool QueryPending() const { return pending_ != Pending::None; }

    const ListPageSpec& Spec() const { return spec_; }
    int Total() const { return total_; }
    bool SearchStarted() const { return searchStarted_; }
    // The "Total" text as painted (ANSI); empty when the page has none or no search started yet.
    std::string TotalText() const;
    CMyButton* Button(int id) const;
    CMyButton* RowButton(int row) const;
    // The tiles and their captions (null without tiles or past the last).
    CImageWnd* Tile(int i) const;
    CColorStatic* TileCaption(int i) const;
    // Row views and tiles emptied (tiles hidden).
    void ClearRows() override;
    CMyButton* CloseButton() const { return closeButton_; }
    // The search band (null without one): the chooser's index and the field's text (ANSI).
    CComboboxEx* SearchCombo() const { return searchCombo_; }
    ColorEdit* SearchEdit() const { return searchEdit_; }
    int SearchPick() const;
    std::string SearchText() const;

    // Window and CMyDialog handlers.
    void OnInitDialog() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;
    void InitLabels() override;
    void DrawGrid(QPainter& p) override;
    void ShowCheckBoxes() override;
    void RestoreCheckMarks() override;
    bool TurnPage(int button) override;
    void OnCheckBox(int index) override;
    unsigned QueryGeneration() const override;

    // Bodies of the page callbacks (any thread).
    void OnPageCount(int total);
    void OnPageStatus(int status);
    void OnPageResult(int result);
    void OnListChanged();

protected:
    // What pages override.
    virtual PageCallbacks Callbacks() = 0;
    virtual void InitPage() {}                    // after the frame's windows exist
    virtual void LayoutPage(int w, int h) {}      // after the frame placed its windows
    virtual bool PrepareSearch() { return true; } // check the search fields, set the controller's query
    virtual void OnAdd() {}
    virtual void OnOpenRow(int row) {}            // a double-click on a row that holds an item
    virtual void OnRowButton(int row) {}
    virtual void OnPageCommand(int id) {}         // buttons with ListAction::Command
    virtual void OnSearchPick(int index);         // the search chooser was picked (field enabled or not)
    virtual void OnDeleteDone(int result);        // tip or box, and the search again on success
    virtual void OnEditorDone(int result) {}      // the editor saved with this result
    virtual void OnRefresh() { SearchAgain(); }
    // A pop-up's close button: the modal run ends with IDCANCEL.
    virtual void OnClose() { EndDialog(plat::IDCANCEL); }
    // The controller's list changed by itself (UI thread): shown again from page 1.
    virtual void OnControllerListChanged() { SearchAgain(); }

    ListControlBase& control_;

    // UI thread: a row of the pending query arrives at its place (the rows it leaves out are cleared
    // when its status comes).
    void RowArrives(unsigned slot);

private:
    enum class Pending { None, Search, Turn, Load };  // Load: a page asked for by the page itself
    void StartPageQuery(Pending kind);
    void BeginPending(Pending kind);
    void EnterWait();
    void BeginAnswer();
    void EndPending(int status);
    bool RowsStale() const;
    void ClearTiles();
    void SettleCheckBoxes(bool all);

    void ApplyCount(int total);
    void ApplyStatus(int status);
    void UpdateTotalText();
    QRect TotalRect() const;
    void ShowRowButtons();
    void CreatePopupChrome();
    void ResetAllCheckBoxes();
    void Place(int w, int h);

    ListPageSpec spec_;
    PageButtons buttons_;
    std::vector<CMyButton*> rowButtons_;
    std::vector<CImageWnd*> tiles_;
    std::vector<CColorStatic*> captions_;
    CMyButton* closeButton_ = nullptr;
    CComboboxEx* searchCombo_ = nullptr;
    ColorEdit* searchEdit_ = nullptr;
    std::function<void(int)> onJobDone_;
    int total_ = 0;
    int shownColumns_ = -1;  // -1: all
    bool searchStarted_ = false;
    Pending pending_ = Pending::None;
    bool waitShown_ = false;  // the pending query's waiting state is on screen
    bool answered_ = false;   // the pending query's first answer has been applied
    unsigned rowsArrived_ = 0;  // bit r: row r of the pending query was written
    widgets::WidgetTimer waitTimer_;
};

template <class Page, class Row>
class ListPage : public ListPageFrame {
public:
    template <class Key>
    ListPage(const ListPageSpec& spec, ListControl<Row, Key>& control)
        : ListPageFrame(spec, control), rowAt_([&control](int index, Row& row) { return control.RowAt(index, row); })
    {
    }
    template <class Key>
    ListPage(const ListPageSpec& spec, MemoryListControl<Row, Key>& control)
        : ListPageFrame(spec, control), rowAt_([&control](int index, Row& row) { return control.ItemAt(index, row); })
    {
    }
    ~ListPage() override
    {
        Detach();
        if (self_) PageInstance<Page>::Clear(self_);
    }

    void OnInitDialog() override
    {
        self_ = static_cast<Page*>(this);
        PageInstance<Page>::Set(self_);
        ListPageFrame::OnInitDialog();
    }
    // The row callback's body (any thread): a copy of the row goes to the UI thread.
    void OnPageRow(unsigned row, int itemNumber, const void* item)
    {
        if (!item) return;
        PostItem(row, itemNumber, *static_cast<const Row*>(item), [this, itemNumber](unsigned slot, const Row& r) {
            RowArrives(slot);
            if (CShowInfo* view = RowView(slot)) {
                view->RewriteRow([&] { ShowRow(*view, r, itemNumber); });
            } else if (CImageWnd* tile = Tile(static_cast<int>(slot))) {
                ShowTile(*tile, *TileCaption(static_cast<int>(slot)), r);
            }
        });
    }

protected:
    // UI thread: one item on its row view (what it does not write ends empty, as after ClearRow).
    virtual void ShowRow(CShowInfo& view, const Row& row, int itemNumber) {}
    // UI thread: one item on its tile and caption (emptied and hidden before); the page shows the tile.
    virtual void ShowTile(CImageWnd& tile, CColorStatic& caption, const Row& row) {}
    // A copy of the item of row (0-based) of the page shown; false when there is none.
    bool RowItem(int row, Row& out) const { return rowAt_(ItemIndexOfRow(row + 1), out); }
    // The page's editor: for a copy of the row double-clicked, or for Add (row null); none by default.
    virtual std::unique_ptr<EditorFrame> MakeEditor(const Row* row) { return nullptr; }
    // The stored record a row's editor edits (its Editor the page's editor on the record as read, its
    // Write the answer of the editor's save); null: the editor opens on the row's copy (MakeEditor).
    virtual std::unique_ptr<StoredRecord> StoredRecordOf(const Row& row) { return nullptr; }

    void OnAdd() override
    {
        if (auto editor = MakeEditor(nullptr)) RunEditor(*editor);
    }
    void OnOpenRow(int row) override
    {
        Row copy{};
        if (!RowItem(row, copy)) return;
        if (std::unique_ptr<StoredRecord> record = StoredRecordOf(copy)) {
            EditStoredRecord(*record);
            return;
        }
        if (auto editor = MakeEditor(&copy)) RunEditor(*editor);
    }
    PageCallbacks Callbacks() override { return PageCallbacksOf<Page>(); }

private:
    std::function<bool(int, Row&)> rowAt_;
    Page* self_ = nullptr;
};

}  // namespace ui
