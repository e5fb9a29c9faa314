#pragma once
// A terminal simulator's settings for tests and benchmarks: count terminals from firstIp on (each on
// its own loopback address) that connect to the centre at centreIp:centrePort, with short reconnect
// and heartbeat times, no discovery responder and no live-video port.
#include <string>

#include "common/Wait.h"
#include "tools/terminal-sim/Simulator.h"

// The terminal library's options for a test's link to simulated terminals (ORVANTIS_ext_SetOptions),
// more after them: heartbeats every second; a terminal's answers awaited 20 s and its link taken for
// dead after a minute of silence, as a loaded machine needs (a terminal's thread may wait seconds for
// a core there). A test that judges a time-out sets that time short itself, for that call alone.
inline std::string LinkOptions(const std::string& more = {})
{
    return "heartbeat_ms=1000;request_ms=20000;recsearch_ms=20000;hello_ms=" + std::to_string(testwait::kBoundMs) +
           ";dead_ms=" + std::to_string(testwait::kBoundMs) + (more.empty() ? "" : ";" + more);
}

inline sim::Config LoopbackTerminals(int count, const std::string& firstIp, const std::string& centreIp, int centrePort)
{
    sim::Config c;
    c.count = count;
    c.baseIp = firstIp;
    c.centreIp = centreIp;
    c.centrePort = centrePort;
    c.discoveryPort = 0;
    c.livePort = 0;
    c.backoffMs = 200;
    c.backoffMaxMs = 400;
    c.heartbeatMs = 1000;
    return c;
}
