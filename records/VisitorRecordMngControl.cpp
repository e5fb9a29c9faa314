/*
 * Counts refresh requests in m_nRefreshCalls and does nothing else.
 */
#include "records/VisitorRecordMngControl.h"

void CVisitorRecordMngControl::RefreshPageCards() { ++m_nRefreshCalls; }
