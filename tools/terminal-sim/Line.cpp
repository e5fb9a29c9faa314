#include "tools/terminal-sim/Line.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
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

// A real line's segment size (Ethernet's), where loopback's is about 64 KB.
constexpr int kSegment = 1460;

double BytesPerSecond(int kbitPerSecond) { return kbitPerSecond * 1000.0 / 8; }

// What the line takes at once: about 50 ms of it.
size_t Piece(int kbitPerSecond)
{
    return std::clamp<size_t>(size_t(BytesPerSecond(kbitPerSecond) / 20), 256, 256 * 1024);
}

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
    const double bytesPerSecond = BytesPerSecond(kbitPerSecond);
    std::vector<uint8_t> buffer(Piece(kbitPerSecond));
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

void ReadyForLine(int fd, int kbitPerSecond)
{
    // The system acknowledges what its receive buffer takes in, before the line has carried it to the
    // terminal: that buffer holds about 50 ms of the line, at least two segments, and the segments are a
    // real line's (with loopback's, of about 64 KB, a window smaller than one stays shut: the sender
    // waits for a segment's room and the receiver opens none smaller). Both are set before the connection
    // is made: a window cut later is smaller than the one the sender met at first, and such a sender sends
    // nothing until its next probe of the window, seconds later.
    const int receive = int(std::clamp<int64_t>(int64_t(BytesPerSecond(kbitPerSecond) / 20), 2 * kSegment, 4 << 20));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
    const int segment = kSegment;
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
}

int OverLine(int fd, int kbitPerSecond, const std::function<void(std::function<void()>)>& start)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ::close(fd);
        return -1;
    }
    // What the terminal sends waits at the terminal until the line takes it: its end of the pair holds
    // little more than a piece of the line (the system's least buffer on a slower line).
    const int send = int(Piece(kbitPerSecond));
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &send, sizeof send);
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
