#pragma once
// The attendance pages with the shared date range on their filter row (personnel scheduling, report,
// leave, replenishment, overtime): the page's background and its two date boxes (DateBoxPair,
// PageRange) at the page's anchors. A picked date becomes the shared range at once. The main window
// hands the range to the pages that take it (DateRangePage::SetDateRange) before it shows them; the
// overtime page keeps whatever its boxes show.
#include "attendance/kit/DateBoxPair.h"
#include "platform/win/Window.h"

namespace att {

class DatePairPage : public plat::Window {
public:
    DateBoxPair* Dates() const { return dates_; }
    void OnInitDialog() override;
    void OnPaint(QPainter& p) override;

protected:
    explicit DatePairPage(Anchors anchors) : anchors_(anchors) {}

private:
    Anchors anchors_;
    DateBoxPair* dates_ = nullptr;
};

class DateRangePage : public DatePairPage {
public:
    // Puts both dates into the page's two date boxes and redraws them.
    void SetDateRange(AttTime start, AttTime end);

protected:
    using DatePairPage::DatePairPage;
};

}  // namespace att
