#pragma once
// What the attendance pages and pop-ups take from the program's shell, beside the widget toolkit
// and the message boxes (ui/MessageBoxes.h: FilterEnterEscapeKeys, CMessageInfoBox, ShowTipBox) and
// the pop-up helpers (ui/MyDialog.h: HitTestTitleBand, PaintDialogTitleBand):
//  - PaintPageBackground: the list pages' background, white under bitmap 727 stretched over the page;
//  - OnClickedCancel / CloseDialogAsCancel: the close and Cancel buttons of the pop-ups;
//  - the list look every attendance list shares (StyleAttList) and its filler column.
// UI thread only.
#include <QColor>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "attendance/db/AttDate.h"
#include "platform/text/Language.h"

class CMyListCtrl;
class ColorEdit;
class QPainter;
class QWidget;
namespace plat {
class Window;
}

namespace att {

constexpr int kPageBackground = 727;
const QColor kListBackground(19, 60, 91);
const QColor kPageLabel(40, 115, 160);     // labels painted on the list pages
constexpr int kLabelGap = 2;               // between a painted label and the controls beside it
const QColor kEditorLabel(65, 173, 236);   // labels of the pop-ups
const QColor kEditFill(5, 62, 92), kEditFrame(50, 147, 203);

// White, then bitmap 727 stretched over the client (ui::PaintPageBackground).
void PaintPageBackground(QWidget& page, QPainter& p);
// A label of a list page's filter row: "%s:" of the key's text, bold Arial 16, RGB(40,115,160), its
// top at (x, y), ending kLabelGap before the control it names: a band caption (ui::DrawBandCaption).
void PaintPageLabel(QPainter& p, int x, int y, const QWidget& named, LangKey key);

// The input field of the attendance pages and pop-ups: a ColorEdit child of owner bound to id, Tahoma
// of normal weight, white text on RGB(5,62,92) in a RGB(50,147,203) frame, focused or not, with the
// hint's text in grey while empty.
ColorEdit* CreateAttEdit(plat::Window* owner, int id, QRect rect, LangKey hint = {});

// A stored date text as a calendar time; -1 when it does not read (a date box shows 0000-00-00).
// Every reader of stored dates in the pages goes through it.
AttTime StoredDate(const std::string& text);
// Today at 00:00:00 by the local clock.
AttTime Today();

// A stored colour value 0x00BBGGRR and the colour it stands for.
QColor ColorOfRef(uint32_t colorRef);
uint32_t RefOfColor(QColor colour);

// The number a typed text starts with: leading blanks and one sign allowed, reading stops at the first
// other character ("12abc" 12, "-5" -5, " 7" 7); no digits give 0, a number beyond int its limit.
int LeadingInt(const std::string& text);

// End a pop-up through its cancel operation (IDCANCEL).
void OnClickedCancel(plat::Window* dialog);
void CloseDialogAsCancel(plat::Window* dialog);

// One column of an attendance list: its caption and width (every column is centred). A caption
// that is no language text (the hour numbers of a calendar) is given as text, with no caption key.
struct AttColumn {
    LangKey caption{};
    int width = 0;
    QString text{};
};

// The attendance list look: the columns (column 0 is the hidden one, width 0), white cell texts on
// RGB(19,60,91), the header's skin with white captions (header font headerFont, bold; a header click
// neither sorts nor resizes), body font bodyFont, rows rowHeight high, whole-row selection framed and
// not filled, skinned scroll bars of bitmap 723. A double-click on a cell of one of openColumns calls
// onOpen(row); other columns do nothing.
struct AttListLook {
    int headerFont = 18, bodyFont = 15, rowHeight = 50;
};
void StyleAttList(CMyListCtrl* list, const std::vector<AttColumn>& columns, const std::vector<int>& openColumns,
                  std::function<void(int row)> onOpen, const AttListLook& look = {});
// The empty filler column after the listed ones at the width of the list's client area minus `minus`
// (never below 0), its header in the same look; made once, then only its width follows.
void SetFillerColumn(CMyListCtrl* list, int column, int minus);
// The same, made again whenever the list's client area changes width (its size, or a vertical
// scroll bar that comes or goes with the rows).
void FollowFillerColumn(CMyListCtrl* list, int column, int minus);

}  // namespace att
