/*
 * Draws a table with its own header, cell colours, selection frame and grid lines, and can show a
 * long list without holding its rows. In virtual mode m_counter gives the number of rows and
 * m_cellSource their texts, the table holds just the rows in view, and m_nOffset is the list row
 * at its top. TableRow and RowAtY translate between the two numberings. The scroll bar counts list
 * rows, and counting, scrolling and resizing lead to FitWindow. GridDelegate paints a cell from
 * LookOf, then paintEvent lays the frame and lines over the cells.
 */
#include "ui/widgets/ListCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "platform/win/Pictures.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/SkinScrollBar.h"

namespace {
// More than a colour: a cell whose background is set to exactly this value is drawn raised, and in
// column 0 it is left out of the selection's fill and frame.
const QColor kButtonFace(212, 208, 200);
constexpr int kMaxCellText = 255;

// Raised edge: light on the top and left, dark on the bottom and right.
void RaisedEdge(QPainter& p, const QRect& r, bool sunken = false)
{
    const QColor light(255, 255, 255), dark(128, 128, 128);
    p.setPen(sunken ? dark : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(sunken ? light : dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// The record's alignment is 0 for left, 2 for right and anything else for centre; a column without
// a record is centred too.
Qt::Alignment AlignOf(const _HEADCELL* cell)
{
    if (!cell) return Qt::AlignHCenter;
    return cell->alignment == 0 ? Qt::AlignLeft : cell->alignment == 2 ? Qt::AlignRight : Qt::AlignHCenter;
}
}  // namespace

namespace widgets {
// Returns the entry's place in m_entries, or -1 with out left untouched, so a caller can keep its
// earlier colour on a miss.
int ColourTable::Find(qint64 key, QColor* out) const
{
    auto it = m_index.find(key);
    if (it == m_index.end()) return -1;
    if (out) *out = m_entries[*it].colour;
    return *it;
}

// The result tells whether anything changed: false for a colour the key already has, which lets
// SetCellBkColor skip the repaint.
bool ColourTable::Set(qint64 key, int row, int column, QColor colour)
{
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        if (m_entries[*it].colour == colour) return false;
        m_entries[*it].colour = colour;
        return true;
    }
    m_index.insert(key, int(m_entries.size()));
    m_entries.push_back({row, column, colour});
    return true;
}

void ColourTable::Clear()
{
    // Both go together, since m_index holds positions in m_entries.
    m_entries.clear();
    m_index.clear();
}
}  // namespace widgets

// ---- header ----

CMyHeadCtrl::CMyHeadCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // With Qt's own click handling off, the pressed look comes from m_nPressedCell and
    // m_nReleasedCell, set by the mouse events below.
    setSectionsClickable(false);
    setSortIndicatorShown(false);
    setHighlightSections(false);
}

int CMyHeadCtrl::DefaultHeight() const { return QHeaderView::sizeHint().height(); }

QSize CMyHeadCtrl::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The product is cut to whole pixels: a factor of 1.5 on a height of 25 gives 37.
    s.setHeight(static_cast<int>(m_fHeightFactor * s.height()));
    return s;
}

// The first record with this column number is taken. The pointer leads into m_cells, so it must
// not be kept across DeleteAllColumns.
const _HEADCELL* CMyHeadCtrl::Cell(int column) const
{
    for (const auto& c : m_cells)
        if (c.column == column) return &c;
    return nullptr;
}

