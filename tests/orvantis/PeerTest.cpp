// Peers that are not well-behaved terminals (the proofs of the accounts: PeerProofTest): the centre
// keeps connections in their opening few, short and threadless, holds a frame to its type's size and a
// deadline, bounds what one terminal can queue, finds a link dead, drops what a closed session left
// unanswered and survives threads it cannot start.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "Harness.h"
#include "PeerFixture.h"
#include "common/Wait.h"
#include "platform/orvantis/OrvantisCodec.h"
#include "platform/orvantis/ProofGate.h"
#include "platform/orvantis/Protocol.h"
#include "platform/orvantis/Session.h"

using namespace orvtest;
using namespace orv::proto;

namespace {

// A frame's header announcing length, and what of its payload follows at once.
std::vector<uint8_t> Header(uint16_t type, uint32_t length, const std::vector<uint8_t>& payload = {})
{
    Builder b;
    b.Bytes(kMagic, 4).U16(type).U16(0).U32(5).U32(length).Bytes(payload.data(), payload.size());
    return b.Take();
}

std::vector<uint8_t> Snapshot(uint32_t pictureSize)
{
    std::vector<uint8_t> rec(64, 0);
    orv::le::Put32(&rec[16], pictureSize);
    Builder b;
    b.I32(kEventSnap).U32(64).Bytes(rec.data(), rec.size()).U32(pictureSize).Zeros(pictureSize);
    return b.Take();
}

// The two ends of socket fd's connection as the kernel's TCP table writes them ("0100007F:1F90").
std::pair<std::string, std::string> TcpEnds(int fd)
{
    auto end = [fd](int (*get)(int, sockaddr*, socklen_t*)) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        get(fd, reinterpret_cast<sockaddr*>(&a), &len);
        char text[16];
        std::snprintf(text, sizeof text, "%08X:%04X", a.sin_addr.s_addr, unsigned(ntohs(a.sin_port)));
        return std::string(text);
    };
    return {end(::getsockname), end(::getpeername)};
}

// Waits until this host's TCP table lists the connection of these ends on neither side (the
// kernel has taken its reset); false after ms.
bool ConnectionGone(const std::pair<std::string, std::string>& ends, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        bool listed = false;
        std::ifstream table("/proc/self/net/tcp");
        std::string line;
        while (!listed && std::getline(table, line)) {
            std::istringstream in(line);
            std::string slot, local, remote;
            in >> slot >> local >> remote;
            listed = (local == ends.first && remote == ends.second) || (local == ends.second && remote == ends.first);
        }
        if (!listed) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Brings this network namespace's loopback interface up or down; false when it cannot.
bool Loopback(bool up)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq r{};
    std::strcpy(r.ifr_name, "lo");
    bool ok = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &r) == 0;
    r.ifr_flags = short(up ? r.ifr_flags | IFF_UP : r.ifr_flags & ~IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &r) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// A request to the fake terminal t made on another thread (DEL_PERSON): its result once it returned.
class Request {
public:
    Request(int deviceId, FakeTerminal& t) : t_(t)
    {
        void* handle = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (handle = HandleOf(deviceId)) != nullptr; }));
        call_ = std::thread([this, handle] { result_ = ORVANTIS_DelPerson(handle, 7, 1); });
    }
    ~Request() { Result(); }
    // The request as the terminal read it (its seq; 0 when it never came).
    uint32_t Came()
    {
        Frame f;
        while (t_.Next(f, testwait::kBoundMs))
            if (f.type == DEL_PERSON) return f.seq;
        return 0;
    }
    int Result()
    {
        if (call_.joinable()) call_.join();
        return result_;
    }

private:
    FakeTerminal& t_;
    std::thread call_;
    std::atomic<int> result_{-1};
};


