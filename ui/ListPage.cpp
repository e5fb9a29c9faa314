/*
 * Runs a paged list page: makes its windows from a spec, places them by fractions of the client
 * size, and carries searches, page turns, deletes and edits between the user and a list
 * controller. A query begins in BeginPending, is answered by a count, rows and a status, and ends
 * in EndPending when the status is applied. In between, pending_, waitShown_, answered_ and
 * rowsArrived_ together tell whether the rows on screen are old, cleared or partly rewritten. Jobs
 * such as a delete report by a separate path, through onJobDone_.
 */
#include "ui/ListPage.h"

#include <QPainter>

#include "platform/win/Fonts.h"
#include "platform/win/Pictures.h"
#include "platform/win/Window.h"
#include "ui/EditorFrame.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace ui {
namespace {
const QColor kBody(19, 60, 91), kBand(25, 99, 125), kRowLine(11, 37, 58);
// Shared by the list pages and read when a query begins, so a change does not touch a delay that
// is already running.
int g_waitDelayMs = 16;
}  // namespace

void ListPageFrame::SetWaitDelay(int ms)
{
    g_waitDelayMs = std::max(0, ms);
}

ListPageFrame::ListPageFrame(const ListPageSpec& spec, ListControlBase& control) : control_(control), spec_(spec)
{
    // The clamped number sizes the row or tile windows, the pager arithmetic and the page queries
    // alike, so they cannot disagree. A spec with 0 rows gets 1.
    m_nRowsPerPage = std::clamp(spec.rowsPerPage, 1, spec.tiles ? kMaxItemsPerPage : kRowsPerPage);
}

ListPageFrame::~ListPageFrame()
{
    // ListPage detaches in its own destructor, before it clears its page instance; this call
    // covers a class built on the frame directly.
    Detach();
}

void ListPageFrame::Detach()
{
    control_.SetPageCallbacks({});
}

void ListPageFrame::Attach()
{
    control_.SetPageCallbacks(Callbacks());
}

