#include "attendance/AttAskForLeaveDlg.h"

CAttAskForLeaveDlg::CAttAskForLeaveDlg() = default;

void CAttAskForLeaveDlg::SetDateRange(AttTime start, AttTime end)
{
    m_tStart = start;
    m_tEnd = end;
    update();
}
