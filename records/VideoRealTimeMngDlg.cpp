#include "records/VideoRealTimeMngDlg.h"

CVideoRealTimeMngDlg::CVideoRealTimeMngDlg() = default;

void CVideoRealTimeMngDlg::RelayoutLargeWindow() { ++m_nRelayouts; }