void ListPageFrame::OnInitDialog()
{
    SetOwner(this);
    SetControl(&control_);
    InitLabels();
    // With tiles the condition fails at once and no row view is made; without them the next loop
    // does nothing. ListPage::OnPageRow relies on this when it turns to the tile because a slot
    // has no row view.
    for (int i = 0; i < m_nRowsPerPage && !spec_.tiles; ++i) {
        m_rows[i] = new CShowInfo(i, spec_.rowType);
        m_rows[i]->Create(this);
        m_rows[i]->show();
    }
    for (int i = 0; i < m_nRowsPerPage && spec_.tiles; ++i) {
        auto* tile = new CImageWnd(spec_.tiles->mode, this);
        tile->m_nIndex = i;
        tile->hide();  // its double-click comes as a row's (OnMessage)
        tiles_.push_back(tile);
        auto* caption = new CColorStatic(this);
        Bind(spec_.tiles->captionId + i, caption);
        caption->setFont(plat::MakeFont("Arial", -20, 700));
        caption->SetColors(Qt::white, kBody);
        caption->setAlignment(Qt::AlignCenter);
        captions_.push_back(caption);
    }
    buttons_.Create(this, spec_.buttons);
    if (spec_.rowButtons) {
        const ListRowButtons& r = *spec_.rowButtons;
        // The shorter of the page size and the id list decides, since each button must be bound to
        // an id of its own.
        for (int i = 0; i < m_nRowsPerPage && i < static_cast<int>(r.ids.size()); ++i) {
            auto* button = new CMyButton(this);
            Bind(r.ids[i], button);
            InitPageButton(button, GetLangText(r.text).c_str(), 16, r.picture, false, 1.5);
            rowButtons_.push_back(button);
        }
    }
    if (spec_.search) {
        const ListSearchBand& b = *spec_.search;
        searchCombo_ = new CComboboxEx(this);
        searchCombo_->SetStyle(b.comboWidth, 3);
        searchCombo_->SetVisibleRows(b.visibleRows > 0 ? b.visibleRows : static_cast<int>(b.items.size()));
        for (LangKey item : b.items) searchCombo_->AddString(GetLangText(item).c_str());
        searchCombo_->SetCurSel(0);
        searchCombo_->SetNotifyWindow(this, 0);
        searchEdit_ = new ColorEdit;
        CreateInputEdit(searchEdit_, b.editId, b.editWidth, QColor(5, 62, 92), QColor(50, 147, 203),
                        GetLangText(b.prompt).c_str());
        LimitEditText(searchEdit_, b.maxBytes);
        // The chooser stands on item 0, for which OnSearchPick keeps the field disabled; the first
        // state is set here to agree with that.
        searchEdit_->setEnabled(false);
    }
    if (spec_.popup) CreatePopupChrome();
    CreatePager(spec_.pageButtonIds);
    if (spec_.checkBoxes.layout >= 0) CreateCheckBoxes(spec_.checkBoxes.layout);
    if (spec_.tips) CreateTipWindows();
    if (!spec_.separators.empty()) CreateColumnSeparators(static_cast<int>(spec_.separators.size()) - 1);
    // Registered after the row views, tiles and check boxes exist, because answers write to them,
    // and before InitPage, so that a search started there is answered.
    control_.SetPageCallbacks(Callbacks());
    FilterEnterEscapeKeys(this);
    InitPage();
    if (spec_.fixedWidth > 0) {
        resize(spec_.fixedWidth, spec_.fixedHeight);
        plat::CentreOn(this, parentWidget());
    }
    // Size events that came before the windows existed were dropped by OnSize, so the layout is
    // run here once. A page still without a size waits for its next size event.
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

// The title and close button stand at fixed pixels and are placed here once; Place does not move
// them. spec_.popup must be set.
void ListPageFrame::CreatePopupChrome()
{
    const ListPopup& pop = *spec_.popup;
    CColorStatic* title = LabelD(2);
    Bind(pop.titleId, title);
    title->setFont(plat::MakeFont("Arial", -16, 700));
    title->SetColors(Qt::white, QColor(73, 188, 255));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setText(AnsiToQString(GetLangText(pop.title)));
    title->setGeometry(pop.titleX, 0, pop.titleW, 50);
    closeButton_ = new CMyButton(this);
    Bind(pop.closeId, closeButton_);
    InitPageButton(closeButton_, "", 16, 652, true, 0.3);
    closeButton_->MoveTo(pop.closeX, pop.closeY);
    HitTestTitleBand(this);
}

void ListPageFrame::InitLabels()
{
    m_fonts[0] = plat::MakeFont("Arial", -20, 700);
    for (size_t i = 0; i < spec_.columns.size(); ++i) {
        CColorStatic* label = Label(static_cast<int>(i));
        if (!label) continue;
        Bind(spec_.columns[i].id, label);
        label->setFont(m_fonts[0]);
        label->SetColors(Qt::white, kBand);
        label->setAlignment(Qt::AlignCenter);
        label->setText(AnsiToQString(GetLangText(spec_.columns[i].text)));
    }
}

// ---- layout and painting -------------------------------------------------------------------------

void ListPageFrame::OnSize(int w, int h)
{
    // Place uses the search chooser and field without a null test, so an event that comes before
    // OnInitDialog has made them must end here.
    if (!m_pPrevious) return;  // before the initialisation
    Place(w, h);
    LayoutPage(w, h);
}

// Computes every place afresh from the spec, so it can be repeated at will; ShowColumns uses it
// that way. A Coord is a fraction of the extent plus pixels: {0.5, -152} in a width of 1000 gives
// 348. Step adds the pitch i times, so row 2 with the default spec starts at 0.145 + 2 * 0.044 =
// 0.233 of the height.
void ListPageFrame::Place(int w, int h)
{
    const ListPageSpec& s = spec_;
    for (int i = 0; i < m_nRowsPerPage; ++i)
        if (CShowInfo* row = RowView(i))
            row->MoveWindow(s.rowX.Of(w), s.rowY.Step(s.rowPitch, i).Of(h), s.rowW.Of(w), s.rowH.Of(h));
    if (s.tiles)
        for (size_t i = 0; i < tiles_.size(); ++i) {
            const ListTiles& t = *s.tiles;
            const int column = static_cast<int>(i) % t.columns, line = static_cast<int>(i) / t.columns;
            const int x = t.x.Step(t.pitchX, column).Of(w), y = t.y.Step(t.pitchY, line).Of(h);
            tiles_[i]->setGeometry(x, y, t.w, t.h);
            // The caption moves with its tile. By default it is 118 wide and starts 24 to the left
            // of a tile 70 wide, so it reaches 24 past either side.
            captions_[i]->setGeometry(x + t.captionDx, y + t.captionDy, t.captionW, t.captionH.Of(h));
        }
    const int shown = shownColumns_ < 0 ? static_cast<int>(s.columns.size()) : shownColumns_;
    for (size_t i = 0; i < s.columns.size(); ++i)
        if (CColorStatic* label = Label(static_cast<int>(i))) {
            label->setGeometry(s.columns[i].x.Of(w), s.columnY.Of(h), s.columns[i].w.Of(w), s.columnH.Of(h));
            label->setVisible(static_cast<int>(i) < shown);
        }
    for (size_t i = 0; i < s.separators.size() && i < 7; ++i)
        if (m_separators[i]) {
            m_separators[i]->move(s.separators[i].Of(w), s.separatorY.Of(h));
            // Separator i stands between columns i and i + 1 and needs both of them: with 3
            // columns shown, separators 0 and 1 stay and separator 2 goes.
            m_separators[i]->setVisible(static_cast<int>(i) + 1 < shown);
        }
    buttons_.Place(w, h);
    if (s.search) {
        searchCombo_->move(s.search->comboX.Of(w), s.search->comboY.Of(h));
        searchEdit_->move(s.search->editX.Of(w), s.search->editY.Of(h));
    }
    if (s.rowButtons)
        for (size_t i = 0; i < rowButtons_.size(); ++i)
            rowButtons_[i]->MoveTo(s.rowButtons->x.Of(w), s.rowButtons->y.Step(s.rowButtons->pitch, int(i)).Of(h));
    const ListCheckBoxes& c = s.checkBoxes;
    for (int k = 0; k <= CheckRows(); ++k) {
        if (!m_checkBoxes[k]) continue;
        // Box 0 is the select-all box and box k belongs to row k - 1. A row beyond the end of
        // rowYs falls back to the pitch: with two entries given, box 3 goes to rowY + 2 *
        // rowPitch.
        int y = k == 0 ? c.allY.Of(h)
                : k - 1 < static_cast<int>(c.rowYs.size()) ? Coord{c.rowYs[k - 1], c.rowY.px}.Of(h)
                                                           : c.rowY.Step(c.rowPitch, k - 1).Of(h);
        m_checkBoxes[k]->move(c.x.Of(w), y);
    }
    for (PNGStatic* tip : m_tips)
        if (tip) tip->move(s.tipX.Of(w), s.tipY.Of(h));
    if (s.fixedPager) LayoutPagerFixed();
    else LayoutPager(0, 0, w, h);
}

void ListPageFrame::OnPaint(QPainter& p)
{
    if (spec_.popup) PaintPopupFrame(this, p, spec_.popup->ruleY);
    else PaintPageBackground(p, *this, spec_.background, kBody);
    DrawGrid(p);
}

void ListPageFrame::ShowColumns(int count)
{
    // Before the page has a width the count is just stored, and the first OnSize applies it.
    shownColumns_ = count;
    if (width() > 0) Place(width(), height());
    update();
}

void ListPageFrame::DrawGrid(QPainter& p)
{
    const ListGrid& g = spec_.grid;
    const double w = width(), h = height();
    auto t = [](double v) { return plat::Trunc(v); };
    // Columns left out take their part of the band and of the row lines with them.
    const auto& columns = spec_.columns;
    // The distance from the right edge of the last column shown to that of the last column
    // described. If these are 700 and 920 in a width of 1000, cut is 220, and the default band
    // ends at 921 - 220 = 701.
    const double cut = shownColumns_ > 0 && shownColumns_ < static_cast<int>(columns.size())
                           ? columns.back().x.Of(int(w)) + columns.back().w.Of(int(w)) -
                                 (columns[shownColumns_ - 1].x.Of(int(w)) + columns[shownColumns_ - 1].w.Of(int(w)))
                           : 0;
    // A QRect made from two points includes the second one, so 1 is taken off to keep the right
    // and bottom edges exclusive.
    p.fillRect(QRect(QPoint(t(g.bandX0 * w), t(g.bandY0 * h)), QPoint(t(g.bandX1 * w - cut) - 1, t(g.bandY1 * h) - 1)), kBand);
    p.setPen(QPen(kRowLine, 2));
    for (int i = 0; i < g.lines; ++i) {
        // Each line is computed from the first rather than from its rounded neighbour, so rounding
        // does not add up. The fifteenth default line lies at 0.184 + 14 * 0.044 = 0.8 of the
        // height.
        int y = t((g.lineFirst + g.linePitch * i) * h);
        p.drawLine(t(g.lineX0 * w), y, t(g.lineX1 * w - cut), y);
    }
    const std::string total = TotalText();
    if (!total.empty()) {
        p.setFont(plat::MakeFont("Arial", -20, 700));
        p.setPen(Qt::white);
        p.drawText(TotalRect(), Qt::AlignLeft | Qt::AlignTop, AnsiToQString(total));
    }
}

std::string ListPageFrame::TotalText() const
{
    // The empty string makes DrawGrid draw nothing. A search that found nothing still gives the
    // text with 0.
    if (!spec_.total || !searchStarted_) return {};
    return GetLangText(spec_.total->text) + std::to_string(total_);
}

// ---- search and paging ---------------------------------------------------------------------------

void ListPageFrame::Search()
{
    // When PrepareSearch refuses, the list, its total and its selection stay as they are.
    if (!PrepareSearch()) return;
    SearchAgain();
}

void ListPageFrame::SearchAgain(bool keepSelection)
{
    // What the search means is in force at once (page 1, no total, no selection); what it looks like
    // waits for the answer or the delay.
    searchStarted_ = true;
    total_ = 0;
    m_pager.pageCount = 0;
    m_pager.currentPage = 1;
    // Must come before StartSearch: the answers are judged by the pending state, and BeginAnswer
    // ignores them while pending_ is None. With a delay of 0 this call also clears the page before
    // the query goes out.
    BeginPending(Pending::Search);
    if (spec_.clearSelectionOnSearch && !keepSelection) control_.ClearSelection();
    control_.StartSearch(m_nRowsPerPage);
}

void ListPageFrame::LoadCurrentPage()
{
    // As a Load the query leaves the rows, boxes and pager alone, in EnterWait as well as in
    // EndPending; the new rows are written over the old.
    StartPageQuery(Pending::Load);
}

// Returns false when no query was started: the button led to no page, or a search is unanswered
// and its wait not yet shown.
bool ListPageFrame::TurnPage(int button)
{
    // Until a search answers, the pager on screen is the one of the search before.
    if (pending_ == Pending::Search && RowsStale()) return false;
    if (!OnPagerButton(button)) return false;
    UpdatePageNumbers();
    BeginQuery();
    StartPageQuery(Pending::Turn);
    return true;
}

void ListPageFrame::StartPageQuery(Pending kind)
{
    BeginPending(kind);
    control_.StartPage(m_pager.FirstItem(m_nRowsPerPage), m_nRowsPerPage);
    ShowRowButtons();
}

void ListPageFrame::BeginPending(Pending kind)
{
    pending_ = kind;
    waitShown_ = false;
    answered_ = false;
    rowsArrived_ = 0;
    // The timer of a query that this one replaces would otherwise show the wait too early, on the
    // new query's account.
    waitTimer_.Kill();
    if (g_waitDelayMs <= 0) EnterWait();
    else waitTimer_.Set(g_waitDelayMs, false, [this] { EnterWait(); });
}

void ListPageFrame::EnterWait()
{
    // From here on the old rows are gone, so RowsStale turns false and BeginAnswer has nothing
    // left to clear.
    waitShown_ = true;
    // A search shows the tip whenever the spec has one; a page turn or load needs pleaseWaitOnPage
    // as well.
    const bool tip = spec_.pleaseWaitTip && (pending_ == Pending::Search || spec_.pleaseWaitOnPage);
    if (pending_ == Pending::Search) {
        UpdateTotalText();
        HidePager();
        ClearPageMarks();
        ClearRows();
        ResetAllCheckBoxes();
        ShowRowButtons();
    } else if (pending_ == Pending::Turn) {
        // A turn keeps the pager and total, which still hold, and resets just the boxes that the
        // layout names; ticks of items selected earlier are then restored for the new page.
        ResetCheckBoxes(m_checkLayout);
        ShowCheckBoxes();
        RestoreCheckMarks();
        ClearRows();
    }
    if (tip) RunTip(TIP_PLEASE_WAIT);
}

bool ListPageFrame::RowsStale() const
{
    // Stays true while the rows of a quick answer are being written, until EndPending. The pager
    // may already be on the new page, so a click on an old row would reach another item.
    return (pending_ == Pending::Search || pending_ == Pending::Turn) && !waitShown_;
}

void ListPageFrame::BeginAnswer()
{
    // The count, each row and the status all come through here, and the first one does the work.
    // After the wait was shown there is nothing to prepare.
    if (pending_ == Pending::None || waitShown_ || answered_) return;
    answered_ = true;
    // Otherwise EnterWait could still fire and clear rows that the answer has already written.
    waitTimer_.Kill();
    // Tiles are shown afresh, as after the wait; row views are written over (RewriteRow).
    if (pending_ != Pending::Load) ClearTiles();
}

void ListPageFrame::RowArrives(unsigned slot)
{
    BeginAnswer();
    // Slot 3 sets bit 3, value 8. A shift by 32 or more is undefined for a 32-bit unsigned, so
    // higher slots are not recorded.
    if (slot < 32) rowsArrived_ |= 1u << slot;
}

void ListPageFrame::EndPending(int status)
{
    if (pending_ == Pending::None) return;
    BeginAnswer();  // a query answered by its status alone
    waitTimer_.Kill();
    // Applies to a quick answer. If a turn to a page of 15 rows brings 4, bits 0 to 3 are set and
    // rows 4 to 14 still show the old page, so they are cleared here.
    if (!waitShown_ && pending_ != Pending::Load) {
        // What the waiting state would have cleared and the answer did not write again.
        for (int r = 0; r < m_nRowsPerPage; ++r)
            if (CShowInfo* view = RowView(r); view && !(rowsArrived_ & (1u << r))) view->ClearRow();
        SettleCheckBoxes(pending_ == Pending::Search);
        // Without a finished status no count may have come to replace the old pager and total, so
        // both are brought up to date here.
        if (pending_ == Pending::Search && status != PAGE_STATUS_FINISHED) {
            HidePager();
            UpdateTotalText();
        }
    }
    // A row's buttons stand only beside an item, whether or not the wait was shown.
    if (pending_ != Pending::Load) ShowRowButtons();
    // Last step: RowsStale and QueryPending turn false, and clicks on the rows count again.
    pending_ = Pending::None;
}

void ListPageFrame::SettleCheckBoxes(bool all)
{
    // The boxes as the waiting state's reset and the answer leave them, each changed only where it
    // differs (a box is not hidden to be shown again): a box shows on a row that holds an item (the
    // select-all box when anything was found), ticked when its item is selected.
    const int count = control_.GetItemCount();
    for (int k = 0; k <= 16; ++k) {
        if (!all && !checkboxes::Resets(m_checkLayout, k)) continue;
        PNGButton* box = m_checkBoxes[k];
        const int index = ItemIndexOfRow(k);
        const bool holds = box && count > 0 &&
                           (k == 0 || (k <= CheckRows() && index < count && control_.IsItemValid(index)));
        // Box 0 ends unticked here, as no single item stands behind it; for a finished query
        // ApplyStatus calls RestoreCheckMarks afterwards, which may tick it again.
        const int state = k > 0 && holds && control_.IsItemSelected(index) ? 1 : 0;
        if (box && m_checkStates[k] != state) box->SetCheck(state != 0);
        m_checkStates[k] = state;
        if (box) box->setVisible(holds);
    }
}

void ListPageFrame::OnCheckBox(int index)
{
    // The tick would go to the item now at this place, not to the one the user still sees.
    if (RowsStale()) return;
    CMyDialog::OnCheckBox(index);
}

void ListPageFrame::RefreshRows()
{
    // No query is pending on this account, so EndPending will not clear leftover rows; they must
    // be emptied before the controller writes them again.
    ClearRows();
    control_.RefreshPageRows();
}

void ListPageFrame::ResetAllCheckBoxes()
{
    for (int i = 0; i <= 16; ++i) {
        if (m_checkBoxes[i] && m_checkStates[i]) m_checkBoxes[i]->SetCheck(false);  // the look follows the state
        m_checkStates[i] = 0;
        if (m_checkBoxes[i]) m_checkBoxes[i]->hide();
    }
}

void ListPageFrame::ShowCheckBoxes()
{
    CMyDialog::ShowCheckBoxes();
    ShowRowButtons();
}

void ListPageFrame::RestoreCheckMarks()
{
    CMyDialog::RestoreCheckMarks();
    if (!spec_.checkBoxes.allWhenPageTicked) return;
    // One unticked row is enough to leave box 0 as the base class set it.
    for (int k = 1; k <= m_nRowsPerPage; ++k)
        if (!m_checkStates[k]) return;
    m_checkStates[0] = 1;
    if (m_checkBoxes[0]) m_checkBoxes[0]->SetCheck(true);
}

void ListPageFrame::ShowRowButtons()
{
    const int count = control_.GetItemCount();
    // Row r takes box number r + 1, as number 0 is the select-all box. With 20 items at 15 a page,
    // page 2 shows the buttons of rows 0 to 4 (items 15 to 19) and hides row 5, whose index would
    // be 20.
    for (size_t r = 0; r < rowButtons_.size(); ++r)
        rowButtons_[r]->setVisible(ItemIndexOfRow(static_cast<int>(r) + 1) < count);
}

unsigned ListPageFrame::QueryGeneration() const
{
    return control_.CurrentQuery();
}

void ListPageFrame::OnPageCount(int total)
{
    PostToPage([this, total] { ApplyCount(total); });
}

void ListPageFrame::OnPageStatus(int status)
{
    PostToPage([this, status] { ApplyStatus(status); });
}

void ListPageFrame::OnPageResult(int result)
{
    // Results of jobs are not tied to a query: a search started meanwhile does not swallow them.
    plat::RunOnUi(this, [this, result] {
        // The continuation is moved out before it runs, because it may start another job and store
        // a new one; clearing the member afterwards would lose that. A moved-from std::function
        // has no specified content, hence the explicit null.
        auto done = std::move(onJobDone_);
        onJobDone_ = nullptr;
        if (done) done(result);
    });
}

void ListPageFrame::OnListChanged()
{
    // A change in the list belongs to no query, so it bypasses PostToPage and is not dropped as
    // outdated.
    plat::RunOnUi(this, [this] { OnControllerListChanged(); });
}

void ListPageFrame::ApplyCount(int total)
{
    // Must precede the writing below: for a quick answer it stops the wait timer and empties old
    // tiles.
    BeginAnswer();
    total_ = total;
    // A search starts on page 1; a count that grows while the list is shown keeps the page shown.
    m_pager.Recount(total, m_nRowsPerPage);
    // The pager laid out again; buttons that stay where they are are not hidden first (no repaint).
    if (m_pager.pageCount < 2) HidePager();
    else if (spec_.fixedPager) LayoutPagerFixed();
    else LayoutPager(0, 0, width(), height());
    UpdatePageNumbers();
    ShowCheckBoxes();
    UpdateTotalText();
}

void ListPageFrame::UpdateTotalText()
{
    // Only the text's place is painted again, not the page.
    if (spec_.total) update(TotalRect());
}

QRect ListPageFrame::TotalRect() const
{
    // Painting and repainting share this rectangle, so a new number covers the old one entirely.
    // Callers must have checked that spec_.total is set.
    return QRect(spec_.total->x.Of(width()), spec_.total->y.Of(height()), 400, 30);
}

void ListPageFrame::ApplyStatus(int status)
{
    // Ends the query first: this stops the wait timer, which could otherwise bring Please Wait
    // back after it was hidden.
    EndPending(status);
    HideTip(TIP_PLEASE_WAIT);
    if (status == PAGE_STATUS_NO_DATA) {
        if (spec_.noDataTip) RunTip(TIP_NO_DATA);
    } else if (status == PAGE_STATUS_FINISHED) {
        ShowCheckBoxes();
        RestoreCheckMarks();
    }
}

// ---- commands ------------------------------------------------------------------------------------

void ListPageFrame::OnCommand(int id, int code)
{
    // An id is tried as the close button, then in the button table, then among the row buttons;
    // what is left goes to the page.
    if (spec_.popup && id == spec_.popup->closeId) {
        OnClose();
        return;
    }
    if (const ListButton* b = buttons_.Find(id)) {
        switch (b->action) {
        case ListAction::Search: Search(); return;
        case ListAction::Add: OnAdd(); return;
        case ListAction::Delete: OnDelete(); return;
        case ListAction::Refresh: OnRefresh(); return;
        case ListAction::Edit:
        case ListAction::Command: OnPageCommand(id); return;
        }
    }
    if (spec_.rowButtons)
        for (size_t r = 0; r < spec_.rowButtons->ids.size(); ++r)
            if (spec_.rowButtons->ids[r] == id) {
                // A click on an old row is swallowed here and does not fall through to
                // OnPageCommand.
                if (!RowsStale()) OnRowButton(static_cast<int>(r));
                return;
            }
    OnPageCommand(id);
}

void ListPageFrame::OnMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    if (msg == widgets::CBEX_SELECT && searchCombo_) {  // the search chooser is linked to the page
        OnSearchPick(static_cast<int>(lParam));
        return;
    }
    // A row view reports a double-click with its row index and the position (0, 0).
    if (msg != WM_LBUTTONDBLCLK || lParam != 0 || RowsStale()) return;
    int row = static_cast<int>(wParam);
    // The row count guards the index, and IsItemValid rejects empty rows, so OnOpenRow gets a row
    // that holds an item.
    if (row < 0 || row >= m_nRowsPerPage || !control_.IsItemValid(ItemIndexOfRow(row + 1))) return;
    OnOpenRow(row);
}

