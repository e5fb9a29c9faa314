#pragma once
// CDeviceConfigMngDlg: the terminal configuration window. A modal pop-up over one terminal the opener
// has logged on to, with ten parameter pages behind a row of page buttons: showing a page reads its
// block, Save sends the page's block, the upgrade page and the maintenance page start an upgrade, a
// reboot or a shutdown. Every read, save and command goes through the window's request queue
// (devcfg::ConfigSession) one after another; their outcomes come back to the UI thread, and a read
// that a later page switch or save has overtaken never fills a page.
//
// Save disables Save and Close until 2200 ms after the outcome (or the page's refusal) arrived; the
// outcome shows as the Success or Failed tip. The upgrade shows Please Wait until its outcome.
//
// A terminal's logon session may end under the window (an upgrade or a reboot restarts the
// terminal). The next read, save or command that finds it gone says so, logs on again through the
// opener and does its work over the new session; when the logon fails, the window says the device
// cannot be reached and closes. Actions that found the same session gone share that one message and
// logon, also when their outcomes come after the logon has ended: they go again over the new session.
//
// RunDeviceConfig is the openers' way in: logon, the window modally, logoff.
//
// Threads: UI thread only; the queue's and the library's callbacks reach the window through
// plat::RunOnUi and are dropped once it is gone.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "device/DeviceConfigMngControl.h"
#include "platform/win/Window.h"
#include "ui/MyDialog.h"

class CConfigPage;
class CMyButton;

class CDeviceConfigMngDlg : public plat::Window, public CMyDialog {
public:
    enum {
        IDD = 243,
        IDC_TITLE = 1039,
        IDC_PAGE_FIRST = 1013,  // 1013-1022: the page buttons in page order
        IDC_CLOSE = 1023,
        IDC_SAVE = 1024,
        TIMER_SAVE_DONE = 1,
    };
    static constexpr int kSaveHoldMs = 2200;
    using OpenerCallback = std::function<void(const _stNetParam& block)>;

    explicit CDeviceConfigMngDlg(void* handle);
    ~CDeviceConfigMngDlg() override;

    // The opener hears of a network save that changed the terminal's name or address.
    OpenerCallback m_openerCallback;
    // The terminal's MAC as discovery found it, shown on the network page (before the window opens).
    std::string m_strMac;
    // Logs on to the terminal again with the account's password as the terminal now knows it: the
    // logon's result, and the new session's handle in *fresh when it worked.
    std::function<int(const std::string& password, void** fresh)> m_relogon;
    std::string m_password;  // the account's password, changed by a save of the password page

    int CurrentPage() const { return m_nCurrent; }
    CConfigPage* Page(int index) const { return m_pages[size_t(index)]; }
    devcfg::ConfigSession& Session() { return m_session; }

    void InitLabels() override;
    void OnInitDialog() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    void OnTimer(int id) override;
    void OnOK() override {}
    void OnCancel() override;

    void ShowPage(int index);
    void StartUpgrade(const std::string& path);
    void OnUpgradeResult(int result);
    void SendDeviceCommand(int code);

private:
    void ClearPageButtons();
    void HideAllPages();
    void Save();
    void OnReadDone(const devcfg::ReadOutcome& read);
    void OnSaveDone(const devcfg::SaveOutcome& save);
    void HoldSaveButtons();
    void WatchUpgrades();
    // The session of binding is gone: says so, logs on again and retries (nothing when retry is
    // empty), or closes the window. Actions that find it gone while the logon runs are retried after
    // it; an action that found an older session gone (replaced since) is only retried.
    void OnSessionEnded(unsigned binding, std::function<void()> retry);

    void* m_hHandle;
    int m_nCurrent = 0;
    bool m_bSaving = false;
    bool m_bUpgrading = false;
    bool m_bRelogging = false;  // a new logon is under way
    bool m_bRelogged = false;   // logged on again for the action under way: another end closes
    std::vector<std::function<void()>> m_retries;  // actions to send again once the logon under way works
    devcfg::SaveRequest m_lastSave;
    devcfg::ConfigSession m_session;
    std::array<CConfigPage*, devcfg::kPageCount> m_pages{};
    std::array<CMyButton*, devcfg::kPageCount> m_pageButtons{};
    CMyButton* m_pSave = nullptr;
    CMyButton* m_pClose = nullptr;
};

// Logs on to the terminal at ip:port with the account, runs the configuration window modally over
// parent (with the MAC the LAN search found at ip, and the same logon when its session ends) and
// logs off. A refused logon shows why and opens nothing. Returns the logon's result.
int RunDeviceConfig(QWidget* parent, const std::string& ip, const std::string& user, const std::string& password,
                    CDeviceConfigMngDlg::OpenerCallback opener, int port = 9876);
