#pragma once
// The measurement a list page's benchmark makes: the page's search (count and first page, until its
// status is applied) and its last page, against the same count and pages in bare SQL on the calling
// thread (bench/BareSql.h), over several runs after one warm-up round, alternating; printed as min and
// median of each side and the ratio of the medians.
#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <vector>

#include "bench/BenchStats.h"
#include "ui/ListPage.h"
#include "ui/widgets/ImageWnd.h"

namespace bench {

// The baseline of one query: the search's count (and log line), and the read of the page from item
// `first`.
struct PageBaseline {
    std::function<void()> search;
    std::function<void(unsigned first)> read;
};

// Until the page has applied what its worker reported and its pictures are shown (they are decoded on
// the picture windows' worker once the rows are written).
inline void WaitShown(ui::ListPageFrame& page)
{
    while (page.QueryPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    CImageWnd::WaitForPictures();
}

// Measures the search and the last page (from item `last`, perPage rows a page) of the query the
// page's fields hold now, and prints the two lines of figures.
struct PageFigures {
    Stats search, last;       // the page's
    double searchRatio = 0, lastRatio = 0;  // the medians against the baseline's
};
inline PageFigures MeasurePage(ui::ListPageFrame& page, int perPage, unsigned last, int runs, const PageBaseline& base)
{
    std::vector<double> openPage, openBase, lastPage, lastBase;
    for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches and is not counted
        const double f = Ms([&] {
            page.Search();
            WaitShown(page);
        });
        const double b = Ms([&] {
            base.search();
            base.read(0);
        });
        const double fl = Ms([&] {
            page.m_pager.currentPage = static_cast<int>(last / unsigned(perPage)) + 1;
            page.LoadCurrentPage();
            WaitShown(page);
        });
        const double bl = Ms([&] { base.read(last); });
        if (i == 0) continue;
        openPage.push_back(f), openBase.push_back(b), lastPage.push_back(fl), lastBase.push_back(bl);
    }
    auto report = [](const char* what, const std::vector<double>& pageMs, const std::vector<double>& baseMs) {
        const Stats p = Of(pageMs), b = Of(baseMs);
        std::printf("  %-26s page min %8.2f median %8.2f ms | bare SQL min %8.2f median %8.2f ms | ratio %.2f\n",
                    what, p.min, p.median, b.min, b.median, p.median / b.median);
        return p.median / b.median;
    };
    PageFigures f;
    f.search = Of(openPage), f.last = Of(lastPage);
    f.searchRatio = report("search (count + page 1)", openPage, openBase);
    f.lastRatio = report("last page", lastPage, lastBase);
    return f;
}

}  // namespace bench
