/*
 * Builds a page's action buttons from descriptions and paints the parts behind them: the stretched
 * background and the band captions. PageButtons needs Create before Place, Button or Find, and
 * Place has to run again whenever the client size changes. Backgrounds come from one process-wide
 * list of stretched pictures, ordered by last use, so pages of equal size share an entry.
 */
#include "ui/PageParts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <deque>

#include "platform/win/Fonts.h"
#include "platform/win/Pictures.h"
#include "ui/MyDialog.h"
#include "ui/widgets/MyButton.h"

namespace ui {

void KeepOffLeftBorder(QLabel* caption)
{
    constexpr int kBorderGap = 10;
    // A caption at x 4 gets an indent of 6, so its text starts at 10; at x 10 or more the indent
    // is left alone.
    if ((caption->alignment() & Qt::AlignLeft) && caption->x() < kBorderGap) caption->setIndent(kBorderGap - caption->x());
}

void PageButtons::Create(plat::Window* owner, const std::vector<ListButton>& specs)
{
    // Index i names the same button in specs_ and buttons_, which Place and Button rely on. Call
    // this once: a second call would replace specs_ but append to buttons_.
    specs_ = specs;
    for (const ListButton& b : specs_) {
        auto* button = new CMyButton(owner);
        owner->Bind(b.id, button);
        InitPageButton(button, GetLangText(b.text).c_str(), 16, b.picture, b.shown, 1.5);
        buttons_.push_back(button);
    }
}

void PageButtons::Place(int w, int h)
{
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->MoveTo(specs_[i].x.Of(w), specs_[i].y.Of(h));
}

CMyButton* PageButtons::Button(int id) const
{
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (specs_[i].id == id) return buttons_[i];
    return nullptr;
}

const ListButton* PageButtons::Find(int id) const
{
    // The pointer leads into specs_ and lives no longer than that vector's contents.
    for (const ListButton& b : specs_)
        if (b.id == id) return &b;
    return nullptr;
}

namespace {
struct Stretched {
    int bitmap;
    QSize size;
    QPixmap picture;
};
// The pictures stretched for the pages' backgrounds, the one painted last first.
std::deque<Stretched>& StretchedBackgrounds()
{
    static auto& held = *new std::deque<Stretched>;  // never destroyed, not even by exit()
    return held;
}
constexpr size_t kHeldBackgrounds = 2;  // the page shown and the page before, when they differ
}  // namespace

void PaintPageBackground(QPainter& p, const QWidget& widget, int bitmap, QColor fill)
{
    p.fillRect(widget.rect(), fill);
    if (bitmap <= 0) return;
    std::deque<Stretched>& held = StretchedBackgrounds();
    const auto found = std::find_if(held.begin(), held.end(),
                                    [&](const Stretched& s) { return s.bitmap == bitmap && s.size == widget.size(); });
    if (found == held.end()) {
        held.push_front({bitmap, widget.size(),
                         QPixmap::fromImage(plat::Bitmap(bitmap).scaled(widget.size(), Qt::IgnoreAspectRatio,
                                                                        Qt::SmoothTransformation))});
        if (held.size() > kHeldBackgrounds) held.pop_back();
    } else {
        // A hit moves to the front and the entries before it shift back by one, so the pop_back
        // above drops the picture painted longest ago.
        std::rotate(held.begin(), found, found + 1);
    }
    p.drawPixmap(0, 0, held.front().picture);
}

int HeldBackgrounds() { return int(StretchedBackgrounds().size()); }

namespace {
std::function<void(const BandCaption&)>& BandCaptionObserver()
{
    static auto& observer = *new std::function<void(const BandCaption&)>;  // never destroyed, not even by exit()
    return observer;
}
}  // namespace

QFont BandCaptionFont(int pixels) { return plat::MakeFont("Arial", -pixels, 700); }

void SetBandCaptionObserver(std::function<void(const BandCaption&)> observer)
{
    BandCaptionObserver() = std::move(observer);
}

void DrawBandCaption(QPainter& p, int x, int y, int right, const QString& text)
{
    const int fullAscent = QFontMetrics(BandCaptionFont()).ascent();
    // Tries 16, 15 and so on until the text fits; 10 is accepted at any width, which ends the
    // loop.
    for (int px = 16;; --px) {
        const QFont f = BandCaptionFont(px);
        if (px <= 10 || QFontMetrics(f).horizontalAdvance(text) <= right - x) {
            p.setFont(f);
            break;
        }
    }
    const QFontMetrics shown(p.font());
    // Lines up the baselines: with ascents of 15 at full size and 11 for the chosen font, the top
    // moves down 4 pixels.
    const int top = y + fullAscent - shown.ascent();
    if (BandCaptionObserver())
        BandCaptionObserver()({text, right - x, dynamic_cast<const QWidget*>(p.device()),
                               QRect(x, top, shown.horizontalAdvance(text), shown.height())});
    p.drawText(QRect(x, top, right - x, 24), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace ui
