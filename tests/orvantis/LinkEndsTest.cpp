// How a call and a link end whatever the other end does: a request a terminal takes nothing of is
// given up after its answer time, however the terminal keeps its heartbeat; a call ends at its
// thread's stop, and a logon on its way at the link's; the simulator binds everything before any
// terminal connects, and tells its own silence once, mid-frame too, never for a link the centre ended.
#include <gtest/gtest.h>

#include <linux/sock_diag.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "Harness.h"
#include "common/Wait.h"
#include "platform/orvantis/Protocol.h"
#include "platform/orvantis/Session.h"

using namespace orvtest;
using namespace orv::proto;

namespace {

// A terminal whose program reads nothing of its link while its system keeps a heartbeat going on it:
// what is sent to it waits in small buffers, then at the platform.
class Stuck {
public:
    Stuck(int port, int deviceId, const std::string& from) : id_(deviceId), t_(port, deviceId, from)
    {
        const int little = 4096;
        ::setsockopt(t_.L().Fd(), SOL_SOCKET, SO_RCVBUF, &little, sizeof little);
    }
    ~Stuck()
    {
        stop_ = true;
        if (beat_.joinable()) beat_.join();
    }
    // Taken online, and from then on it reads nothing and sends a heartbeat every 200 ms: its handle (null
    // when it was not taken).
    void* Hung()
    {
        void* handle = nullptr;
        if (!t_.Accepted() || !WaitFor([&] { return (handle = HandleOf(id_)) != nullptr; })) return nullptr;
        beat_ = std::thread([this] {
            while (!stop_ && t_.L().Send(HEARTBEAT, 0, 0, {})) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
        return handle;
    }
    // Whether the first bytes of a frame of the type came and wait unread (behind the heartbeats that
    // came before it).
    bool Holds(uint16_t type)
    {
        uint8_t unread[8192];
        const ssize_t n = ::recv(t_.L().Fd(), unread, sizeof unread, MSG_PEEK | MSG_DONTWAIT);
        for (size_t at = 0; n > 0 && at + kHeaderSize <= size_t(n);) {
            Frame f;
            uint32_t length = 0;
            if (ParseHeader(unread + at, f, &length) != HeaderCheck::Ok) return false;
            if (f.type == type) return true;
            at += kHeaderSize + length;
        }
        return false;
    }
    FakeTerminal& T() { return t_; }

private:
    int id_;
    FakeTerminal t_;
    std::atomic<bool> stop_{false};
    std::thread beat_;
};

// Adds a person with a picture of 16 MB (more than the buffers on the way hold) at the handle's terminal.
int AddLargePerson(void* handle)
{
    static const std::vector<char> picture(16u << 20);
    _stPersonItem person{};
    person.dwPicSize = int(picture.size());
    return ORVANTIS_AddPerson(handle, &person, picture.data());
}

// The platform's end of the handle's link made to hold as little unsent as the terminal's end takes:
// a few hundred answers fill both. False when the handle names no session.
bool ShrinkSendBuffer(void* handle)
{
    auto s = orv::lib::Lookup(handle);
    const int little = 4096;
    return s && ::setsockopt(s->GetLink().Fd(), SOL_SOCKET, SO_SNDBUF, &little, sizeof little) == 0;
}

// Whether the platform's end of the handle's link holds all the unsent bytes its send buffer takes: its
// next send waits for room, which nothing frees while the terminal reads nothing.
bool SendBufferFull(void* handle)
{
    auto s = orv::lib::Lookup(handle);
    uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof info;
    return s && ::getsockopt(s->GetLink().Fd(), SOL_SOCKET, SO_MEMINFO, info, &length) == 0 &&
           info[SK_MEMINFO_WMEM_QUEUED] >= info[SK_MEMINFO_SNDBUF];
}

// A transfer of one person without a picture to the handle's terminal: her result (the end's, once she
// went into the batch) when the end gave the same, else the two results (person * 1000 + end).
int TransferOne(void* handle)
{
    _stPersonItem person{};
    person.dwCustomizeID = 2;
    const int sent = ORVANTIS_ImportPerson(handle, &person, nullptr);
    const int end = ORVANTIS_ImportEnd(handle);
    const int hers = sent == 1 ? end : sent;
    return hers == end ? hers : sent * 1000 + end;
}

// How long the one line about a terminal given up says nothing of a send moved ("... for N ms"); -1 when
// the line says no such thing.
long StalledFor(const std::string& line)
{
    const std::string before = ") for ";
    const size_t at = line.find(before);
    return at == std::string::npos ? -1 : std::atol(line.c_str() + at + before.size());
}

// Whether the figures of a give-up's line are the ones a decision by its limit used: the time it says
// nothing came or moved ("for N ms") is at least the limit it names ("after L ms"), when it names both.
bool FiguresAgree(const std::string& line)
{
    const size_t quiet = line.find(" for "), limit = line.find(" after ");
    if (quiet == std::string::npos || limit == std::string::npos) return true;
    return std::atol(line.c_str() + quiet + 5) >= std::atol(line.c_str() + limit + 7);
}

std::atomic<bool> gStopped{false};
int Stopped(void*) { return gStopped ? 1 : 0; }

// The lines of a captured log that hold every fragment.
std::vector<std::string> Holding(const std::string& log, const std::vector<std::string>& fragments)
{
    std::vector<std::string> out;
    std::istringstream lines(WithoutTimes(log));
    for (std::string line; std::getline(lines, line);) {
        bool all = true;
        for (const std::string& f : fragments) all = all && line.find(f) != std::string::npos;
        if (all) out.push_back(line);
    }
    return out;
}

class LinkEnds : public ::testing::Test {
protected:
    void SetUp() override
    {
        gStopped = false;
        port_ = StartCentre("heartbeat_ms=1000;dead_ms=5000;request_ms=1500");
        ASSERT_GT(port_, 0);
    }
    void TearDown() override
    {
        ORVANTIS_UnInit();
        ORVANTIS_ext_SetOptions("heartbeat_ms=5000;dead_ms=20000;request_ms=5000;import_end_ms=60000;frame_ms=30000");
    }
    int port_ = 0;
};

}  // namespace

// A request of 16 MB to a terminal that takes nothing of it while it keeps its heartbeat: given up
// once its bytes stopped moving for the request's answer time (request_ms), the link closed with one
// line that names the terminal.
TEST_F(LinkEnds, ARequestTheTerminalTakesNothingOfIsGivenUpWhateverItSends)
{
    testing::internal::CaptureStderr();
    Stuck t(port_, 2600, Ip(60));
    void* handle = t.Hung();
    ASSERT_NE(handle, nullptr);
    Call call([&] { return AddLargePerson(handle); });
    const bool returned = call.Returned();
    if (!returned) ORVANTIS_UnInit();  // lets it go
    call.Join();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(returned) << "the send never gave up";
    EXPECT_EQ(call.Result(), 500);
    EXPECT_TRUE(WaitOffline(2600));
    const auto lines = Holding(log, {"terminal 2600 at " + Ip(60) + ": "});
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find(": took nothing of what was sent to it (ADD_PERSON, 16777732 B) for "), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(" ms, the answer time of its request, though it was heard; connection closed"),
              std::string::npos)
        << lines[0];
}

// The thread's stop ends its call at once: a request half sent ends its link too (one line); a request
// whose answer is awaited ends alone, and the link goes on.
TEST_F(LinkEnds, TheThreadsStopEndsASendOrAWaitAtOnce)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=600000;dead_ms=600000"), 1);
    testing::internal::CaptureStderr();
    {
        SCOPED_TRACE("half sent");
        Stuck t(port_, 2610, Ip(61));
        void* handle = t.Hung();
        ASSERT_NE(handle, nullptr);
        Call call([&] {
            ORVANTIS_ext_SetStopCheck(&Stopped, nullptr);
            return AddLargePerson(handle);
        });
        // Once the request's first bytes came (not the heartbeat's): it is half sent.
        ASSERT_TRUE(WaitFor([&] { return t.Holds(ADD_PERSON); }));
        gStopped = true;
        ASSERT_TRUE(call.Returned());
        EXPECT_EQ(call.Result(), 84);
        EXPECT_TRUE(WaitOffline(2610));
    }
    gStopped = false;
    {
        SCOPED_TRACE("answer awaited");
        FakeTerminal t(port_, 2611, Ip(62));
        ASSERT_TRUE(t.Accepted());
        void* handle = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (handle = HandleOf(2611)) != nullptr; }));
        Call call([&] {
            ORVANTIS_ext_SetStopCheck(&Stopped, nullptr);
            return ORVANTIS_DelPerson(handle, 7, 1);
        });
        Frame f;
        while (t.Next(f, testwait::kBoundMs) && f.type != DEL_PERSON) {
        }
        ASSERT_EQ(f.type, DEL_PERSON);
        gStopped = true;
        ASSERT_TRUE(call.Returned());
        EXPECT_EQ(call.Result(), 84);
        // The link went on: the next request is answered.
        gStopped = false;
        Call next([&] { return ORVANTIS_DelPerson(handle, 8, 1); });
        while (t.Next(f, testwait::kBoundMs) && f.type != DEL_PERSON) {
        }
        ASSERT_TRUE(t.L().Send(DEL_PERSON, kFlagResponse, f.seq, Builder().I32(1).Take()));
        ASSERT_TRUE(next.Returned());
        EXPECT_EQ(next.Result(), 1);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const auto lines = Holding(log, {"orvantis: terminal 26"});
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_EQ(lines[0], "orvantis: terminal 2610 at " + Ip(61) +
                            ": the send of ADD_PERSON (16777732 B) was stopped half-way by its job's stop; connection "
                            "closed");
}

