/*
 * Builds, paints and runs two modal boxes: a one-line message or question, and a delete
 * confirmation. The Show functions end in RunBox, which fills a CMessageInfoBox on the stack and
 * waits in DoModal until OnCommand ends it with IDOK or IDCANCEL. Text and question flag have to
 * be set before that run, because OnInitDialog derives the width and the button places from them
 * once. CWarningDlg has a fixed size instead and takes its labels from CMyDialog. PaintFrame and
 * MakeClose serve both boxes.
 */
#include "ui/MessageBoxes.h"

#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PngButton.h"

namespace {
const QColor kTitle(73, 188, 255), kBody(4, 34, 58), kBorder(40, 115, 160), kRule(14, 57, 85);
const QColor kButtonText(250, 240, 230);
constexpr int IDC_OK = 1013, IDC_CANCEL = 1014, IDC_CLOSE = 12102;
constexpr int IDC_WARN_CANCEL = 1014, IDC_WARN_OK = 1015, IDC_WARN_CLOSE = 402006;
constexpr int kLineGap = 4;  // pixels between the warning's red line and its question
// The shortest message the box is laid out for: n·8 − 20 keeps the OK button inside the box from
// three bytes on; a shorter text (or none) gets the box of three.
constexpr int kMinLayoutBytes = 3;
// A question is laid out for 17 bytes at least, so Cancel (100 pixels left of OK) stays inside.
constexpr int kMinQuestionBytes = 17;
constexpr int kCancelLeftOfOk = 100;

// Title band, body, border and the rule above the buttons.
void PaintFrame(QPainter& p, const QRect& r, int ruleY)
{
    // QRect::right() is left + width - 1, so the added 1 puts R and B just past the last pixel: in
    // a box 216 wide R is 216 and the right border is drawn at x = 215.
    const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
    p.fillRect(QRect(L, T, R - L, 50 - T), kTitle);
    p.fillRect(QRect(L, 50, R - L, B - 50), kBody);
    p.setPen(kBorder);
    p.drawLine(L, 50, L, B - 1);
    p.drawLine(L, B - 1, R - 1, B - 1);
    p.drawLine(R - 1, 50, R - 1, B - 1);
    p.setPen(kRule);
    p.drawLine(L + 15, ruleY, R - 15, ruleY);
}

PNGButton* MakeClose(QWidget* owner, int x, int y, int id, int hover)
{
    auto* b = new PNGButton;
    b->Create(x, y, owner, id, 652, hover, 652, hover);
    return b;
}
}  // namespace

void FilterEnterEscapeKeys(QWidget* dialog)
{
    plat::FilterEnterEscape(dialog, true);
}

// ---- CMessageInfoBox -----------------------------------------------------------------------------

CMessageInfoBox::CMessageInfoBox() = default;

// A null text is stored as an empty one. The call has no effect on the layout once OnInitDialog
// has measured m_szMessage.
void CMessageInfoBox::SetText(const char* text)
{
    CopyToField(m_szMessage, sizeof m_szMessage, text ? text : "");
}

namespace {
std::function<void(CMessageInfoBox&)>& MessageBoxObserver()
{
    static auto& observer = *new std::function<void(CMessageInfoBox&)>;  // never destroyed, not even by exit()
    return observer;
}
}  // namespace

void SetMessageBoxObserver(std::function<void(CMessageInfoBox&)> observer) { MessageBoxObserver() = std::move(observer); }

// The width grows by 8 pixels a byte, and OkPosition and ClosePosition grow with it, so OK stays
// 100 and the close button 30 pixels left of the box's right edge. For 10 bytes the width is 160,
// OK is at 60 and close at 130; for 1 byte, counted as 3, they are 104, 4 and 74. Change the three
// formulas together.
int CMessageInfoBox::BoxWidth(int n) { return std::max(n, kMinLayoutBytes) * 8 + 80; }
// Starts at 30 and ends 15 pixels before the right edge, as 30 + (boxWidth - 45) = boxWidth - 15.
QRect CMessageInfoBox::MessageRect(int boxWidth) { return QRect(30, 89, boxWidth - 45, 20); }
QFont CMessageInfoBox::MessageFont() { return plat::MakeFont("Arial", -14, 400); }
QPoint CMessageInfoBox::OkPosition(int n) { return {std::max(n, kMinLayoutBytes) * 8 - 20, 157}; }
QPoint CMessageInfoBox::ClosePosition(int n) { return {std::max(n, kMinLayoutBytes) * 8 + 50, 15}; }

