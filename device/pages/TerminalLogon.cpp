/*
 * Asks for a terminal's logon, then opens its configuration window with the values entered.
 */
#include "device/pages/TerminalLogon.h"

#include "device/OrvantisMngPlateformControl.h"
#include "device/pages/DeviceConfigMngDlg.h"
#include "device/pages/DeviceLogonDlg.h"

namespace devpages {

int OpenTerminalConfig(QWidget* owner, const std::string& presetIp)
{
    CDeviceLogonDlg logon;
    logon.m_strIP = presetIp;
    // setParent without flags would turn the dialog into a plain child widget; passing its own
    // flags keeps it a window.
    logon.setParent(owner, logon.windowFlags());
    if (plat::DoModal(&logon) != plat::IDOK) return 0;
    // Called on the window's save worker.
    auto edited = [](const _stNetParam& block) { COrvantisMngPlateformControl::Active()->OnDeviceEdited(&block); };
    return RunDeviceConfig(owner, logon.m_strIP, logon.m_strAccount, logon.m_strPassword, edited);
}

}  // namespace devpages
