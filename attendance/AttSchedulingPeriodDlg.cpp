#include "attendance/AttSchedulingPeriodDlg.h"

CAttSchedulingPeriodDlg::CAttSchedulingPeriodDlg() = default;
