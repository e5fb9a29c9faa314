/*
 * Takes an account and a password, checks them against the account table and hands over to a
 * callback on success. A left press on the sign-in label reaches OnCommand through the event
 * filter; OnSignIn then has ReadEnteredAccount check both fields and leave a UTF-8 copy in the
 * CLogonPageControl singleton, which CheckLogon reads, so that order matters. A success travels on
 * as a posted message to OnLogonSucceeded, while a failure ends as a text on the message line.
 */
#include "app/LogonPageDlg.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "platform/win/Pictures.h"
#include "store/Redundance.h"
#include "ui/MessageBoxes.h"
#include "ui/core/FieldCheck.h"
#include "ui/widgets/ColorEdit.h"

namespace {
constexpr int IDC_SIGN_IN = 1038, IDC_TITLE = 1039, IDC_MESSAGE = 1043;
constexpr int IDC_ACCOUNT = 9061, IDC_PASSWORD = 9062;
const QColor kFieldColour(10, 15, 57);
// Texts of this page are held in 64-byte buffers.
constexpr size_t kTextLimit = 63;

QString PageText(LangKey key)
{
    std::string text = GetLangText(key);
    // The limit counts bytes of the ANSI text, so the cut has to come before the conversion to
    // QString.
    text.resize(AnsiPrefixLength(text, kTextLimit));
    return AnsiToQString(text);
}

// Reads one field into out: 1, or 2 with the key of the reason. A name or password of more than 20
// bytes is refused once it holds a double-byte character.
int ReadField(const ColorEdit* edit, LangKey emptyKey, LangKey longKey, char* out, size_t bound, LangKey* reason)
{
    std::string text;
    // The first limit is bound - 1, which leaves room in out for the terminating zero.
    switch (ui::CheckFieldText(edit->text().toStdString(), {static_cast<int>(bound) - 1, 20}, &text)) {
    case ui::TextCheck::Ok:
        CopyToField(out, bound, text);
        return 1;
    case ui::TextCheck::Empty:
        *reason = emptyKey;
        return 2;
    default:
        *reason = longKey;
        return 2;
    }
}
}  // namespace

int CLogonPageControl::CheckLogon()
{
    try {
        int match = 0;
        // match starts at 0 and only an exact 1 is accepted; any other value, like an exception,
        // refuses the sign-in.
        TSingleton<CDataBaseOperation>::GetInstance()->CheckAccountLogon(m_account, match);
        return match == 1 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

CLogonPageDlg::CLogonPageDlg() = default;

void CLogonPageDlg::OnInitDialog()
{
    SetOwner(this);
    m_pSignIn = new CColorStatic(this);
    Bind(IDC_SIGN_IN, m_pSignIn);
    m_pSignIn->installEventFilter(this);
    Bind(IDC_TITLE, Title());
    Bind(IDC_MESSAGE, MessageLine());
    // Needs m_pSignIn to exist already, as it sets that label's font, colours and text.
    InitLabels();
    m_pAccount = new ColorEdit;
    m_pPassword = new ColorEdit;
    CreateInputEdit(m_pAccount, IDC_ACCOUNT, 290, kFieldColour, kFieldColour, GetLangText("Account", "ACCOUNT INFO").c_str());
    CreateInputEdit(m_pPassword, IDC_PASSWORD, 290, kFieldColour, kFieldColour, GetLangText("PASSWORD", "ACCOUNT INFO").c_str());
    // This counts characters, while ReadField's limits count bytes, so text that fits the field
    // can still be refused: eleven double-byte characters make 22 bytes, over the limit of 20.
    m_pAccount->setMaxLength(31);
    m_pPassword->setMaxLength(31);
    m_pPassword->setEchoMode(QLineEdit::Password);
    FilterEnterEscapeKeys(this);
}

void CLogonPageDlg::InitLabels()
{
    m_fonts[0] = plat::MakeFont("Arial", 27, 700);
    m_fonts[1] = plat::MakeFont("Arial", 14, 300);
    m_fonts[2] = plat::MakeFont("Arial", 22, 700);
    m_pSignIn->setFont(m_fonts[2]);
    m_pSignIn->SetColors(Qt::white, QColor(30, 125, 217));
    m_pSignIn->setAlignment(Qt::AlignCenter);
    m_pSignIn->setText(PageText(LANG_KEY("SIGN IN", "LOGON PAGE")));
    Title()->setFont(m_fonts[0]);
    Title()->SetColors(Qt::white, Qt::transparent);
    Title()->setAlignment(Qt::AlignCenter);
    Title()->setText(PageText(LANG_KEY("TITLE", "LOGON PAGE")));
    MessageLine()->setFont(m_fonts[1]);
    MessageLine()->SetColors(QColor(255, 0, 0), Qt::transparent);
    MessageLine()->clear();
}

void CLogonPageDlg::OnSize(int w, int h)
{
    // Guards a resize that comes before OnInitDialog. m_pAccount is created after the labels, so
    // testing it covers those too.
    if (!m_pAccount) return;
    const double W = w, H = h;
    auto t = [](double v) { return plat::Trunc(v); };
    // Positions follow the window while the fields stay 28 pixels high; subtracting 14 centres
    // them on their line. With h = 800 the account field's top is 0.459 * 800 - 14 = 353.2, cut to
    // 353.
    m_pAccount->setGeometry(t(0.172 * W), t(0.459 * H - 14), t(0.198 * W), 28);
    m_pPassword->setGeometry(t(0.172 * W), t(0.528 * H - 14), t(0.198 * W), 28);
    m_pSignIn->setGeometry(t(0.147 * W), t(0.59 * H), t(0.222 * W), t(0.055 * H));
    Title()->setGeometry(t(0.147 * W), t(0.35 * H), t(0.222 * W), t(0.055 * H));
    MessageLine()->setGeometry(t(0.147 * W), t(0.558 * H), t(0.222 * W), 18);
}

void CLogonPageDlg::OnPaint(QPainter& p)
{
    p.drawImage(rect(), plat::Bitmap(612));
}

bool CLogonPageDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pSignIn && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnCommand(IDC_SIGN_IN, plat::BN_CLICKED);
        return true;
    }
    return plat::Window::eventFilter(watched, event);
}

