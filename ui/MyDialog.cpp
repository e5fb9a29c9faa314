/*
 * Gives a window the common parts of a list page: labels, a pager, check boxes beside the rows,
 * tip pictures and a queue that brings results to the UI thread. SetOwner must come first, since
 * controls are created on m_pOwner and bound to it. A pager click runs TurnPage, which renumbers
 * the buttons, resets check boxes and rows and starts a new query; counts and statuses posted back
 * pass through PostToPage to ApplyCount and ApplyStatus. The number raised by BeginQuery lets
 * RunPosted drop calls left over from an earlier query.
 */
#include "ui/MyDialog.h"

#include <QPainter>

#include <algorithm>
#include <utility>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "ui/ShowInfo.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PngButton.h"
#include "ui/widgets/Timers.h"

namespace {
const QColor kButtonText(250, 240, 230);
}  // namespace

CMyDialog::CMyDialog() = default;
CMyDialog::~CMyDialog() = default;

// The plain pointer is used to create and bind controls; the guard is what ShowTip and PostToPage
// test before they hand work to the UI thread.
void CMyDialog::SetOwner(plat::Window* owner)
{
    m_pOwner = owner;
    m_ownerGuard = owner;
}

// Creates a label at its first use and returns the same one afterwards. The result is null for an
// index outside 0 to 47 or before SetOwner, so callers that may hit either case must test it.
CColorStatic* CMyDialog::Label(int index)
{
    if (index < 0 || index >= 48 || !m_pOwner) return nullptr;
    if (!m_labels[index]) m_labels[index] = new CColorStatic(m_pOwner);
    return m_labels[index];
}

void CMyDialog::ClearRows()
{
    for (CShowInfo* row : m_rows)
        if (row) row->ClearRow();
}

// ---- pager ---------------------------------------------------------------------------------------

void CMyDialog::CreatePager(int firstPageButtonId)
{
    // Five consecutive ids: 1200 would give 1200 to 1204.
    const int ids[5] = {firstPageButtonId, firstPageButtonId + 1, firstPageButtonId + 2, firstPageButtonId + 3,
                        firstPageButtonId + 4};
    CreatePager(ids);
}

// Everything is created hidden; LayoutPager or LayoutPagerFixed shows what the page count calls
// for. The clicks reach TurnPage as 1 to 5 for the numbered buttons, 6 for previous and 7 for
// next, the codes that m_pager.OnPagerButton receives.
void CMyDialog::CreatePager(const int (&ids)[5])
{
    m_firstPageButtonId = ids[0];
    m_pPrevious = new PNGButton;
    m_pPrevious->Create(730, 615, m_pOwner, IDC_PAGER_PREVIOUS, 633, 634, 633, 634);
    m_pPrevious->hide();
    m_pOwner->Bind(IDC_PAGER_PREVIOUS, m_pPrevious);
    QObject::connect(m_pPrevious, &PNGButton::Command, m_pOwner, [this] { TurnPage(6); });
    m_pNext = new PNGButton;
    m_pNext->Create(1080, 615, m_pOwner, IDC_PAGER_NEXT, 635, 636, 635, 636);
    m_pNext->hide();
    m_pOwner->Bind(IDC_PAGER_NEXT, m_pNext);
    QObject::connect(m_pNext, &PNGButton::Command, m_pOwner, [this] { TurnPage(7); });
    for (int i = 0; i < 5; ++i) {
        auto* b = new CMyButton(m_pOwner);
        widgets::SetCtrlId(b, ids[i]);
        m_pOwner->Bind(ids[i], b);
        b->SetTextAndFont(QString(), 26, 400, "Arial");
        b->SetTextColor(kButtonText, true);
        b->SetTextColors(kButtonText, kButtonText);
        b->SetHoverAlpha(5.0);
        b->SetImage(639);
        b->hide();
        QObject::connect(b, &QPushButton::clicked, m_pOwner, [this, i] { TurnPage(i + 1); });
        m_pageButtons[i] = b;
    }
}

// The null tests let a page that never created a pager call this, as ApplyCount does for fewer
// than two pages.
void CMyDialog::HidePager()
{
    if (m_pPrevious) m_pPrevious->hide();
    if (m_pNext) m_pNext->hide();
    for (CMyButton* b : m_pageButtons)
        if (b) b->hide();
}

