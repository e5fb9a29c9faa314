#include "device/pages/DeviceConfigMngDlg.h"

#include <QPainter>

#include "device/DeviceInfoMngControl.h"
#include "device/pages/ConfigPages.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/Fonts.h"
#include "ui/BusyWait.h"
#include "ui/MessageBoxes.h"
#include "ui/PageParts.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

using namespace devcfg;

namespace {
const LangKey kPageCaptions[kPageCount] = {
    LANG_KEY("Door open condition", "DEVICE CONFIG"), LANG_KEY("Notify sound", "DEVICE CONFIG"),
    LANG_KEY("Login password", "DEVICE CONFIG"),      LANG_KEY("System info", "DEVICE CONFIG"),
    LANG_KEY("Center connection", "DEVICE CONFIG"),   LANG_KEY("System time", "DEVICE CONFIG"),
    LANG_KEY("Upgrade", "DEVICE CONFIG"),             LANG_KEY("Restore", "DEVICE CONFIG"),
    LANG_KEY("Device maintain", "DEVICE CONFIG"),     LANG_KEY("System parameter setting", "DEVICE CONFIG"),
};
}  // namespace

CDeviceConfigMngDlg::CDeviceConfigMngDlg(void* handle) : m_hHandle(handle), m_session(handle) {}

CDeviceConfigMngDlg::~CDeviceConfigMngDlg()
{
    // Nothing reaches the window once it is gone: neither the queue nor an upgrade still running.
    m_session.Close();
    CDeviceConfigMngControl::GetInstance()->SetResultCallback(m_hHandle, {});
}

void CDeviceConfigMngDlg::InitLabels()
{
    CColorStatic* title = LabelA(0);
    Bind(IDC_TITLE, title);
    m_fonts[0] = plat::MakeFont("Arial", -16, 700);
    title->setFont(m_fonts[0]);
    title->SetColors(Qt::white, QColor(73, 188, 255));
    title->setText(AnsiToQString(GetLangText(LANG_KEY("Device parameters", "DEVICE CONFIG"))));
}

void CDeviceConfigMngDlg::OnInitDialog()
{
    SetOwner(this);
    InitLabels();
    m_pages = {new CPageVerifyParam, new CPageSoundParam, new CPageChangePwd, new CPageNetParam,
               new CPageCenterParam, new CPageNtpParam,   new CPageUpgrade,   new CPageDefalt,
               new CPageMaintenance, new CPageSystemParam};
    // The network block holds no MAC: the page shows the one discovery found.
    static_cast<CPageNetParam*>(m_pages[kPageNet])->m_form.mac = m_strMac;
    for (CConfigPage* page : m_pages) {
        page->Create(this);
        // The pages stand 2 pixels from the window's frame: their labels at the pages' left edge keep
        // their text off it.
        for (CColorStatic* label : page->findChildren<CColorStatic*>()) ui::KeepOffLeftBorder(label);
    }
    static_cast<CPageUpgrade*>(m_pages[kPageUpgrade])->StartCallback = [this](const std::string& path) { StartUpgrade(path); };
    static_cast<CPageMaintenance*>(m_pages[kPageMaintenance])->CommandCallback = [this](int code) { SendDeviceCommand(code); };
    m_pages[0]->show();

    auto button = [this](int id, LangKey text, int picture, double hover) {
        auto* b = new CMyButton(this);
        Bind(id, b);  // the button sends its own command
        InitPageButton(b, GetLangText(text).c_str(), 16, picture, true, hover);
        return b;
    };
    for (int i = 0; i < kPageCount; ++i) m_pageButtons[size_t(i)] = button(IDC_PAGE_FIRST + i, kPageCaptions[i], 629, 1.5);
    m_pageButtons[0]->SetActiveLook(true);
    m_pSave = button(IDC_SAVE, LANG_KEY("Save", "DEVICE CONFIG"), 629, 1.5);
    m_pClose = button(IDC_CLOSE, LangKey(), 652, 0.3);
    CreateTipWindows();

    m_session.SetCallbacks(
        [this](const ReadOutcome& read) { plat::RunOnUi(this, [this, read] { OnReadDone(read); }); },
        [this](const SaveOutcome& save) { plat::RunOnUi(this, [this, save] { OnSaveDone(save); }); });
    WatchUpgrades();
    m_session.ReadDeviceConfig(kPageVerify);

    MoveWindow(0, 0, 990, 670);
    plat::CentreOn(this, parentWidget());
    FilterEnterEscapeKeys(this);
    HitTestTitleBand(this);
}

