// The video player: blocks checked against their length and the cap, one newest-frame slot per
// port (a UI that does not keep up drops frames, it never queues them), frames of a closed port's
// old opening dropped, frames scaled to the window with their shape kept, and the live stream of a
// simulated terminal decoded with its corrupt frames counted and skipped.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstring>
#include <vector>

#include "VideoFixture.h"
#include "common/QtApp.h"
#include "platform/orvantis/LittleEndian.h"
#include "platform/video/LiveChannel.h"
#include "platform/video/Player.h"

using namespace videotest;

namespace {

// Builds one input block: a 12-byte header with 1 at byte 2, the kind at byte 3 and the payload
// length little-endian at bytes 4 to 7, then the payload. The other header bytes stay zero. A
// 500-byte payload gives a 512-byte block whose length field reads F4 01 00 00.
std::vector<uint8_t> Block(const std::vector<uint8_t>& payload, uint8_t kind = 11)
{
    std::vector<uint8_t> b(12 + payload.size());
    b[2] = 1;
    b[3] = kind;
    orv::le::Put32(&b[4], uint32_t(payload.size()));
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (!payload.empty()) std::memcpy(b.data() + 12, payload.data(), payload.size());
    return b;
}

// Each test starts with port 1 open on the sink and playing. The ports are closed in TearDown,
// while the sink member still exists.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_EQ(video::PlayerOpenPort(1, &sink, 1), 1);
        ASSERT_EQ(video::PlayerPlay(1), 1);
    }
    void TearDown() override
    {
        video::PlayerCloseAll();
        // Runs whatever repaint a test left posted before the sink is destroyed.
        QCoreApplication::processEvents();
    }
    // Passes the vector's real size as the length, so a test can make it disagree with the length
    // in the header.
    int Input(const std::vector<uint8_t>& b) { return video::PlayerInputData(1, b.data(), uint32_t(b.size()), 0, 0); }
    RecordingSink sink;
};

}  // namespace

TEST_F(PlayerTest, AWindowThatDoesNotKeepUpGetsTheNewestFrameAndNoQueue)
{
    // No events run inside this loop, so frames 2 to 5 each replace the one waiting: five decoded,
    // four dropped, one left. Input still returns 1 for each.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(Input(Block(sim::LiveFrame(k, 160, 90, 1))), 1);
    video::PortStats s = video::PlayerGetStats(1);
    EXPECT_EQ(s.decoded, 5u);
    EXPECT_EQ(s.dropped, 4u);
    EXPECT_EQ(s.shown, 0u);
    QCoreApplication::processEvents();
    // The second pass would deliver a further frame if one had been queued; the count must stay at
    // 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.shown, 1);
    EXPECT_TRUE(Near(sink.last.pixel(80, 30), sim::LiveColour(5)));
    EXPECT_EQ(video::PlayerGetStats(1).shown, 1u);
    // The slot is free again: the next frame posts its own repaint.
    Input(Block(sim::LiveFrame(2, 160, 90, 2)));
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.shown, 2);
    EXPECT_TRUE(Near(sink.last.pixel(80, 30), sim::LiveColour(2)));
}

TEST_F(PlayerTest, BlocksThatDisagreeWithTheirLengthOrDoNotDecodeAreLeftOut)
{
    const std::vector<uint8_t> good = Block(sim::LiveFrame(1, 64, 48, 1));
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> capped = good;
    // Header and real size agree here, one byte past the cap, so the cap alone can reject the
    // block.
    orv::le::Put32(&capped[4], video::kPlayerMaxPayload + 1);
    capped.resize(12 + video::kPlayerMaxPayload + 1);
    // A block refused on its length or the cap counts as dropped; one that passes those checks but
    // does not decode counts as corrupt. Block() writes a matching length for the last two cases,
    // so they reach the decoder.
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        uint64_t dropped, corrupt;
    } cases[] = {
        {"one byte more than the header says", longer, 1, 0},
        {"one byte less", std::vector<uint8_t>(good.begin(), good.end() - 1), 1, 0},
        {"a header alone", Block({}), 1, 0},
        {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 11), 1, 0},
        {"a payload past the cap", capped, 1, 0},
        {"a payload that is no picture", Block(std::vector<uint8_t>(500, 'X')), 0, 1},
        {"a JPEG cut short", Block(std::vector<uint8_t>(good.begin() + 12, good.begin() + 40)), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reopening starts the counters from zero, which lets each case expect exactly one block
        // in.
        video::PlayerClosePort(1);
        video::PlayerOpenPort(1, &sink, 1);
        video::PlayerPlay(1);
        EXPECT_EQ(Input(c.block), 0);
        const video::PortStats s = video::PlayerGetStats(1);
        EXPECT_EQ(s.in, 1u);
        EXPECT_EQ(s.dropped, c.dropped);
        EXPECT_EQ(s.corrupt, c.corrupt);
        EXPECT_EQ(s.decoded, 0u);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.shown, 0);
}