void CMyHeadCtrl::PaintCell(QPainter& p, const QRect& r, int i)
{
    const _HEADCELL* cell = Cell(i);
    int red = cell ? cell->red : 212, green = cell ? cell->green : 208, blue = cell ? cell->blue : 200;
    QRect work;
    // Without a gradient step the cell is one flat raised face; otherwise it is filled line by
    // line from the top, each line darker than the one above.
    if (m_nGradientStep < 1) {
        const QRect fill(r.left(), r.top(), r.width(), r.height());
        p.fillRect(fill, QColor(red, green, blue));
        RaisedEdge(p, fill.adjusted(0, 0, -1, -1));
        work = fill.adjusted(1, 0, 0, 0);
    } else {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            work = QRect(r.left() + 1, y, r.width() - 1, 1);
            p.fillRect(work, QColor(red, green, blue));
            // With step 1, a red of 25 is 24 on the second line and reaches 0 after 25 lines,
            // where it stays.
            red = std::max(0, red - m_nGradientStep);
            green = std::max(0, green - m_nGradientStep);
            blue = std::max(0, blue - m_nGradientStep);
        }
    }
    // The paint that shows a mark also uses it up, so the next paint draws the cell normally. If a
    // cell carries both marks, the pressed one is shown and cleared first.
    if (i == m_nPressedCell || i == m_nReleasedCell) {
        const QRect w = work.adjusted(-1, -1, 1, 0);
        p.fillRect(w, QColor(red, green, blue));
        RaisedEdge(p, w.adjusted(0, 0, -1, -1), i == m_nPressedCell);
        (i == m_nPressedCell ? m_nPressedCell : m_nReleasedCell) = -1;
    }
    const QFont font = TextFont();
    p.setFont(font);
    p.setPen(cell ? cell->textColour : QColor(255, 255, 255));
    QRect t = r;
    const Qt::Alignment align = AlignOf(cell);
    if (align == Qt::AlignLeft) t.setLeft(t.left() + kTextMargin);
    if (align == Qt::AlignRight) t.setRight(t.right() - kTextMargin);
    const QString text = cell ? cell->text : model()->headerData(i, orientation()).toString();
    // A carriage return separates the lines of a caption. Two lines of 12 pixels in a height of 30
    // start (30 - 24) / 2 = 3 pixels down.
    const int lines = 1 + int(text.count('\r'));
    const int textHeight = QFontMetrics(font).height();
    t.setTop(t.top() + (r.height() - lines * textHeight) / 2);
    QString shown = text;
    // drawText breaks lines at a line feed, so the separators are turned into that.
    shown.replace('\r', '\n');
    p.drawText(t, align | Qt::AlignTop, shown);
}

void CMyHeadCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    // Starting at -1 makes the grey part below begin at x = 0 when no column is visible.
    int lastRight = -1, top = 0, bottom = height() - 1;
    for (int v = 0; v < count(); ++v) {
        const int i = logicalIndex(v);
        // Hidden and zero-width columns are passed over, so lastRight stays at the right edge of
        // the last column really drawn.
        if (isSectionHidden(i) || sectionSize(i) == 0) continue;
        const QRect r(sectionViewportPosition(i), 0, sectionSize(i), height());
        PaintCell(p, r, i);
        lastRight = r.right();
    }
    // The empty part right of the last item, line by line from grey.
    int grey = 198;
    for (int y = top; y <= bottom; ++y) {
        p.fillRect(QRect(lastRight + 1, y, width() - lastRight - 1, 1), QColor(grey, grey, grey));
        grey = std::max(0, grey - m_nGradientStep);
    }
}

void CMyHeadCtrl::mousePressEvent(QMouseEvent* e)
{
    // Outside the columns logicalIndexAt gives -1, which is also the value for no mark.
    m_nPressedCell = logicalIndexAt(e->position().toPoint());
    viewport()->update();
    QHeaderView::mousePressEvent(e);
}

void CMyHeadCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    m_nReleasedCell = logicalIndexAt(e->position().toPoint());
    viewport()->update();
    QHeaderView::mouseReleaseEvent(e);
}

