#pragma once
// The fixture of the tests of the terminal library against the terminal simulator: the library as the
// centre on this process's loopback block, simulated terminals started on demand, and small pictures
// and persons to send them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Harness.h"
#include "platform/orvantis/OrvantisTypes.h"

namespace orvtest {

inline std::vector<uint8_t> Jpeg(size_t n, uint8_t fill = 0x11)
{
    std::vector<uint8_t> p(n, fill);
    p[0] = 0xFF, p[1] = 0xD8;
    return p;
}

inline _stPersonItem MakePerson(uint32_t id, int picSize)
{
    _stPersonItem p{};
    p.dwCustomizeID = id;
    std::snprintf(p.szName, sizeof p.szName, "P%u", id);
    p.dwPicSize = picSize;
    return p;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::Get().Reset();
        InstallCallbacks();
        std::string opts = "request_ms=2000;recsearch_ms=1500;connect_ms=1000;hello_ms=2000;heartbeat_ms=1000;"
                           "dead_ms=5000;import_ms_per_mib=1000;import_end_ms=60000;discovery_port=" +
                           std::to_string(DiscoveryPort()) + ";discovery_targets=" + Ip(1);
        ASSERT_EQ(ORVANTIS_ext_SetOptions(opts.c_str()), 1);
        ASSERT_EQ(ORVANTIS_Init(0, StatusCb(), EventCb(), Ip(1).c_str()), 1);
        port_ = ORVANTIS_ext_GetListenPort();
        ASSERT_GT(port_, 0);
    }
    void TearDown() override
    {
        ORVANTIS_UnInit();
        sim_.reset();
    }

    // Starts n simulated terminals and waits until all are online.
    void StartSim(int n, std::function<void(sim::Config&)> tune = {})
    {
        auto c = SimConfig(n, 10, port_);
        if (tune) tune(c);
        sim_ = std::make_unique<Sim>(c);
        ASSERT_TRUE(sim_->Start());
        ASSERT_TRUE(Recorder::Get().WaitFor([&] { return Online() >= n; })) << "online: " << Online();
        // ...and every terminal has the centre's answer, so it sends events from now on.
        for (int k = 1; k <= n; ++k) ASSERT_TRUE(sim_->WaitLog({"term=" + std::to_string(k) + " ", "type=ONLINE"}));
    }
    int Online()
    {
        int n = 0;
        for (auto& s : Recorder::Get().status) n += s.status == 1 ? 1 : -1;
        return n;
    }
    // Centre handle of terminal k (device id 1000 + k): its newest session not reported offline since.
    // A new session's online report may come before the old one's offline report. Caller holds no lock.
    void* Centre(int k)
    {
        std::lock_guard<std::mutex> lock(Recorder::Get().mu);
        const auto& all = Recorder::Get().status;
        for (size_t i = all.size(); i-- > 0;) {
            if (all[i].deviceId != 1000 + k || all[i].status != 1) continue;
            const bool ended = std::any_of(all.begin() + long(i) + 1, all.end(), [&](const StatusReport& s) {
                return s.status == 0 && s.handle == all[i].handle;
            });
            if (!ended) return all[i].handle;
        }
        return nullptr;
    }
    // Whether a status report of the kind came at index from or later (under the recorder's lock).
    static bool ReportedSince(size_t from, int status)
    {
        const auto& all = Recorder::Get().status;
        return std::any_of(all.begin() + long(std::min(from, all.size())), all.end(),
                           [&](const StatusReport& s) { return s.status == status; });
    }
    void* Logon(int k)
    {
        void* h = nullptr;
        EXPECT_EQ(ORVANTIS_LogonServer(Ip(9 + k).c_str(), 9876, "kelvo", "kelvo", &h), 1);
        return h;
    }

    int port_ = 0;
    std::unique_ptr<Sim> sim_;
};

}  // namespace orvtest
