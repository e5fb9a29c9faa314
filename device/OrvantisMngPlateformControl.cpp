#include "device/OrvantisMngPlateformControl.h"

#include "store/Language.h"

int COrvantisMngPlateformControl::Init()
{
    m_bClosed = false;
    // The settings row keeps the operator's language; until the settings store is wired in, the
    // language follows the system.
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_AUTO);
    return 1;
}

void COrvantisMngPlateformControl::StopLink() {}

void COrvantisMngPlateformControl::Close() { m_bClosed = true; }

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
