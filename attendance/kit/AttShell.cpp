/*
 * Paints the attendance pages' background and labels, creates their edits, styles their lists and
 * converts stored dates, colours and numbers. The functions keep no state of their own; what must
 * last is tied to the list it serves. A list is styled first and given its filler column
 * afterwards, because StyleAttList removes every column. From then on a resize of the list's
 * client area leads back to SetFillerColumn, which fits the last column to the space left.
 */
#include "attendance/kit/AttShell.h"

#include <QDate>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/win/Fonts.h"
#include "platform/win/Window.h"
#include "ui/PageParts.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ListCtrl.h"

namespace att {
namespace {
// The double-click handler of a list: a plain function handed the page's handler as its user pointer.
void OpenRow(int row, int /*column*/, void* user)
{
    (*static_cast<std::function<void(int)>*>(user))(row);
}

// Watches a list's client area and makes its filler column again when the width changed.
class FillerFollower : public QObject {
public:
    // The list is the parent, so it deletes the follower and list_ never outlives its target.
    FillerFollower(CMyListCtrl* list, int column, int minus) : QObject(list), list_(list), column_(column), minus_(minus)
    {
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Height-only resizes are skipped, since the filler depends on width alone. Returning
        // false below lets the viewport handle the event as usual.
        if (e->type() == QEvent::Resize && static_cast<QResizeEvent*>(e)->size().width() != static_cast<QResizeEvent*>(e)->oldSize().width())
            SetFillerColumn(list_, column_, minus_);
        return false;
    }

private:
    CMyListCtrl* list_;
    int column_, minus_;
};
}  // namespace

void PaintPageBackground(QWidget& page, QPainter& p)
{
    ui::PaintPageBackground(p, page, kPageBackground, Qt::white);
}

void PaintPageLabel(QPainter& p, int x, int y, const QWidget& named, LangKey key)
{
    // The caption's extent is taken from the named widget's current x, so the widget must be in
    // place before the page paints.
    p.setPen(kPageLabel);
    ui::DrawBandCaption(p, x, y, named.x() - kLabelGap, AnsiToQString(GetLangText(key) + ":"));
}

ColorEdit* CreateAttEdit(plat::Window* owner, int id, QRect rect, LangKey hint)
{
    EditFont font;
    font.height = -106;  // -(80 x 96 dpi / 72)
    font.weight = 400;
    font.faceName = "Tahoma";
    auto* edit = new ColorEdit;
    edit->CreateEdit(rect.topLeft(), rect.size(), id, owner, QString(), AnsiToQString(GetLangText(hint)), &font,
                     kEditFill, kEditFrame, kEditFill, kEditFrame);
    owner->Bind(id, edit);
    return edit;
}

// Text that does not parse gives -1, which callers must tell apart from a date.
AttTime StoredDate(const std::string& text)
{
    AttTime t = -1;
    return TryParseAttDate(text.c_str(), t) ? t : -1;
}

AttTime Today()
{
    const QDate d = QDate::currentDate();
    return MakeAttTime(d.year(), d.month(), d.day());
}

// Red sits in the lowest byte: 0x00A07328 gives red 40, green 115, blue 160. The top byte is
// ignored.
QColor ColorOfRef(uint32_t ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// The reverse of ColorOfRef; alpha is dropped.
uint32_t RefOfColor(QColor c)
{
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

int LeadingInt(const std::string& text)
{
    // "12ab" gives 12. The wide type lets "99999999999" be clamped to INT_MAX instead of wrapping
    // in the cast.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);  // 0 without digits
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void OnClickedCancel(plat::Window* dialog)
{
    if (dialog) dialog->EndDialog(plat::IDCANCEL);
}

void CloseDialogAsCancel(plat::Window* dialog)
{
    OnClickedCancel(dialog);
}

void StyleAttList(CMyListCtrl* list, const std::vector<AttColumn>& columns, const std::vector<int>& openColumns,
                  std::function<void(int row)> onOpen, const AttListLook& look)
{
    list->DeleteAllRows();
    list->DeleteAllColumns();
    list->horizontalHeader()->setSectionsClickable(false);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->SetHeaderFontSize(look.headerFont);
    list->SetFontSize(look.bodyFont);
    list->SetRowHeight(look.rowHeight);
    list->m_bWholeRowSelect = true;
    list->m_bRowFraming = true;
    list->m_bSelectedRowFill = false;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = static_cast<int>(i);
        const AttColumn& column = columns[i];
        // A column without a caption key shows its literal text; otherwise the key is looked up in
        // the current language.
        list->AddColumn(column.caption.Empty() ? column.text : AnsiToQString(GetLangText(column.caption)), 2, c,
                        column.width);
        list->SetColumnTextColor(c);
    }
    list->SetBkColor(kListBackground);
    list->SetHeaderSkin();
    list->SetHeaderTextWhite();
    if (onOpen) {
        // The handler lives as long as the list.
        auto* fn = new std::function<void(int)>(std::move(onOpen));
        QObject::connect(list, &QObject::destroyed, [fn] { delete fn; });
        list->SetCellDblClickHandler(&OpenRow, fn, openColumns);
    }
}

void FollowFillerColumn(CMyListCtrl* list, int column, int minus)
{
    // The follower reacts only to later resizes, so the first width is set here. Each call adds
    // another follower, so one call per list is enough.
    SetFillerColumn(list, column, minus);
    new FillerFollower(list, column, minus);
}

void SetFillerColumn(CMyListCtrl* list, int column, int minus)
{
    // The list's client width: inside its frame, without a vertical scroll bar that shows.
    const QScrollBar* bar = list->verticalScrollBar();
    // isVisibleTo also answers for a list not yet on screen. With a contents width of 800, a 17
    // wide bar and minus 600, the filler gets 183; when the other columns need more than there is,
    // it gets 0.
    const int client = list->contentsRect().width() - (bar && bar->isVisibleTo(list) ? bar->width() : 0);
    const int width = std::max(0, client - minus);
    if (list->columnCount() == column + 1 && list->Header()->Cell(column)) {
        // Made before: only its width changes (taking a column out of a long list and putting it
        // back moves every row's cells, twice).
        list->setColumnWidth(column, width);
        return;
    }
    // Columns from the filler on are dropped, and their header cells must go too: m_cells is a
    // separate record that would otherwise keep entries for columns about to be made again.
    if (list->columnCount() > column) list->setColumnCount(column);
    auto& cells = list->Header()->m_cells;
    cells.erase(std::remove_if(cells.begin(), cells.end(), [column](const _HEADCELL& c) { return c.column >= column; }),
                cells.end());
    list->AddColumn(QString(), 2, column, width);
    list->SetHeaderSkin();
    list->SetHeaderTextWhite();
}

}  // namespace att