// ---- cells ----

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(CMyListCtrl* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        // Colours, fonts, selection and texts go by the list's row: with m_nOffset 100, table row
        // 3 is painted as row 103.
        const int row = m_grid->IsVirtual() ? m_grid->m_nOffset + index.row() : index.row(), column = index.column();
        const QRect C = opt.rect;
        const CMyListCtrl::CellLook look = m_grid->LookOf(row, column);
        // The same painter goes on to the next cell, so the font, pen and clip set here have to be
        // undone at the end.
        p->save();
        p->fillRect(C, look.background);
        if (look.raised) RaisedEdge(*p, C.adjusted(0, 0, -1, -1));
        // The highlighted column covers the cell's own background with the line colour and gets a
        // 2-pixel bar near each side.
        if (m_grid->m_bColumnHighlight && column == m_grid->m_nHighlightColumn && C.width() > 0) {
            p->fillRect(C, m_grid->m_lineColour);
            p->fillRect(QRect(C.left() + 2, C.top(), 2, C.height()), m_grid->m_frameColour);
            p->fillRect(QRect(C.right() - 2, C.top(), 2, C.height()), m_grid->m_frameColour);
        }
        QColor text = look.text;
        // This applies only while the whole row is framed. A button-face cell in column 0 keeps
        // its background, though its text may still take the selected colour.
        if (row == m_grid->m_nSelectedRow && m_grid->m_bRowFraming) {
            if (m_grid->m_bSelectedRowFill && (look.background != kButtonFace || column != 0))
                p->fillRect(C, m_grid->m_lineColour);
            if (m_grid->m_bSelectedTextOn) text = m_grid->m_selectedTextColour;
        }
        p->setFont(m_grid->CellFont(row, column));
        p->setPen(text);
        const _HEADCELL* cell = m_grid->m_header->Cell(column);
        QRect L = C.adjusted(2, 0, -2, 0);
        p->setClipRect(C, Qt::IntersectClip);  // a text never runs out of its cell (nor out of a 1-pixel column)
        p->drawText(L, AlignOf(cell) | Qt::AlignVCenter | Qt::TextSingleLine,
                    m_grid->GetItemText(row, column).left(kMaxCellText));
        p->restore();
    }

private:
    CMyListCtrl* m_grid;
};

CMyListCtrl::CMyListCtrl(QWidget* parent) : QTableWidget(parent), m_header(new CMyHeadCtrl(this))
{
    setHorizontalHeader(m_header);
    m_header->setMinimumSectionSize(0);  // a column is as wide as it is made (a 1-pixel column for hidden keys)
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    // Qt's selection is off because the list keeps its own in m_nSelectedRow, m_nCellColumn and
    // m_bRowFraming.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setItemDelegate(new GridDelegate(this));
    SetBkColor(m_bkColour);
    widgets::AttachSkinScrollBars(this, plat::Bitmap(723));
}

int CMyListCtrl::AddColumn(const QString& text, int format, int column, int width)
{
    WIDGETS_UI_ONLY();
    // The caller's format is turned into the record's alignment that AlignOf reads: 0 stays 0
    // (left), 1 becomes 2 (right), the rest become 1 (centre).
    const unsigned char align = format == 0 ? 0 : format == 1 ? 2 : 1;
    m_header->m_cells.push_back({column, text, 212, 208, 200, QColor(0, 0, 0), align});
    if (column < 0) return -1;
    const int index = std::min(column, columnCount());
    insertColumn(index);
    setHorizontalHeaderItem(index, new QTableWidgetItem(text));
    setColumnWidth(index, std::max(0, width));
    return index;
}

int CMyListCtrl::AddColumn(const char* textAnsi, int format, int column, int width)
{
    return AddColumn(AnsiToQString(textAnsi), format, column, width);
}

void CMyListCtrl::DeleteAllColumns()
{
    // The columns and their records go together, or columns added later would find the old records
    // under their numbers.
    setColumnCount(0);
    m_header->m_cells.clear();
}

// Empties the list and also drops a count still due, so a virtual list stays empty until
// ReloadRows. The selected row's number is not touched here.
void CMyListCtrl::DeleteAllRows()
{
    setRowCount(0);
    m_nTotal = m_nOffset = 0;
    m_bCountDue = false;
    if (IsVirtual()) ApplyScrollRange();
    // The cells' colours belong to the rows that went; rows made afterwards start plain.
    m_cellBk.Clear();
    m_cellText.Clear();
}

int CMyListCtrl::InsertItem(int row, const QString& text)
{
    WIDGETS_UI_ONLY();
    // Virtual rows come from the counter, so a row cannot be inserted by hand.
    if (IsVirtual()) return -1;
    // A row below 0 goes to the top and one past the end is appended; the row really used is
    // returned.
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    if (m_nRowHeight > 0) setRowHeight(row, m_nRowHeight);
    SetItemText(row, 0, text);
    return row;
}

