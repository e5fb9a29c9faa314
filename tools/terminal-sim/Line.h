#pragma once
// A slow line between a terminal and the other end of one of its connections, as a remote terminal
// has: the bytes go each way at the line's pace, and what the line has not taken yet waits at the
// sender, whom TCP's flow control holds back (the terminal's end of the connection receives into a
// small buffer, so the sender's system sees the bytes acknowledged about when the line has carried
// them).
#include <cstdint>
#include <functional>

namespace sim {

// Puts the connected socket fd behind a line of kbitPerSecond each way. Returns the descriptor the
// terminal uses instead: one end of a socket pair whose other end the line carries to and from fd;
// -1 (fd closed) when none can be made. The line's two threads are started through start; they end
// once the terminal closes or shuts down its end, or the other end closes the connection, and close
// what they hold.
int OverLine(int fd, int kbitPerSecond, const std::function<void(std::function<void()>)>& start);

}  // namespace sim