void CMessageInfoBox::OnInitDialog()
{
    const int bytes = static_cast<int>(std::strlen(m_szMessage));
    // Only the layout uses the raised count, the text is unchanged. A question of 5 bytes is laid
    // out as 17: width 216, OK at 116 and Cancel at 16.
    const int n = m_bQuestion ? std::max(bytes, kMinQuestionBytes) : bytes;
    auto button = [this, n](int id, const char* key, int picture) {
        auto* b = new CMyButton(this);
        widgets::SetCtrlId(b, id);
        Bind(id, b);
        b->SetTextAndFont(AnsiToQString(CLanguage::GetInstance()->GetText(key, "TIPS")), 15, 400, QString::fromUtf8("宋体"));
        b->SetTextColor(kButtonText, true);
        b->SetTextColors(kButtonText, kButtonText);
        b->SetHoverAlpha(1.2);
        b->SetImage(picture);
        // Both buttons start at OK's place; Cancel is moved away below only when it is shown.
        b->MoveTo(OkPosition(n).x(), OkPosition(n).y());
        return b;
    };
    m_pOK = button(IDC_OK, LANG_KEY("OK", "TIPS"), 629);
    m_pCancel = button(IDC_CANCEL, LANG_KEY("CANCEL", "TIPS"), 630);
    // Cancel exists in a plain message too, merely hidden, so m_pCancel is set in either case
    // after this method.
    m_pCancel->setVisible(m_bQuestion);
    if (m_bQuestion) m_pCancel->MoveTo(OkPosition(n).x() - kCancelLeftOfOk, OkPosition(n).y());
    m_pClose = MakeClose(this, ClosePosition(n).x(), ClosePosition(n).y(), IDC_CLOSE, 671);
    resize(BoxWidth(n), 202);
    // Centring depends on the box's size, so it follows the resize.
    plat::CentreOn(this, parentWidget());
    plat::FilterEnterEscape(this, false);  // Enter only: Esc cancels
    plat::DragBand(this, 0);
    // Comes last, so that the observer finds the final size, positions and Cancel's visibility.
    if (MessageBoxObserver()) MessageBoxObserver()(*this);
}

void CMessageInfoBox::OnCommand(int id, int code)
{
    if (id == IDC_OK) EndDialog(plat::IDOK);
    else if (id == IDC_CANCEL || id == IDC_CLOSE) EndDialog(plat::IDCANCEL);
}

void CMessageInfoBox::OnPaint(QPainter& p)
{
    PaintFrame(p, rect(), 142);
    p.setPen(Qt::white);
    p.setFont(plat::MakeFont("Arial", -16, 700));
    p.drawText(QRect(15, 16, width() - 30, 20), Qt::AlignLeft | Qt::AlignTop,
               AnsiToQString(GetLangText("TIPS", "TIPS")));
    p.setFont(MessageFont());
    p.drawText(MessageRect(width()), Qt::AlignLeft | Qt::AlignTop, AnsiToQString(m_szMessage));
}

int ShowTipBox(QWidget* owner, LangKey key)
{
    return ShowTextBox(owner, GetLangText(key));
}

namespace {
// Shared by all the Show functions; returns what EndDialog was given in OnCommand.
int RunBox(QWidget* owner, const std::string& ansiText, bool question)
{
    CMessageInfoBox box;
    // QWidget::setParent without flags would turn the box into a child widget inside owner;
    // passing its own flags on keeps it a window. Without an owner it stays parentless.
    if (owner) box.setParent(owner, box.windowFlags());
    box.SetText(ansiText.c_str());
    box.SetQuestion(question);
    return plat::DoModal(&box);
}
}  // namespace

int ShowTextBox(QWidget* owner, const std::string& ansiText)
{
    return RunBox(owner, ansiText, false);
}

int ShowQuestionBox(QWidget* owner, LangKey key)
{
    return RunBox(owner, GetLangText(key), true);
}

int ShowQuestionBox(QWidget* owner, const std::string& ansiText)
{
    return RunBox(owner, ansiText, true);
}

// ---- CWarningDlg ---------------------------------------------------------------------------------

CWarningDlg::CWarningDlg() = default;

