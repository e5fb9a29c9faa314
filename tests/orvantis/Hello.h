#pragma once
// A terminal's side of the centre link's opening, by hand: for tests that play a terminal (or a
// peer posing as one) without the simulator.
#include <cstdio>
#include <string>

#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/OrvantisCodec.h"
#include "platform/orvantis/Protocol.h"

namespace orvtest {

// Reads the centre's challenge and sends a HELLO of the given terminal id with the proof of the
// account (password as given), followed by `trailing` zero bytes. False when no challenge came.
inline bool SendHello(orv::proto::Link& link, int deviceId, const std::string& user = "kelvo",
                      const std::string& password = "kelvo", size_t trailing = 0)
{
    using namespace orv::proto;
    Frame challenge;
    if (link.Read(challenge, 3000) != Link::ReadResult::Ok || challenge.type != CHALLENGE ||
        challenge.payload.size() < kChallengeSize)
        return false;
    _stDeviceDesc d{};
    std::snprintf(d.szDeviceName, sizeof d.szDeviceName, "Fake-%d", deviceId);
    d.dwDeviceID = deviceId;
    Builder b;
    b.Bytes(orv::codec::Encode(d).data(), kDeviceDescSize).U32(kProtocolVersion).Zeros(8).Text(user, 32);
    auto proof = HelloProof(password, challenge.payload.data() + 4, b.Data().data(), b.Size());
    b.Bytes(proof.data(), proof.size()).Zeros(trailing);
    return link.Send(HELLO, 0, 1, b.Take());
}

// The centre's answer to the HELLO (0: accepted), read past any other frame; -2 when none came.
// words, when given, receives the words of a refusal.
inline int HelloAnswer(orv::proto::Link& link, int ms = 3000, std::string* words = nullptr)
{
    using namespace orv::proto;
    Frame f;
    while (link.Read(f, ms) == Link::ReadResult::Ok) {
        if (f.type != HELLO || !(f.flags & kFlagResponse)) continue;
        int32_t result = -2;
        HelloRefusal why;
        std::string told;
        if (!ParseHelloAnswer(f.payload.data(), f.payload.size(), &result, &why, &told)) return -2;
        if (words) *words = told;
        return result;
    }
    return -2;
}

}  // namespace orvtest
