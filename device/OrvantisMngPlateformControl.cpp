#include "device/OrvantisMngPlateformControl.h"

#include "platform/win/Log.h"
#include "store/DataBaseOperation.h"
#include "store/Language.h"

int COrvantisMngPlateformControl::Init()
{
    m_bClosed = false;
    CDataBaseOperation* db = CDataBaseOperation::GetInstance();
    if (db->OpenDataBase() != 1) plat::Log("the platform database could not be opened completely");
    _stSysParam param{};
    if (db->QuerySysParam(param) != 1) param.dwLanguage = LANGUAGE_AUTO;  // no settings yet
    CLanguage::GetInstance()->SetLanguage(param.dwLanguage);
    return 1;
}

void COrvantisMngPlateformControl::StopLink() {}

void COrvantisMngPlateformControl::Close()
{
    CDataBaseOperation::GetInstance()->CloseDataBase();
    m_bClosed = true;
}

void COrvantisMngPlateformControl::HandleTimer(int timerId)
{
    m_nLastTimerId = timerId;
    ++m_nTimerCalls;
}

unsigned COrvantisMngPlateformControl::InitSdkThreadProc(void* control)
{
    (void)control;
    return 0;
}
