// Malformed input from a connected terminal: the library closes that connection or answers 85/2,
// keeps serving the others and never crashes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <thread>

#include "Harness.h"
#include "platform/orvantis/OrvantisCodec.h"
#include "platform/orvantis/Protocol.h"

using namespace orvtest;
using namespace orv::proto;

namespace {

// Puts a frame header together by hand. `len` is written as given and no payload is added, so a
// case can announce more bytes than it sends.
std::vector<uint8_t> Header(uint16_t type, uint16_t flags, uint32_t seq, uint32_t len)
{
    std::vector<uint8_t> h = {'O', 'V', 'T', '1'};
    Builder b;
    b.U16(type).U16(flags).U32(seq).U32(len);
    h.insert(h.end(), b.Data().begin(), b.Data().end());
    return h;
}

// Builds an EVENT payload: type, record length, a zeroed record, picture length, zeroed picture.
// `sizeField` is the picture size stated inside the record, at offset 540 for type 0 and 16 for
// type 1, and it can be made to disagree with `picLen`. A record too short to hold that field goes
// without it, which keeps the write inside the buffer: the 100-byte type 0 record has none.
std::vector<uint8_t> Event(int type, uint32_t recLen, uint32_t sizeField, uint32_t picLen)
{
    std::vector<uint8_t> rec(recLen, 0);
    if (type == 0 && recLen >= 544) orv::le::Put32(&rec[540], sizeField);
    if (type == 1 && recLen >= 20) orv::le::Put32(&rec[16], sizeField);
    Builder b;
    b.I32(type).U32(recLen).Bytes(rec.data(), rec.size()).U32(picLen).Zeros(picLen);
    return b.Take();
}

class MalformedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::Get().Reset();
        InstallCallbacks();
        ASSERT_EQ(ORVANTIS_ext_SetOptions("hello_ms=1000;heartbeat_ms=1000;dead_ms=5000"), 1);
        ASSERT_EQ(ORVANTIS_Init(0, StatusCb(), EventCb(), Ip(1).c_str()), 1);
        port_ = ORVANTIS_ext_GetListenPort();
    }
    void TearDown() override { ORVANTIS_UnInit(); }
    // Waits for a status 0 of this id. Statuses pile up from the Reset in SetUp on, so each case
    // needs an id of its own, or an earlier case's report would satisfy the wait.
    bool OfflineReported(int deviceId)
    {
        auto& r = Recorder::Get();
        return r.WaitFor([&] {
            return std::any_of(r.status.begin(), r.status.end(),
                               [&](auto& s) { return s.deviceId == deviceId && s.status == 0; });
        });
    }
    int port_ = 0;
};

