/*
 * Counts each refresh call in a public counter starting at zero.
 */
#include "personnel/VisitorInfoMngControl.h"

void CVisitorInfoMngControl::RefreshPageCards() { ++m_nRefreshCalls; }
