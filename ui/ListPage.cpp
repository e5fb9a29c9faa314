#include "ui/ListPage.h"

#include <QPainter>

#include "platform/win/Fonts.h"
#include "platform/win/Pictures.h"
#include "platform/win/Window.h"
#include "ui/EditorFrame.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace ui {
namespace {
const QColor kBody(19, 60, 91), kBand(25, 99, 125), kRowLine(11, 37, 58);
}  // namespace

ListPageFrame::ListPageFrame(const ListPageSpec& spec, ListControlBase& control) : m_control(control), m_spec(spec)
{
    m_nRowsPerPage = std::clamp(spec.rowsPerPage, 1, kRowsPerPage);
}

ListPageFrame::~ListPageFrame()
{
    Detach();
}

void ListPageFrame::Detach()
{
    m_control.SetPageCallbacks({});
}

void ListPageFrame::OnInitDialog()
{
    SetOwner(this);
    SetControl(&m_control);
    InitLabels();
    for (int i = 0; i < m_nRowsPerPage; ++i) {
        m_rows[i] = new CShowInfo(i, m_spec.rowType);
        m_rows[i]->Create(this);
        m_rows[i]->show();
    }
    for (const ListButton& b : m_spec.buttons) {
        auto* button = new CMyButton(this);
        Bind(b.id, button);
        InitPageButton(button, GetLangText(b.text).c_str(), 16, b.picture, true, 1.5);
        m_buttons.push_back(button);
    }
    if (m_spec.rowButtons) {
        const ListRowButtons& r = *m_spec.rowButtons;
        for (int i = 0; i < m_nRowsPerPage && i < static_cast<int>(r.ids.size()); ++i) {
            auto* button = new CMyButton(this);
            Bind(r.ids[i], button);
            InitPageButton(button, GetLangText(r.text).c_str(), 16, r.picture, false, 1.5);
            m_rowButtons.push_back(button);
        }
    }
    CreatePager(m_spec.pageButtonIds);
    if (m_spec.checkBoxes.layout >= 0) CreateCheckBoxes(m_spec.checkBoxes.layout);
    if (m_spec.tips) CreateTipWindows();
    if (!m_spec.separators.empty()) CreateColumnSeparators(static_cast<int>(m_spec.separators.size()) - 1);
    m_control.SetPageCallbacks(Callbacks());
    FilterEnterEscapeKeys(this);
    InitPage();
    if (m_spec.fixedWidth > 0) {
        resize(m_spec.fixedWidth, m_spec.fixedHeight);
        plat::CentreOn(this, parentWidget());
    }
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

void ListPageFrame::InitLabels()
{
    m_fonts[0] = plat::MakeFont("Arial", -20, 700);
    for (size_t i = 0; i < m_spec.columns.size(); ++i) {
        CColorStatic* label = Label(static_cast<int>(i));
        if (!label) continue;
        Bind(m_spec.columns[i].id, label);
        label->setFont(m_fonts[0]);
        label->SetColors(Qt::white, kBand);
        label->setAlignment(Qt::AlignCenter);
        label->setText(AnsiToQString(GetLangText(m_spec.columns[i].text)));
    }
}

// ---- layout and painting -------------------------------------------------------------------------

void ListPageFrame::OnSize(int w, int h)
{
    if (!m_pPrevious) return;  // before the initialisation
    Place(w, h);
    LayoutPage(w, h);
}

void ListPageFrame::Place(int w, int h)
{
    const ListPageSpec& s = m_spec;
    for (int i = 0; i < m_nRowsPerPage; ++i)
        if (m_rows[i])
            m_rows[i]->MoveWindow(s.rowX.Of(w), s.rowY.Step(s.rowPitch, i).Of(h), s.rowW.Of(w), s.rowH.Of(h));
    for (size_t i = 0; i < s.columns.size(); ++i)
        if (CColorStatic* label = Label(static_cast<int>(i)))
            label->setGeometry(s.columns[i].x.Of(w), s.columnY.Of(h), s.columns[i].w.Of(w), s.columnH.Of(h));
    for (size_t i = 0; i < s.separators.size() && i < 7; ++i)
        if (m_separators[i]) m_separators[i]->move(s.separators[i].Of(w), s.separatorY.Of(h));
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i]->MoveTo(s.buttons[i].x.Of(w), s.buttons[i].y.Of(h));
    if (s.rowButtons)
        for (size_t i = 0; i < m_rowButtons.size(); ++i)
            m_rowButtons[i]->MoveTo(s.rowButtons->x.Of(w), s.rowButtons->y.Step(s.rowButtons->pitch, int(i)).Of(h));
    const ListCheckBoxes& c = s.checkBoxes;
    for (int k = 0; k <= m_nRowsPerPage; ++k) {
        if (!m_checkBoxes[k]) continue;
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
    p.fillRect(rect(), kBody);
    if (m_spec.background > 0) {
        // Stretched once per size, not on every paint.
        if (m_background.size() != size())
            m_background = QPixmap::fromImage(
                plat::Bitmap(m_spec.background).scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.drawPixmap(0, 0, m_background);
    }
    DrawGrid(p);
}

void ListPageFrame::DrawGrid(QPainter& p)
{
    const ListGrid& g = m_spec.grid;
    const double w = width(), h = height();
    auto t = [](double v) { return plat::Trunc(v); };
    p.fillRect(QRect(QPoint(t(g.bandX0 * w), t(g.bandY0 * h)), QPoint(t(g.bandX1 * w) - 1, t(g.bandY1 * h) - 1)), kBand);
    p.setPen(QPen(kRowLine, 2));
    for (int i = 0; i < g.lines; ++i) {
        int y = t((g.lineFirst + g.linePitch * i) * h);
        p.drawLine(t(g.lineX0 * w), y, t(g.lineX1 * w), y);
    }
}

// ---- search and paging ---------------------------------------------------------------------------

void ListPageFrame::Search()
{
    if (!PrepareSearch()) return;
    SearchAgain();
}

void ListPageFrame::SearchAgain()
{
    m_bSearchStarted = true;
    m_nTotal = 0;
    m_pager.pageCount = 0;
    m_pager.currentPage = 1;
    HidePager();
    ClearPageMarks();
    ClearRows();
    ResetAllCheckBoxes();
    ShowRowButtons();
    if (m_spec.clearSelectionOnSearch) m_control.ClearSelection();
    if (m_spec.pleaseWaitTip) RunTip(TIP_PLEASE_WAIT);
    m_control.StartSearch(m_nRowsPerPage);
}

void ListPageFrame::LoadCurrentPage()
{
    if (m_spec.pleaseWaitTip) RunTip(TIP_PLEASE_WAIT);
    m_control.StartPage(m_pager.FirstItem(m_nRowsPerPage), m_nRowsPerPage);
    ShowRowButtons();
}

void ListPageFrame::RefreshRows()
{
    ClearRows();
    m_control.RefreshPageRows();
}

void ListPageFrame::ResetAllCheckBoxes()
{
    for (int i = 0; i <= 16; ++i) {
        m_checkStates[i] = 0;
        if (!m_checkBoxes[i]) continue;
        m_checkBoxes[i]->SetCheck(false);
        m_checkBoxes[i]->hide();
    }
}

void ListPageFrame::ShowCheckBoxes()
{
    CMyDialog::ShowCheckBoxes();
    ShowRowButtons();
}

void ListPageFrame::ShowRowButtons()
{
    const int count = m_control.GetItemCount();
    for (size_t r = 0; r < m_rowButtons.size(); ++r)
        m_rowButtons[r]->setVisible(ItemIndexOfRow(static_cast<int>(r) + 1) < count);
}

unsigned ListPageFrame::QueryGeneration() const
{
    return m_control.CurrentQuery();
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
        auto done = std::move(m_onJobDone);
        m_onJobDone = nullptr;
        if (done) done(result);
    });
}

