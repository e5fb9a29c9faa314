#pragma once
// A terminal simulator's settings for tests and benchmarks: count terminals from firstIp on (each on
// its own loopback address) that connect to the centre at centreIp:centrePort, with short reconnect
// and heartbeat times, no discovery responder and no live-video port.
#include <string>

#include "tools/terminal-sim/Simulator.h"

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
