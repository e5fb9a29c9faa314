// Live video: four simulated terminals stream 1280 x 720 JPEG frames at 25 fps over loopback into
// four video windows, through the live-video library, the player and the windows' paint.
// Prints, over the run:
//  - the CPU of decoding and painting (the channels' reader threads and the UI thread) as a
//    percentage of one core, and as a ratio against the baseline: the same frames decoded and
//    scaled by one plain loop in this run;
//  - the latency from a frame's encoding at the terminal to its paint (min, median, 95th, max);
//  - frames shown and dropped (a newer frame replaced one not yet shown);
//  - the UI thread stalled for 500 ms: frames dropped meanwhile, and repaints left queued after it
//    (bounded by one per window);
//  - resident memory at the start and the end of the run;
//  - CloseChannel's time (min, median over the four), against the baseline of closing a socket
//    whose reader thread waits in poll and joining that thread.
// Usage: bench_video [seconds]   (default 10; 600 for the ten-minute memory figure)
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QImageReader>
#include <QBuffer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchStats.h"
#include "common/TestNet.h"
#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/Protocol.h"
#include "platform/video/LiveChannel.h"
#include "platform/video/Player.h"
#include "tools/terminal-sim/VideoLive.h"
#include "ui/widgets/ImageWnd.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long RssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Per window: the encode time of the newest frame handed to the player, and the decode CPU spent.
struct Window {
    std::atomic<uint32_t> latestTs{0};
    std::atomic<int64_t> decodeUs{0};
};
Window g_windows[5];

void Feed(const uint8_t* block, uint32_t length, int window, int a, int b)
{
    const double cpu0 = ThreadCpuMs();
    video::PlayerInputData(window, block, orv::le::Get32(block + 4) + 12, a, b);
    g_windows[window].decodeUs += int64_t((ThreadCpuMs() - cpu0) * 1000);
    g_windows[window].latestTs = orv::le::Get32(block + 8);
}

// A video window that notes, at each paint of a new frame, how old the frame is.
class TimedWindow : public CImageWnd {
public:
    TimedWindow(int n, QWidget* parent) : CImageWnd(2, parent), n_(n) { m_nIndex = n; }
    void ShowFrame(const QImage& frame) override
    {
        shownTs_ = g_windows[n_].latestTs;
        pending_ = true;
        ++shown;
        CImageWnd::ShowFrame(frame);
    }
    std::vector<double> latencies;
    int shown = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        CImageWnd::paintEvent(e);
        if (!pending_) return;
        pending_ = false;
        latencies.push_back(double(uint32_t(SteadyMs()) - shownTs_));
    }

private:
    int n_;
    uint32_t shownTs_ = 0;
    bool pending_ = false;
};