void CMyDialog::ClearPageMarks()
{
    for (CMyButton* b : m_pageButtons)
        if (b) {
            b->SetActiveLook(false);
            b->update();
        }
}

// Places the previous arrow and the numbered buttons; the next arrow is only shown, its geometry
// having been set by the caller. With l.shown = 3, buttons 0 to 2 are placed and shown, 3 and 4
// hidden.
static void PlacePager(CMyDialog& d, const PagerLayout& l)
{
    if (l.shown == 0 || !d.m_pPrevious) return;
    d.m_pPrevious->setGeometry(l.previous.x, l.previous.y, l.previous.w, l.previous.h);
    d.m_pPrevious->show();
    d.m_pNext->show();
    for (int i = 0; i < 5; ++i) {
        CMyButton* b = d.m_pageButtons[i];
        if (i < l.shown) {
            b->MoveTo(l.buttons[i].x, l.buttons[i].y);
            b->show();
        } else {
            b->hide();
        }
    }
}

void CMyDialog::LayoutPager(int left, int top, int right, int bottom)
{
    // With fewer than two pages nothing is changed, not even hidden; a pager already on screen
    // needs HidePager.
    if (m_pager.pageCount < 2 || !m_pNext) return;
    PagerRect next = PagerModel::NextArrow(right - left, bottom - top);
    m_pNext->setGeometry(next.x, next.y, next.w, next.h);
    PlacePager(*this, m_pager.Layout(left, top, right, bottom));
}

void CMyDialog::LayoutPagerFixed()
{
    if (m_pager.pageCount < 2 || !m_pNext) return;
    m_pNext->setGeometry(787, 498, 29, 29);
    PlacePager(*this, m_pager.LayoutFixed());
}

void CMyDialog::UpdatePageNumbers()
{
    m_pager.UpdatePageNumbers();
    for (int i = 0; i < m_pager.shown; ++i) {
        CMyButton* b = m_pageButtons[i];
        if (!b) continue;
        // A button whose number and mark stay is not touched (not repainted).
        const int n = m_pager.numbers[i];
        const QString text = QString::number(n);
        if (b->text() != text) b->SetTextAndFont(text, PagerModel::DigitFontHeight(n), 400, "Arial");
        // marked counts from 1 and i from 0: marked = 3 lights the button at index 2.
        if (b->IsMarked() != (i + 1 == m_pager.marked)) b->SetActiveLook(i + 1 == m_pager.marked);
    }
}

// Returns false, with the marks untouched, when the model does not accept the button. Otherwise
// only the mark moves here; the numbers are rewritten by UpdatePageNumbers.
bool CMyDialog::OnPagerButton(int button)
{
    if (!m_pager.OnPagerButton(button)) return false;
    ClearPageMarks();
    // The button that will show the current page once the numbers are rewritten.
    if (m_pager.marked >= 1 && m_pager.marked <= 5 && m_pageButtons[m_pager.marked - 1])
        m_pageButtons[m_pager.marked - 1]->SetActiveLook(true);
    return true;
}

// The old page's marks are reset before those of the new page are restored, or they would stay on
// rows that now show other items. BeginQuery precedes LoadCurrentPage, so that what the new load
// posts is not taken for the old query's and dropped.
bool CMyDialog::TurnPage(int button)
{
    if (!OnPagerButton(button)) return false;
    UpdatePageNumbers();
    ResetCheckBoxes(m_checkLayout);
    ShowCheckBoxes();
    RestoreCheckMarks();
    ClearRows();
    BeginQuery();
    LoadCurrentPage();
    return true;
}

// ---- check boxes ---------------------------------------------------------------------------------

void CMyDialog::CreateCheckBoxes(int layout)
{
    // Remembered because TurnPage resets the boxes by the same layout.
    m_checkLayout = layout;
    for (int i = 0; i <= 16; ++i) {
        // Boxes that already exist are kept, so a second call adds only those still lacking. Index
        // 0 is the box for all rows, 1 to 16 belong to single rows.
        if (!checkboxes::Creates(layout, i) || m_checkBoxes[i]) continue;
        auto* box = new PNGButton;
        box->Create(checkboxes::kX, checkboxes::BoxY(i), m_pOwner, checkboxes::kFirstId + i, 637, 638, 637, 637);
        box->hide();
        m_pOwner->Bind(checkboxes::kFirstId + i, box);
        QObject::connect(box, &PNGButton::Command, m_pOwner, [this, i] { OnCheckBox(i); });
        m_checkBoxes[i] = box;
    }
}