bool CMyListCtrl::SetItemText(int row, int column, const QString& text)
{
    WIDGETS_UI_ONLY();
    if (IsVirtual()) return false;
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    // An existing item is reused; a new one belongs to the table once setItem has taken it.
    if (QTableWidgetItem* it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
    return true;
}

void CMyListCtrl::SetCellTextSource(CellTextSource source)
{
    m_cellSource = std::move(source);
    viewport()->update();
}

// In virtual mode the source alone gives the text. Otherwise an item wins, even with an empty
// text, and the source fills only cells that have no item. A cell outside the list gives an empty
// text.
QString CMyListCtrl::GetItemText(int row, int column) const
{
    if (IsVirtual()) {
        if (m_cellSource && row >= 0 && row < GetItemCount() && column >= 0 && column < columnCount())
            return m_cellSource(row, column);
        return QString();
    }
    const QTableWidgetItem* it = item(row, column);
    if (it) return it->text();
    if (m_cellSource && row >= 0 && row < rowCount() && column >= 0 && column < columnCount())
        return m_cellSource(row, column);
    return QString();
}

// ---- virtual rows ----

void CMyListCtrl::SetRowCounter(std::function<int()> counter)
{
    WIDGETS_UI_ONLY();
    // The table's rows are only the part in view, not the list's rows, so they are removed before
    // the counter goes.
    if (!counter && IsVirtual()) setRowCount(0);
    m_counter = std::move(counter);
    ReloadRows();
}

void CMyListCtrl::ReloadRows()
{
    WIDGETS_UI_ONLY();
    if (!IsVirtual()) return;
    // DeleteAllRows clears m_bCountDue, so the flag has to be set after it. A hidden list is not
    // counted now but in showEvent, or earlier if GetItemCount is asked.
    DeleteAllRows();
    SelectRow(-1);
    m_bCountDue = true;
    if (isVisible()) CountRows();
}

void CMyListCtrl::RepaintRows()
{
    viewport()->update();
}

int CMyListCtrl::GetItemCount() const
{
    if (!IsVirtual()) return rowCount();
    // The count is taken on demand, so this const call can run the counter and refit the table.
    if (m_bCountDue) const_cast<CMyListCtrl*>(this)->CountRows();
    return m_nTotal;
}

void CMyListCtrl::CountRows()
{
    // Cleared before the counter runs, so that a GetItemCount from inside it returns m_nTotal
    // instead of counting again without end.
    m_bCountDue = false;
    m_nTotal = std::max(0, m_counter());
    FitWindow();
}

// The number of rows that fit wholly, at least 1 so that paging moves even in a very low window:
// 105 pixels at a pitch of 20 give 5.
int CMyListCtrl::FullRows() const
{
    const int pitch = verticalHeader()->defaultSectionSize();
    return pitch > 0 ? std::max(1, viewport()->height() / pitch) : 1;
}

// Gives the table's row for a list row, or -1 when it is out of view. With m_nOffset 100 and 6
// rows held, 103 becomes 3 and 99 becomes -1.
int CMyListCtrl::TableRow(int row) const
{
    if (!IsVirtual()) return row;
    const int t = row - m_nOffset;
    return t >= 0 && t < rowCount() ? t : -1;
}

int CMyListCtrl::RowAtY(int y) const
{
    const int t = rowAt(y);
    if (t < 0 || !IsVirtual()) return t;
    return m_nOffset + t < m_nTotal ? m_nOffset + t : -1;
}

// The table holds the rows in view: as many as the viewport shows wholly, and the one it shows in part.
void CMyListCtrl::FitWindow()
{
    // Changing the row count or the bar's range calls back into scrollContentsBy and
    // updateGeometries; the flag keeps these from starting a second fit inside the first.
    if (!IsVirtual() || m_bFitting) return;
    m_bFitting = true;
    const int full = FullRows();
    // The last page stays full: with 1000 rows and 5 fitting, the offset goes up to 995. At 995
    // the table holds 5 rows, at 10 it holds 6.
    m_nOffset = std::clamp(m_nOffset, 0, std::max(0, m_nTotal - full));
    const int rows = std::min(m_nTotal - m_nOffset, full + 1);
    if (rowCount() != rows) setRowCount(rows);
    ApplyScrollRange();
    m_bFitting = false;
    viewport()->update();
}

void CMyListCtrl::ApplyScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const int full = FullRows();
    // The bar's value is the list row at the top, not a position in the small table.
    bar->setRange(0, std::max(0, m_nTotal - full));
    bar->setPageStep(full);
    bar->setSingleStep(1);
    // m_nOffset already has the new value here, so the scroll this causes finds nothing left to
    // do.
    if (bar->value() != m_nOffset) bar->setValue(m_nOffset);
}

