#pragma once
// CMyListCtrl: the owner-drawn report grid of the attendance and synchronisation pages. Every cell is
// drawn by the grid: background by list < column < row < cell, text colour black < column < row <
// cell, a raised look for the background RGB(212,208,200), a framed selection (whole row or one cell),
// a highlighted column and 2-pixel grid lines. Its header (CMyHeadCtrl) paints flat raised cells or a
// vertical gradient with multi-line centred texts and is taller than the default; a header click
// neither sorts nor selects. A registered handler is told which cell of its columns was
// double-clicked. Up and Down move the selected row; Home and End, with Ctrl or without, scroll to the
// first and the last row and keep the columns in view. Colour entries are kept one per key in hashed
// tables.
// Argument orders as the pages use them: SetCell*Color(row, column, ...) but FindCell*Color(column,
// row, ...); SetItemInt(value, row, column). UI thread only.
//
// Virtual rows: a list of many rows (rows read from a database as they come into view, through a
// ui::RowWindow) gives the grid a row counter and a cell source instead of items. The grid then holds
// the rows in view and nothing else: its table has one row per row the viewport shows (and a partly
// shown one), the vertical scroll bar runs over every row (one step a row, as for items), and the
// cells of the rows in view are asked of the source as they are painted. Rows, selection, colours of
// single cells and the double-click handler all use the list's row numbers (0 .. GetItemCount() - 1),
// whatever part of the list is in view. The counter is read when the grid is shown (or asked for its
// count), so a grid of a page that is never shown reads nothing; ReloadRows reads it again (the rows
// changed). A virtual grid has no items: InsertItem and SetItemText refuse.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QTableWidget>
#include <functional>
#include <optional>
#include <vector>

struct _stColor {
    int row;
    int column;
    QColor colour;
};

struct _HEADCELL {
    int column;
    QString text;
    unsigned char red, green, blue;
    QColor textColour;
    unsigned char alignment;  // 0 left, 1 centre, 2 right
};

using CellDblClickHandler = void (*)(int row, int column, void* user);
using CellTextSource = std::function<QString(int row, int column)>;

namespace widgets {
// Colour entries with at most one entry per key; Find answers the entry's index or -1.
class ColourTable {
public:
    int Find(qint64 key, QColor* out) const;
    // False (nothing changed) when the key already has the colour.
    bool Set(qint64 key, int row, int column, QColor colour);
    void Clear();
    int Count() const { return int(m_entries.size()); }

private:
    std::vector<_stColor> m_entries;
    QHash<qint64, int> m_index;
};
inline qint64 CellKey(int row, int column) { return (qint64(row) << 32) | quint32(column); }
}  // namespace widgets

class CMyHeadCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CMyHeadCtrl(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const _HEADCELL* Cell(int column) const;
    // Height of the header before the factor is applied.
    int DefaultHeight() const;
    // The font of the cells' texts, and their distance from a cell's edge.
    QFont TextFont() const { return m_font ? *m_font : font(); }
    static constexpr int kTextMargin = 3;

    std::vector<_HEADCELL> m_cells;
    int m_nGradientStep = 0;
    float m_fHeightFactor = 1.5f;
    std::optional<QFont> m_font;
    int m_nPressedCell = -1;
    int m_nReleasedCell = -1;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void PaintCell(QPainter& p, const QRect& r, int index);
};

class CMyListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CMyListCtrl(QWidget* parent = nullptr);

    // Columns and rows.
    int AddColumn(const QString& text, int format, int column, int width);
    int AddColumn(const char* textAnsi, int format, int column, int width);
    void DeleteAllColumns();
    // Every row, and the colours given to single cells.
    void DeleteAllRows();
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    // The texts of the cells without an item (an empty function: none).
    void SetCellTextSource(CellTextSource source);
    // Virtual rows (above): the number of rows from counter (an empty function: items again).
    void SetRowCounter(std::function<int()> counter);
    // The rows changed: back to the first row, no row selected, the number read again (now when the
    // grid is shown, else when it is).
    void ReloadRows();
    // The rows changed in place: the rows in view are painted again.
    void RepaintRows();
    bool IsVirtual() const { return static_cast<bool>(m_counter); }
    // The list's row at the top of the view, and the rows the grid itself holds (its table's rows).
    int FirstShownRow() const { return IsVirtual() ? m_nOffset : rowAt(0); }
    int HeldRows() const { return rowCount(); }
    // The list's row at a viewport y (-1 for none).
    int RowAtY(int y) const;
    int GetItemCount() const;
    bool SetItemInt(int value, int row, int column);
    void SetBkColor(QColor colour);
    QColor GetBkColor() const { return m_bkColour; }

    // Looks.
    void SetRowHeight(int height);
    void SetHeaderFontSize(int size);
    void SetFontSize(int size);
    void SetColumnFont();
    void SetHeaderTextWhite();
    void SetHeaderSkin();
    void SetHeaderHeightFactor(float factor);

    // Colours.
    void SetColumnTextColor(int column);
    void SetCellBkColor(int row, int column, QColor colour);
    void SetCellTextColor(int row, int column, QColor colour);
    int FindCellBkColor(int column, int row, QColor* out) const;
    int FindCellTextColor(int column, int row, QColor* out) const;
    int FindColumnBkColor(int column, QColor* out) const;
    int FindColumnTextColor(int column, QColor* out) const;
    int FindRowBkColor(int row, QColor* out) const;
    int FindRowTextColor(int row, QColor* out) const;
    struct CellLook {
        QColor background;
        QColor text;
        bool raised;  // some fill of the cell was RGB(212,208,200)
    };
    CellLook LookOf(int row, int column) const;

    void GetCellRect(int row, int column, QRect* out) const;
    QFont CellFont(int row, int column) const;
    void SelectRow(int row);
    void SetCellDblClickHandler(CellDblClickHandler handler, void* user, std::vector<int> columns);
    CMyHeadCtrl* Header() const { return m_header; }
    int RepaintRequests() const { return m_nRepaints; }
    // The y positions of the horizontal grid lines in the viewport (drawn after every paint).
    std::vector<int> GridLineRows() const;

signals:
    // The user selected a row (a press on it, or Up and Down); SelectRow sends nothing.
    void RowSelected(int row);

public:

    // Members pages read and set directly.
    int m_nCellColumn = -1;
    int m_nSelectedRow = -1;
    bool m_bRowFraming = false;
    bool m_bWholeRowSelect = false;
    int m_nHighlightColumn = 0;
    bool m_bColumnHighlight = true;
    bool m_bSelectedRowFill = true;
    bool m_bSelectedTextOn = true;
    QColor m_lineColour = QColor(11, 37, 58);
    QColor m_frameColour = QColor(255, 218, 185);
    QColor m_selectedTextColour = QColor(255, 218, 185);
    int m_nRowHeight = 0;
    widgets::ColourTable m_rowBk, m_columnBk, m_cellBk, m_columnText, m_rowText, m_cellText;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    friend class GridDelegate;
    void InvalidateRow(int row);
    // Virtual rows: the table row of a list row (-1 when not in view), the rows wholly in view, the
    // number read, the table fitted to the view and the scroll bar over every row.
    int TableRow(int row) const;
    int FullRows() const;
    void CountRows();
    void FitWindow();
    void ApplyScrollRange();
    void ApplyAcrossRange();
    void ScrollRowIntoView(int row);

    CMyHeadCtrl* m_header;
    QColor m_bkColour = QColor(255, 255, 255);
    std::optional<QFont> m_bodyFont;
    std::optional<QFont> m_column1Font;
    CellTextSource m_cellSource;
    std::function<int()> m_counter;
    bool m_bCountDue = false;
    int m_nTotal = 0;   // virtual rows: the number of rows
    int m_nOffset = 0;  // virtual rows: the list row at the top of the view
    bool m_bFitting = false;
    CellDblClickHandler m_dblClick = nullptr;
    void* m_dblClickUser = nullptr;
    std::vector<int> m_dblClickColumns;
    int m_nRepaints = 0;
};
