#include "personnel/VisitorInfoMngDlg.h"

CVisitorInfoMngDlg::CVisitorInfoMngDlg() = default;
