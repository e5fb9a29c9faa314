// The live-video library against the simulator's live stream server: the account is proved by the
// challenge and refused when wrong, whole blocks arrive in order with the terminal's colour, no
// block arrives once CloseChannel has returned, and peers that misbehave end the stream without
// taking the channel's close with them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "VideoFixture.h"
#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/orvantis/Protocol.h"
#include "platform/video/LiveChannel.h"
#include "platform/video/LiveProtocol.h"
#include "tools/terminal-sim/Simulator.h"

using namespace videotest;

namespace {

// What a channel's callback received.
struct Received {
    // Guards blocks and userValues, which the callback fills while the test waits.
    std::mutex mu;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<int> userValues;
    std::atomic<int> count{0};
    video::StreamCallback Callback()
    {
        // The callback keeps a pointer to this object, so a channel must be closed before its
        // Received goes out of scope.
        return [this](const uint8_t* block, uint32_t length, int userValue, int a, int b) {
            std::lock_guard<std::mutex> lock(mu);
            blocks.emplace_back(block, block + length);
            // -1 marks a call whose last two arguments were not both 0, so comparing the user
            // value alone checks all three.
            userValues.push_back(a == 0 && b == 0 ? userValue : -1);
            // Counted last, so whoever sees count reach n finds n blocks already stored.
            ++count;
        };
    }
    // The :: is needed because this member's name hides the free WaitFor.
    bool WaitFor(int n) { return ::WaitFor([&] { return count >= n; }); }
};

// A peer on a free port that accepts one connection and answers the HELLO with `answer` (nothing
// at all when empty), then keeps the connection open until the test ends.
class RawPeer {
public:
    // Listening starts in the initialiser list, before the thread exists, so a test can connect as
    // soon as the constructor returns. ip_, port_ and fd_ must stay declared in this order,
    // because each is built from those before it.
    explicit RawPeer(std::vector<uint8_t> answer)
        : ip_(testnet::Get().Ip(40)), port_(testnet::Get().Port(ip_)), fd_(orv::proto::Listen(ip_, port_, nullptr))
    {
        // answer is captured by value because the parameter is gone once the constructor returns.
        thread_ = std::thread([this, answer] {
            const int c = orv::proto::Accept(fd_, 5000);
            if (c < 0) return;
            uint8_t hello[video::live::kHelloSize];
            video::live::ReadExact(c, hello, sizeof hello, 3000);
            if (!answer.empty()) video::live::WriteAll(c, answer.data(), answer.size());
            while (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::close(c);
        });
    }
    ~RawPeer()
    {
        // The thread uses fd_ and done_, so it is told to stop and joined before the listening
        // socket is closed.
        done_ = true;
        thread_.join();
        ::close(fd_);
    }
    const std::string& Ip() const { return ip_; }
    int Port() const { return port_; }

private:
    std::string ip_;
    int port_;
    int fd_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class LiveChannelTest : public ::testing::Test {
protected:
    // These times are not tied to one channel, so TearDown puts the defaults back for the tests
    // that follow.
    void SetUp() override { video::SetLiveTimeouts(PatientLiveTimeouts()); }
    void TearDown() override { video::SetLiveTimeouts({}); }
};

}  // namespace

TEST_F(LiveChannelTest, StreamsTheTerminalsFramesInOrderAndNothingAfterTheClose)
{
    LiveTerminal t(3, 20);
    ASSERT_TRUE(t.ok);
    t.server->Command({"video", "3", "size=160x90", "fps=50"});
    Received r;
    video::LiveHandle h = 0;
    ASSERT_EQ(video::OpenChannel(t.ip.c_str(), t.port, "kelvo", "secret", r.Callback(), 2, &h), 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(r.WaitFor(5));
    video::CloseChannel(h);
    const int atClose = r.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(r.count, atClose) << "a block arrived after CloseChannel returned";
    EXPECT_EQ(video::OpenChannels(), 0);
    video::CloseChannel(h);  // a second close, and a close of 0, do nothing
    video::CloseChannel(0);

    std::lock_guard<std::mutex> lock(r.mu);
    for (size_t i = 0; i < r.blocks.size(); ++i) {
        const std::vector<uint8_t>& b = r.blocks[i];
        // A block is a 12-byte header and its data, with the data's length as a little-endian
        // number at byte 4: 1000 bytes of data make a block of 1012. The size is checked first so
        // that reading the length stays inside the block.
        ASSERT_GE(b.size(), 12u);
        EXPECT_EQ(b.size(), 12 + orv::le::Get32(&b[4])) << "block " << i;
        EXPECT_EQ(r.userValues[i], 2);
    }
    QImage first;
    ASSERT_TRUE(first.loadFromData(r.blocks[0].data() + 12, int(r.blocks[0].size() - 12)));
    EXPECT_EQ(first.size(), QSize(160, 90));
    EXPECT_TRUE(Near(first.pixel(80, 30), sim::LiveColour(3)));
}

TEST_F(LiveChannelTest, OpeningsThatFailSayWhyAndKeepNoChannel)
{
    LiveTerminal t(1, 21);
    ASSERT_TRUE(t.ok);
    const int unused = testnet::Get().Port(t.ip);
    // Has the length of a real challenge but not its content, so the refusal cannot come from a
    // short read.
    RawPeer junk(std::vector<uint8_t>(video::live::kChallengeSize, 'x'));
    RawPeer silent({});
    struct Case {
        const char* what;
        std::string ip;
        int port;
        const char* user;
        const char* password;
        const char* serverSetting;  // a fault switch of the terminal first
        int result;
    } cases[] = {
        {"wrong password", t.ip, t.port, "kelvo", "wrong", nullptr, 106},
        {"wrong user", t.ip, t.port, "admin", "secret", nullptr, 106},
        {"the terminal checks another password", t.ip, t.port, "kelvo", "secret", "password=other", 106},
        {"empty address", "", t.port, "kelvo", "secret", nullptr, 2},
        {"nothing listens", t.ip, unused, "kelvo", "secret", nullptr, 105},
        {"a peer that speaks something else", junk.Ip(), junk.Port(), "kelvo", "secret", nullptr, 85},
        {"a peer that never answers", silent.Ip(), silent.Port(), "kelvo", "secret", nullptr, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sends a password setting, so the password=other of one case does not carry
        // over into the next.
        t.server->Command({"video", "1", c.serverSetting ? c.serverSetting : "password="});
        video::LiveTimeouts times = PatientLiveTimeouts();
        // The other cases keep the long times, so a slow machine does not turn their results into
        // a time-out.
        if (c.result == 500) times.answerMs = 300;  // only the peer that never answers is given up on
        video::SetLiveTimeouts(times);
        Received r;
        video::LiveHandle h = 0;
        EXPECT_EQ(video::OpenChannel(c.ip.c_str(), c.port, c.user, c.password, r.Callback(), 1, &h), c.result);
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(video::OpenChannels(), 0);
    }
    // A last opening with the right account shows that the failures above left the terminal and
    // the library usable.
    t.server->Command({"video", "1", "password="});
    video::SetLiveTimeouts(PatientLiveTimeouts());
    Received r;
    video::LiveHandle h = 0;
    EXPECT_EQ(video::OpenChannel(t.ip.c_str(), t.port, "kelvo", "secret", r.Callback(), 1, &h), 0) << "the right account";
    video::CloseChannel(h);
}

TEST_F(LiveChannelTest, AStreamThatGoesWrongEndsTheReadAndTheChannelStillCloses)
{
    LiveTerminal t(2, 22);
    ASSERT_TRUE(t.ok);
    // The number in a setting is not always the block count: oversize=3 makes the third block the
    // bad one, so two arrive, while drop=4 still delivers the fourth.
    struct Case {
        const char* what;
        const char* setting;
        int blocks;  // whole blocks delivered before the end
        bool oversized, timedOut;
    } cases[] = {
        {"a block announces more than the cap", "oversize=3", 2, true, false},
        {"the terminal hangs up after four frames", "drop=4", 4, false, false},
        {"the terminal falls silent", "fps=1", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::LiveSettings small;
        small.width = 64, small.height = 48, small.fps = 50;
        // Applied before the case's own setting, which must have the last word: fps=1 has to
        // replace the 50 set here.
        t.server->Configure(small);
        t.server->Command({"video", "2", c.setting});
        video::LiveTimeouts times = PatientLiveTimeouts();
        // At fps=1 the second frame is due about 1000 ms after the first, so a limit of 300 ms
        // ends the stream after one block.
        if (c.timedOut) times.idleMs = 300;  // only the silent stream is given up on
        video::SetLiveTimeouts(times);
        Received r;
        video::LiveHandle h = 0;
        ASSERT_EQ(video::OpenChannel(t.ip.c_str(), t.port, "kelvo", "secret", r.Callback(), 1, &h), 0);
        ::WaitFor([&] { return video::GetChannelStats(h).ended; });
        // Read before CloseChannel, because a stream that has ended still keeps its channel, and
        // its figures, until the close.
        const video::ChannelStats s = video::GetChannelStats(h);
        EXPECT_TRUE(s.ended);
        EXPECT_EQ(s.oversized, c.oversized);
        EXPECT_EQ(s.timedOut, c.timedOut);
        EXPECT_EQ(r.count, c.blocks);
        video::CloseChannel(h);
        EXPECT_EQ(video::OpenChannels(), 0);
    }
}

TEST_F(LiveChannelTest, ASimulatedTerminalStreamsOnItsOwnAddressWithItsCurrentAccount)
{
    sim::Config c;
    c.count = 2;
    c.baseIp = testnet::Get().Ip(50);
    c.centreEnabled = false;
    c.discoveryPort = 0;
    c.logonPort = testnet::Get().Port(c.baseIp);
    // Both terminals can use port 5000 because each listens on its own address.
    c.livePort = 5000;
    sim::Simulator simulator(c, [](const std::string&) {});
    ASSERT_TRUE(simulator.Start());
    auto open = [&](int k, const char* password) {
        Received r;
        video::LiveHandle h = 0;
        // Terminal k sits at Ip(49 + k): 1 is the base address Ip(50), and 2 is Ip(51).
        const int rc = video::OpenChannel(testnet::Get().Ip(49 + k).c_str(), 5000, "kelvo", password, r.Callback(), 1, &h);
        if (rc == 0) {
            EXPECT_TRUE(r.WaitFor(1));
            // This lock is released before CloseChannel below, so a callback waiting for mu can
            // finish while the channel closes.
            std::lock_guard<std::mutex> lock(r.mu);
            QImage frame;
            EXPECT_TRUE(frame.loadFromData(r.blocks[0].data() + 12, int(r.blocks[0].size() - 12)));
            EXPECT_TRUE(Near(frame.pixel(frame.width() / 2, frame.height() / 2), sim::LiveColour(k))) << k;
        }
        // After a refused opening h is still 0, and closing 0 does nothing.
        video::CloseChannel(h);
        return rc;
    };
    EXPECT_EQ(open(1, "kelvo"), 0);
    EXPECT_EQ(open(2, "kelvo"), 0);
    EXPECT_EQ(open(1, "wrong"), 106);
    // The account is the terminal's current one: a new password from its user parameters replaces it.
    void* h = nullptr;
    ASSERT_EQ(ORVANTIS_LogonServer(c.baseIp.c_str(), c.logonPort, "kelvo", "kelvo", &h), 1);
    _stUserParam u{};
    int size = sizeof u;
    // The parameters are read first and sent back with just the password changed, so the other
    // fields keep their values.
    ASSERT_EQ(ORVANTIS_GetServerConfig(h, 20, &u, &size), 1);
    std::snprintf(u.szPassword, sizeof u.szPassword, "n3w");
    ASSERT_EQ(ORVANTIS_SetServerConfig(h, 21, &u, size), 1);
    ORVANTIS_LogoffServer(h);
    EXPECT_EQ(open(1, "kelvo"), 106);
    EXPECT_EQ(open(1, "n3w"), 0);
    EXPECT_EQ(open(2, "kelvo"), 0) << "the other terminal keeps its account";
    simulator.Stop();
}
