/*
 * Keeps a public counter of the card refresh requests received.
 */
#include "records/RecordInfoMngControl.h"

void CRecordInfoMngControl::RefreshPageCards() { ++m_nRefreshCalls; }