void CMyListCtrl::updateGeometries()
{
    if (!IsVirtual()) return QTableWidget::updateGeometries();
    {
        // The table's own range covers only the rows it holds; the list's range replaces it.
        const QSignalBlocker quiet(verticalScrollBar());
        QTableWidget::updateGeometries();
    }
    // The table's first row belongs at the top of the viewport however far the list is scrolled,
    // because m_nOffset already accounts for the scrolling.
    verticalHeader()->setOffset(0);
    ApplyScrollRange();
    // The table holds only the rows in view: it may take itself for a list that fits without a
    // vertical bar and give the horizontal bar no range, while the vertical bar takes its width (the
    // bars would come and go in turn). While the list scrolls, the columns beyond the viewport scroll.
    if (m_nTotal > FullRows()) ApplyAcrossRange();
}

// The horizontal range for the viewport as it stands, in the bar's units: columns when the grid
// scrolls a column at a time (the columns that fit at the right end make the last step), else pixels.
void CMyListCtrl::ApplyAcrossRange()
{
    QScrollBar* across = horizontalScrollBar();
    const int width = viewport()->width();
    if (horizontalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        across->setRange(0, std::max(0, horizontalHeader()->length() - width));
        return;
    }
    const QHeaderView* header = horizontalHeader();
    int shown = 0, fit = 0;
    // Counts the visible columns, and from the right end those that fit together. Four columns of
    // 100 in a width of 250 give shown 4 and fit 2, so the range is 0 to 2.
    for (int v = header->count() - 1, used = 0, fitting = 1; v >= 0; --v) {
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical)) continue;
        ++shown;
        used += header->sectionSize(logical);
        if (fitting && used <= width) ++fit;
        else fitting = 0;
    }
    // At least one column counts as fitting, so a last column wider than the viewport can still be
    // scrolled to.
    across->setRange(0, std::max(0, shown - std::max(fit, 1)));
    across->setPageStep(std::max(fit, 1));
}

// Sideways scrolling is left to the table. Downwards nothing is shifted: the bar's value becomes
// the new offset and the same few table rows are painted with other list rows.
void CMyListCtrl::scrollContentsBy(int dx, int dy)
{
    if (!IsVirtual()) return QTableWidget::scrollContentsBy(dx, dy);
    if (dx) QTableWidget::scrollContentsBy(dx, 0);
    if (dy == 0 && verticalScrollBar()->value() == m_nOffset) return;
    verticalHeader()->setOffset(0);
    const int value = verticalScrollBar()->value();
    if (value != m_nOffset && !m_bFitting) {
        m_nOffset = value;
        FitWindow();
    }
}

void CMyListCtrl::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // Qt would reckon with the table's own row numbers, which mean nothing to the virtual bar;
    // ScrollRowIntoView serves that mode.
    if (!IsVirtual()) QTableWidget::scrollTo(index, hint);
}

// Scrolls no further than needed. With rows 10 to 14 in view, row 15 sets the bar to 11 and row 8
// sets it to 8.
void CMyListCtrl::ScrollRowIntoView(int row)
{
    if (row < 0) return;
    const int full = FullRows();
    if (row < m_nOffset) verticalScrollBar()->setValue(row);
    else if (row >= m_nOffset + full) verticalScrollBar()->setValue(row - full + 1);
}

void CMyListCtrl::showEvent(QShowEvent* e)
{
    QTableWidget::showEvent(e);
    if (IsVirtual() && m_bCountDue) CountRows();
}

void CMyListCtrl::resizeEvent(QResizeEvent* e)
{
    QTableWidget::resizeEvent(e);
    // Another height shows another number of rows, so a virtual table is refitted; for a plain one
    // this does nothing.
    FitWindow();
}

bool CMyListCtrl::SetItemInt(int value, int row, int column) { return SetItemText(row, column, QString::number(value)); }

void CMyListCtrl::SetBkColor(QColor colour)
{
    m_bkColour = colour;
    QPalette pal = palette();
    // The palette colours the part of the viewport that has no cells; the cells take m_bkColour
    // through LookOf.
    pal.setColor(QPalette::Base, colour);
    setPalette(pal);
    viewport()->update();
}