TEST_F(PeerTest, TerminalsThatCameAndWentLeaveNoSessionAndTheirReportsRanOnOneThread)
{
    // Terminals come and go from many addresses at once. The platform grows and copies its lists of
    // terminals in the status reports: all of them run on one thread, so those copies stay in one
    // of the allocator's heaps instead of one per session thread, and nothing of a terminal that
    // went offline stays in the library.
    constexpr int kTerminals = 60;
    std::vector<std::thread> threads;
    std::atomic<int> taken{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < kTerminals; i += 6) taken += HelloFrom(port_, Ip(150 + i), 2700 + i, "kelvo") == 0;
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(taken, kTerminals);
    auto& r = Recorder::Get();
    ASSERT_TRUE(r.WaitFor([&] { return r.status.size() == 2u * kTerminals; }, testwait::kBoundMs)) << r.status.size();
    std::set<std::thread::id> ran;
    {
        std::lock_guard<std::mutex> lock(r.mu);
        for (const StatusReport& s : r.status) ran.insert(s.thread);
    }
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_TRUE(orv::lib::AllSessions().empty());
}

TEST_F(PeerTest, ATerminalIsOneSessionByItsIdWhereverItConnectsFrom)
{
    // Three simulated terminals behind one gateway: they all reach the centre from one address.
    const std::string gateway = Ip(49);
    auto c = SimConfig(3, 53, port_);
    c.sourceIp = gateway;
    Sim sim(c);
    ASSERT_TRUE(sim.Start());
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(sim.WaitLog({"term=" + std::to_string(k) + " ", "type=ONLINE"}, testwait::kBoundMs));

    // A fourth terminal behind it comes back fifty times (reboots, links found dead late): each
    // newer proven session replaces the older one, which is closed and reported offline first.
    std::vector<std::unique_ptr<FakeTerminal>> sessions;
    for (int i = 0; i < 50; ++i) {
        sessions.push_back(std::make_unique<FakeTerminal>(port_, 2050, gateway));
        ASSERT_TRUE(sessions.back()->Accepted()) << i;
    }
    // A connection that claims the id without proving the account displaces nothing.
    FakeTerminal claim(port_, 2050, gateway, "not-the-password");
    EXPECT_FALSE(claim.Accepted());
    Frame f;
    for (size_t i = 0; i + 1 < sessions.size(); ++i) EXPECT_FALSE(sessions[i]->Next(f, 2000)) << i << " is still open";
    EXPECT_EQ(sessions.back()->L().Read(f, 300), Link::ReadResult::Timeout) << "the newest session is open";

    // The terminals that share the address stay online throughout, and a pass of each is
    // delivered once (a terminal knocked off sends its unconfirmed events again).
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(sim.Cmd("pass " + std::to_string(k) + " stranger"), "pass sent");
    auto& r = Recorder::Get();
    EXPECT_TRUE(r.WaitFor([&] { return r.events.size() >= 3; }, testwait::kBoundMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // room for a flap or a resend
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(Reports(1000 + k, 1), 1) << k;
        EXPECT_EQ(Reports(1000 + k, 0), 0) << k;
        EXPECT_EQ(sim.CountLog({"term=" + std::to_string(k) + " ", "type=ONLINE"}), 1) << k;
    }
    {
        std::lock_guard<std::mutex> lock(r.mu);
        EXPECT_EQ(r.events.size(), 3u);
        std::vector<int> of2050;  // its reports in order: online, offline, online, ... online
        for (const StatusReport& s : r.status)
            if (s.deviceId == 2050) of2050.push_back(s.status);
        ASSERT_EQ(of2050.size(), 99u);
        for (size_t i = 0; i < of2050.size(); ++i) EXPECT_EQ(of2050[i], i % 2 == 0 ? 1 : 0) << i;
    }

    // The same terminal from another address (it moved, or got another lease) is still one session.
    FakeTerminal moved(port_, 2050, Ip(50));
    ASSERT_TRUE(moved.Accepted());
    EXPECT_FALSE(sessions.back()->Next(f, 2000));
    EXPECT_EQ(Reports(2050, 1), 51);
    EXPECT_EQ(Reports(2050, 0), 50);
}

TEST_F(PeerTest, AnUnaskedPersonReportIsTakenOnlyFromATerminalThatProvedTheAccount)
{
    // A person as a terminal reports it: a page of type 0 under search id 0, which no search asked for.
    std::vector<uint8_t> person(sizeof(_stPersonItem) + 4, 0);
    orv::le::Put32(&person[offsetof(_stPersonItem, dwPicSize)], 4);
    const auto page = Builder().I32(0).U32(0).U32(0).U32(0).U32(1).U32(uint32_t(person.size()))
                          .Bytes(person.data(), person.size()).Take();
    // Sends the page, then a snapshot, and waits for the snapshot's answer: the session hands its
    // frames on in order, so by then the page was delivered or dropped.
    auto report = [&](Link& link) {
        if (!link.Send(SEARCH_DATA, 0, 0, page) || !link.Send(EVENT, 0, 7, Snapshot(5))) return false;
        Frame f;
        while (link.Read(f, 3000) == Link::ReadResult::Ok)
            if (f.type == EVENT && (f.flags & kFlagResponse) && f.seq == 7) return true;
        return false;
    };
    struct Row {
        const char* name;
        std::function<bool()> reported;
        size_t delivered;
    } rows[] = {
        {"a terminal on the centre link, proved by its HELLO",
         [&] {
             FakeTerminal t(port_, 2700, Ip(56));
             return t.Accepted() && report(t.L());
         },
         1},
        {"a peer the platform logged on to, which proved nothing",
         [&] {
             int port = 0;
             const int fd = Listen(Ip(57), 0, &port);
             if (fd < 0) return false;
             bool reported = false;
             std::thread peer([&] {
                 const int conn = Accept(fd, 3000);
                 if (conn < 0) return;
                 Link link(conn);
                 uint8_t nonce[kNonceSize] = {7};
                 link.Send(CHALLENGE, 0, 0, Builder().U32(kProtocolVersion).Bytes(nonce, kNonceSize).Take());
                 Frame f;
                 if (link.Read(f, 3000) != Link::ReadResult::Ok || f.type != LOGON) return;
                 link.Send(LOGON, kFlagResponse, f.seq, Builder().I32(ORV_OK).U32(0).Take());
                 reported = report(link);
             });
             void* h = nullptr;
             const int logon = ORVANTIS_LogonServer(Ip(57).c_str(), port, "kelvo", "kelvo", &h);
             peer.join();
             ::close(fd);
             if (logon == ORV_OK) ORVANTIS_LogoffServer(h);
             return logon == ORV_OK && reported;
         },
         0},
    };
    auto& r = Recorder::Get();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        r.Reset();
        ASSERT_TRUE(row.reported());
        std::lock_guard<std::mutex> lock(r.mu);
        EXPECT_EQ(r.data.size(), row.delivered);
    }
}