void CLogonPageDlg::OnCommand(int id, int code)
{
    if (id == IDC_SIGN_IN) OnSignIn();
}

void CLogonPageDlg::ShowMessage(LangKey key)
{
    MessageLine()->setText(PageText(key));
}

int CLogonPageDlg::ReadEnteredAccount()
{
    m_entered = {};
    MessageLine()->clear();
    LangKey reason;
    // The || stops at the first refused field, so an account error leaves the password unread and
    // reason belongs to that one field.
    if (ReadField(m_pAccount, LANG_KEY("Account cannot be empty", "TIPS"),
                  LANG_KEY("Chinese account length exceeds the maximum character of 10", "TIPS"),
                  m_entered.szAccount, sizeof m_entered.szAccount, &reason) != 1 ||
        ReadField(m_pPassword, LANG_KEY("Password can not be empty", "TIPS"),
                  LANG_KEY("Chinese password length exceeds the maximum character of 10", "TIPS"),
                  m_entered.szPassword, sizeof m_entered.szPassword, &reason) != 1) {
        ShowMessage(reason);
        return 2;
    }
    CLogonPageControl* control = TSingleton<CLogonPageControl>::GetInstance();
    // Only the controller's copy is converted; m_entered keeps the text as ReadField stored it.
    control->m_account = m_entered;
    CRedundance::AccountToUTF8(control->m_account);
    return 1;
}

void CLogonPageDlg::OnSignIn()
{
    if (ReadEnteredAccount() != 1) return;
    if (TSingleton<CLogonPageControl>::GetInstance()->CheckLogon() == 1)
        plat::PostMsg(this, WM_USER_LOGON_SUCCEEDED);
    else
        ShowMessage(LANG_KEY("Incorrect username or password", "TIPS"));
}

void CLogonPageDlg::OnMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    if (msg == WM_USER_LOGON_SUCCEEDED) OnLogonSucceeded();
}

int CLogonPageDlg::OnLogonSucceeded()
{
    // The hand-over starts the platform's workers and timers: once per run, however often it is asked.
    if (!m_bSignedIn) {
        // Set before the handler runs, so a second success message handled inside it cannot start
        // it again. It is set even when there is no handler, so the handler has to be installed
        // before the first success.
        m_bSignedIn = true;
        if (m_onSucceeded) m_onSucceeded();
    }
    return 1;
}
