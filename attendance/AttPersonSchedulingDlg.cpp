#include "attendance/AttPersonSchedulingDlg.h"

CAttPersonSchedulingDlg::CAttPersonSchedulingDlg() = default;