// The baseline of the decoding: the same frames decoded at the window's size by a plain loop (Qt's reader,
// which scales a JPEG while it decodes it).
double BaselineDecodeMs(const std::vector<std::vector<uint8_t>>& frames, int count, QSize target)
{
    const double cpu0 = ThreadCpuMs();
    for (int i = 0; i < count; ++i) {
        const auto& f = frames[size_t(i) % frames.size()];
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(f.data()), int(f.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Decoded at the size shown: the JPEG reader scales while it decodes.
        reader.setScaledSize(reader.size().scaled(target, Qt::KeepAspectRatio));
        const QImage img = reader.read().convertToFormat(QImage::Format_RGB32);
    }
    return ThreadCpuMs() - cpu0;
}

// The baseline of a close: a socket whose reader waits in poll, shut down and the reader joined.
double BaselineCloseMs(const std::string& ip, int port)
{
    const int listener = orv::proto::Listen(ip, port, nullptr);
    const int fd = orv::proto::Connect(ip, port, 1000);
    const int peer = orv::proto::Accept(listener, 1000);
    std::thread reader([fd] {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 10000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t0 = Clock::now();
    ::shutdown(fd, SHUT_RDWR);
    reader.join();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ::close(fd);
    ::close(peer);
    ::close(listener);
    return ms;
}

double Percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const testnet::TestNet& net = testnet::Get();

    // Four terminals' live servers, each on its own loopback address.
    std::vector<std::unique_ptr<sim::LiveServer>> servers;
    for (int k = 1; k <= 4; ++k) {
        auto s = std::make_unique<sim::LiveServer>(
            k, [](std::string* u, std::string* p) { *u = "kelvo", *p = "kelvo"; }, [](const std::string&, const std::string&) {});
        if (!s->Start(net.Ip(10 + k), 5000)) {
            std::fprintf(stderr, "cannot listen on %s:5000\n", net.Ip(10 + k).c_str());
            return 1;
        }
        s->Command({"video", std::to_string(k), "size=1280x720", "fps=25"});
        servers.push_back(std::move(s));
    }

    QWidget page;
    page.resize(1440, 820);
    TimedWindow* windows[5] = {};
    for (int n = 1; n <= 4; ++n) {
        windows[n] = new TimedWindow(n, &page);
        windows[n]->setGeometry(20 + ((n - 1) % 2) * 710, 20 + ((n - 1) / 2) * 400, 620, 350);
    }
    page.show();
    QCoreApplication::processEvents();
    video::PlayerInit(&page);

    video::LiveHandle handles[5] = {};
    for (int n = 1; n <= 4; ++n) {
        video::PlayerOpenPort(n, windows[n], 1);
        video::PlayerPlay(n);
        if (video::OpenChannel(net.Ip(10 + n).c_str(), 5000, "kelvo", "kelvo", &Feed, n, &handles[n]) != 0) {
            std::fprintf(stderr, "window %d: the stream did not open\n", n);
            return 1;
        }
    }

    // Warm-up, then the measured run.
    // The UI thread idles in its event loop between frames, as the program's does.
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(1000);
    for (int n = 1; n <= 4; ++n) {
        windows[n]->latencies.clear();
        windows[n]->shown = 0;
        g_windows[n].decodeUs = 0;
    }
    video::PortStats before[5];
    for (int n = 1; n <= 4; ++n) before[n] = video::PlayerGetStats(n);
    const long rssStart = RssKb();
    const double uiCpu0 = ThreadCpuMs();
    const auto t0 = Clock::now();
    runFor(seconds * 1000);
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const double uiCpuMs = ThreadCpuMs() - uiCpu0;
    const long rssEnd = RssKb();

    double decodeMs = 0;
    uint64_t decoded = 0, dropped = 0, shown = 0, in = 0;
    std::vector<double> latencies;
    for (int n = 1; n <= 4; ++n) {
        decodeMs += g_windows[n].decodeUs / 1000.0;
        const video::PortStats s = video::PlayerGetStats(n);
        decoded += s.decoded - before[n].decoded;
        dropped += s.dropped - before[n].dropped;
        shown += s.shown - before[n].shown;
        in += s.in - before[n].in;
        latencies.insert(latencies.end(), windows[n]->latencies.begin(), windows[n]->latencies.end());
    }
    // The baseline: the same number of frames decoded and scaled by a plain loop.
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 1; k <= 4; ++k) frames.push_back(sim::LiveFrame(k, 1280, 720, 1));
    const double baselineMs = BaselineDecodeMs(frames, int(decoded), windows[1]->size());
    const double pipelineMs = decodeMs + uiCpuMs;
    std::printf("run: %d s, 4 streams of 1280x720 at 25 fps; %llu blocks in, %llu decoded, %llu shown, %llu dropped\n",
                seconds, (unsigned long long)in, (unsigned long long)decoded, (unsigned long long)shown,
                (unsigned long long)dropped);
    std::printf("decode + paint CPU: %.1f%% of one core (decode %.0f ms, UI %.0f ms); baseline plain decode %.0f ms; "
                "ratio %.2f\n",
                100.0 * pipelineMs / wallMs, decodeMs, uiCpuMs, baselineMs, baselineMs > 0 ? pipelineMs / baselineMs : 0.0);
    std::printf("latency encode -> paint: min %.0f ms, median %.0f ms, p95 %.0f ms, max %.0f ms (%zu paints)\n",
                Percentile(latencies, 0), Percentile(latencies, 0.5), Percentile(latencies, 0.95),
                Percentile(latencies, 1.0), latencies.size());

    // The UI thread stalls for 500 ms: frames keep arriving and replace each other.
    uint64_t droppedBefore = 0;
    for (int n = 1; n <= 4; ++n) droppedBefore += video::PlayerGetStats(n).dropped;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uint64_t droppedAfter = 0, pendingShows = 0;
    for (int n = 1; n <= 4; ++n) droppedAfter += video::PlayerGetStats(n).dropped;
    int shownBefore = 0;
    for (int n = 1; n <= 4; ++n) shownBefore += windows[n]->shown;
    QCoreApplication::processEvents();
    for (int n = 1; n <= 4; ++n) pendingShows += uint64_t(windows[n]->shown);
    pendingShows -= uint64_t(shownBefore);
    std::printf("UI stalled 500 ms: %llu frames dropped meanwhile, %llu repaints queued after it (bound 4)\n",
                (unsigned long long)(droppedAfter - droppedBefore), (unsigned long long)pendingShows);
    std::printf("resident memory: %ld kB at the start, %ld kB at the end (%+ld kB)\n", rssStart, rssEnd,
                rssEnd - rssStart);

    std::vector<double> closes;
    for (int n = 1; n <= 4; ++n) {
        const auto c0 = Clock::now();
        video::CloseChannel(handles[n]);
        closes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c0).count());
        video::PlayerStop(n);
        video::PlayerClosePort(n);
    }
    std::vector<double> baseCloses;
    for (int i = 0; i < 4; ++i) baseCloses.push_back(BaselineCloseMs(net.Ip(20), net.Port(net.Ip(20))));
    const bench::Stats c = bench::Of(closes), b = bench::Of(baseCloses);
    std::printf("CloseChannel: min %.2f ms, median %.2f ms; baseline socket close + join: min %.2f ms, median %.2f ms; "
                "ratio %.1f\n",
                c.min, c.median, b.min, b.median, b.median > 0 ? c.median / b.median : 0.0);
    bench::Verdict("video: latency from encoding to paint, four streams",
                   bench::Text("max %.0f ms, median %.0f ms", Percentile(latencies, 1.0), Percentile(latencies, 0.5)),
                   "< 150 ms", !latencies.empty() && Percentile(latencies, 1.0) < 150);
    bench::Verdict("video: repaints queued after a 500 ms stall", bench::Text("%llu", (unsigned long long)pendingShows),
                   "<= 4 (bounded)", pendingShows <= 4);
    bench::Verdict("video: CloseChannel", bench::Text("%.2f ms (median), %.1fx a socket close and join", c.median,
                                                      b.median > 0 ? c.median / b.median : 0.0),
                   "< 200 ms", c.median < 200);
    servers.clear();
    return 0;
}
