#include "attendance/AttSchedulingMnfDlg.h"

CAttSchedulingMnfDlg::CAttSchedulingMnfDlg() = default;

void CAttSchedulingMnfDlg::ShowScheduleDays(int scheduleIndex) { m_nShownSchedule = scheduleIndex; }
