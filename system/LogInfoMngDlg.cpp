#include "system/LogInfoMngDlg.h"

CLogInfoMngDlg::CLogInfoMngDlg() = default;
