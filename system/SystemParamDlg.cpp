#include "system/SystemParamDlg.h"

CSystemParamDlg::CSystemParamDlg() = default;