void CMyDialog::SetChecked(int index, bool checked)
{
    const int state = checked ? 1 : 0;
    if (m_checkBoxes[index] && m_checkStates[index] != state) m_checkBoxes[index]->SetCheck(checked);  // look follows state
    // The state is recorded even where no box exists, while the picture is only touched when the
    // state changes.
    m_checkStates[index] = state;
}

void CMyDialog::ResetCheckBoxes(int layout)
{
    for (int i = 0; i <= 16; ++i) {
        if (!checkboxes::Resets(layout, i)) continue;
        SetChecked(i, false);
        if (m_checkBoxes[i]) m_checkBoxes[i]->hide();
    }
}

void CMyDialog::ShowCheckBoxes()
{
    // Without a control or without items no box is shown; those already visible are left as they
    // are, hiding being the work of ResetCheckBoxes.
    if (!m_pControl) return;
    int count = m_pControl->GetItemCount();
    if (count <= 0) return;
    if (m_checkBoxes[0]) m_checkBoxes[0]->show();
    for (int k = 1; k <= CheckRows(); ++k) {
        int index = ItemIndexOfRow(k);
        // The last page may be partly filled: a row whose item index reaches count gets no box.
        if (m_checkBoxes[k] && index < count && m_pControl->IsItemValid(index)) m_checkBoxes[k]->show();
    }
}

// The selection is kept by m_pControl, not by the boxes, which is how marks come back when the
// user returns to a page. This only sets marks, so it relies on ResetCheckBoxes having cleared the
// others; box 0 is not restored.
void CMyDialog::RestoreCheckMarks()
{
    if (!m_pControl) return;
    int count = m_pControl->GetItemCount();
    for (int k = 1; k <= CheckRows(); ++k) {
        int index = ItemIndexOfRow(k);
        if (m_checkBoxes[k] && index < count && m_pControl->IsItemValid(index) && m_pControl->IsItemSelected(index))
            SetChecked(k, true);
    }
}

void CMyDialog::OnCheckBox(int index)
{
    if (index < 0 || index > 16 || !m_checkBoxes[index] || !m_pControl) return;
    // Skips rows whose box is missing or hidden. The mark changes only after the control has
    // accepted the change, so box and selection stay in step if it refuses.
    auto toggleRow = [this](int k, bool select) {
        if (!m_checkBoxes[k] || m_checkBoxes[k]->isHidden()) return;
        int item = ItemIndexOfRow(k);
        if (select) {
            if (m_pControl->SelectItem(item)) SetChecked(k, true);
        } else if (m_pControl->UnselectItem(item)) {
            SetChecked(k, false);
        }
    };
    if (index == 0) {
        // Box 0 flips first and the rows follow its new state. Rows already in that state are
        // passed over: with rows 1 and 3 of four checked, selecting all toggles just 2 and 4.
        bool select = m_checkStates[0] == 0;
        SetChecked(0, select);
        for (int k = 1; k <= CheckRows(); ++k)
            if ((m_checkStates[k] != 0) != select) toggleRow(k, select);
    } else {
        // A single row leaves box 0 as it is.
        toggleRow(index, m_checkStates[index] == 0);
    }
}

// ---- tips ----------------------------------------------------------------------------------------

void CMyDialog::CreateTipWindows()
{
    int language = TSingleton<CLanguage>::GetInstance()->GetLanguageType();
    for (int kind : {1, 2, 3, 4, 6}) {
        int picture = tips::Picture(kind, language);
        // Picture 0 means no tip of this kind for the language; its slot stays null, which RunTip,
        // HideTip and IsTipShown all accept.
        if (picture == 0) continue;
        int id = tips::ControlId(kind);
        auto* tip = new PNGStatic;
        // Only a tip that was created is bound and stored; a failed one is deleted at once.
        if (!tip->Create(615, 341, m_pOwner, id, picture)) {
            delete tip;
            continue;
        }
        tip->hide();
        m_pOwner->Bind(id, tip);
        m_tips[id - tips::kFirstId] = tip;
    }
}