void CMyListCtrl::SetRowHeight(int height)
{
    // A height of 0 or less is remembered but changes no row, and InsertItem then leaves new rows
    // at the default.
    m_nRowHeight = height;
    if (height <= 0) return;
    // The default is what FullRows takes as the pitch and what rows made later by setRowCount get;
    // the loop handles the rows already there.
    verticalHeader()->setDefaultSectionSize(height);
    for (int r = 0; r < rowCount(); ++r) setRowHeight(r, height);
    FitWindow();
}

void CMyListCtrl::SetHeaderFontSize(int size)
{
    m_header->m_font = plat::MakeFont("宋体", -size, 700);
    // The header widget gets the font as well, because its base size hint, which sizeHint scales,
    // is measured with it.
    m_header->setFont(*m_header->m_font);
    m_header->updateGeometry();
}

void CMyListCtrl::SetFontSize(int size)
{
    m_bodyFont = plat::MakeFont("宋体", -size, 400);
    viewport()->update();
}

void CMyListCtrl::SetColumnFont()
{
    m_column1Font = plat::MakeFont("宋体", -14, 400);
    viewport()->update();
}

void CMyListCtrl::SetHeaderTextWhite()
{
    // Only columns that already exist are changed: AddColumn starts each record with black text,
    // so this comes after the columns are added. The same holds for the colours in SetHeaderSkin.
    for (auto& c : m_header->m_cells) c.textColour = QColor(255, 255, 255);
    m_header->viewport()->update();
}

void CMyListCtrl::SetHeaderSkin()
{
    m_header->m_nGradientStep = 1;
    for (auto& c : m_header->m_cells) c.red = 25, c.green = 99, c.blue = 125;
    m_header->viewport()->update();
}

void CMyListCtrl::SetHeaderHeightFactor(float factor)
{
    m_header->m_fHeightFactor = factor;
    m_header->updateGeometry();
    // Lays the header out at its new height now, together with the viewport below it.
    updateGeometries();
}

void CMyListCtrl::SetColumnTextColor(int column)
{
    m_columnText.Set(column, 0, column, QColor(255, 255, 255));
}

void CMyListCtrl::SetCellBkColor(int row, int column, QColor colour)
{
    if (!m_cellBk.Set(widgets::CellKey(row, column), row, column, colour)) return;
    ++m_nRepaints;
    viewport()->update();
}

void CMyListCtrl::SetCellTextColor(int row, int column, QColor colour)
{
    // Unlike SetCellBkColor this asks for no repaint, so the colour shows with the next one.
    m_cellText.Set(widgets::CellKey(row, column), row, column, colour);
}

// The finders take the column first, while CellKey takes the row first.
int CMyListCtrl::FindCellBkColor(int column, int row, QColor* out) const { return m_cellBk.Find(widgets::CellKey(row, column), out); }
int CMyListCtrl::FindCellTextColor(int column, int row, QColor* out) const { return m_cellText.Find(widgets::CellKey(row, column), out); }
int CMyListCtrl::FindColumnBkColor(int column, QColor* out) const { return m_columnBk.Find(column, out); }
int CMyListCtrl::FindColumnTextColor(int column, QColor* out) const { return m_columnText.Find(column, out); }
int CMyListCtrl::FindRowBkColor(int row, QColor* out) const { return m_rowBk.Find(row, out); }
int CMyListCtrl::FindRowTextColor(int row, QColor* out) const { return m_rowText.Find(row, out); }

// The layers are applied in the order list, column, row, cell, so the narrowest one set decides
// the colour. The raised look adds up instead: once a layer is button face, a later layer does not
// take it back.
CMyListCtrl::CellLook CMyListCtrl::LookOf(int row, int column) const
{
    CellLook look{m_bkColour, QColor(0, 0, 0), m_bkColour == kButtonFace};
    QColor c;
    if (FindColumnBkColor(column, &c) >= 0) look.background = c, look.raised |= c == kButtonFace;
    if (FindRowBkColor(row, &c) >= 0) look.background = c, look.raised |= c == kButtonFace;
    if (FindCellBkColor(column, row, &c) >= 0) look.background = c, look.raised |= c == kButtonFace;
    if (FindColumnTextColor(column, &c) >= 0) look.text = c;
    if (FindRowTextColor(row, &c) >= 0) look.text = c;
    if (FindCellTextColor(column, row, &c) >= 0) look.text = c;
    return look;
}

