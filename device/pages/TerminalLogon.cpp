#include "device/pages/TerminalLogon.h"

#include <mutex>

#include "device/DeviceInfoMngControl.h"
#include "device/OrvantisMngPlateformControl.h"
#include "device/pages/DeviceLogonDlg.h"
#include "platform/win/Log.h"
#include "ui/BusyWait.h"
#include "ui/MessageBoxes.h"

namespace devpages {
namespace {

std::mutex g_runnerLock;
ConfigWindowRunner g_runner;

// The configuration window itself.
void RunConfigWindow(QWidget*, void*, TerminalEditedCallback)
{
    plat::Log("the terminal configuration window is not part of this build");
}

ConfigWindowRunner Runner()
{
    std::lock_guard<std::mutex> lock(g_runnerLock);
    return g_runner ? g_runner : ConfigWindowRunner(&RunConfigWindow);
}

}  // namespace

void SetConfigWindowRunner(ConfigWindowRunner runner)
{
    std::lock_guard<std::mutex> lock(g_runnerLock);
    g_runner = std::move(runner);
}

int OpenTerminalConfig(QWidget* owner, const std::string& presetIp)
{
    CDeviceLogonDlg logon;
    logon.m_strIP = presetIp;
    logon.setParent(owner, logon.windowFlags());
    if (plat::DoModal(&logon) != plat::IDOK) return 0;

    void* handle = nullptr;
    const std::string ip = logon.m_strIP, user = logon.m_strAccount, password = logon.m_strPassword;
    const int result = ui::RunBusy(owner, "terminal logon", [&] {
        return LogonTerminal(ip.c_str(), user.c_str(), password.c_str(), &handle);
    });
    if (result != 1) {
        plat::Log("the logon to %s failed (%d)", ip.c_str(), result);
        ShowTipBox(owner, result == ORV_USER_PASSWORD_ERROR ? LANG_KEY("Device user name or password error", "TIPS")
                                                            : LANG_KEY("The device cannot be reached", "TIPS"));
        return result;
    }
    Runner()(owner, handle, &OnTerminalEdited);
    LogoffTerminal(handle);
    return result;
}

void OnTerminalEdited(const _stNetParam* block)
{
    COrvantisMngPlateformControl::Active()->OnDeviceEdited(block);
}

}  // namespace devpages
