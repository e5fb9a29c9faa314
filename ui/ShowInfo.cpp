/*
 * Shows one record as a row or card: a child window with a fixed set of text cells and up to two
 * pictures, depending on its row type. OnInitDialog creates the widgets, Layout computes their
 * geometry for the type and size, and Place applies it. The Show methods turn a record into a
 * RowFill, which Apply writes to the widgets while marking in written_ what it set; EndRewrite
 * then blanks or hides whatever carries no mark.
 */
#include "ui/ShowInfo.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "ui/MyDialog.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/Notify.h"

using namespace rowview;

namespace {
// A text too wide for its cell (a long name, a long address) is drawn smaller, down to this size.
constexpr int kSmallestCellFont = 12;
}  // namespace

CShowInfo::CShowInfo(int rowType) : m_nRowType(rowType) {}

CShowInfo::CShowInfo(int rowIndex, int rowType) : m_nRowType(rowType), m_nRowIndex(rowIndex) {}

CShowInfo::~CShowInfo() = default;

CColorStatic* CShowInfo::Cell(int cellId) const
{
    int i = cellId - kFirstCell;
    return i >= 0 && i < kCells ? m_cells[i] : nullptr;
}

QWidget* CShowInfo::MainPicture() const { return m_pMainPicture; }
QWidget* CShowInfo::SecondPicture() const { return m_pSecondPicture; }

QString CShowInfo::CellText(int cellId) const
{
    CColorStatic* c = Cell(cellId);
    return c ? c->text() : QString();
}

void CShowInfo::OnInitDialog()
{
    if (HasMainPicture(m_nRowType)) m_pMainPicture = new CImageWnd(0, this);
    if (m_pMainPicture && MainPictureIsPersons(m_nRowType)) m_pMainPicture->SetPictureLimits(plat::imaging::PersonPictureLimits());
    if (HasSecondPicture(m_nRowType)) m_pSecondPicture = new CImageWnd(0, this);
    m_font = plat::MakeFont("Arial", -20, 700);
    QColor background = Rgb(Background(m_nRowType));
    for (int i = 0; i < kCells; ++i) {
        auto* cell = new CColorStatic(this);
        cell->setAlignment(Qt::AlignCenter);
        cell->setFont(m_font);
        cell->SetShrinkToFit(kSmallestCellFont);
        cell->SetColors(QColor(255, 255, 255), background);
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks reach the row
        Bind(kFirstCell + i, cell);
        m_cells[i] = cell;
    }
    // OnSize ignores sizes that arrive before the cells exist, so a window that already has its
    // size is laid out here.
    if (width() > 0 && height() > 0) OnSize(width(), height());
}

void CShowInfo::Place(const RowGeometry& g)
{
    for (int e = 0; e < ELEMENTS; ++e) {
        // Elements below FIRST_CELL are the two pictures; from there on e - FIRST_CELL indexes the
        // cells. A picture this row type lacks is null and skipped.
        QWidget* w = e == MAIN_PICTURE ? static_cast<QWidget*>(m_pMainPicture)
                     : e == SECOND_PICTURE ? static_cast<QWidget*>(m_pSecondPicture)
                                           : m_cells[e - FIRST_CELL];
        if (!w) continue;
        const Placement& p = g.element[e];
        if (p.placed && e >= FIRST_CELL) {
            // A cell of fixed size: a new text asks no layout of the row (no event posted per text).
            w->setFixedSize(p.w, p.h);
            w->move(p.x, p.y);
        } else if (p.placed) {
            w->setGeometry(p.x, p.y, p.w, p.h);
        }
        // Any other visibility leaves the widget as it was, so a picture hidden by ClearRow stays
        // hidden unless the layout asks for SHOW.
        if (p.visibility == Placement::HIDE) w->hide();
        else if (p.visibility == Placement::SHOW) w->show();
    }
}

void CShowInfo::OnSize(int w, int h)
{
    if (!m_cells[0]) return;
    Place(Layout(m_nRowType, w, h, m_sysParam.dwbTEnable != 0));
}

void CShowInfo::SetSysParam(const _stSysParam* settings)
{
    if (!settings) return;
    m_sysParam = *settings;
    // The settings are stored before this test, so a row whose cells are created later still gets
    // them in its first layout.
    if (m_nRowType != ROW_RECORD || !m_cells[0]) return;
    bool on = m_sysParam.dwbTEnable != 0;
    Place(Layout(m_nRowType, width(), height(), on));
    // Has to follow Place, since a SHOW in the layout would otherwise bring the pictures back.
    if (m_pMainPicture) m_pMainPicture->hide();
    if (m_pSecondPicture) m_pSecondPicture->hide();
    Cell(1048)->setVisible(on);
}

void CShowInfo::OnPaint(QPainter& p)
{
    p.fillRect(rect(), Rgb(Background(m_nRowType)));
}