QFont CMyListCtrl::CellFont(int row, int column) const
{
    // Body font, then the font of column 1 for every row.
    (void)row;
    if (column == 1 && m_column1Font) return *m_column1Font;
    return m_bodyFont ? *m_bodyFont : font();
}

// A row out of view in virtual mode becomes -1, an invalid index, and so gives an empty rectangle.
void CMyListCtrl::GetCellRect(int row, int column, QRect* out) const
{
    if (!out) return;
    *out = visualRect(model()->index(TableRow(row), column));
}

void CMyListCtrl::InvalidateRow(int row)
{
    const int t = TableRow(row);
    if (t < 0 || t >= rowCount()) return;
    viewport()->update(QRect(0, rowViewportPosition(t), viewport()->width(), rowHeight(t)));
}

// Selects a whole row from code, or clears the selection with -1; no RowSelected is sent. The old
// row is repainted before the number changes, the new one after.
void CMyListCtrl::SelectRow(int row)
{
    if (m_nSelectedRow != -1) {
        m_bRowFraming = false;
        InvalidateRow(m_nSelectedRow);
    }
    m_nSelectedRow = row;
    m_bRowFraming = true;
    InvalidateRow(row);
    if (row == -1) return;
    // The row becomes the second visible one.
    const int t = verticalScrollBar()->value() + 1;
    // This comes to row - 1 at the top: with the bar at 10, row 20 sets it to 19. For row 0 the
    // bar stops at its minimum.
    if (row != t) verticalScrollBar()->setValue(verticalScrollBar()->value() + (row - t));
}

void CMyListCtrl::SetCellDblClickHandler(CellDblClickHandler handler, void* user, std::vector<int> columns)
{
    m_dblClick = handler;
    m_dblClickUser = user;
    m_dblClickColumns = std::move(columns);
}

// Gives the heights of the horizontal lines, with the first row's height taken for all rows. A
// pitch of 20 in 105 pixels gives 1, 21 and so on up to 101, also where no rows are.
std::vector<int> CMyListCtrl::GridLineRows() const
{
    const int pitch = rowCount() > 0 ? rowHeight(0) : m_nRowHeight;
    const int perPage = pitch > 0 ? viewport()->height() / pitch : 0;
    std::vector<int> ys;
    for (int k = 0; k <= perPage; ++k) ys.push_back(k * pitch + 1);
    return ys;
}

void CMyListCtrl::paintEvent(QPaintEvent* e)
{
    // The cells come first, as they fill their whole rectangles and would cover the frame and
    // lines.
    QTableWidget::paintEvent(e);
    QPainter p(viewport());
    // Selection frame: the whole row, or the cell in the cell column.
    if (const int t = m_nSelectedRow >= 0 ? TableRow(m_nSelectedRow) : -1; t >= 0 && t < rowCount()) {
        p.setPen(QPen(m_frameColour, 2));
        p.setBrush(Qt::NoBrush);
        QRect row(0, rowViewportPosition(t), 0, rowHeight(t));
        if (m_bRowFraming) {
            int left = columnCount() > 0 ? columnViewportPosition(0) : 0;
            // A button-face first column acts as a row label and stays outside the frame.
            if (columnCount() > 0 && LookOf(m_nSelectedRow, 0).background == kButtonFace) left += columnWidth(0);
            const int right = columnCount() > 0 ? columnViewportPosition(columnCount() - 1) + columnWidth(columnCount() - 1) : 0;
            p.drawRect(QRect(QPoint(left + 2, row.top() + 1), QPoint(right - 2, row.bottom() - 1)));
        } else if (m_nCellColumn >= 0 && m_nCellColumn < columnCount()) {
            // In column 0 this cancels the 2 pixels added below, so the frame starts right at the
            // column's edge.
            const int left = columnViewportPosition(m_nCellColumn) - (m_nCellColumn == 0 ? 2 : 0);
            const int right = columnViewportPosition(m_nCellColumn) + columnWidth(m_nCellColumn);
            p.drawRect(QRect(QPoint(left + 2, row.top() + 1), QPoint(right - 2, row.bottom() - 1)));
        }
    }
    // Grid lines, 2 pixels wide.
    p.setPen(QPen(m_lineColour, 2));
    // x starts at the first column's left edge, which the bar gives directly only when it counts
    // pixels; when it counts columns the position is asked for.
    int x = -horizontalScrollBar()->value();
    if (horizontalScrollMode() == QAbstractItemView::ScrollPerItem) x = columnCount() > 0 ? columnViewportPosition(0) : 0;
    for (int c = 0; c < columnCount(); ++c) {
        x += columnWidth(c);
        if (x > viewport()->width()) break;
        p.drawLine(x, 0, x, viewport()->height());
    }
    // x is now the right edge of the last column drawn, so the lines do not run on into the empty
    // part beside the table.
    for (int y : GridLineRows()) p.drawLine(0, y, x, y);
}

