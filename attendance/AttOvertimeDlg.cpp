#include "attendance/AttOvertimeDlg.h"

CAttOvertimeDlg::CAttOvertimeDlg() = default;
