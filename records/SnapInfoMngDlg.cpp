#include "records/SnapInfoMngDlg.h"

CSnapInfoMngDlg::CSnapInfoMngDlg() = default;
