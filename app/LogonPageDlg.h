#pragma once
// The sign-in page: account and password fields checked against the platform's account table.
// The main window creates it hidden with the other pages and keeps it over its whole client; the
// platform starts without a sign-in step, so the page is not shown. Were it shown, a successful
// sign-in posts WM_USER+117 to the page, whose handler runs the main window's hand-over once.
#include <functional>

#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "store/DataBaseOperation.h"
#include "platform/text/Language.h"
#include "ui/MyDialog.h"

class CColorStatic;
class ColorEdit;

constexpr int WM_USER_LOGON_SUCCEEDED = plat::WM_USER + 117;

class CLogonPageControl : public TSingleton<CLogonPageControl> {
public:
    virtual ~CLogonPageControl() = default;
    // 1 when a live account has the entered name and exactly that password; 0 otherwise or when the
    // check fails.
    int CheckLogon();
    _stAccountInfo m_account{};  // the page's entered account, in UTF-8
};

class CLogonPageDlg : public plat::Window, public TSingleton<CLogonPageDlg>, public CMyDialog {
public:
    CLogonPageDlg();

    void OnInitDialog() override;
    void InitLabels() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;

    // Reads both fields into the entered account and hands a UTF-8 copy to the controller: 1, or 2
    // with the reason on the message line.
    int ReadEnteredAccount();
    void OnSignIn();
    int OnLogonSucceeded();
    // What a successful sign-in hands over to (set by the main window); runs at most once.
    void SetLogonSucceededHandler(std::function<void()> handler) { m_onSucceeded = std::move(handler); }

    ColorEdit* m_pAccount = nullptr;   // 9061
    ColorEdit* m_pPassword = nullptr;  // 9062
    CColorStatic* m_pSignIn = nullptr; // 1038
    CColorStatic* Title() { return LabelA(0); }        // 1039
    CColorStatic* MessageLine() { return LabelD(0); }  // 1043
    _stAccountInfo m_entered{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMessage(LangKey key);
    std::function<void()> m_onSucceeded;
    bool m_bSignedIn = false;
};
