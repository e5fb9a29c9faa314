#include "ui/widgets/ColorEdit.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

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
    if (m_minPixels <= 0 || f.pixelSize() <= 0) return f;
    const int room = TextRoom();
    while (f.pixelSize() > m_minPixels && QFontMetrics(f).horizontalAdvance(text()) > room) f.setPixelSize(f.pixelSize() - 1);
    return f;
}

QString CColorStatic::FittedText() const
{
    if (m_minPixels <= 0) return text();
    return QFontMetrics(FittedFont()).elidedText(text(), Qt::ElideRight, TextRoom());
}

void CColorStatic::paintEvent(QPaintEvent* e)
{
    if (m_minPixels <= 0 || text().contains(u'\n') || textFormat() == Qt::RichText) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setFont(FittedFont());
    p.setPen(palette().color(foregroundRole()));
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (alignment() & Qt::AlignLeft) r.setLeft(r.left() + std::max(0, indent()));
    p.drawText(r, int(alignment()) | Qt::TextSingleLine, FittedText());
}
