/*
 * Keeps two public counters of the refresh and reload requests received.
 */
#include "records/FirstPageInfoControl.h"

void CFirstPageInfoControl::RefreshPassPanels() { ++m_nRefreshCalls; }

void CFirstPageInfoControl::ReloadGroups() { ++m_nReloadGroupsCalls; }
