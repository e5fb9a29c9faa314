#include "attendance/AttAskForLeaveDlg.h"

CAttAskForLeaveDlg::CAttAskForLeaveDlg() = default;
