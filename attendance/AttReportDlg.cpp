#include "attendance/AttReportDlg.h"

CAttReportDlg::CAttReportDlg() : DateRangePage({0.072, 502 + 115, 0.086}) {}
