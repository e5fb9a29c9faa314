/*
 * Creates a page's two date boxes, paints its background and sets both dates.
 */
#include "attendance/AttDateRangePage.h"

#include "attendance/kit/AttShell.h"

namespace att {

void DatePairPage::OnInitDialog()
{
    dates_ = new DateBoxPair(this, {DateFamily::PageRange, anchors_});
}

void DatePairPage::OnPaint(QPainter& p)
{
    PaintPageBackground(*this, p);
}

void DateRangePage::SetDateRange(AttTime start, AttTime end)
{
    // This comes first because Dates() is null until OnInitDialog has run.
    EnsureInitialised();
    Dates()->SetDateRange(start, end);
}

}  // namespace att
