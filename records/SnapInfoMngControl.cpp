/*
 * Adds one to a public counter at each call.
 */
#include "records/SnapInfoMngControl.h"

void CSnapInfoMngControl::RefreshPageTiles() { ++m_nRefreshCalls; }
