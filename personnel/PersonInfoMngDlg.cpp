#include "personnel/PersonInfoMngDlg.h"

CPersonInfoMngDlg::CPersonInfoMngDlg() = default;
