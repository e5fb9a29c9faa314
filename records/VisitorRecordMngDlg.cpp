#include "records/VisitorRecordMngDlg.h"

CVisitorRecordMngDlg::CVisitorRecordMngDlg() = default;

void CVisitorRecordMngDlg::ApplySysParam(const _stSysParam& param)
{
    (void)param;
}