CMyButton* ListPageFrame::Button(int id) const
{
    return buttons_.Button(id);
}

int ListPageFrame::SearchPick() const
{
    return searchCombo_ ? searchCombo_->GetCurSel() : 0;
}

std::string ListPageFrame::SearchText() const
{
    return searchEdit_ ? QStringToAnsi(searchEdit_->text()) : std::string();
}

void ListPageFrame::OnSearchPick(int index)
{
    if (!searchEdit_) return;
    // Emptied as well as disabled, so that SearchText returns nothing for the first item.
    if (index == 0) searchEdit_->clear();
    searchEdit_->setEnabled(index != 0);
}

CImageWnd* ListPageFrame::Tile(int i) const
{
    return i >= 0 && i < static_cast<int>(tiles_.size()) ? tiles_[i] : nullptr;
}

CColorStatic* ListPageFrame::TileCaption(int i) const
{
    return i >= 0 && i < static_cast<int>(captions_.size()) ? captions_[i] : nullptr;
}

void ListPageFrame::ClearRows()
{
    CMyDialog::ClearRows();
    ClearTiles();
}

void ListPageFrame::ClearTiles()
{
    // captions_ is filled together with tiles_, so one index serves both. Picture, caption and
    // temperature are all reset, as a tile used again may not be given each of them.
    for (size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->SetPicture(nullptr, 0);
        tiles_[i]->SetCaption(QString());
        tiles_[i]->SetTemperature(0, 0);
        tiles_[i]->hide();
        captions_[i]->setText(QString());
    }
}

