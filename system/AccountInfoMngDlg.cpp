#include "system/AccountInfoMngDlg.h"

CAccountInfoMngDlg::CAccountInfoMngDlg() = default;