// Leaves the widget work to RunTip, handed over through RunOnUi. The kind is recorded even when
// the owner is gone and nothing is shown.
void CMyDialog::ShowTip(int kind)
{
    m_nTipKind = kind;
    if (m_ownerGuard) plat::RunOnUi(m_ownerGuard, [this, kind] { RunTip(kind); });
}

void CMyDialog::RunTip(int kind)
{
    int id = tips::ControlId(kind);
    if (id == 0) return;
    int slot = id - tips::kFirstId;
    PNGStatic* tip = m_tips[slot];
    if (!tip) return;
    // Raised so that controls created later on the same window do not cover it.
    tip->raise();
    tip->show();
    if (!tips::HidesItself(kind)) return;
    // Numbers each showing of this tip. If it is shown again while the first timer runs, that
    // timer holds 1 but finds 2 and does nothing, so the tip stays for its full time after the
    // latest showing.
    unsigned request = ++m_tipRequests[slot];
    QPointer<PNGStatic> guard(tip);
    widgets::Timers().Start(tips::kDurationMs, false, [this, guard, slot, request] {
        // guard is tested first, so m_tipRequests is not read once the tip has been destroyed.
        if (guard && m_tipRequests[slot] == request) guard->hide();
    });
}

void CMyDialog::HideTip(int kind)
{
    int id = tips::ControlId(kind);
    if (id && m_tips[id - tips::kFirstId]) m_tips[id - tips::kFirstId]->hide();
}

bool CMyDialog::IsTipShown(int kind) const
{
    int id = tips::ControlId(kind);
    // isHidden tells whether the tip itself was hidden; isVisible would also be false while the
    // owner is not on screen.
    return id && m_tips[id - tips::kFirstId] && !m_tips[id - tips::kFirstId]->isHidden();
}

int TipThreadProc(CMyDialog* dialog)
{
    // Shows again whichever kind ShowTip or the caller last put in m_nTipKind.
    if (dialog) dialog->ShowTip(dialog->m_nTipKind);
    return 1;
}

// ---- separators, inputs, buttons -----------------------------------------------------------------

void CMyDialog::CreateColumnSeparators(int n)
{
    static const int xs[7] = {242, 536, 830, 536, 830, 536, 830};
    n = std::clamp(n, 0, 6);
    // The bound is inclusive, so n + 1 separators are made: n = 2 gives those at 242, 536 and 830,
    // and n = 0 or less gives the first alone.
    for (int i = 0; i <= n; ++i) {
        if (m_separators[i]) continue;
        auto* s = new PNGStatic;
        if (!s->Create(xs[i], 72, m_pOwner, IDC_COLUMN_SEPARATOR, 632)) {
            delete s;
            continue;
        }
        m_pOwner->Bind(IDC_COLUMN_SEPARATOR, s);
        m_separators[i] = s;
    }
}

void CMyDialog::CreateInputEdit(ColorEdit* edit, int id, int width, QColor colour1, QColor colour2, const char* placeholder)
{
    EditFont font;
    font.height = -106;  // -(80 x 96 dpi / 72)
    font.weight = 400;
    font.faceName = "Tahoma";
    edit->CreateEdit(QPoint(125, 83), QSize(width, 29), id, m_pOwner, QString(),
                     AnsiToQString(placeholder ? placeholder : ""), &font, colour1, colour2, colour1, colour2);
    m_pOwner->Bind(id, edit);
}

// The text is ANSI and null counts as empty. Used outside CMyDialog as well, by CWarningDlg for
// its OK and Cancel.
void InitPageButton(CMyButton* button, const char* text, int fontSize, int pictureId, bool show, double hoverFactor)
{
    button->SetTextAndFont(AnsiToQString(text ? text : ""), fontSize, 400, "Arial");
    button->SetTextColor(kButtonText, true);
    button->SetTextColors(kButtonText, kButtonText);
    button->SetHoverAlpha(hoverFactor);
    button->SetImage(pictureId);
    button->setVisible(show);
}

void HitTestTitleBand(QWidget* dialog)
{
    plat::DragBand(dialog, 50);
}

void PaintPopupBackground(QWidget* dialog, QPainter& p)
{
    p.fillRect(dialog->rect(), QColor(4, 34, 58));
}

void PaintDialogTitleBand(QWidget* dialog, QPainter& p)
{
    PaintPopupBackground(dialog, p);
    // Drawn over the background, which has just filled the whole dialog, so the order matters.
    p.fillRect(QRect(0, 0, dialog->width(), 50), QColor(73, 188, 255));
}

