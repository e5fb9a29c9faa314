#pragma once
// Picture widgets drawn from the program's numbered PNG pictures:
//  - PNGButton: a button of four pictures (normal, hover and pressed overlays, disabled) that reports a
//    click to its parent as soon as the left button goes down; check boxes are PNGButtons (637/638).
//  - PNGStatic: one picture at its natural size.
//  - CMyStatic: a control painted in one colour.
// Both picture widgets are transparent: they compose their pictures over what the parent painted.
// UI thread only.
#include <QImage>
#include <QWidget>

#include "ui/widgets/Timers.h"

class CCreateContext;  // kept in the signatures for callers; never used

// Loads numbered PNG picture pngId (ids of 0 or below do not exist). False leaves out untouched.
bool LoadPngResource(int pngId, QImage* out);

class PNGButton : public QWidget {
    Q_OBJECT
public:
    PNGButton();
    // Loads the pictures (pressedPng 0: the normal picture again) and becomes a visible child of parent
    // at (x, y) in the normal picture's size. False, with no window, when a picture is missing.
    virtual bool Create(int x, int y, QWidget* parent, int id, int normalPng, int hoverPng, int disabledPng,
                        int pressedPng, CCreateContext* context = nullptr);
    // Reloads the four pictures; a picture that fails to load keeps the one it had.
    void SetImages(int normalPng, int hoverPng, int disabledPng, int pressedPng);
    // Check-box look: 638 when checked, 637 when not.
    void SetCheck(bool checked);
    // Pages clear the enabled look together with disabling the window.
    void SetEnabledLook(bool on);
    bool EnabledLook() const { return m_enabledLook; }
    void InvalidateInParent();

    bool IsHover() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    static constexpr int kHoverDelayMs = 80;

signals:
    void Command(int id, int code);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void StartTracking();
    QImage m_normal, m_hoverPic, m_pressedPic, m_disabled;
    bool m_tracking = false;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_enabledLook = true;
    widgets::WidgetTimer m_hoverTimer;
};

class PNGStatic : public QWidget {
    Q_OBJECT
public:
    PNGStatic();
    // Becomes a visible child of parent at (x, y) in the picture's size; false (no window) when the
    // picture is missing.
    virtual bool Create(int x, int y, QWidget* parent, int id, int pngId, CCreateContext* context = nullptr);
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_picture;
};

class CMyStatic : public QWidget {
    Q_OBJECT
public:
    explicit CMyStatic(QWidget* parent = nullptr);
    void SetColor(QColor colour);
    QColor Color() const { return m_colour; }
    // With notification on, a click sends the control's command (code 0) to the parent.
    void SetNotify(bool on) { m_notify = on; }

signals:
    void Command(int id, int code);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QColor m_colour = QColor(0, 0, 0);
    bool m_notify = false;
};