void CDeviceConfigMngDlg::OnSize(int w, int h)
{
    if (!m_pSave) return;
    LabelA(0)->setGeometry(15, 0, 200, 50);
    for (int i = 0; i < kPageCount; ++i) m_pageButtons[size_t(i)]->MoveTo(28 + 94 * i, 70);
    m_pSave->MoveTo(870, 625);
    m_pClose->MoveTo(960, 15);
    for (CConfigPage* page : m_pages) page->MoveWindow(2, 110, 985, 500);
    // The tips stand centred on (427, 292)-(562, 378).
    for (PNGStatic* tip : m_tips)
        if (tip) tip->move(427 + (135 - tip->width()) / 2, 292 + (86 - tip->height()) / 2);
}

void CDeviceConfigMngDlg::OnPaint(QPainter& p) { PaintPopupFrame(this, p, 610); }

void CDeviceConfigMngDlg::ClearPageButtons()
{
    for (CMyButton* b : m_pageButtons) b->SetActiveLook(false);
}

void CDeviceConfigMngDlg::HideAllPages()
{
    for (CConfigPage* page : m_pages) page->hide();
}

void CDeviceConfigMngDlg::ShowPage(int index)
{
    if (index == m_nCurrent || index < 0 || index >= kPageCount) return;
    ClearPageButtons();
    HideAllPages();
    m_nCurrent = index;
    m_pageButtons[size_t(index)]->SetActiveLook(true);
    m_pages[size_t(index)]->show();
    m_session.ReadDeviceConfig(index);  // nothing for the password, upgrade and factory pages
}

void CDeviceConfigMngDlg::OnCommand(int id, int code)
{
    if (id >= IDC_PAGE_FIRST && id < IDC_PAGE_FIRST + int(kPageCount)) ShowPage(id - IDC_PAGE_FIRST);
    else if (id == IDC_SAVE) Save();
    else if (id == IDC_CLOSE) OnCancel();
}

void CDeviceConfigMngDlg::OnCancel()
{
    if (!m_bSaving) EndDialog(plat::IDCANCEL);  // Close waits for a save like its button does
}

void CDeviceConfigMngDlg::Save()
{
    if (m_bSaving) return;
    m_bSaving = true;
    m_pSave->setEnabled(false);
    m_pClose->setEnabled(false);
    SaveRequest request;
    request.page = m_nCurrent;
    if (m_pages[size_t(m_nCurrent)]->OnSave(request)) {
        m_lastSave = request;
        m_session.SaveDeviceConfig(std::move(request));
    } else {
        HoldSaveButtons();  // refused, or nothing to send
    }
}

void CDeviceConfigMngDlg::WatchUpgrades()
{
    // Called under the controller's lock, which the destructor takes to clear it: the window is alive.
    CDeviceConfigMngControl::GetInstance()->SetResultCallback(
        m_hHandle, [this](int result) { plat::RunOnUi(this, [this, result] { OnUpgradeResult(result); }); });
}

namespace {

// What the operator is told when a logon to the terminal fails.
LangKey LogonFailure(int result)
{
    return result == ORV_USER_PASSWORD_ERROR ? LANG_KEY("Device user name or password error", "TIPS")
                                             : LANG_KEY("The device cannot be reached", "TIPS");
}

}  // namespace

void CDeviceConfigMngDlg::OnSessionEnded(unsigned binding, std::function<void()> retry)
{
    if (m_bRelogging) {  // a logon is under way already (its tip and logon run event loops)
        if (retry) m_retries.push_back(std::move(retry));
        return;
    }
    if (binding != m_session.Binding()) {
        // The window has logged on again since the action was sent: it goes again over the new session,
        // and another end before its answer closes the window.
        if (retry) {
            m_bRelogged = true;
            retry();
        }
        return;
    }
    m_bRelogging = true;
    if (retry) m_retries.push_back(std::move(retry));
    ShowTipBox(this, LANG_KEY("The session with the device has ended, logging on again", "DEVICE CONFIG"));
    void* fresh = nullptr;
    const int result = m_relogon && !m_bRelogged ? m_relogon(m_password, &fresh) : ORV_BREAK_LINK;
    m_bRelogging = false;
    std::vector<std::function<void()>> retries;
    retries.swap(m_retries);
    if (result != ORV_OK || !fresh) {
        ShowTipBox(this, LogonFailure(result));
        EndDialog(plat::IDCANCEL);
        return;
    }
    // Another end before a retried action's answer closes the window; with nothing to retry, the next
    // action may log on again.
    m_bRelogged = !retries.empty();
    CDeviceConfigMngControl::GetInstance()->SetResultCallback(m_hHandle, {});
    m_hHandle = fresh;
    m_session.Rebind(fresh);
    WatchUpgrades();
    for (const auto& again : retries) again();
}

