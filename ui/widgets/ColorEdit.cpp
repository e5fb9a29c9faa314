#include "ui/widgets/ColorEdit.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/win/Fonts.h"
#include "ui/widgets/Notify.h"

const QColor ColorEdit::kTextColour(255, 255, 255);
const QColor ColorEdit::kHintColour(147, 147, 147);

ColorEdit::ColorEdit()
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void ColorEdit::LineMargins(int cy, int lineHeight, int* top, int* bottom)
{
    *top = (cy - lineHeight) / 2;
    *bottom = cy - lineHeight - *top;
}

bool ColorEdit::CreateEdit(const QPoint& position, const QSize& size, int id, QWidget* parent, const QString& text,
                           const QString& hint, const EditFont* font, QColor normalBackground, QColor normalFrame,
                           QColor focusedBackground, QColor focusedFrame)
{
    WIDGETS_UI_ONLY();
    if (!parent) return false;
    setParent(parent);
    widgets::SetCtrlId(this, id);
    setGeometry(QRect(position, size));
    setText(text);
    setPlaceholderText(hint);
    EditFont f = font ? *font : EditFont{};
    // Tenths of a point at 96 dots per inch.
    const int px = std::abs(f.height) * 96 / 720;
    setFont(plat::MakeFont(f.faceName.toUtf8().constData(), -std::max(px, 1), f.weight));
    QFontMetrics m(this->font());
    m_lineHeight = m.height() + m.leading();
    LineMargins(size.height(), m_lineHeight, &m_top, &m_bottom);
    m_normalBg = normalBackground;
    m_normalFrame = normalFrame;
    m_focusBg = focusedBackground;
    m_focusFrame = focusedFrame;
    // 1-pixel frame plus 10 pixels of text margin left and right; the line centred vertically.
    setTextMargins(9, m_top - 1, 9, m_bottom - 1);
    setContentsMargins(1, 1, 1, 1);
    ApplyPalette();
    show();
    return true;
}

QColor ColorEdit::CurrentBackground() const { return hasFocus() ? m_focusBg : m_normalBg; }
QColor ColorEdit::CurrentFrame() const { return hasFocus() ? m_focusFrame : m_normalFrame; }

void ColorEdit::ApplyPalette()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, CurrentBackground());
    pal.setColor(QPalette::Window, CurrentBackground());
    pal.setColor(QPalette::Text, kTextColour);
    pal.setColor(QPalette::PlaceholderText, kHintColour);
    pal.setColor(QPalette::Highlight, QColor(40, 115, 160));
    pal.setColor(QPalette::HighlightedText, kTextColour);
    setPalette(pal);
    update();
}

void ColorEdit::paintEvent(QPaintEvent* e)
{
    {
        QPainter p(this);
        p.fillRect(rect(), CurrentBackground());
    }
    QLineEdit::paintEvent(e);
    QPainter p(this);
    p.setPen(CurrentFrame());
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorEdit::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_clickHandler) m_clickHandler();
    QLineEdit::mousePressEvent(e);
}

void ColorEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    ApplyPalette();
}

void ColorEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    ApplyPalette();
}

CColorStatic::CColorStatic(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(true);
    SetColors(m_text, m_background);
}

void CColorStatic::SetColors(QColor text, QColor background)
{
    m_text = text;
    m_background = background;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
}

void CColorStatic::SetShrinkToFit(int minPixels)
{
    m_minPixels = minPixels;
    update();
}

int CColorStatic::TextRoom() const { return contentsRect().width() - 2 * margin() - std::max(0, indent()) - 1; }

QFont CColorStatic::SmallestFont() const
{
    QFont f = font();
    if (m_minPixels > 0 && f.pixelSize() > m_minPixels) f.setPixelSize(m_minPixels);
    return f;
}

QFont CColorStatic::FittedFont() const
{
    QFont f = font();
    const int own = f.pixelSize();
    if (m_minPixels <= 0 || own <= m_minPixels) return f;
    const QString s = text();
    // Exact widths; a text fits when its width, rounded as QFontMetrics rounds it, is within the room.
    auto widthAt = [&](int pixels) {
        f.setPixelSize(pixels);
        return QFontMetricsF(f).horizontalAdvance(s);
    };
    const double limit = TextRoom() + 0.5;
    const double ownWidth = widthAt(own);
    if (ownWidth < limit) return f;
    // The largest size below the label's own at which the text fits, or the smallest size. A text
    // grows with its size, nearly in proportion, and every size measured loads a font of its own: the
    // first guess is the proportional size, the second its neighbour, then the range is halved.
    // Where glyphs advance by their design widths (the widths are not whole pixels), a width strays
    // from proportion by at most 1/64 pixel a glyph and a kerning pair over two sizes: a neighbour
    // estimated clear of the limit by more than that needs no font of its own.
    const double error = (s.size() + 1) / 32.0;
    auto fractional = [](double w) { return w != std::floor(w); };
    int fits = m_minPixels, tooWide = own;  // the answer lies in [fits, tooWide)
    int probe = static_cast<int>(own * std::max(limit, 0.0) / ownWidth);
    for (int step = 0; fits + 1 < tooWide; ++step) {
        probe = std::clamp(probe, fits + 1, tooWide - 1);
        const double width = widthAt(probe);
        const bool fitted = width < limit;
        (fitted ? fits : tooWide) = probe;
        const bool proportional = (fractional(width) || fractional(ownWidth)) &&
                                  std::abs(width - ownWidth * probe / own) <= error;
        if (step == 0 && fitted && proportional && width * (probe + 1) / probe - error >= limit)
            tooWide = std::min(tooWide, probe + 1);
        probe = step > 0 ? (fits + tooWide) / 2 : fitted ? probe + 1 : probe - 1;
    }
    f.setPixelSize(fits);
    return f;
}

QString CColorStatic::ElidedIn(const QFont& f) const
{
    return QFontMetrics(f).elidedText(text(), Qt::ElideRight, TextRoom());
}

QString CColorStatic::FittedText() const
{
    if (m_minPixels <= 0) return text();
    return ElidedIn(FittedFont());
}

void CColorStatic::paintEvent(QPaintEvent* e)
{
    if (m_minPixels <= 0 || text().contains(u'\n') || textFormat() == Qt::RichText) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    const QFont fitted = FittedFont();
    p.setFont(fitted);
    p.setPen(palette().color(foregroundRole()));
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (alignment() & Qt::AlignLeft) r.setLeft(r.left() + std::max(0, indent()));
    p.drawText(r, int(alignment()) | Qt::TextSingleLine, ElidedIn(fitted));
}