TEST_F(PeerTest, ConnectionsInTheirOpeningAreFewShortAndCostNoThread)
{
    // Three seconds for a HELLO: the idle connections stay open while a busy machine runs the
    // first half of the test.
    ASSERT_EQ(ORVANTIS_ext_SetOptions("hello_ms=3000"), 1);
    const long threadsBefore = ProcStatus("Threads");
    std::vector<std::unique_ptr<Link>> idle;
    for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<Link>(Connect(Ip(1), port_, 2000, Ip(44))));
    Frame f;
    auto open = [&] {
        int n = 0;
        for (auto& l : idle) n += l->Read(f, 0) == Link::ReadResult::Timeout;
        return n;
    };
    // Each got its challenge; the eight oldest made room for newer ones and are closed already.
    for (auto& l : idle) ASSERT_EQ(l->Read(f, testwait::kBoundMs), Link::ReadResult::Ok);
    EXPECT_EQ(open(), 32);
    EXPECT_LE(ProcStatus("Threads"), threadsBefore) << "no thread for a connection that has not proved itself";
    // A real terminal still gets in, and the idle ones are closed once hello_ms is over.
    FakeTerminal t(port_, 2101, Ip(45));
    EXPECT_TRUE(t.Accepted());
    EXPECT_TRUE(WaitFor([&] { return open() == 0; })) << open() << " still open";
}

