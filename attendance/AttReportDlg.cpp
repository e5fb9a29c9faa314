#include "attendance/AttReportDlg.h"

CAttReportDlg::CAttReportDlg() = default;

void CAttReportDlg::SetDateRange(AttTime start, AttTime end)
{
    m_tStart = start;
    m_tEnd = end;
    update();
}
