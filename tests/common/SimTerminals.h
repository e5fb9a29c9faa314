#pragma once
// The simulator's settings for terminals of a test or benchmark: on this process's loopback block
// (TestNet) from host firstHost on, pointed at the centre, with no discovery responder and no live
// port, reconnecting quickly.
#include <string>

#include "common/TestNet.h"
#include "tools/terminal-sim/Simulator.h"

namespace testsim {

inline sim::Config Terminals(int count, int firstHost, const std::string& centre, int port)
{
    sim::Config c;
    c.count = count;
    c.baseIp = testnet::Get().Ip(firstHost);
    c.centreIp = centre;
    c.centrePort = port;
    c.discoveryPort = 0;
    c.livePort = 0;
    c.backoffMs = 100;
    c.backoffMaxMs = 400;
    c.heartbeatMs = 1000;
    return c;
}

}  // namespace testsim
