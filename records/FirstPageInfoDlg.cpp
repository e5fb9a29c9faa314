#include "records/FirstPageInfoDlg.h"

#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "records/core/FirstPageInfoControl.h"

CFirstPageInfoDlg::CFirstPageInfoDlg()
{
    CFirstPageInfoControl::GetInstance()->LoadSysParam(m_stSysParam);
    m_dwFPInterface = unsigned(m_stSysParam.dwFPInterface);
}

void CFirstPageInfoDlg::OnInitDialog()
{
    CFirstPageInfoControl* control = CFirstPageInfoControl::GetInstance();
    if (!plat::StartWorker("home-page statistics load", [control] { CFirstPageInfoControl::LoadThreadProc(control); }))
        plat::Log("home page: the statistics could not be loaded (no worker)");
}
