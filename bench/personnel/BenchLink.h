#pragma once
// The personnel benchmarks' terminal link: the main controller listening as the centre on this
// process's loopback block, and simulated terminals that connect to it over loopback.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/SimTerminals.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "tools/terminal-sim/Simulator.h"

// The online terminals once `count` are online (within 10 s), else none (with a message).
inline std::vector<_stDeviceInfo> OnlineTerminals(COrvantisMngPlateformControl& control, int count)
{
    std::vector<_stDeviceInfo> online;
    for (int i = 0; i < 500 && online.size() < size_t(count); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        online.clear();
        control.GetOnlineDeviceList(online);
    }
    if (online.size() != size_t(count)) {
        std::fprintf(stderr, "the terminals did not come online\n");
        online.clear();
    }
    return online;
}

// Starts the centre of an initialised controller and `count` simulated terminals (into `terminals`);
// the online terminals once all came online, else empty (with a message). options: the terminal
// library's options after the link's own ("key=value;..."), in force before the terminals connect;
// lineKbit: every terminal's connections go over a line of that many kbit/s each way (0: none); sink: where
// the simulator's lines go (none: nowhere).
inline std::vector<_stDeviceInfo> StartSimulatedLink(COrvantisMngPlateformControl& control, int count,
                                                     std::unique_ptr<sim::Simulator>& terminals,
                                                     const std::string& options = {}, int lineKbit = 0,
                                                     sim::Simulator::LogSink sink = {})
{
    const std::string centre = testnet::Get().Ip(1);
    const int port = testnet::Get().Port(centre);
    ORVANTIS_ext_SetOptions("hello_ms=2000;heartbeat_ms=1000;dead_ms=5000");
    if (!options.empty() && ORVANTIS_ext_SetOptions(options.c_str()) != 1) {
        std::fprintf(stderr, "bad library options: %s\n", options.c_str());
        return {};
    }
    _stCenterLink address{};
    std::strcpy(address.szIPAddr, centre.c_str());
    address.dwPort = port;
    CDataBaseOperation::GetInstance()->SaveCenterLink(address);
    control.StartSdk();
    sim::Config config = LoopbackTerminals(count, testnet::Get().Ip(10), centre, port);
    config.lineKbit = lineKbit;
    terminals = std::make_unique<sim::Simulator>(config, sink ? std::move(sink) : [](const std::string&) {});
    if (!terminals->Start()) return {};
    return OnlineTerminals(control, count);
}
