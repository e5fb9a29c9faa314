/*
 * Draws a picture button whose appearance is worked out afresh at each paint from the grayed,
 * down, hover and marked states. SetImage stores the face and drops the pictures derived from it;
 * paintEvent picks a look, DrawFace fetches its picture through FaceOf, and the text goes on top.
 * Pointer events arm a timer whose callback turns the hover state on, and leaving cancels it.
 * Setters only change state and ask for a repaint.
 */
#include "ui/widgets/MyButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/win/Fonts.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PngButton.h"

using widgets::Look;

CMyButton::CMyButton(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, move events would arrive only while a mouse button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    m_font = plat::MakeFont("Arial", 17, 400);
    connect(this, &QPushButton::clicked, this, [this] {
        const int id = widgets::CtrlId(this);
        emit Command(id, widgets::BN_CLICKED);
        widgets::SendCommand(this, id, widgets::BN_CLICKED);
    });
}

bool CMyButton::SetImage(int pngId)
{
    WIDGETS_UI_ONLY();
    QImage face;
    if (!LoadPngResource(pngId, &face)) {
        // A failed load also drops the previous face and its looks, so no old picture stays on
        // screen; the size is left as it was.
        m_face = QImage();
        ForgetLooks();
        update();
        return false;
    }
    m_face = face;
    ForgetLooks();
    resize(m_face.width() + 1, m_face.height() + 1);
    update();
    return true;
}

void CMyButton::MoveTo(int x, int y)
{
    setGeometry(x, y, m_face.width() + 1, m_face.height() + 1);
}

void CMyButton::SetTextAndFont(const QString& text, int height, int weight, const QString& faceName)
{
    WIDGETS_UI_ONLY();
    setText(text);
    m_font = plat::MakeFont(faceName.toUtf8().constData(), height, weight);
    update();
}

void CMyButton::SetTextColor(QColor colour, bool restoreOnLeave)
{
    m_textColour = colour;
    m_restoreOnLeave = restoreOnLeave;
    update();
}

void CMyButton::SetTextColors(QColor leaveColour, QColor hoverColour)
{
    m_leaveColour = leaveColour;
    m_hoverColour = hoverColour;
    update();
}

void CMyButton::SetHoverAlpha(double factor)
{
    // Only the hover look depends on the factor, so an unchanged factor keeps it and the grey look
    // is never dropped here.
    if (factor == m_hoverFactor) return;
    m_hoverFactor = factor;
    m_hoverLook = QImage();
    update();
}

void CMyButton::SetGrayed(bool grayed)
{
    m_grayed = grayed;
    update();
}

void CMyButton::SetActiveLook(bool on)
{
    m_marked = on;
    update();
}

// The last argument is fixed at false, so the checked looks are never chosen for this button.
Look CMyButton::CurrentLook() const { return widgets::ChooseLook(m_grayed, isDown(), m_hover || m_marked, false); }

void CMyButton::ForgetLooks()
{
    m_hoverLook = QImage();
    m_disabledLook = QImage();
}

// The hover and disabled looks are made from the face when first drawn: most buttons never show them.
const QImage& CMyButton::FaceOf(Look look)
{
    switch (look) {
    case Look::Hover:
    case Look::CheckedHover:
        // A null image means not made yet. Both drawing paths return early without a face, so the
        // matrices get a real picture.
        if (m_hoverLook.isNull()) m_hoverLook = widgets::HoverMatrix(m_face, m_hoverFactor);
        return m_hoverLook;
    case Look::Disabled:
        if (m_disabledLook.isNull()) m_disabledLook = widgets::GreyMatrix(m_face);
        return m_disabledLook;
    default: return m_face;
    }
}

QImage CMyButton::LookImage(Look look)
{
    QImage out(size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (m_face.isNull()) return out;
    QPainter p(&out);
    DrawFace(p, look);
    return out;
}

void CMyButton::DrawFace(QPainter& p, Look look)
{
    // The extra pixel in the button's width and height leaves room for this shift.
    const int shift = widgets::IsPressedLook(look) ? 1 : 0;
    p.drawImage(shift, shift, FaceOf(look));
}

void CMyButton::paintEvent(QPaintEvent*)
{
    if (m_face.isNull()) return;
    QPainter p(this);
    const Look look = CurrentLook();
    DrawFace(p, look);
    QRect textRect = rect();
    // The text moves by 2 where the face moves by 1.
    if (widgets::IsPressedLook(look)) textRect.translate(2, 2);
    p.setFont(m_font);
    p.setPen(m_textColour);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void CMyButton::StartTracking()
{
    // Enter and every move come here; the flag lets only the first arm the timer until the pointer
    // leaves.
    if (m_tracking) return;
    m_tracking = true;
    m_hoverTimer.Set(1, false, [this] {
        m_hover = true;
        // This overwrites the colour from SetTextColor; leaving then sets m_leaveColour, or keeps
        // the hover colour when restoring is off.
        m_textColour = m_hoverColour;
        update();
    });
}

void CMyButton::enterEvent(QEnterEvent* e)
{
    StartTracking();
    QPushButton::enterEvent(e);
}

void CMyButton::mouseMoveEvent(QMouseEvent* e)
{
    StartTracking();
    QPushButton::mouseMoveEvent(e);
}

void CMyButton::leaveEvent(QEvent* e)
{
    // Stopped first, so a pending callback cannot turn hover on after the pointer has gone.
    m_hoverTimer.Kill();
    m_tracking = false;
    m_hover = false;
    if (m_restoreOnLeave) m_textColour = m_leaveColour;
    update();
    QPushButton::leaveEvent(e);
}
