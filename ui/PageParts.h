#pragma once
// Parts that every page frame builds from its description, whatever its body (paged rows or a grid):
//  - ui::PageButtons: the page's action buttons (ListButton: id, text, face, place as fractions of the
//    client size plus pixels), created once, placed on every size change, found by id;
//  - ui::PaintPageBackground: a numbered bitmap stretched over the client above a fill; the stretched
//    pictures are shared by every page, not kept by each.
// UI thread only.
#include <QColor>
#include <QFont>

#include <functional>

#include <vector>

#include "platform/text/Language.h"
#include "platform/win/Window.h"

class CMyButton;
class QLabel;
class QPainter;

namespace ui {

// A position or size: a fraction of the client width or height plus pixels, truncated toward zero.
struct Coord {
    double f = 0;
    int px = 0;
    int Of(int extent) const { return plat::Trunc(f * extent + px); }
    // The i-th of a row of places that starts here and steps by pitch.
    Coord Step(Coord pitch, int i) const { return {f + pitch.f * i, px + pitch.px * i}; }
};

enum class ListAction { Command, Search, Add, Edit, Delete, Refresh };

struct ListButton {
    int id = 0;
    LangKey text{};
    int picture = 629;  // 629 actions, 630 SEARCH
    Coord x{}, y{};  // top-left; the button takes its face's size
    ListAction action = ListAction::Command;
    bool shown = true;
};

class PageButtons {
public:
    // The buttons as children of owner, bound to their ids (a press is OnCommand(id, BN_CLICKED)),
    // Arial 16, text RGB(250,240,230), hover factor 1.5.
    void Create(plat::Window* owner, const std::vector<ListButton>& specs);
    void Place(int w, int h);
    CMyButton* Button(int id) const;
    // The description of the button with the id, or nullptr.
    const ListButton* Find(int id) const;
    const std::vector<CMyButton*>& All() const { return buttons_; }

private:
    std::vector<ListButton> specs_;
    std::vector<CMyButton*> buttons_;
};

// Keeps a left-aligned caption's text off its window's left border: a caption placed closer to it
// than 10 pixels is indented to that distance (its place and size stay).
void KeepOffLeftBorder(QLabel* caption);

// A search band's caption in Arial bold from x to right (24 pixels high, its top at y), 16 pixels
// high, or smaller down to 10 when the text is too wide for its place; a smaller caption stands on the
// line a 16-pixel one would stand on.
void DrawBandCaption(QPainter& p, int x, int y, int right, const QString& text);
QFont BandCaptionFont(int pixels = 16);
// A band caption as drawn: its text, the width it has, and the box its text takes on the widget
// painted (null when the painter paints on no widget).
struct BandCaption {
    QString text;
    int room = 0;
    const QWidget* on = nullptr;
    QRect box;
};
// Tests: told of every band caption drawn from now on (an empty function: none).
void SetBandCaptionObserver(std::function<void(const BandCaption&)> observer);

// Fills the widget's client with fill, then stretches bitmap (0: none) over it. A picture is stretched
// once for its size and shared by the pages of that size: the last two pictures and sizes painted are
// held, whatever the number of pages shown, and a page left hidden holds none of its own.
void PaintPageBackground(QPainter& p, const QWidget& widget, int bitmap, QColor fill);
// The stretched pictures held for the pages' backgrounds.
int HeldBackgrounds();

}  // namespace ui
