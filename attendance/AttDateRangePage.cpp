#include "attendance/AttDateRangePage.h"

namespace att {

void DateRangePage::SetDateRange(AttTime start, AttTime end)
{
    m_tStart = start;
    m_tEnd = end;
    update();
}

}  // namespace att
