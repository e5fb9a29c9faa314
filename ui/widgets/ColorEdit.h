#pragma once
// ColorEdit: the one-line input field of the dark pages, with its own 1-pixel frame and background
// per focus state, white text, a grey hint while empty and its text line centred vertically.
// CColorStatic: a label whose text and background colours the owner sets (black on white by default).
// UI thread only.
#include <QColor>
#include <QLabel>
#include <QLineEdit>

using ColorEditClickHandler = void (*)();

// A font as the pages describe it for an edit: height in tenths of a point (the sign is ignored),
// weight 400 normal / 700 bold, face name.
struct EditFont {
    int height = -106;
    int weight = 400;
    QString faceName = "Tahoma";
};

class ColorEdit : public QLineEdit {
    Q_OBJECT
public:
    ColorEdit();
    bool CreateEdit(const QPoint& position, const QSize& size, int id, QWidget* parent, const QString& text,
                    const QString& hint, const EditFont* font, QColor normalBackground, QColor normalFrame,
                    QColor focusedBackground, QColor focusedFrame);
    // Called on every left-button press before the field's own handling (null removes it).
    void SetClickHandler(ColorEditClickHandler handler) { m_clickHandler = handler; }

    // Margins above and below the text line that centre it in a field of height cy.
    static void LineMargins(int cy, int lineHeight, int* top, int* bottom);
    int TopMargin() const { return m_top; }
    int BottomMargin() const { return m_bottom; }
    int LineHeight() const { return m_lineHeight; }
    QColor CurrentBackground() const;
    QColor CurrentFrame() const;

    static const QColor kTextColour;
    static const QColor kHintColour;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void ApplyPalette();
    QColor m_normalBg, m_normalFrame, m_focusBg, m_focusFrame;
    int m_top = 0, m_bottom = 0, m_lineHeight = 0;
    ColorEditClickHandler m_clickHandler = nullptr;
};

class CColorStatic : public QLabel {
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    void SetColors(QColor text, QColor background);
    void SetTextColor(QColor text) { SetColors(text, m_background); }
    void SetBkColor(QColor background) { SetColors(m_text, background); }
    QColor TextColor() const { return m_text; }
    QColor BkColor() const { return m_background; }

    // With a smallest size given (in pixels), a one-line text too wide for the label is drawn in the
    // label's font made smaller, a pixel at a time down to that size, and cut at its end with an
    // ellipsis when even that size is too wide. 0 (the default) draws every text as a QLabel does.
    void SetShrinkToFit(int minPixels);
    // The width a text may take (a pixel of the label stays free), the smallest font a text is drawn
    // in, and the font and the text as they are drawn now.
    int TextRoom() const;
    QFont SmallestFont() const;
    QFont FittedFont() const;
    QString FittedText() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString ElidedIn(const QFont& f) const;

    QColor m_text = QColor(0, 0, 0);
    QColor m_background = QColor(255, 255, 255);
    int m_minPixels = 0;
};