CMyButton* ListPageFrame::RowButton(int row) const
{
    return row >= 0 && row < static_cast<int>(rowButtons_.size()) ? rowButtons_[row] : nullptr;
}

// ---- delete and editors --------------------------------------------------------------------------

void ListPageFrame::OnDelete()
{
    const ListDeleteFlow& d = spec_.deleteFlow;
    if (!d.searchFirst.Empty() && !searchStarted_) {
        ShowTipBox(this, d.searchFirst);
        return;
    }
    int count = control_.GetSelectedCount();
    if (count == 0 && !d.nothingSelected.Empty()) {
        ShowTipBox(this, d.nothingSelected);
        return;
    }
    // With nothing ticked and no box for that case, the whole result is meant: a search that found
    // 40 puts 40 in the confirmation.
    if (count == 0) count = total_;
    if (count == 0 && !d.noData.Empty()) {
        ShowTipBox(this, d.noData);
        return;
    }
    if (d.confirm) {
        CWarningDlg warning;
        // QWidget::setParent with the parent alone resets the window flags and would make the
        // dialog a child widget, so its own flags are passed along.
        warning.setParent(this, warning.windowFlags());
        warning.m_nCount = count;
        if (plat::DoModal(&warning) != plat::IDOK) return;
    }
    // The work runs on a worker, so it captures the controller, which outlives the page, and not
    // the page itself.
    StartDelete([&control = control_] { return control.DeleteSelected(); });
}

