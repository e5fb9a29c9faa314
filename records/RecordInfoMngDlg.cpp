#include "records/RecordInfoMngDlg.h"

CRecordInfoMngDlg::CRecordInfoMngDlg() = default;
