#include "attendance/AttAskForLeaveDlg.h"

CAttAskForLeaveDlg::CAttAskForLeaveDlg() : DateRangePage({0.072, 425, 0.086}) {}
