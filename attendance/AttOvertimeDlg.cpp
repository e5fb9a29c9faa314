#include "attendance/AttOvertimeDlg.h"

CAttOvertimeDlg::CAttOvertimeDlg() : DatePairPage({0.072, 425, 0.086}) {}