void ListPageFrame::ApplyCount(int total)
{
    m_nTotal = total;
    m_pager.SetTotal(total, m_nRowsPerPage);
    HidePager();
    if (m_spec.fixedPager) LayoutPagerFixed();
    else LayoutPager(0, 0, width(), height());
    UpdatePageNumbers();
    ShowCheckBoxes();
}

void ListPageFrame::ApplyStatus(int status)
{
    HideTip(TIP_PLEASE_WAIT);
    if (status == PAGE_STATUS_NO_DATA) {
        if (m_spec.noDataTip) RunTip(TIP_NO_DATA);
    } else if (status == PAGE_STATUS_FINISHED) {
        ShowCheckBoxes();
        RestoreCheckMarks();
    }
}

// ---- commands ------------------------------------------------------------------------------------

void ListPageFrame::OnCommand(int id, int code)
{
    for (const ListButton& b : m_spec.buttons) {
        if (b.id != id) continue;
        switch (b.action) {
        case ListAction::Search: Search(); return;
        case ListAction::Add: OnAdd(); return;
        case ListAction::Delete: OnDelete(); return;
        case ListAction::Refresh: OnRefresh(); return;
        case ListAction::Command: OnPageCommand(id); return;
        }
    }
    if (m_spec.rowButtons)
        for (size_t r = 0; r < m_spec.rowButtons->ids.size(); ++r)
            if (m_spec.rowButtons->ids[r] == id) {
                OnRowButton(static_cast<int>(r));
                return;
            }
    OnPageCommand(id);
}

