#include "records/FirstPageInfoControl.h"

void CFirstPageInfoControl::RefreshPassPanels() { ++m_nRefreshCalls; }
