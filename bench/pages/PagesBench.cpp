// Rows of a list page fed by a worker at 100 pages a second, against the same rows filled directly on
// the UI thread; and the pager's renumbering against a bare copy of five numbers. Prints ratios of
// the same run and the longest event-loop turn while the worker feeds.
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win/Window.h"
#include "platform/win/Workers.h"
#include "ui/MyDialog.h"
#include "ui/ShowInfo.h"

namespace {
class Page : public plat::Window, public CMyDialog {
public:
    void OnInitDialog() override
    {
        SetOwner(this);
        for (int i = 0; i < kRowsPerPage; ++i) {
            m_rows[i] = new CShowInfo(ROW_ACCESS);
            m_rows[i]->Create(this);
            m_rows[i]->MoveWindow(0, 31 * i, 1500, 29);
            m_rows[i]->show();
        }
        m_pager.SetTotal(16 * 1000);
    }
};

_stAccessRow Row(int n)
{
    _stAccessRow r{};
    r.nItem = n;
    std::snprintf(r.szDeviceName, sizeof r.szDeviceName, "Terminal %d", n);
    std::snprintf(r.szIP, sizeof r.szIP, "127.0.0.%d", n % 250 + 1);
    r.nAccessType = 1 + n % 2;
    return r;
}

void Fill(CShowInfo* row, const _stAccessRow& r)
{
    row->ClearRow();
    row->ShowAccessRow(&r);
}
}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Page page;
    page.Create(nullptr);
    page.resize(1600, 600);
    page.show();
    const int pages = 300;

    // Baseline: the same rows written directly on the UI thread.
    QElapsedTimer t;
    t.start();
    for (int p = 0; p < pages; ++p)
        for (int k = 0; k < 16; ++k) Fill(page.m_rows[k], Row(k + 1));
    const double direct = t.nsecsElapsed() / 1e6;

    // A worker posting 16 rows every 10 ms; the UI thread turns its loop and measures each turn.
    std::atomic<bool> done{false};
    t.restart();
    plat::StartWorker("bench feed", [&] {
        for (int p = 0; p < pages; ++p) {
            for (int k = 0; k < 16; ++k) page.PostRow(static_cast<unsigned>(k), k + 1, Row(k + 1), Fill);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        done = true;
    });
    std::vector<double> turns;
    QElapsedTimer turn;
    while (!done) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        turns.push_back(turn.nsecsElapsed() / 1e6);
    }
    std::sort(turns.begin(), turns.end());
    const double longest = turns.empty() ? 0 : turns.back();
    const double p99 = turns.empty() ? 0 : turns[turns.size() * 99 / 100];
    QCoreApplication::processEvents();
    const double fed = t.nsecsElapsed() / 1e6;
    plat::WaitWorkers(5000);

    // Renumbering against copying five numbers.
    PagerModel m;
    m.SetTotal(16 * 1000);
    int sink = 0;
    t.restart();
    for (int i = 0; i < 100000; ++i) {
        m.currentPage = 1 + i % m.pageCount;
        m.UpdatePageNumbers();
        sink += m.numbers[i % 5];
    }
    const double renumber = t.nsecsElapsed() / 1e6;
    int copy[5];
    t.restart();
    for (int i = 0; i < 100000; ++i) {
        std::memcpy(copy, m.numbers, sizeof copy);
        copy[i % 5] += i;
        sink += copy[(i + 1) % 5];
    }
    const double baseline = std::max(t.nsecsElapsed() / 1e6, 1e-3);

    std::printf("rows: %d pages posted by a worker at 100/s took %.1f ms; direct fill %.1f ms\n", pages, fed, direct);
    std::printf("rows: event-loop turns while fed: p99 %.2f ms, longest %.2f ms (p99 ratio to a 16 ms frame %.2f)\n",
                p99, longest, p99 / 16.0);
    std::printf("pager: UpdatePageNumbers %.3f us each, ratio to a five-number copy %.1f (sink %d)\n",
                renumber * 1000 / 100000, renumber / baseline, sink & 1);
    return 0;
}
