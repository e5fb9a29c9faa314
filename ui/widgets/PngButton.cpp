/*
 * Draws widgets from numbered pictures and turns a left press into a command, sent first as a Qt
 * signal and then to the parent window. A button's hover look starts after a delay once the
 * pointer is over it, and leaving clears both hover and pressed. State changes repaint through the
 * parent, because the pictures are laid over what it painted.
 */
#include "ui/widgets/PngButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/win/Pictures.h"
#include "ui/widgets/Notify.h"

bool LoadPngResource(int pngId, QImage* out)
{
    if (pngId <= 0 || !out) return false;
    // A failed load returns before out is written; SetImages and SetCheck rely on this and ignore
    // the result.
    QImage img = plat::Png(pngId);
    if (img.isNull()) return false;
    *out = img;
    return true;
}

// ---- PNGButton ----

PNGButton::PNGButton()
{
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

bool PNGButton::Create(int x, int y, QWidget* parent, int id, int normalPng, int hoverPng, int disabledPng,
                       int pressedPng, CCreateContext*)
{
    WIDGETS_UI_ONLY();
    // All four pictures load into locals first, so one missing picture leaves the button's
    // pictures, id and parent as they were.
    QImage normal, hover, disabled, pressed;
    if (!LoadPngResource(normalPng, &normal) || !LoadPngResource(hoverPng, &hover) ||
        !LoadPngResource(disabledPng, &disabled) || !LoadPngResource(pressedPng ? pressedPng : normalPng, &pressed))
        return false;
    m_normal = normal;
    m_hoverPic = hover;
    m_disabled = disabled;
    m_pressedPic = pressed;
    widgets::SetCtrlId(this, id);
    // Changing the parent hides the widget and resets its position, so geometry and show come
    // afterwards.
    setParent(parent);
    setGeometry(x, y, m_normal.width(), m_normal.height());
    show();
    return true;
}

void PNGButton::SetImages(int normalPng, int hoverPng, int disabledPng, int pressedPng)
{
    WIDGETS_UI_ONLY();
    LoadPngResource(normalPng, &m_normal);
    LoadPngResource(hoverPng, &m_hoverPic);
    LoadPngResource(disabledPng, &m_disabled);
    LoadPngResource(pressedPng, &m_pressedPic);
    InvalidateInParent();
}

void PNGButton::SetCheck(bool checked)
{
    // The disabled picture follows the check state too: SetCheck(false) gives 637 for normal and
    // disabled, but 638 for hover and pressed.
    const int face = checked ? 638 : 637;
    LoadPngResource(face, &m_normal);
    LoadPngResource(face, &m_disabled);
    LoadPngResource(638, &m_hoverPic);
    LoadPngResource(638, &m_pressedPic);
    InvalidateInParent();
}

void PNGButton::SetEnabledLook(bool on)
{
    m_enabledLook = on;
    InvalidateInParent();
}

void PNGButton::InvalidateInParent()
{
    // geometry() is in the parent's coordinates, which the parent's update expects.
    if (parentWidget())
        parentWidget()->update(geometry());
    else
        update();
}

void PNGButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The normal picture's size limits the overlays as well, so a larger one is cut to it.
    const QRect r(0, 0, m_normal.width(), m_normal.height());
    p.drawImage(0, 0, m_normal);
    if (m_enabledLook) {
        if (m_hover) p.drawImage(QPoint(0, 0), m_hoverPic, r);
        if (m_pressed) p.drawImage(QPoint(0, 0), m_pressedPic, r);
    } else {
        p.drawImage(QPoint(0, 0), m_disabled, r);
    }
}

void PNGButton::StartTracking()
{
    // Both entering and moving come here; the flag keeps further moves from setting the delay
    // again until leaveEvent clears it.
    if (m_tracking) return;
    m_tracking = true;
    m_hoverTimer.Set(kHoverDelayMs, false, [this] {
        m_hover = true;
        InvalidateInParent();
    });
}

void PNGButton::enterEvent(QEnterEvent*) { StartTracking(); }

void PNGButton::mouseMoveEvent(QMouseEvent* e)
{
    StartTracking();
    QWidget::mouseMoveEvent(e);
}

void PNGButton::leaveEvent(QEvent*)
{
    // The timer is stopped first, or a pending delay could turn hover on after the pointer has
    // left.
    m_hoverTimer.Kill();
    m_tracking = m_hover = m_pressed = false;
    InvalidateInParent();
    update();
}

// A press reports the click at once, before the button repaints. A quick second press (Qt turns it into
// a double-click, whose default handling calls this again) is a second click: a check box toggles twice.
void PNGButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    m_pressed = true;
    const int id = widgets::CtrlId(this);
    emit Command(id, widgets::BN_CLICKED);
    widgets::SendCommand(this, id, widgets::BN_CLICKED);
    InvalidateInParent();
}

// The empty body leaves the event accepted, so the release does not go on to the parent. m_pressed
// stays set until leaveEvent.
void PNGButton::mouseReleaseEvent(QMouseEvent*) {}

// ---- PNGStatic ----

PNGStatic::PNGStatic()
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Mouse events pass through the picture to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool PNGStatic::Create(int x, int y, QWidget* parent, int id, int pngId, CCreateContext*)
{
    WIDGETS_UI_ONLY();
    if (!LoadPngResource(pngId, &m_picture)) return false;
    widgets::SetCtrlId(this, id);
    setParent(parent);
    setGeometry(x, y, m_picture.width(), m_picture.height());
    show();
    return true;
}

void PNGStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}

// ---- CMyStatic ----

CMyStatic::CMyStatic(QWidget* parent) : QWidget(parent) {}

void CMyStatic::SetColor(QColor colour)
{
    m_colour = colour;
    update();
}

void CMyStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_colour);
}

void CMyStatic::mousePressEvent(QMouseEvent* e)
{
    if (m_notify && e->button() == Qt::LeftButton) {
        const int id = widgets::CtrlId(this);
        emit Command(id, widgets::BN_CLICKED);
        widgets::SendCommand(this, id, widgets::BN_CLICKED);
        return;
    }
    // QWidget ignores the press, so without notification it goes on to the parent.
    QWidget::mousePressEvent(e);
}