TEST_F(MalformedTest, EachBadFrameClosesTheConnectionOrIsAnswered)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // True: the device must be reported offline. False: the same connection must still serve a
        // good event afterwards.
        bool closes;
        int answer;  // result of the response, 0 when none is expected
    };
    auto frame = [](uint16_t type, uint32_t seq, const std::vector<uint8_t>& p) { return BuildFrame(type, 0, seq, p); };
    // Announces 100 payload bytes, of which 10 follow. The other 90 never come, so the case needs
    // the shutdown in the loop below.
    std::vector<uint8_t> truncated = Header(EVENT, 0, 9, 100);
    truncated.resize(truncated.size() + 10, 0);
    // With a length of 0, the first magic byte is the only thing wrong.
    std::vector<uint8_t> badMagic = Header(EVENT, 0, 9, 0);
    badMagic[0] = 'X';
    Builder page;
    std::vector<uint8_t> rec(576, 0);
    orv::le::Put32(&rec[540], 10);  // claims a picture the page does not hold
    page.I32(18).U32(1).U32(1).U32(0).U32(1).U32(576).Bytes(rec.data(), rec.size());
    Builder frameBlock;
    // States 500 bytes where 10 follow.
    frameBlock.U16(0).U8(1).U8(11).U32(500).U32(0).Zeros(10);

    Case cases[] = {
        {"bad magic", badMagic, true, 0},
        {"length above the cap", Header(EVENT, 0, 9, kMaxPayload + 1), true, 0},
        {"truncated payload, peer closes", truncated, true, 0},
        {"unknown request type", frame(0x0999, 9, {1, 2, 3}), false, 2},
        {"picture length differs from the record", frame(EVENT, 9, Event(0, 576, 100, 50)), false, 85},
        {"snapshot picture length differs", frame(EVENT, 9, Event(1, 64, 70, 7)), false, 85},
        {"record shorter than a pass record", frame(EVENT, 9, Event(0, 100, 0, 0)), false, 85},
        {"record length beyond the payload", frame(EVENT, 9, Builder().I32(0).U32(0xFFFFFFF0).Take()), false, 85},
        {"empty event", frame(EVENT, 9, {}), false, 85},
        {"search page with items that do not add up", frame(SEARCH_DATA, 0, page.Take()), false, 0},
        {"stream block with a wrong length", BuildFrame(REC_FRAME, kFlagAsync, 3, frameBlock.Take()), false, 0},
        {"response nobody waits for", BuildFrame(GET_CONFIG, kFlagResponse, 77, {1}), false, 0},
    };
    int id = 3000;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        FakeTerminal t(port_, id, Ip(40));
        ASSERT_TRUE(t.Accepted());
        ASSERT_TRUE(t.L().SendRaw(c.bytes));
        // Picked by the case's name: renaming the case without changing this text would leave the
        // connection open.
        if (std::string(c.name).find("peer closes") != std::string::npos) t.L().Shutdown();
        if (c.closes) {
            EXPECT_TRUE(OfflineReported(id));
            continue;
        }
        Frame f;
        if (c.answer) {
            ASSERT_TRUE(t.Next(f));
            EXPECT_TRUE(f.flags & kFlagResponse);
            EXPECT_EQ(f.seq, 9u);
            EXPECT_EQ(orv::le::GetI32(f.payload.data()), c.answer);
        }
        // The connection still works: a good snapshot is delivered and answered.
        ASSERT_TRUE(t.L().Send(EVENT, 0, 10, Event(1, 64, 5, 5)));
        ASSERT_TRUE(t.Next(f));
        // The malformed frames that expect an answer carry seq 9, so a second answer to one of
        // them would fail here.
        EXPECT_EQ(f.seq, 10u);
        EXPECT_EQ(orv::le::GetI32(f.payload.data()), 1);
    }
    auto& r = Recorder::Get();
    std::lock_guard<std::mutex> lock(r.mu);
    EXPECT_TRUE(r.data.empty()) << "the inconsistent page was dropped";
}

TEST_F(MalformedTest, OtherEventTypesAreDeliveredInTheFullSizeBuffer)
{
    FakeTerminal t(port_, 3100, Ip(40));
    ASSERT_TRUE(t.Accepted());
    std::vector<uint8_t> rec(100, 0);
    // Marks the record's last byte, so a copy that stops short shows.
    rec[99] = 0x5A;
    ASSERT_TRUE(t.L().Send(EVENT, 0, 4, Builder().I32(2).U32(100).Bytes(rec.data(), 100).U32(0).Take()));
    Frame f;
    ASSERT_TRUE(t.Next(f));
    EXPECT_EQ(orv::le::GetI32(f.payload.data()), 1);
    auto& r = Recorder::Get();
    std::lock_guard<std::mutex> lock(r.mu);
    ASSERT_EQ(r.events.size(), 1u);
    const auto& e = r.events[0].event;
    // 4 bytes of type and 576 of record, though 100 were sent: the mark lands at 4 + 99 = 103 and
    // padding starts at 104.
    ASSERT_EQ(e.size(), 580u);
    EXPECT_EQ(orv::le::GetI32(e.data()), 2);
    EXPECT_EQ(e[4 + 99], 0x5A);
    EXPECT_EQ(e[4 + 100], 0) << "the rest of the record is zero";
}

TEST_F(MalformedTest, ConnectionWithoutHelloIsDroppedSilently)
{
    // Connects without FakeTerminal, so that the test itself decides what follows the challenge.
    int fd = Connect(Ip(1), port_, 2000, Ip(41));
    Link link(fd);
    Frame f;
    ASSERT_EQ(link.Read(f, 3000), Link::ReadResult::Ok);
    EXPECT_EQ(f.type, CHALLENGE) << "the centre speaks first";
    // The event agrees with itself (size 0, no picture), leaving the absent HELLO as its only
    // fault.
    ASSERT_TRUE(link.Send(EVENT, 0, 1, Event(1, 64, 0, 0)));
    EXPECT_NE(link.Read(f, 3000), Link::ReadResult::Ok) << "closed without an answer";
    std::lock_guard<std::mutex> lock(Recorder::Get().mu);
    // No HELLO named a device, so neither an online nor an offline status may appear.
    EXPECT_TRUE(Recorder::Get().status.empty());
    EXPECT_TRUE(Recorder::Get().events.empty());
}

}  // namespace