// A terminal that made many requests and takes none of their answers, then keeps only its heartbeat:
// the answer the link's reader sends it gives up after the link's answer time, and a save, a search and
// a transfer made meanwhile without a stop come back "Time Out" (500), with one line that names the
// terminal and what nothing of moved.
TEST_F(LinkEnds, ATerminalThatTakesNoneOfItsAnswersHoldsNoCallPastItsAnswerTime)
{
    // Answer times long enough for the calls to be made while the link is jammed, under any load.
    ASSERT_EQ(ORVANTIS_ext_SetOptions("import_end_ms=0;request_ms=4000;dead_ms=20000"), 1);
    testing::internal::CaptureStderr();
    Stuck t(port_, 2620, Ip(64));
    void* handle = t.Hung();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(ShrinkSendBuffer(handle));
    // Requests a terminal does not make: each is answered with an error.
    std::vector<uint8_t> requests;
    for (uint32_t seq = 1; seq <= 4000; ++seq) {
        const auto f = BuildFrame(DEL_PERSON, 0, seq, Builder().U32(seq).I32(1).Take());
        requests.insert(requests.end(), f.begin(), f.end());
    }
    ASSERT_TRUE(t.T().L().SendRaw(requests));
    ASSERT_TRUE(WaitFor([&] { return SendBufferFull(handle); }));
    static const std::vector<char> picture(100 * 1024, 'p');
    Call save([&] {
        _stPersonItem person{};
        person.dwCustomizeID = 1;
        person.dwPicSize = int(picture.size());
        return ORVANTIS_AddPerson(handle, &person, picture.data());
    });
    Call search([&] {
        _stSearchAllCond cond{};
        _stSearchAllResult result{};
        return ORVANTIS_SearchAll(handle, &cond, &result);
    });
    Call transfer([&] { return TransferOne(handle); });
    const bool returned = save.Returned() && search.Returned() && transfer.Returned();
    if (!returned) ORVANTIS_UnInit();  // lets them go
    save.Join(), search.Join(), transfer.Join();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(returned) << "a call waited on past its answer time";
    EXPECT_EQ(save.Result(), 500);
    EXPECT_EQ(search.Result(), 500);
    EXPECT_EQ(transfer.Result(), 500);
    EXPECT_TRUE(WaitOffline(2620));
    const auto lines = Holding(log, {"terminal 2620 at " + Ip(64) + ": "});
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find(": took nothing of what was sent to it ("), std::string::npos) << lines[0];
    EXPECT_GE(StalledFor(lines[0]), 4000) << lines[0];
}

