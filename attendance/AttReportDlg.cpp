#include "attendance/AttReportDlg.h"

CAttReportDlg::CAttReportDlg() = default;
