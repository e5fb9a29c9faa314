#include "records/RecordInfoMngDlg.h"

CRecordInfoMngDlg::CRecordInfoMngDlg() = default;

void CRecordInfoMngDlg::ApplySysParam(const _stSysParam& param)
{
    (void)param;
}
