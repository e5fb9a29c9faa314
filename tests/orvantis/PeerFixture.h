#pragma once
// The fixture of the tests of peers that are not well-behaved terminals: the library as the centre with
// short limits, and the opening of a centre link or a logon connection played by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "Harness.h"
#include "platform/orvantis/Protocol.h"

namespace orvtest {

// The centre's answer to a HELLO of the terminal id from `from` that proves `password`: 0 taken,
// -1 refused, -2 closed before a challenge.
inline int HelloFrom(int port, const std::string& from, int deviceId, const std::string& password)
{
    using namespace orv::proto;
    Link link(Connect(Ip(1), port, 2000, from));
    if (!SendHello(link, deviceId, "kelvo", password)) return -2;
    return HelloAnswer(link);
}

// A terminal's answer to a LOGON from `from` that proves `password`: 1 taken, 106 refused, -2
// closed before a challenge.
inline int LogonFrom(const std::string& terminal, int port, const std::string& from, const std::string& password)
{
    using namespace orv::proto;
    Link link(Connect(terminal, port, 2000, from));
    Frame f;
    if (link.Read(f, 3000) != Link::ReadResult::Ok || f.type != CHALLENGE || f.payload.size() != kChallengeSize)
        return -2;
    Builder b;
    b.Text("kelvo", kLogonProvenSize);
    const auto proof = LogonProof(password, f.payload.data() + 4, b.Data().data(), b.Size());
    b.Bytes(proof.data(), proof.size());
    if (!link.Send(LOGON, 0, 1, b.Take()) || link.Read(f, 3000) != Link::ReadResult::Ok || f.payload.size() < 4)
        return -2;
    return orv::le::GetI32(f.payload.data());
}

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::Get().Reset();
        InstallCallbacks();
        ASSERT_EQ(ORVANTIS_ext_SetOptions("hello_ms=1000;heartbeat_ms=1000;dead_ms=5000;frame_ms=1000"), 1);
        ASSERT_EQ(ORVANTIS_Init(0, StatusCb(), EventCb(), Ip(1).c_str()), 1);
        port_ = ORVANTIS_ext_GetListenPort();
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(Recorder::Get().mu);
            Recorder::Get().holdEvents = false;
            Recorder::Get().cv.notify_all();
        }
        ORVANTIS_UnInit();
        ORVANTIS_ext_SetOptions("frame_ms=30000;proof_failures=5;proof_window_ms=10000;lockout_ms=5000;"
                                "lockout_max_ms=60000;known_addresses=;request_ms=5000");
    }
    int Reports(int deviceId, int status)
    {
        auto& r = Recorder::Get();
        std::lock_guard<std::mutex> lock(r.mu);
        return int(std::count_if(r.status.begin(), r.status.end(),
                                 [&](auto& s) { return s.deviceId == deviceId && s.status == status; }));
    }
    int port_ = 0;
};

}  // namespace orvtest
