#pragma once
// A slow line between a terminal and the other end of one of its connections, as a remote terminal
// has: the bytes go each way at the line's pace. The terminal's end of the connection takes in only a
// few segments ahead of the line (a small receive window, set before the connection is made, with a
// real line's segment size), so the other end's system sees its bytes acknowledged as the line brings
// them to the terminal, and what the line has not taken yet waits at that sender, whom TCP's flow
// control holds back. The terminal's own sends wait at the terminal (a small send buffer) until the
// line takes them.
#include <cstdint>
#include <functional>

namespace sim {

// Readies a socket for connections over a line of kbitPerSecond, before it connects or listens (a
// connection accepted on a listening socket takes it over): the receive window and segment size the
// other end meets from the connection's first byte.
void ReadyForLine(int fd, int kbitPerSecond);

// Puts the connected socket fd (readied by ReadyForLine) behind a line of kbitPerSecond each way.
// Returns the descriptor the terminal uses instead: one end of a socket pair whose other end the line
// carries to and from fd; -1 (fd closed) when none can be made. The line's two threads are started
// through start; they end once the terminal closes or shuts down its end, or the other end closes the
// connection, and close what they hold.
int OverLine(int fd, int kbitPerSecond, const std::function<void(std::function<void()>)>& start);

}  // namespace sim
