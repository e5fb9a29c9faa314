#include "attendance/AttRuleMngDlg.h"

CAttRuleMngDlg::CAttRuleMngDlg() = default;