void CMyListCtrl::mousePressEvent(QMouseEvent* e)
{
    if (m_nSelectedRow != -1) InvalidateRow(m_nSelectedRow);
    const QPoint at = e->position().toPoint();
    const int row = RowAtY(at.y());
    // A press below the last row keeps the selection as it was.
    if (row >= 0) {
        m_nSelectedRow = row;
        const int column = columnAt(at.x());
        if (m_bWholeRowSelect || column == 0) {
            m_bRowFraming = true;
        } else {
            m_bRowFraming = false;
            // Right of the last column columnAt gives -1, and the cell column stays where it was.
            if (column >= 0) m_nCellColumn = column;
        }
        InvalidateRow(row);
    }
    QTableWidget::mousePressEvent(e);
    // Sent last, so a receiver sees the finished selection; it is sent on every press on a row,
    // also the one already selected.
    if (row >= 0) emit RowSelected(row);
}

void CMyListCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_dblClick) {
        const QPoint at = e->position().toPoint();
        const int row = RowAtY(at.y());
        // Only the registered columns call the handler, at most one of them per double-click; the
        // table gets the event in either case.
        for (int column : m_dblClickColumns) {
            if (row < 0 || column < 0 || column >= columnCount()) continue;
            if (visualRect(model()->index(TableRow(row), column)).contains(at)) {
                m_dblClick(row, column, m_dblClickUser);
                break;
            }
        }
    }
    QTableWidget::mouseDoubleClickEvent(e);
}

void CMyListCtrl::keyPressEvent(QKeyEvent* e)
{
    // Kept so that RowSelected is sent at the end only if the key really moved the selection.
    const int before = m_nSelectedRow;
    if (m_nSelectedRow != -1) InvalidateRow(m_nSelectedRow);
    switch (e->key()) {
    case Qt::Key_Left:
        if (m_nCellColumn - 1 >= 0) --m_nCellColumn;
        break;
    case Qt::Key_Right:
        if (m_nCellColumn + 1 < m_header->count()) ++m_nCellColumn;
        break;
    case Qt::Key_Up:
        if (m_nSelectedRow - 1 >= 0) --m_nSelectedRow;
        break;
    case Qt::Key_Down:
        // With nothing selected (-1), Down selects row 0 while Up changes nothing; neither goes
        // round at the ends.
        if (m_nSelectedRow + 1 < GetItemCount()) ++m_nSelectedRow;
        break;
    default: break;
    }
    InvalidateRow(m_nSelectedRow);
    QScrollBar* bar = verticalScrollBar();
    // Home and End only scroll; the selected row stays, even if it goes out of view.
    if (e->key() == Qt::Key_Home || e->key() == Qt::Key_End) {
        // The first or the last row, with or without Ctrl; the columns in view stay.
        bar->triggerAction(e->key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
    } else if (IsVirtual()) {
        // The table holds only the rows in view: the list scrolls itself.
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: ScrollRowIntoView(m_nSelectedRow); break;
        case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        // Up, Down and the page keys do not reach the table in virtual mode, where it would move
        // within its few rows; other keys do.
        default: QTableWidget::keyPressEvent(e); break;
        }
        // Scrolling may have put the selected row elsewhere in the viewport, so it is repainted at
        // its new place.
        InvalidateRow(m_nSelectedRow);
    } else {
        QTableWidget::keyPressEvent(e);
    }
    if (m_nSelectedRow != before && m_nSelectedRow >= 0) emit RowSelected(m_nSelectedRow);
}
