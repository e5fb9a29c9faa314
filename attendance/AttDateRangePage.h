#pragma once
// The attendance list pages that open with the shared attendance date range (personnel scheduling,
// report, leave and replenishment): the main window hands the range to the page before showing it,
// and the page keeps it for its two date boxes.
#include "attendance/db/AttDate.h"
#include "platform/win/Window.h"

namespace att {

class DateRangePage : public plat::Window {
public:
    // Puts both dates into the page's two date boxes and redraws them.
    void SetDateRange(AttTime start, AttTime end);
    AttTime m_tStart = 0;
    AttTime m_tEnd = 0;
};

}  // namespace att