// A frame above its type's size ends the link at its header; one that does not come whole within the
// frame deadline ends it there, whatever part of it was on its way, with one line that names the
// terminal and what of the frame had come.
TEST_F(PeerTest, AFrameIsHeldToItsTypesSizeAndMustArriveWithinTheDeadline)
{
    // A page's head: search id 7 (nobody asked for it), 1 item of 100 000 bytes.
    Builder page;
    page.I32(0).U32(7).U32(1).U32(0).U32(1).U32(100000).Zeros(512);
    struct Case {
        const char* name;
        std::vector<uint8_t> first;  // sent at once
        uint32_t trickled;           // bytes that follow, one every 200 ms (0: silence)
        const char* words;           // in its line ("": none)
    } cases[] = {
        {"heartbeat announcing a mebibyte", Header(HEARTBEAT, 1u << 20), 0, ""},
        {"event header, then silence", Header(EVENT, 16u << 20), 0, "(EVENT 16777216 B: 0 in, 0 B/s)"},
        {"event trickling", Header(EVENT, 16u << 20), 1000, "(EVENT 16777216 B: "},
        {"a header trickling", std::vector<uint8_t>(kMagic, kMagic + 4), 12, "(a header: "},
        {"a page's head trickling", Header(SEARCH_DATA, 100000), 536, "(SEARCH_DATA 100000 B: "},
        {"a page nobody asked for, read past as it trickles", Header(SEARCH_DATA, 100000, page.Data()), 1000,
         "(SEARCH_DATA 100000 B: "},
    };
    // Only the frame deadline (frame_ms=1000) can end these links within the wait below: a link
    // without a whole frame counts as dead after a minute only.
    ASSERT_EQ(ORVANTIS_ext_SetOptions("dead_ms=60000"), 1);
    int id = 2200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminal t(port_, ++id, Ip(46));
        ASSERT_TRUE(t.Accepted());
        testing::internal::CaptureStderr();
        ASSERT_TRUE(t.L().SendRaw(c.first));
        for (uint32_t n = 0; n < c.trickled && !WaitOffline(id, 200); ++n) t.L().SendRaw({0});
        EXPECT_TRUE(WaitOffline(id));
        std::vector<std::string> lines;
        std::istringstream log(WithoutTimes(testing::internal::GetCapturedStderr()));
        for (std::string line; std::getline(log, line);)
            if (line.find("did not come whole") != std::string::npos) lines.push_back(line);
        if (!*c.words) {
            EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        const std::string who = "orvantis: terminal " + std::to_string(id) + " at " + Ip(46) + ": a frame ";
        EXPECT_EQ(lines[0].rfind(who, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.words), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(" did not come whole within 1000 ms; connection closed"), std::string::npos) << lines[0];
    }
}

TEST_F(PeerTest, ATerminalThatSendsOftenStillHearsTheCentresHeartbeat)
{
    // A terminal drops a link it has not heard from for a few heartbeats, however much it sends
    // itself: the centre's heartbeat keeps its period (heartbeat_ms=1000) while frames keep coming.
    FakeTerminal t(port_, 2260, Ip(53));
    ASSERT_TRUE(t.Accepted());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool heard = false;
    while (!heard && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(t.L().Send(HEARTBEAT, 0, 0, {}));
        Frame f;
        heard = t.L().Read(f, 200) == Link::ReadResult::Ok && f.type == HEARTBEAT;
    }
    EXPECT_TRUE(heard) << "the terminal's heartbeat every 200 ms for ten seconds, none from the centre";
}

