#include "ui/PageParts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include "platform/win/Fonts.h"
#include "platform/win/Pictures.h"
#include "ui/MyDialog.h"
#include "ui/widgets/MyButton.h"

namespace ui {

void KeepOffLeftBorder(QLabel* caption)
{
    constexpr int kBorderGap = 10;
    if ((caption->alignment() & Qt::AlignLeft) && caption->x() < kBorderGap) caption->setIndent(kBorderGap - caption->x());
}

void PageButtons::Create(plat::Window* owner, const std::vector<ListButton>& specs)
{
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
    for (const ListButton& b : specs_)
        if (b.id == id) return &b;
    return nullptr;
}

void PageBackground::Paint(QPainter& p, const QWidget& widget, int bitmap, QColor fill)
{
    p.fillRect(widget.rect(), fill);
    if (bitmap <= 0) return;
    // Stretched once per size and picture, not on every paint.
    if (stretched_.size() != widget.size() || bitmap_ != bitmap) {
        stretched_ = QPixmap::fromImage(
            plat::Bitmap(bitmap).scaled(widget.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        bitmap_ = bitmap;
    }
    p.drawPixmap(0, 0, stretched_);
}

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
    for (int px = 16;; --px) {
        const QFont f = BandCaptionFont(px);
        if (px <= 10 || QFontMetrics(f).horizontalAdvance(text) <= right - x) {
            p.setFont(f);
            break;
        }
    }
    const QFontMetrics shown(p.font());
    const int top = y + fullAscent - shown.ascent();
    if (BandCaptionObserver())
        BandCaptionObserver()({text, right - x, dynamic_cast<const QWidget*>(p.device()),
                               QRect(x, top, shown.horizontalAdvance(text), shown.height())});
    p.drawText(QRect(x, top, right - x, 24), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace ui