TEST_F(PlayerTest, ClosingAPortDropsWhatItsOldOpeningDecodedAndEmptiesTheWindow)
{
    Input(Block(sim::LiveFrame(1, 64, 48, 1)));
    QCoreApplication::processEvents();
    ASSERT_EQ(sink.shown, 1);
    Input(Block(sim::LiveFrame(2, 64, 48, 2)));  // its repaint is posted, not yet run
    EXPECT_EQ(video::PlayerStop(1), 1);
    EXPECT_EQ(video::PlayerInputData(1, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(Input(Block(sim::LiveFrame(3, 64, 48, 3))), 0) << "a stopped port takes nothing";
    video::PlayerClosePort(1);
    EXPECT_EQ(sink.cleared, 1);
    EXPECT_TRUE(sink.last.isNull());
    // The same sink is used again, so the posted repaint still has a live window and only the
    // change of opening can keep frame 2 from being shown.
    video::PlayerOpenPort(1, &sink, 1);  // reopened at once, as the next stream of the window does
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.shown, 1) << "the frame of the old opening is not shown";
    EXPECT_FALSE(video::PlayerPortOpen(0));
    EXPECT_EQ(video::PlayerPlay(0), 0) << "a port that is not open does not play";
}

TEST_F(PlayerTest, FramesComeScaledToTheWindowWithTheirShapeKept)
{
    sink.SetTargetSize(320, 320);
    Input(Block(sim::LiveFrame(4, 640, 360, 1)));
    QCoreApplication::processEvents();
    ASSERT_EQ(sink.shown, 1);
    // The tighter ratio wins: 320/640 is 0.5 and 320/360 about 0.89, so 640x360 becomes 320x180
    // rather than filling the square.
    EXPECT_EQ(sink.last.size(), QSize(320, 180));
}

TEST(LiveToPlayer, TheTerminalsStreamIsDecodedAndItsCorruptFramesAreCounted)
{
    TestApp();
    LiveTerminal t(6, 23);
    ASSERT_TRUE(t.ok);
    t.server->Command({"video", "6", "size=160x90", "fps=50", "corrupt=2"});
    RecordingSink sink;
    video::PlayerOpenPort(3, &sink, 1);
    video::PlayerPlay(3);
    video::LiveHandle h = 0;
    ASSERT_EQ(video::OpenChannel(t.ip.c_str(), t.port, "kelvo", "secret",
                                 [](const uint8_t* block, uint32_t length, int window, int a, int b) {
                                     // The window number given to OpenChannel, 3, comes back here
                                     // and serves as the player's port.
                                     video::PlayerInputData(window, block, length, a, b);
                                 },
                                 3, &h),
              0);
    // Frames reach the sink only through the event loop, so the wait has to pump it. Asking for
    // three of each kind shows that decoding goes on after corrupt frames.
    EXPECT_TRUE(PumpUntil([&] {
        const video::PortStats s = video::PlayerGetStats(3);
        return s.decoded >= 3 && s.corrupt >= 3 && sink.shown >= 1;
    }));
    // The channel is closed before the port it feeds.
    video::CloseChannel(h);
    video::PlayerStop(3);
    video::PlayerClosePort(3);
    EXPECT_FALSE(sink.last.isNull() && sink.shown == 0);
    EXPECT_EQ(sink.cleared, 1);
}
