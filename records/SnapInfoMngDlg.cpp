#include "records/SnapInfoMngDlg.h"

CSnapInfoMngDlg::CSnapInfoMngDlg() = default;

void CSnapInfoMngDlg::ApplySysParam(const _stSysParam& param)
{
    (void)param;
}
