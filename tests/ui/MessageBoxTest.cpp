// The message box (also as a question with Cancel), the delete confirmation and the Enter/Esc filter,
// answered without a person.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <functional>

#include "UiTestEnv.h"
#include "common/QtApp.h"
#include "platform/text/Text.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {
constexpr int kNoAnswer = 99;  // what the responder returns when the box did not end itself

class Boxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();
    }
    void TearDown() override { plat::SetModalResponder({}); }
    // Runs the box modally; act plays the user's part while it is shown.
    int Run(QWidget* box, std::function<void(QWidget*)> act)
    {
        plat::SetModalResponder([act](QWidget* shown) {
            act(shown);
            return kNoAnswer;
        });
        return plat::DoModal(box);
    }
};

void Key(QWidget* w, Qt::Key key) { QTest::keyClick(w, key); }

// The first and the last column of a label's picture that hold ink of its text colour.
int InkColumn(QLabel* label, bool last)
{
    const QImage image = label->grab().toImage();
    const QColor bk = label->palette().color(label->backgroundRole());
    for (int i = 0; i < image.width(); ++i) {
        const int x = last ? image.width() - 1 - i : i;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - bk.red()) + std::abs(c.green() - bk.green()) + std::abs(c.blue() - bk.blue()) > 60)
                return x;
        }
    }
    return last ? -1 : image.width();
}
int InkLeft(QLabel* label) { return InkColumn(label, false); }
int InkRight(QLabel* label) { return InkColumn(label, true); }
}  // namespace

TEST_F(Boxes, MessageBoxSizesFollowTheMessageBytes)
{
    // n·8 + 80 wide, OK at (n·8 − 20, 157), close at (n·8 + 50, 15), for every n from 3 bytes on.
    struct Case { const char* utf8; int width; QPoint ok, close; } cases[] = {
        {"twenty bytes message", 240, {140, 157}, {210, 15}},
        {"二十个字节的中文消息", 240, {140, 157}, {210, 15}},  // 10 double-byte characters
        {"Not online", 160, {60, 157}, {130, 15}},            // 10 bytes
        {"Yes", 104, {4, 157}, {74, 15}},
        {"", 104, {4, 157}, {74, 15}},                        // a missing key: the box of three bytes
    };
    for (const auto& c : cases) {
        CMessageInfoBox box;
        box.SetText(ToAnsi(c.utf8).c_str());
        int answer = Run(&box, [&](QWidget*) {
            EXPECT_EQ(box.size(), QSize(c.width, 202)) << c.utf8;
            EXPECT_EQ(box.m_pOK->pos(), c.ok) << c.utf8;
            EXPECT_EQ(box.m_pClose->pos(), c.close) << c.utf8;
            EXPECT_TRUE(box.rect().contains(box.m_pOK->geometry())) << c.utf8;
            EXPECT_TRUE(box.rect().contains(box.m_pClose->geometry())) << c.utf8;
            EXPECT_TRUE(box.m_pCancel->isHidden());
            EXPECT_FALSE(box.m_pOK->isHidden());
            if (c.width == 240) SaveShot(&box, "pages-message");
        });
        EXPECT_EQ(answer, kNoAnswer);
    }
    // A text longer than the message is cut at a character boundary within 127 bytes.
    CMessageInfoBox box;
    std::string longText;
    for (int i = 0; i < 70; ++i) longText += ToAnsi("中");  // 140 bytes
    box.SetText(longText.c_str());
    EXPECT_EQ(std::strlen(box.GetText()), 126u);  // 63 characters; the 64th would split at byte 127
    EXPECT_EQ(std::string(box.GetText()), longText.substr(0, 126));
}

// Every box a test shows is measured as it opens: a message wider than its box, or longer than the
// box keeps, fails the test that shows it; an ordinary one passes in all three languages.
TEST_F(Boxes, MessagesThatDoNotFitTheirBoxFailTheTestThatShowsThem)
{
    plat::SetModalResponder([](QWidget*) { return plat::IDOK; });
    EXPECT_NONFATAL_FAILURE(ShowTextBox(nullptr, std::string(20, 'W')), "message box");  // W: over 8 pixels a byte
    EXPECT_NONFATAL_FAILURE(ShowTextBox(nullptr, std::string(140, 'a')), "cut at 127 bytes");
    ShowTipBox(nullptr, LANG_KEY("Please choose a holiday", "HOLIDAY"));
    ShowQuestionBox(nullptr, LANG_KEY("Are you sure want to clear the holiday", "HOLIDAY"));
}

TEST_F(Boxes, MessageBoxAnswers)
{
    struct Case { const char* what; std::function<void(CMessageInfoBox&)> act; int answer; } cases[] = {
        {"enter", [](CMessageInfoBox& b) { Key(&b, Qt::Key_Return); Key(b.m_pOK, Qt::Key_Enter); }, kNoAnswer},
        {"esc", [](CMessageInfoBox& b) { Key(&b, Qt::Key_Escape); }, plat::IDCANCEL},
        {"close", [](CMessageInfoBox& b) { QTest::mousePress(b.m_pClose, Qt::LeftButton); }, plat::IDCANCEL},
        {"ok", [](CMessageInfoBox& b) { QTest::mouseClick(b.m_pOK, Qt::LeftButton); }, plat::IDOK},
    };
    for (const auto& c : cases) {
        CMessageInfoBox box;
        box.SetText("Question");
        EXPECT_EQ(Run(&box, [&](QWidget*) { c.act(box); }), c.answer) << c.what;
    }
    EXPECT_EQ(GetLangText("TIPS", "TIPS"), "Tips");
}