void CWarningDlg::InitLabels()
{
    const std::string question = GetLangText("Whether to delete the check information", "TIPS");
    const std::string checked = GetLangText("Checked the quantity", "TIPS");
    m_fonts[0] = plat::MakeFont("Arial", -16, 700);
    CColorStatic* title = LabelA(0);
    Bind(1039, title);
    title->setFont(m_fonts[0]);
    title->SetColors(Qt::white, kTitle);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setText(AnsiToQString(GetLangText("WARNING", "TIPS")));
    static const int ids[3] = {1030, 1031, 1032};
    static const QColor colours[3] = {QColor(40, 115, 160), QColor(255, 0, 0), QColor(40, 115, 160)};
    static const Qt::Alignment aligns[3] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft};
    for (int i = 0; i < 3; ++i) {
        CColorStatic* line = LabelB(i);
        Bind(ids[i], line);
        line->setFont(m_fonts[0]);
        line->SetColors(colours[i], kBody);
        line->setAlignment(aligns[i] | Qt::AlignVCenter);
    }
    // 1031 ends where 1032 begins, the one aligned right, the other left: a gap inside each keeps
    // their two texts apart.
    LabelB(1)->setIndent(kLineGap);
    LabelB(2)->setIndent(kLineGap);
    // With any other value of m_nCountLine the three lines keep their fonts and colours but get no
    // text here.
    if (m_nCountLine != 1) return;
    char countLine[64];
    std::snprintf(countLine, sizeof countLine, "%s  %s:%d", question.c_str(), checked.c_str(), m_nCount);
    // snprintf stops at 63 bytes and may do so in the middle of a two-byte character, so the text
    // is ended again at the length AnsiPrefixLength returns for it.
    countLine[AnsiPrefixLength(countLine, 63)] = '\0';
    LabelB(0)->setText(AnsiToQString(countLine));
    LabelB(1)->setText(AnsiToQString(GetLangText("Cannot be restored after deletion", "TIPS")));
    LabelB(2)->setText(AnsiToQString(GetLangText("Do you want to continue?", "TIPS")));
}

void CWarningDlg::OnInitDialog()
{
    // CMyDialog creates its labels on the owner and Label() returns null without one, so this has
    // to precede InitLabels.
    SetOwner(this);
    InitLabels();
    auto button = [this](int id, const char* key, int picture) {
        auto* b = new CMyButton(this);
        widgets::SetCtrlId(b, id);
        Bind(id, b);
        InitPageButton(b, CLanguage::GetInstance()->GetText(key, "TIPS").c_str(), 16, picture, true, 1.5);
        return b;
    };
    m_pOK = button(IDC_WARN_OK, LANG_KEY("OK", "TIPS"), 629);
    m_pCancel = button(IDC_WARN_CANCEL, LANG_KEY("CANCEL", "TIPS"), 630);
    // A provisional place: OnSize moves the button to (340, 15).
    m_pClose = MakeClose(this, 105, 76, IDC_WARN_CLOSE, 652);
    resize(370, 220);
    // Called directly once the labels and buttons exist, as this is what gives them their places.
    OnSize(370, 220);
    plat::CentreOn(this, parentWidget());
    FilterEnterEscapeKeys(this);
    HitTestTitleBand(this);
}

void CWarningDlg::OnSize(int w, int h)
{
    // A call that arrives before the controls are created is ignored. The places below are fixed
    // for the 370 by 220 box; w and h are not used.
    if (!LabelA(0) || !m_pOK) return;
    LabelA(0)->setGeometry(15, 0, 100, 50);
    LabelB(0)->setGeometry(50, 90, 250, 29);
    // Runs from x = 50 to 170, where the next label starts; changing one of the two means changing
    // the other.
    LabelB(1)->setGeometry(50, 120, 120, 29);
    LabelB(2)->setGeometry(170, 120, 140, 29);
    m_pOK->MoveTo(250, 175);
    m_pCancel->MoveTo(150, 175);
    m_pClose->setGeometry(340, 15, 20, 20);
}

void CWarningDlg::OnPaint(QPainter& p)
{
    // The rule at 160 lies 15 pixels above the buttons, which OnSize puts at 175.
    PaintFrame(p, rect(), 160);
}

void CWarningDlg::OnCommand(int id, int code)
{
    if (id == IDC_WARN_OK) EndDialog(plat::IDOK);
    else if (id == IDC_WARN_CANCEL || id == IDC_WARN_CLOSE) EndDialog(plat::IDCANCEL);
}
