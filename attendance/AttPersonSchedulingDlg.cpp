#include "attendance/AttPersonSchedulingDlg.h"

CAttPersonSchedulingDlg::CAttPersonSchedulingDlg() : DateRangePage({0.072, 90, 0.452}) {}
