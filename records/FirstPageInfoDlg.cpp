#include "records/FirstPageInfoDlg.h"

CFirstPageInfoDlg::CFirstPageInfoDlg() = default;
