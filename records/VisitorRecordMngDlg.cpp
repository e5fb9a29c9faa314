#include "records/VisitorRecordMngDlg.h"

CVisitorRecordMngDlg::CVisitorRecordMngDlg() = default;