void CDeviceConfigMngDlg::OnReadDone(const ReadOutcome& read)
{
    if (!m_session.IsCurrent(read.generation)) return;
    if (read.sessionEnded) {
        OnSessionEnded(read.binding, [this, page = read.page] { m_session.ReadDeviceConfig(page); });
        return;
    }
    m_bRelogged = false;
    m_pages[size_t(read.page)]->OnRead(read);
}

void CDeviceConfigMngDlg::OnSaveDone(const SaveOutcome& save)
{
    if (save.sessionEnded) {  // sent again over the new session; Save and Close stay held until that outcome
        OnSessionEnded(save.binding, [this] { m_session.SaveDeviceConfig(m_lastSave); });
        return;
    }
    m_bRelogged = false;
    if (save.page >= 0 && save.page < kPageCount) m_pages[size_t(save.page)]->OnSaved(save);
    if (save.page == kPagePassword && save.tip == 1) m_password = m_lastSave.next;
    if (save.tip) RunTip(save.tip);
    if (!save.message.Empty()) ShowTipBox(this, save.message);
    if (save.nameOrIpChanged && m_openerCallback) m_openerCallback(orv::codec::Decode<_stNetParam>(save.block.data()));
    HoldSaveButtons();
}

void CDeviceConfigMngDlg::HoldSaveButtons() { SetTimer(TIMER_SAVE_DONE, kSaveHoldMs); }

void CDeviceConfigMngDlg::OnTimer(int id)
{
    if (id != TIMER_SAVE_DONE) return;
    KillTimer(id);
    m_bSaving = false;
    m_pSave->setEnabled(true);
    m_pClose->setEnabled(true);
}

void CDeviceConfigMngDlg::StartUpgrade(const std::string& path)
{
    if (m_bUpgrading) return;
    auto* page = static_cast<CPageUpgrade*>(m_pages[kPageUpgrade]);
    m_bUpgrading = true;
    page->SetUpgrading(true);
    RunTip(TIP_PLEASE_WAIT);
    if (CDeviceConfigMngControl::GetInstance()->StartUpgrade(m_hHandle, path.c_str()) == ORV_UPGRADE_REFUSED)
        OnUpgradeResult(2);
}

void CDeviceConfigMngDlg::OnUpgradeResult(int result)
{
    if (!m_bUpgrading) return;
    m_bUpgrading = false;
    static_cast<CPageUpgrade*>(m_pages[kPageUpgrade])->SetUpgrading(false);
    HideTip(TIP_PLEASE_WAIT);
    RunTip(result == 1 ? TIP_SUCCESS : TIP_FAILED);
}

void CDeviceConfigMngDlg::SendDeviceCommand(int code)
{
    // A command whose session ended may have been carried out before its answer (a reboot, a shutdown):
    // the window logs on again and leaves sending it again to the operator.
    m_session.SendDeviceCommand(code, [this](int result, unsigned binding) {
        plat::RunOnUi(this, [this, result, binding] {
            if (result == ORV_BREAK_LINK) OnSessionEnded(binding, {});
            else m_bRelogged = false;
        });
    });
}

int RunDeviceConfig(QWidget* parent, const std::string& ip, const std::string& user, const std::string& password,
                    CDeviceConfigMngDlg::OpenerCallback opener, int port)
{
    // A terminal that does not answer keeps the logon waiting for seconds: the UI goes on meanwhile.
    auto logon = [&](QWidget* owner, const std::string& secret, void** out) {
        return ui::RunBusy(owner, "terminal logon", [&] {
            return ORVANTIS_LogonServer(ip.c_str(), port, user.c_str(), secret.c_str(), out);
        });
    };
    void* handle = nullptr;
    const int result = logon(parent, password, &handle);
    if (result != ORV_OK) {
        ShowTipBox(parent, LogonFailure(result));
        return result;
    }
    {
        CDeviceConfigMngDlg window(handle);
        window.m_openerCallback = std::move(opener);
        window.m_strMac = CDeviceInfoMngControl::GetInstance()->MacOf(ip);
        window.m_password = password;
        window.m_relogon = [&](const std::string& now, void** fresh) {
            const int again = logon(&window, now, fresh);
            if (again != ORV_OK) return again;
            ORVANTIS_LogoffServer(handle);  // the session that ended
            handle = *fresh;
            return again;
        };
        window.setParent(parent, window.windowFlags());
        plat::DoModal(&window);
    }
    ORVANTIS_LogoffServer(handle);
    return result;
}
