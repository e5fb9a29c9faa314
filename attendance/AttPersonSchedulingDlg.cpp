#include "attendance/AttPersonSchedulingDlg.h"

CAttPersonSchedulingDlg::CAttPersonSchedulingDlg() = default;

void CAttPersonSchedulingDlg::SetDateRange(AttTime start, AttTime end)
{
    m_tStart = start;
    m_tEnd = end;
    update();
}