// A link is dead once nothing came on it for dead_ms (5 s), and that is told in one line with how long
// and the limit. A terminal busy with a request the platform waits for may say nothing until it
// answers: its end still acknowledges what is sent to it, and its answer is taken however long after
// dead_ms it comes within the request's own wait. One that takes nothing of a request and says nothing
// is found within dead_ms all the same.
TEST_F(PeerTest, ALinkIsDeadOnceNothingComesUnlessTheTerminalIsBusyWithARequest)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=60000"), 1);
    const std::string kSilence = "nothing came for";
    testing::internal::CaptureStderr();
    // Nothing awaited: the silent terminal is taken for gone.
    FakeTerminal silent(port_, 2270, Ip(54));
    ASSERT_TRUE(silent.Accepted());
    EXPECT_TRUE(WaitOffline(2270));
    // Its answer awaited: it answers only after seven of the centre's heartbeats (a second each), past
    // dead_ms, and its link holds meanwhile (until it hangs up).
    {
        FakeTerminal busy(port_, 2271, Ip(55));
        ASSERT_TRUE(busy.Accepted());
        ASSERT_TRUE(busy.L().Send(HEARTBEAT, 0, 0, {}));
        Request request(2271, busy);
        const uint32_t seq = request.Came();
        ASSERT_NE(seq, 0u);
        int heartbeats = 0;
        for (Frame f; heartbeats < 7 && busy.L().Read(f, testwait::kBoundMs) == Link::ReadResult::Ok;)
            heartbeats += f.type == HEARTBEAT;
        EXPECT_EQ(heartbeats, 7) << "the link was closed while its terminal was busy with the request";
        ASSERT_TRUE(busy.L().Send(DEL_PERSON, kFlagResponse, seq, Builder().I32(1).Take()));
        EXPECT_EQ(request.Result(), 1);
        EXPECT_EQ(Reports(2271, 0), 0);
    }
    // A request the terminal takes nothing of (16 MB, more than the buffers on the way hold) while it
    // says nothing either: the send gives up after dead_ms, not the request's wait, "Time Out" as every
    // give-up of a terminal.
    FakeTerminal stuck(port_, 2272, Ip(58));
    const int little = 4096;
    ASSERT_EQ(::setsockopt(stuck.L().Fd(), SOL_SOCKET, SO_RCVBUF, &little, sizeof little), 0);
    ASSERT_TRUE(stuck.Accepted());
    void* handle = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (handle = HandleOf(2272)) != nullptr; }));
    std::vector<char> picture(16u << 20);
    _stPersonItem person{};
    person.dwPicSize = int(picture.size());
    EXPECT_EQ(ORVANTIS_AddPerson(handle, &person, picture.data()), 500);
    EXPECT_TRUE(WaitOffline(2272));

    std::vector<std::string> lines;
    std::istringstream log(WithoutTimes(testing::internal::GetCapturedStderr()));
    for (std::string line; std::getline(log, line);)
        if (line.find(kSilence) != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << "one line for the silent terminal and one for the stuck one, none for the busy one: "
                                << testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string who = i == 0 ? "terminal 2270 at " + Ip(54) : "terminal 2272 at " + Ip(58);
        long quiet = 0;
        ASSERT_TRUE(NumberBetween(lines[i], "orvantis: " + who + ": nothing came for ",
                                  " ms (a link is dead after 5000 ms without a byte); connection closed", &quiet))
            << lines[i];
        EXPECT_GE(quiet, 5000);
    }
}

// A terminal truly gone (nothing of it comes any more, not even the acknowledgement of what is sent to
// it) while the platform waits for its answer is still found within dead_ms, not the request's wait:
// in a network namespace of its own, whose loopback goes down under the link.
TEST_F(PeerTest, ATerminalGoneWhileItsAnswerIsAwaitedIsFoundWithinTheDeadLimit)
{
    ORVANTIS_UnInit();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNET) != 0 || !Loopback(true)) _exit(77);
        Recorder::Get().Reset();
        ORVANTIS_ext_SetOptions("dead_ms=3000;request_ms=600000");
        if (ORVANTIS_Init(0, StatusCb(), EventCb(), Ip(1).c_str()) != 1) _exit(10);
        FakeTerminal gone(ORVANTIS_ext_GetListenPort(), 2280, Ip(57));
        if (!gone.Accepted()) _exit(11);
        Request request(2280, gone);
        if (request.Came() == 0) _exit(12);
        if (!Loopback(false)) _exit(13);
        // Given up by the link's silence ("Time Out", the link closed), not after the request's wait of ten
        // minutes (which would leave the link).
        const int result = request.Result();
        _exit(result == 500 && WaitOffline(2280) ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace of its own can be made here (needs root)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no init, 11 not accepted, 12 no request, 13 loopback stays, 14 not found";
}

