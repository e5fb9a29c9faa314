// A list page's rows and pager, each against the same work done the plainest way, in alternating
// runs (min / median over 7 runs, with the ratio of each pair):
//  - 300 pages of 16 rows posted by a worker as fast as it can and applied by the page on the UI
//    thread, until the last row is shown, against the same rows filled directly on the UI thread;
//  - the event loop's longest turn while a worker posts a page every 10 ms for a second,
//    against the same pages filled by a 10 ms timer on the UI thread;
//  - the pager's five page numbers (UpdatePageNumbers) against the same numbers computed inline.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "platform/win/Window.h"
#include "platform/win/Workers.h"
#include "ui/MyDialog.h"
#include "ui/ShowInfo.h"

namespace {

using bench::Of;
using bench::Stats;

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

int g_filled = 0;

void Fill(CShowInfo* row, const _stAccessRow& r)
{
    row->ClearRow();
    row->ShowAccessRow(&r);
    ++g_filled;
}

void Print(const char* what, const char* unit, const std::vector<double>& ours, const std::vector<double>& base)
{
    std::vector<double> r;
    for (size_t i = 0; i < ours.size(); ++i) r.push_back(ours[i] / std::max(base[i], 1e-9));
    const Stats a = Of(ours), b = Of(base), c = Of(r);
    std::printf("%-38s %8.3f / %8.3f %s  baseline %8.3f / %8.3f %s  ratio %.2f / %.2f\n", what, a.min, a.median, unit,
                b.min, b.median, unit, c.min, c.median);
}

// Turns the event loop until `done`, returning its longest turn in milliseconds.
double LongestTurn(const std::function<bool()>& done)
{
    double longest = 0;
    QElapsedTimer turn;
    while (!done()) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    return longest;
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
    const int pages = 300, runs = 7;
    std::printf("baseline of each figure: the same work done the plainest way on the UI thread\n");

    std::vector<double> posted, direct;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        g_filled = 0;
        plat::StartWorker("bench feed", [&] {
            for (int p = 0; p < pages; ++p)
                for (int k = 0; k < 16; ++k) page.PostRow(static_cast<unsigned>(k), k + 1, Row(k + 1), Fill);
        });
        while (g_filled < pages * 16) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        posted.push_back(t.nsecsElapsed() / 1e6);
        plat::WaitWorkers(5000);
        t.restart();
        for (int p = 0; p < pages; ++p)
            for (int k = 0; k < 16; ++k) Fill(page.m_rows[k], Row(k + 1));
        direct.push_back(t.nsecsElapsed() / 1e6);
    }
    Print("300 pages of rows, posted / direct", "ms", posted, direct);

    std::vector<double> fedTurns, timerTurns;
    for (int r = 0; r < 5; ++r) {
        std::atomic<bool> done{false};
        plat::StartWorker("bench feed", [&] {
            for (int p = 0; p < 100; ++p) {
                for (int k = 0; k < 16; ++k) page.PostRow(static_cast<unsigned>(k), k + 1, Row(k + 1), Fill);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            done = true;
        });
        fedTurns.push_back(LongestTurn([&] { return done.load(); }));
        plat::WaitWorkers(5000);

        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (int k = 0; k < 16; ++k) Fill(page.m_rows[k], Row(k + 1));
            ++ticks;
        });
        timer.start(10);
        timerTurns.push_back(LongestTurn([&] { return ticks >= 100; }));
        timer.stop();
    }
    Print("longest event-loop turn, worker / timer", "ms", fedTurns, timerTurns);

    PagerModel m;
    m.SetTotal(16 * 1000);
    std::vector<double> renumber, inline5;
    int sink = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 100000; ++i) {
            m.currentPage = 1 + i % m.pageCount;
            m.UpdatePageNumbers();
            sink += m.numbers[i % 5];
        }
        renumber.push_back(t.nsecsElapsed() / 1e5);  // microseconds per 1000 calls
        t.restart();
        int numbers[5];
        for (int i = 0; i < 100000; ++i) {
            const int count = m.pageCount, current = 1 + i % count;
            const int start = count <= 5 || current <= 3 ? 1 : current <= count - 2 ? current - 2 : count - 4;
            const int shown = count < 2 ? 0 : std::min(count, 5);
            std::memset(numbers, 0, sizeof numbers);
            for (int k = 0; k < shown; ++k) numbers[k] = start + k;
            sink += numbers[i % 5];
        }
        inline5.push_back(t.nsecsElapsed() / 1e5);
    }
    Print("pager numbers, 1000 calls", "us", renumber, inline5);
    std::printf("(sink %d)\n", sink & 1);
    return 0;
}
