#include "personnel/PersonInfoMngControl.h"

void CPersonInfoMngControl::RefreshPageCards() { ++m_nRefreshCalls; }