TEST_F(PeerTest, AFloodWaitsForThePlatformAndAClosedSessionsQueueIsDropped)
{
    auto& r = Recorder::Get();
    {
        std::lock_guard<std::mutex> lock(r.mu);
        r.holdEvents = true;
    }
    auto terminal = std::make_unique<FakeTerminal>(port_, 2300, Ip(47));
    FakeTerminal& t = *terminal;
    ASSERT_TRUE(t.Accepted());
    // 100 MiB of events while the platform takes none: the library stops reading once its queue
    // is full, so the terminal cannot get much further than the socket buffers.
    const auto event = BuildFrame(EVENT, 0, 1, Snapshot(256 * 1024));
    ::fcntl(t.L().Fd(), F_SETFL, ::fcntl(t.L().Fd(), F_GETFL, 0) | O_NONBLOCK);
    size_t sent = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (sent < 400 * event.size() && std::chrono::steady_clock::now() < until) {
        const size_t at = sent % event.size();
        ssize_t n = ::send(t.L().Fd(), event.data() + at, event.size() - at, MSG_NOSIGNAL);
        if (n > 0) sent += size_t(n);
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(sent, 40u << 20) << "the library read on while nothing was taken";
    // The terminal vanishes (its link reset) while the platform is still busy; what was queued for
    // it (or still waits in the socket) is dropped, not delivered after its end, however soon the
    // platform comes back.
    linger abort{1, 0};
    ::setsockopt(t.L().Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    const auto ends = TcpEnds(t.L().Fd());
    terminal.reset();
    ASSERT_TRUE(ConnectionGone(ends, 10000)) << "the reset never reached the centre's end";
    {
        std::lock_guard<std::mutex> lock(r.mu);
        r.holdEvents = false;
        r.cv.notify_all();
    }
    ASSERT_TRUE(WaitOffline(2300));
    std::lock_guard<std::mutex> lock(r.mu);
    EXPECT_EQ(r.events.size(), 1u) << "only the event the platform was holding";
}

TEST_F(PeerTest, ATerminalThatCannotGetAThreadIsRefusedAndTheCentreGoesOn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
    // In a child process with little address space left, terminals keep coming until their
    // threads cannot be made; the centre refuses them and still serves the next one.
    ORVANTIS_UnInit();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Recorder::Get().Reset();
        mallopt(M_ARENA_MAX, 1);  // threads share one heap: only their stacks need new address space
        if (ORVANTIS_Init(0, StatusCb(), EventCb(), Ip(1).c_str()) != 1) _exit(10);
        const int port = ORVANTIS_ext_GetListenPort();
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = rlim_t(ProcStatus("VmSize") + 96 * 1024) * 1024;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(11);
        std::vector<std::unique_ptr<FakeTerminal>> terminals;
        int refused = 0;
        for (int i = 0; i < 40; ++i) {
            terminals.push_back(std::make_unique<FakeTerminal>(port, 2400 + i, Ip(100 + i)));  // one per address
            if (!terminals.back()->Accepted()) ++refused;
        }
        if (refused == 0) _exit(12);  // the limit never bit: nothing was shown
        terminals.clear();
        // Once the closed sessions' threads have ended, a terminal is served again.
        int tries = 0;
        const bool served = WaitFor([&] {
            if (tries++ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            return FakeTerminal(port, 2499, Ip(48)).Accepted();
        });
        _exit(served ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the centre died: signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
