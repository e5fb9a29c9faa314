#include "tools/terminal-sim/Line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/video/LiveProtocol.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// The two descriptors of a line, closed once both of its directions have ended.
struct Ends {
    int outside = -1;  // the connection to the other end
    int terminal = -1;  // the line's end of the terminal's socket pair
    ~Ends()
    {
        ::close(outside);
        ::close(terminal);
    }
};

// Carries the bytes from `from` to `to`, each piece once the line has had the time to carry it: a
// piece of n bytes takes n over the line's pace, after the pieces before it. False when `to` took
// nothing more; true when `from` ended.
bool Carry(int from, int to, int kbitPerSecond)
{
    // A thread woken late (a busy machine) makes up for it, up to this much of the line's time, so that
    // the line keeps its pace on average.
    constexpr std::chrono::milliseconds kCatchUp{200};
    const double bytesPerSecond = kbitPerSecond * 1000.0 / 8;
    // Pieces of about 50 ms of the line.
    const size_t piece = std::clamp<size_t>(size_t(bytesPerSecond / 20), 256, 256 * 1024);
    std::vector<uint8_t> buffer(piece);
    Clock::time_point free = Clock::now();  // when the line has carried what it took so far
    for (;;) {
        const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        free = std::max(free, Clock::now() - kCatchUp) +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(n) / bytesPerSecond));
        std::this_thread::sleep_until(free);
        if (!video::live::WriteAll(to, buffer.data(), size_t(n))) return false;
    }
}

}  // namespace

int OverLine(int fd, int kbitPerSecond, const std::function<void(std::function<void()>)>& start)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ::close(fd);
        return -1;
    }
    // About a tenth of a second of the line waits in the terminal's receive buffer: beyond that, the sender
    // is held back. At least 64 KB: the connection began with the system's own buffer, and once this one
    // was full (a terminal busy with earlier work), the window it opens again must be at least half the
    // largest the sender saw, or the sender takes it for too small and sends nothing until its next probe
    // of the window, many seconds later.
    const int receive = int(std::clamp<int64_t>(int64_t(kbitPerSecond) * 1000 / 8 / 10, 64 << 10, 4 << 20));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
    auto ends = std::make_shared<Ends>();
    ends->outside = fd;
    ends->terminal = pair[1];
    // Towards the terminal: once the other end closed, the terminal reads what came and then the end.
    start([ends, kbitPerSecond] {
        if (Carry(ends->outside, ends->terminal, kbitPerSecond)) ::shutdown(ends->terminal, SHUT_WR);
        else ::shutdown(ends->outside, SHUT_RDWR);
    });
    // From the terminal: once it closed its end, what it sent before still goes, and then the
    // connection ends both ways (nothing more reaches the terminal).
    start([ends, kbitPerSecond] {
        Carry(ends->terminal, ends->outside, kbitPerSecond);
        ::shutdown(ends->outside, SHUT_RDWR);
        ::shutdown(ends->terminal, SHUT_RDWR);
    });
    return pair[0];
}

}  // namespace sim