void CShowInfo::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The row index travels with the message, so the parent can tell which row was pressed.
    if (PostsDoubleClick(m_nRowType) && parentWidget()) plat::PostMsg(parentWidget(), WM_LBUTTONDBLCLK, m_nRowIndex, 0);
    plat::Window::mouseDoubleClickEvent(e);
}

void CShowInfo::SetCellText(int i, const QString& text)
{
    if (m_cells[i] && m_cells[i]->text() != text) m_cells[i]->setText(text);  // an unchanged cell is not repainted
}

void CShowInfo::Apply(const RowFill& fill)
{
    WIDGETS_UI_ONLY();
    // An empty entry leaves its cell and its mark alone, so a fill may cover only some of the
    // cells.
    for (int i = 0; i < kCells; ++i)
        if (fill.cell[i]) {
            SetCellText(i, AnsiToQString(*fill.cell[i]));
            written_ |= 1u << i;
        }
    // Bits 0 to kCells - 1 of written_ mark the cells, bit kCells the main picture and kCells + 1
    // the second, so kCells + 2 bits must fit in an unsigned. HIDE sets no mark; EndRewrite hiding
    // that picture again changes nothing.
    auto picture = [this](CImageWnd* w, const PictureFill& f, int bit) {
        if (!w) return;
        if (f.action == PictureFill::HIDE) {
            w->hide();
        } else if (f.action == PictureFill::SET_AND_SHOW) {
            w->SetPicture(f.data, f.length);
            w->show();
            written_ |= 1u << bit;
        }
    };
    picture(m_pMainPicture, fill.main, kCells);
    picture(m_pSecondPicture, fill.second, kCells + 1);
}

void CShowInfo::ClearRow()
{
    WIDGETS_UI_ONLY();
    for (int i = 0; i < kCells; ++i) SetCellText(i, QString());
    if (m_pMainPicture) m_pMainPicture->hide();
    if (m_pSecondPicture) m_pSecondPicture->hide();
}

// Call after the Apply calls of a rewrite. If cells 0 to 4 held texts and the new fill wrote only
// 0 to 2, cells 3 and 4 are blanked here, while rewritten cells never pass through an empty state.
void CShowInfo::EndRewrite()
{
    for (int i = 0; i < kCells; ++i)
        if (!(written_ & (1u << i))) SetCellText(i, QString());
    if (m_pMainPicture && !(written_ & (1u << kCells))) m_pMainPicture->hide();
    if (m_pSecondPicture && !(written_ & (1u << (kCells + 1)))) m_pSecondPicture->hide();
}

// A null record leaves the row showing what it showed before, with no new marks in written_.
void CShowInfo::ShowPassPanel(const _stPassPanel* r, const char* picture) { if (r) Apply(FillPassPanel(*r, picture)); }
void CShowInfo::ShowAccessRow(const _stAccessRow* r) { if (r) Apply(FillAccessRow(*r)); }
void CShowInfo::ShowDepartmentRow(const char* name, int itemNumber) { Apply(FillDepartmentRow(name, itemNumber)); }
void CShowInfo::ShowSearchDeviceRow(const _stDiscoveryItem* r, int itemNumber)
{
    if (!r) return;
    DiscoveryRow row{FieldText(r->szName, sizeof r->szName), FieldText(r->szIPAddr, sizeof r->szIPAddr),
                     FieldText(r->szMac, sizeof r->szMac), r->nPushResult};
    Apply(FillSearchDeviceRow(row, itemNumber));
}
void CShowInfo::ShowPersonCard(const _stPersonCard* r, const char* picture) { if (r) Apply(FillPersonCard(*r, picture)); }
void CShowInfo::ShowVisitorCard(const _stVisitorCard* r, const char* picture) { if (r) Apply(FillVisitorCard(*r, picture)); }
void CShowInfo::ShowRecordRow(const _stRecordRow* r, const char* picture1, const char* picture2, const _stSysParam* settings)
{
    // Goes by the settings handed in, not by m_sysParam; null counts as dwbTEnable being 0.
    if (r) Apply(FillRecordRow(*r, picture1, picture2, settings && settings->dwbTEnable != 0));
}
void CShowInfo::ShowLogRow(const _stLogRow* r) { if (r) Apply(FillLogRow(*r)); }
void CShowInfo::ShowAccountRow(const _stAccountRow* r) { if (r) Apply(FillAccountRow(*r)); }
void CShowInfo::ShowLinkDeviceRow(const _stLinkDeviceRow* r) { if (r) Apply(FillLinkDeviceRow(*r)); }
void CShowInfo::ShowDistributeRow(const _stProgressRow* r) { if (r) Apply(FillDistributeRow(*r)); }
void CShowInfo::ShowImportDatabaseRow(const _stProgressRow* r) { if (r) Apply(FillImportDatabaseRow(*r)); }
void CShowInfo::ShowImportDeviceRow(const _stProgressRow* r) { if (r) Apply(FillImportDeviceRow(*r)); }