void ListPageFrame::OnMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    // A row view reports a double-click with its row index and the position (0, 0).
    if (msg != WM_LBUTTONDBLCLK || lParam != 0) return;
    int row = static_cast<int>(wParam);
    if (row < 0 || row >= m_nRowsPerPage || !m_control.IsItemValid(ItemIndexOfRow(row + 1))) return;
    OnOpenRow(row);
}

CMyButton* ListPageFrame::Button(int id) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_spec.buttons[i].id == id) return m_buttons[i];
    return nullptr;
}

CMyButton* ListPageFrame::RowButton(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rowButtons.size()) ? m_rowButtons[row] : nullptr;
}

// ---- delete and editors --------------------------------------------------------------------------

void ListPageFrame::OnDelete()
{
    const ListDeleteFlow& d = m_spec.deleteFlow;
    if (!d.searchFirst.Empty() && !m_bSearchStarted) {
        ShowTipBox(this, d.searchFirst);
        return;
    }
    int count = m_control.GetSelectedCount();
    if (count == 0 && !d.nothingSelected.Empty()) {
        ShowTipBox(this, d.nothingSelected);
        return;
    }
    if (count == 0) count = m_nTotal;
    if (count == 0 && !d.noData.Empty()) {
        ShowTipBox(this, d.noData);
        return;
    }
    if (d.confirm) {
        CWarningDlg warning;
        warning.setParent(this, warning.windowFlags());
        warning.m_nCount = count;
        if (plat::DoModal(&warning) != plat::IDOK) return;
    }
    StartDelete([&control = m_control] { return control.DeleteSelected(); });
}

void ListPageFrame::StartDelete(std::function<int()> work)
{
    if (m_spec.pleaseWaitTip) RunTip(TIP_PLEASE_WAIT);
    m_onJobDone = [this](int result) {
        HideTip(TIP_PLEASE_WAIT);
        OnDeleteDone(result);
    };
    m_control.StartJob("delete", std::move(work));
}

void ListPageFrame::OnDeleteDone(int result)
{
    const ListDeleteFlow& d = m_spec.deleteFlow;
    if (result == 1) {
        SearchAgain();
        if (d.successTip) RunTip(TIP_SUCCESS);
        return;
    }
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
    if (answer == plat::IDOK) OnEditorDone(editor.SaveResult());
    return answer;
}

}  // namespace ui
