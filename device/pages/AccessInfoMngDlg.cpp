#include "device/pages/AccessInfoMngDlg.h"

CAccessInfoMngDlg::CAccessInfoMngDlg() = default;