void ListPageFrame::StartDelete(std::function<int()> work)
{
    RunJob("delete", std::move(work), [this](int result) { OnDeleteDone(result); });
}

bool ListPageFrame::RunJob(const std::string& name, std::function<int()> work, std::function<void(int)> done)
{
    // Capturing by reference holds because AwaitJob calls start before it returns; work is moved
    // away, so start may run once.
    return AwaitJob([&] { return control_.StartJob(name, std::move(work)); }, std::move(done));
}

bool ListPageFrame::AwaitJob(const std::function<bool()>& start, std::function<void(int)> done)
{
    if (spec_.pleaseWaitTip) RunTip(TIP_PLEASE_WAIT);
    // Stored before start runs, because the result may be reported from that moment on.
    onJobDone_ = [this, done = std::move(done)](int result) {
        HideTip(TIP_PLEASE_WAIT);
        if (done) done(result);
    };
    return start();
}

void ListPageFrame::OnDeleteDone(int result)
{
    const ListDeleteFlow& d = spec_.deleteFlow;
    if (result == 1) {
        // Repeats the held query without PrepareSearch, so edits made since in the search fields
        // are not checked or taken over here.
        SearchAgain();
        if (d.successTip) RunTip(TIP_SUCCESS);
        return;
    }
    // The first entry with this result wins; a result without an entry gets the general Failed
    // tip.
    for (const auto& [code, key] : d.failureBoxes)
        if (code == result) {
            ShowTipBox(this, key);
            return;
        }
    RunTip(TIP_FAILED);
}

int ListPageFrame::RunEditor(EditorFrame& editor)
{
    editor.setParent(this, editor.windowFlags());
    editor.SetTipOwner(this);
    int answer = plat::DoModal(&editor);
    // SaveResult is read after OK alone; any other answer goes back to the caller and OnEditorDone
    // is not called.
    if (answer == plat::IDOK) OnEditorDone(editor.SaveResult());
    return answer;
}

StoredEditEnd ListPageFrame::EditStoredRecord(StoredRecord& record)
{
    const StoredEditEnd end = EditStored(this, record, [this](EditorFrame& editor) { return RunEditor(editor); });
    if (end.kind == StoredEditEnd::kFailed) RunTip(TIP_FAILED);
    else if (end.kind == StoredEditEnd::kGone) SearchAgain(true);
    return end;
}

}  // namespace ui
