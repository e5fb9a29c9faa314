#pragma once
// CMyButton: the text button of the pages. Its face is a numbered PNG picture drawn over whatever the
// parent painted beneath it, with a centred text in its own font and colours. The looks (normal,
// pressed, hover, disabled) are rendered once per face and hover factor and picked for each paint:
// disabled look > pressed > hover or marked > normal. A click is reported on release; a quick second
// press counts as a second click. UI thread only.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPushButton>

#include "ui/widgets/Looks.h"
#include "ui/widgets/Timers.h"

class CMyButton : public QPushButton {
    Q_OBJECT
public:
    explicit CMyButton(QWidget* parent = nullptr);

    // Sets the face; the button becomes face width + 1 by face height + 1 (not moved). A missing picture
    // gives false and a button that paints nothing of its own.
    bool SetImage(int pngId);
    // Places the button at (x, y) in the face's size + 1. A face must have been set.
    void MoveTo(int x, int y);
    // Font height is a cell height (as the pages give it); weight 400 normal, 700 bold.
    void SetTextAndFont(const QString& text, int height, int weight, const QString& faceName);
    void SetTextColor(QColor colour, bool restoreOnLeave);
    // The colour after the pointer leaves (when restoring) and the colour while hovering.
    void SetTextColors(QColor leaveColour, QColor hoverColour);
    void SetHoverAlpha(double factor);
    // Greyscale disabled look whatever the pointer does (pages pair it with disabling the window).
    void SetGrayed(bool grayed);
    // The marked look: drawn hovered without the pointer over it.
    void SetActiveLook(bool on);
    // Parents painting off screen handed the button their pixels; Qt composes children over the parent's
    // painting, so there is nothing to capture.
    void CaptureBackground() {}

    widgets::Look CurrentLook() const;
    QColor TextColor() const { return m_textColour; }
    const QFont& TextFont() const { return m_font; }
    // The width a text takes without touching the face's rounded edges.
    int TextRoom() const { return m_face.width() - 2 * kTextMargin; }
    static constexpr int kTextMargin = 3;
    bool IsHover() const { return m_hover; }
    bool IsMarked() const { return m_marked; }
    bool HasFace() const { return !m_face.isNull(); }
    // The image of one look over a transparent background (tests and the benchmark).
    QImage LookImage(widgets::Look look);

signals:
    void Command(int id, int code);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void ForgetLooks();
    const QImage& FaceOf(widgets::Look look);
    void DrawFace(QPainter& p, widgets::Look look);
    void StartTracking();

    QImage m_face;
    QImage m_hoverLook, m_disabledLook;  // made from the face when first drawn
    bool m_grayed = false;
    bool m_hover = false;
    bool m_tracking = false;
    bool m_marked = false;
    bool m_restoreOnLeave = true;
    double m_hoverFactor = 1.0;
    QColor m_textColour = QColor(255, 255, 255);
    QColor m_leaveColour = QColor(0, 191, 255);
    QColor m_hoverColour = QColor(250, 240, 230);
    QFont m_font;
    widgets::WidgetTimer m_hoverTimer;
};
