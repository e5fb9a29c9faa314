#include "attendance/AttHolidayMngDlg.h"

CAttHolidayMngDlg::CAttHolidayMngDlg() = default;