// A terminal that reads nothing and pours pass events is given up with the code of every other give-up,
// whichever of the link's rules gives it up (the answers to its events stop moving, or its own frames
// do): a transfer to it comes back "Time Out" (500), and its one line says for how long nothing came or
// moved, at least the limit it names.
TEST_F(LinkEnds, ATalkerThatTakesNothingIsGivenUpWithTheCodeAndLineOfEveryGiveUp)
{
    // The transfer waits for its batch while the terminal is given up.
    ASSERT_EQ(ORVANTIS_ext_SetOptions("frame_ms=3000;dead_ms=2000"), 1);
    testing::internal::CaptureStderr();
    Stuck t(port_, 2630, Ip(65));
    void* handle = t.Hung();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(ShrinkSendBuffer(handle));
    std::thread talker([&] {
        for (uint32_t seq = 1; t.T().L().SendRaw(PassFrame(seq, 64)); ++seq) {
        }
    });
    // Made while the answers to its events jam the link, or once it was given up for them.
    Call transfer([&] { return TransferOne(handle); });
    const bool returned = transfer.Returned();
    if (!returned) ORVANTIS_UnInit();
    transfer.Join();
    EXPECT_TRUE(WaitOffline(2630));
    t.T().L().Shutdown();  // the talker ends, whatever the link did
    talker.join();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(returned);
    EXPECT_EQ(transfer.Result(), 500);
    const auto lines = Holding(log, {"terminal 2630 at " + Ip(65) + ": "});
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_TRUE(FiguresAgree(lines[0])) << lines[0];
}

