#include "records/VideoPlayBackMngDlg.h"

CVideoPlayBackMngDlg::CVideoPlayBackMngDlg() = default;
