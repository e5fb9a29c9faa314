#include "attendance/AttSupplementNew.h"

CAttSupplementNew::CAttSupplementNew() = default;

void CAttSupplementNew::SetDateRange(AttTime start, AttTime end)
{
    m_tStart = start;
    m_tEnd = end;
    update();
}