// A logon whose terminal took the connection and says nothing ends when the link stops, not after its
// answer time.
TEST_F(LinkEnds, TheLinksStopEndsALogonOnItsWay)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=120000"), 1);
    int port = 0;
    const int listener = Listen(Ip(63), 0, &port);
    ASSERT_GE(listener, 0);
    void* handle = nullptr;
    Call logon([&] { return ORVANTIS_LogonServer(Ip(63).c_str(), port, "kelvo", "kelvo", &handle); });
    const int taken = Accept(listener, testwait::kBoundMs);
    ::close(listener);
    ASSERT_GE(taken, 0);
    ORVANTIS_UnInit();
    EXPECT_TRUE(logon.Returned());
    logon.Join();
    ::close(taken);
    EXPECT_EQ(logon.Result(), 84);
    EXPECT_EQ(handle, nullptr);
}

// A simulator that cannot take its discovery port, or a terminal's address and port, refuses its start
// before any of its terminals connects to the centre.
TEST(SimulatedTerminal, ARefusedStartLeavesNoTerminalConnected)
{
    struct Case {
        const char* what;
        bool discovery;  // the discovery port is taken; else the fifth terminal's logon port
    } cases[] = {{"discovery port taken", true}, {"a terminal's port taken", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int port = 0;
        const int centre = Listen(Ip(1), 0, &port);
        ASSERT_GE(centre, 0);
        auto config = SimConfig(10, 70, port);
        int taken = -1;
        if (c.discovery) {
            taken = UdpSocket(Ip(1), 0, false, &config.discoveryPort);
            config.discoveryBind = Ip(1);
        } else {
            config.discoveryPort = 0;
            taken = Listen(Ip(74), config.logonPort, nullptr);
        }
        ASSERT_GE(taken, 0);
        {
            Sim s(config);
            EXPECT_FALSE(s.Start());
        }
        // Every thread of the simulator has ended: a terminal that had connected waits in the backlog.
        const int connected = Accept(centre, 0);
        EXPECT_LT(connected, 0) << "a terminal connected to the centre";
        if (connected >= 0) ::close(connected);
        ::close(centre);
        ::close(taken);
    }
}

// The centre ends a frame half-way: by going silent, when the terminal tells its silence once (its
// frame limit, 1.5 s here), or by closing the link, when it tells nothing.
TEST(SimulatedTerminal, TellsItsSilenceMidFrameOnceAndNoneForALinkTheCentreEnded)
{
    struct Case {
        const char* what;
        bool close;
        int told;
    } cases[] = {{"silent mid-frame", false, 1}, {"closed mid-frame", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int port = 0;
        const int listener = Listen(Ip(1), 0, &port);
        ASSERT_GE(listener, 0);
        auto config = SimConfig(1, 44, port);
        config.discoveryPort = 0;
        config.heartbeatMs = 500;
        config.frameMs = 1500;
        Sim s(config);
        ASSERT_TRUE(s.Start());
        auto centre = TakeAsCentre(listener);
        ASSERT_NE(centre, nullptr);
        ASSERT_TRUE(s.WaitLog({"term=1 ", "type=ONLINE"}));
        // The first bytes of a request of a mebibyte.
        std::vector<uint8_t> half = BuildFrame(ADD_PERSON, 0, 9, std::vector<uint8_t>(1u << 20));
        half.resize(kHeaderSize + 1000);
        ASSERT_TRUE(centre->SendRaw(half));
        if (c.close) centre.reset();
        ASSERT_TRUE(s.WaitLog({"term=1 ", "type=OFFLINE"}));
        const auto told = s.Lines({"type=SILENT"});
        ASSERT_EQ(int(told.size()), c.told) << testing::PrintToString(told);
        if (c.told) {
            EXPECT_NE(told[0].find(" limit_ms=1500 link=centre"), std::string::npos) << told[0];
        }
    }
}
