#include "personnel/GroupInfoMngDlg.h"

CGroupInfoMngDlg::CGroupInfoMngDlg() = default;