void PaintPopupFrame(QWidget* dialog, QPainter& p, int ruleY, bool border)
{
    const int W = dialog->width(), H = dialog->height();
    PaintDialogTitleBand(dialog, p);
    if (border) {
        p.setPen(QColor(40, 115, 160));
        p.drawLine(0, 50, 0, H - 1);
        p.drawLine(0, H - 1, W - 1, H - 1);
        p.drawLine(W - 1, 50, W - 1, H - 1);
    }
    // A negative ruleY asks for no rule above the buttons.
    if (ruleY < 0) return;
    p.setPen(QColor(14, 57, 85));
    p.drawLine(15, ruleY, W - 15, ruleY);
}

// ---- callbacks -----------------------------------------------------------------------------------

unsigned CMyDialog::BeginQuery()
{
    // Raising the number is all that cancels an earlier query here: its waiting calls stay queued
    // and are skipped by RunPosted.
    return ++m_generation;
}

// Stamps the call with the current generation and queues it. If the owner is already gone the call
// is dropped.
void CMyDialog::PostToPage(std::function<void()> fn)
{
    QPointer<QWidget> owner = m_ownerGuard;
    if (!owner) return;
    unsigned generation = QueryGeneration();
    // The calls wait in one queue that a single posted call runs: a worker's count, rows and status
    // reach the page in one pass of the event loop (one repaint), in the order they were posted.
    bool post;
    {
        std::lock_guard lock(m_postedLock);
        m_posted.emplace_back(generation, std::move(fn));
        // exchange returns the old flag, so only the first call since the last pass posts
        // RunPosted. A count, rows and a status posted in a row make three entries but one pass.
        post = !std::exchange(m_runPosted, true);
    }
    // RunPosted takes m_postedLock itself, so the lock is released before the pass is handed over.
    // If that fails the entry stays queued and the flag is cleared, which lets the next post try
    // again.
    if (post && !plat::RunOnUi(owner, [this] { RunPosted(); })) {
        std::lock_guard lock(m_postedLock);
        m_runPosted = false;
    }
}

void CMyDialog::RunPosted()
{
    size_t waiting;
    {
        std::lock_guard lock(m_postedLock);
        m_runPosted = false;  // a call posted from here on is run by a new pass (a modal loop inside one runs it)
        waiting = m_posted.size();
    }
    // Only the calls waiting now: a worker that keeps posting never holds the event loop.
    for (; waiting > 0; --waiting) {
        std::pair<unsigned, std::function<void()>> call;
        {
            std::lock_guard lock(m_postedLock);
            // A nested pass, run by a modal loop inside one of the calls, may have taken entries
            // counted in waiting.
            if (m_posted.empty()) return;
            call = std::move(m_posted.front());
            m_posted.pop_front();
        }
        // Runs outside the lock, so the call may itself post or open a modal box. A call whose
        // generation is no longer current is removed without being run.
        if (QueryGeneration() == call.first) call.second();
    }
}

void CMyDialog::PostCount(int total)
{
    PostToPage([this, total] { ApplyCount(total); });
}

void CMyDialog::PostStatus(int status)
{
    PostToPage([this, status] { ApplyStatus(status); });
}

void CMyDialog::PostResult(int result)
{
    PostToPage([this, result] { ApplyResult(result); });
}

void CMyDialog::ApplyCount(int total)
{
    // The model gets the total first, as the page count tested next and the numbers written at the
    // end come from it.
    m_pager.SetTotal(total, m_nRowsPerPage);
    // Laid out again without hiding the buttons that stay (no repaint of those).
    if (m_pager.pageCount < 2 || !m_pOwner) HidePager();
    else LayoutPager(0, 0, m_pOwner->width(), m_pOwner->height());
    UpdatePageNumbers();
}

void CMyDialog::ApplyStatus(int status)
{
    // The waiting tip goes for any status; values other than the two below do nothing more.
    HideTip(TIP_PLEASE_WAIT);
    if (status == PAGE_STATUS_NO_DATA) {
        RunTip(TIP_NO_DATA);
    } else if (status == PAGE_STATUS_FINISHED) {
        ShowCheckBoxes();
    }
}

void CMyDialog::ApplyResult(int result)
{
    // Only 1 counts as success; 0, negative and other values show the failure tip.
    RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
}
