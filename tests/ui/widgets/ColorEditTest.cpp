/*
 * Checks the coloured edit field and the coloured label by painting them into images and reading
 * single pixels, and by asking for their fonts and margins. The edit test goes through one field's
 * life in order: idle, focused, idle again, then clicked, with the order of events collected
 * through g_events. The label tests compare the size a text is drawn in with the room it has.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "Helpers.h"
#include "platform/win/Fonts.h"
#include "ui/widgets/ColorEdit.h"

#include <QFontMetrics>

TEST(ColorEdit, MarginsCentreTheLine)
{
    int top = 0, bottom = 0;
    // The spare height is halved and an odd pixel goes below: 29 - 16 = 13 gives 6 above and 7
    // below. A negative remainder is split too: 10 - 16 = -6 gives -3 on each side.
    ColorEdit::LineMargins(29, 16, &top, &bottom);
    EXPECT_EQ(top, 6);
    EXPECT_EQ(bottom, 7);
    ColorEdit::LineMargins(10, 16, &top, &bottom);  // a field lower than its line
    EXPECT_EQ(top, -3);
    EXPECT_EQ(bottom, -3);
}

namespace {
// The click handler is a plain function and can't capture the test's list, so it reaches it
// through this pointer. While it is null, OnClick does nothing.
std::vector<std::string>* g_events = nullptr;
void OnClick()
{
    if (g_events) g_events->push_back("handler");
}
}  // namespace

TEST(ColorEdit, ColoursFollowFocusAndTheHandlerRunsFirst)
{
    QWidget page;
    page.resize(300, 100);
    ColorEdit edit;
    EditFont font{-106, 400, "Tahoma"};
    // The four colours are, in order, background and frame without focus, then background and
    // frame with focus.
    ASSERT_TRUE(edit.CreateEdit(QPoint(10, 10), QSize(140, 29), 1013, &page, "", "Account", &font, QColor(5, 62, 92),
                                QColor(50, 147, 203), QColor(1, 2, 3), QColor(4, 5, 6)));
    EXPECT_EQ(edit.geometry(), QRect(10, 10, 140, 29));
    // The line height depends on the font, so the test asks only that margins and line fill the 29
    // pixels and that the margins differ by no more than the odd pixel.
    EXPECT_EQ(edit.TopMargin() + edit.BottomMargin() + edit.LineHeight(), 29);
    EXPECT_LE(std::abs(edit.TopMargin() - edit.BottomMargin()), 1);
    EXPECT_EQ(edit.placeholderText(), "Account");
    EXPECT_EQ(edit.palette().color(QPalette::PlaceholderText), QColor(147, 147, 147));
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(255, 255, 255));

    QImage idle = edit.grab().toImage();
    EXPECT_EQ(idle.pixel(0, 0), qRgb(50, 147, 203));  // frame
    EXPECT_EQ(idle.pixel(3, 3), qRgb(5, 62, 92));     // background

    page.show();
    // A field has focus only in an active window, and activation arrives as an event, hence the
    // event processing before hasFocus is asserted.
    page.activateWindow();
    edit.setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit.hasFocus());
    QImage focused = edit.grab().toImage();
    EXPECT_EQ(focused.pixel(0, 0), qRgb(4, 5, 6));
    EXPECT_EQ(focused.pixel(3, 3), qRgb(1, 2, 3));
    edit.clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.grab().toImage().pixel(3, 3), qRgb(5, 62, 92));

    std::vector<std::string> events;
    g_events = &events;
    edit.SetClickHandler(&OnClick);
    QObject::connect(&edit, &QLineEdit::cursorPositionChanged, [&] { events.push_back("edit"); });
    // The text gives the click a cursor to move: setText leaves it at the end, and a click near
    // the left edge takes it back. Setting the text may itself log "edit", so the list is emptied
    // before the click.
    edit.setText("abc");
    events.clear();
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(12, 14));
    ASSERT_FALSE(events.empty());
    // If the field handled the press before calling the handler, the cursor's "edit" would stand
    // first.
    EXPECT_EQ(events.front(), "handler");
    // events is about to go out of scope, and the pointer must not outlive it.
    g_events = nullptr;
}

TEST(ColorStatic, BlackOnWhiteUntilTheOwnerSetsColours)
{
    CColorStatic label;
    label.resize(30, 10);
    QImage plain = label.grab().toImage();
    EXPECT_EQ(plain.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(label.TextColor(), QColor(0, 0, 0));
    // Text colour comes first, background second.
    label.SetColors(QColor(40, 115, 160), QColor(4, 34, 58));
    EXPECT_EQ(label.grab().toImage().pixel(5, 5), qRgb(4, 34, 58));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(40, 115, 160));
}

// A label that shrinks to fit draws a text too wide for it smaller, down to its smallest size, and cuts
// it at its end only when even that is too wide; other labels draw every text as given.
TEST(ColorStatic, ShrinkToFitKeepsATextInsideItsLabel)
{
    // At 20 pixels the first name fits in the 91-pixel label. The second fits only at a smaller
    // size, the third not even at 12, so it is also cut. A smallest size of 0 turns shrinking off.
    struct Case {
        const char* text;
        int minPixels;
        bool smaller, elided;
    } cases[] = {{"Lin Yu", 12, false, false},
                 {"Tom Chen", 12, true, false},
                 {"Alexander Montgomery-Smith", 12, true, true},
                 {"Tom Chen", 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.minPixels));
        CColorStatic label;
        label.setFont(plat::MakeFont("Arial", -20, 700));
        label.setAlignment(Qt::AlignCenter);
        label.resize(91, 40);
        label.SetShrinkToFit(c.minPixels);
        label.setText(c.text);
        const QFont fitted = label.FittedFont();
        EXPECT_EQ(fitted.pixelSize() < 20, c.smaller);
        EXPECT_GE(fitted.pixelSize(), c.minPixels > 0 ? c.minPixels : 20);
        EXPECT_EQ(label.FittedText() != label.text(), c.elided);
        // The else branch proves its case is a real one: the unshrunk text is wider than the whole
        // label, yet it is neither made smaller nor cut.
        if (c.minPixels > 0) EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(label.FittedText()), label.TextRoom());
        else EXPECT_GT(QFontMetrics(fitted).horizontalAdvance(label.FittedText()), label.width());
    }
}

// The size a text is drawn in is the largest, from the label's own down to its smallest, at which it
// fits: the same as trying every size from the top, for labels of many widths and texts.
TEST(ColorStatic, ShrinkToFitTakesTheLargestSizeThatFits)
{
    struct Case {
        const char* text;
        int pixels, minPixels;
    } cases[] = {{"12:34:56", 62, 12}, {"2025/12/15", 42, 12}, {"Group personnel", 20, 12}, {"Visitors", 20, 17}};
    for (const Case& c : cases) {
        // The widths run from far too narrow, where the smallest size is the answer, upwards one
        // pixel at a time, so each change of size is met at its exact width.
        for (int width = 8; width <= 400; ++width) {
            SCOPED_TRACE(std::string(c.text) + " " + std::to_string(width));
            CColorStatic label;
            label.setFont(plat::MakeFont("Arial", -c.pixels, 700));
            label.resize(width, 60);
            label.SetShrinkToFit(c.minPixels);
            label.setText(c.text);
            QFont expected = label.font();
            // Stops at the smallest size even if the text is still too wide there, so the
            // comparison also holds for labels in which no allowed size fits.
            while (expected.pixelSize() > c.minPixels &&
                   QFontMetrics(expected).horizontalAdvance(label.text()) > label.TextRoom())
                expected.setPixelSize(expected.pixelSize() - 1);
            EXPECT_EQ(label.FittedFont().pixelSize(), expected.pixelSize());
        }
    }
}