TEST_F(Boxes, AQuestionOffersCancelBesideOk)
{
    // Cancel 100 pixels left of OK, inside the box also for the shortest question.
    const LangKey clear = LANG_KEY("Are you sure want to clear the holiday", "HOLIDAY");
    struct Case { const char* what; LangKey key; std::function<void(CMessageInfoBox&)> act; int answer; } cases[] = {
        {"cancel", clear, [](CMessageInfoBox& b) { QTest::mouseClick(b.m_pCancel, Qt::LeftButton); }, plat::IDCANCEL},
        {"ok", clear, [](CMessageInfoBox& b) { QTest::mouseClick(b.m_pOK, Qt::LeftButton); }, plat::IDOK},
        {"no text, esc", LangKey{}, [](CMessageInfoBox& b) { Key(&b, Qt::Key_Escape); }, plat::IDCANCEL},
    };
    for (const auto& c : cases) {
        plat::SetModalResponder([&](QWidget* shown) {
            auto* box = dynamic_cast<CMessageInfoBox*>(shown);
            EXPECT_TRUE(box);
            if (!box) return kNoAnswer;
            EXPECT_FALSE(box->m_pCancel->isHidden()) << c.what;
            EXPECT_EQ(box->m_pCancel->pos(), box->m_pOK->pos() - QPoint(100, 0)) << c.what;
            EXPECT_TRUE(box->rect().contains(box->m_pCancel->geometry())) << c.what;
            EXPECT_TRUE(box->rect().contains(box->m_pOK->geometry())) << c.what;
            EXPECT_FALSE(box->m_pCancel->geometry().intersects(box->m_pOK->geometry())) << c.what;
            if (c.answer == plat::IDOK) SaveShot(box, "pages-question");
            c.act(*box);
            return kNoAnswer;
        });
        EXPECT_EQ(ShowQuestionBox(nullptr, c.key), c.answer) << c.what;
    }
}

TEST_F(Boxes, WarningShowsTheCountAndIgnoresEnterAndEsc)
{
    CWarningDlg dlg;
    dlg.m_nCount = 7;
    int answer = Run(&dlg, [&](QWidget*) {
        EXPECT_EQ(dlg.size(), QSize(370, 220));
        EXPECT_EQ(dlg.LabelB(0)->text(), "Delete checked?  Count:7");
        EXPECT_EQ(dlg.LabelB(1)->text(), "Cannot undo");
        // The red line and the question meet at x = 170 but their texts stay apart.
        EXPECT_EQ(dlg.LabelB(1)->geometry(), QRect(50, 120, 120, 29));
        EXPECT_EQ(dlg.LabelB(2)->geometry(), QRect(170, 120, 140, 29));
        EXPECT_GE(InkLeft(dlg.LabelB(2)) + 170 - (InkRight(dlg.LabelB(1)) + 50), 6);
        EXPECT_EQ(dlg.LabelA(0)->text(), "Warning");
        EXPECT_EQ(dlg.m_pOK->pos(), QPoint(250, 175));
        EXPECT_EQ(dlg.m_pCancel->pos(), QPoint(150, 175));
        EXPECT_TRUE(SaveShot(&dlg, "pages-warning"));
        Key(&dlg, Qt::Key_Return);
        Key(&dlg, Qt::Key_Escape);
        Key(dlg.m_pOK, Qt::Key_Escape);
    });
    EXPECT_EQ(answer, kNoAnswer);
    struct Case { const char* what; std::function<void(CWarningDlg&)> act; int answer; } cases[] = {
        {"ok", [](CWarningDlg& d) { QTest::mouseClick(d.m_pOK, Qt::LeftButton); }, plat::IDOK},
        {"cancel", [](CWarningDlg& d) { QTest::mouseClick(d.m_pCancel, Qt::LeftButton); }, plat::IDCANCEL},
        {"close", [](CWarningDlg& d) { QTest::mousePress(d.m_pClose, Qt::LeftButton); }, plat::IDCANCEL},
    };
    for (const auto& c : cases) {
        CWarningDlg d;
        EXPECT_EQ(Run(&d, [&](QWidget*) { c.act(d); }), c.answer) << c.what;
    }
}

TEST_F(Boxes, FilterKeepsEnterAndEscFromTheDialog)
{
    class Dialog : public plat::Window {
    public:
        QLineEdit* edit = nullptr;
        void OnInitDialog() override
        {
            edit = new QLineEdit(this);
            FilterEnterEscapeKeys(this);
        }
    } dlg;
    int answer = Run(&dlg, [&](QWidget*) {
        dlg.edit->setFocus();
        Key(dlg.edit, Qt::Key_Return);
        Key(dlg.edit, Qt::Key_Escape);
        Key(dlg.edit, Qt::Key_Enter);
        QTest::keyClicks(dlg.edit, "ab");
    });
    EXPECT_EQ(answer, kNoAnswer);
    EXPECT_EQ(dlg.edit->text(), "ab");
}
