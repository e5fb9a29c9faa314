// Peers that are not well-behaved terminals: the centre takes only terminals that prove its account,
// slows guessing from one address and from many, bounds what refused peers write to the log,
// keeps connections in their opening few, short and threadless, holds a frame to its type's size
// and a deadline, bounds what one terminal can queue, drops what a closed session left unanswered
// and survives threads it cannot start.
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

// The centre's answer to a HELLO of the terminal id from `from` that proves `password`: 0 taken,
// -1 refused, -2 closed before a challenge.
int HelloFrom(int port, const std::string& from, int deviceId, const std::string& password)
{
    Link link(Connect(Ip(1), port, 2000, from));
    if (!SendHello(link, deviceId, "kelvo", password)) return -2;
    return HelloAnswer(link);
}

// A terminal's answer to a LOGON from `from` that proves `password`: 1 taken, 106 refused, -2
// closed before a challenge.
int LogonFrom(const std::string& terminal, int port, const std::string& from, const std::string& password)
{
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

TEST_F(PeerTest, OnlyTerminalsThatProveTheAccountAreTaken)
{
    struct Case {
        const char* name;
        const char* accountUser;   // the centre's account (empty: none set)
        const char* password;      // what the terminal proves
        bool taken;
        size_t trailing = 0;       // bytes after the proof
    } cases[] = {
        {"right password", "kelvo", "kelvo", true},
        {"wrong password", "kelvo", "kelvo2", false},
        {"empty password", "kelvo", "", false},
        {"no account set at the centre", "", "kelvo", false},
        {"32 bytes after a right proof", "kelvo", "kelvo", false, 32},
    };
    int id = 2000, from = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ORVANTIS_ext_SetCentreAccount(c.accountUser, "kelvo");
        testing::internal::CaptureStderr();
        const std::string ip = Ip(++from);
        FakeTerminal t(port_, ++id, ip, c.password, c.trailing);
        const bool accepted = t.Accepted();
        Frame f;
        const bool closed = !accepted && !t.Next(f, 2000);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(accepted, c.taken);
        EXPECT_EQ(Reports(id, 1), c.taken ? 1 : 0);
        if (!c.taken) {
            EXPECT_TRUE(closed);
            EXPECT_NE(log.find("refused"), std::string::npos) << log;
            EXPECT_NE(log.find(ip), std::string::npos) << log;
        }
    }
}

TEST_F(PeerTest, TheSimulatorsHelloCarriesNoPassword)
{
    // A centre of our own that only listens: the terminal's HELLO as it goes on the wire.
    int port = 0;
    int fd = Listen(Ip(1), 0, &port);
    ASSERT_GE(fd, 0);
    auto c = SimConfig(1, 43, port);
    c.user = "gate";
    c.password = "p4ss-never-sent";
    Sim sim(c);
    ASSERT_TRUE(sim.Start());
    int conn = Accept(fd, 3000);
    ASSERT_GE(conn, 0);
    Link link(conn);
    uint8_t nonce[kNonceSize] = {7};
    ASSERT_TRUE(link.Send(CHALLENGE, 0, 0, Builder().U32(kProtocolVersion).Bytes(nonce, kNonceSize).Take()));
    Frame hello;
    ASSERT_EQ(link.Read(hello, 3000), Link::ReadResult::Ok);
    ASSERT_EQ(hello.type, HELLO);
    ASSERT_EQ(hello.payload.size(), kHelloSize);
    const std::string bytes(hello.payload.begin(), hello.payload.end());
    EXPECT_EQ(bytes.find("p4ss"), std::string::npos);
    EXPECT_NE(bytes.find("gate"), std::string::npos);
    const auto proof = HelloProof("p4ss-never-sent", nonce, hello.payload.data(), kHelloProvenSize);
    EXPECT_TRUE(SameProof(proof.data(), hello.payload.data() + kHelloProvenSize));
    ::close(fd);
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

TEST_F(PeerTest, FailedProofsFromOneAddressAreSlowedAndNobodyElseIs)
{
    // Five failures lock an address out for 200 ms, then 400, then 800 (the cap). The window of a
    // minute outlasts the test, so every fifth failure locks the address out however slowly a busy
    // machine makes the tries: the test counts lock-outs against the tries made, never tries in a time.
    ASSERT_EQ(ORVANTIS_ext_SetOptions("proof_failures=5;proof_window_ms=60000;lockout_ms=200;lockout_max_ms=800"), 1);
    auto c = SimConfig(1, 79, port_);
    c.centreEnabled = false;
    Sim terminal(c);
    ASSERT_TRUE(terminal.Start());
    testing::internal::CaptureStderr();
    std::atomic<int> id{2300};  // the guessing thread and this one each take ids of their own
    struct Door {
        const char* name;
        int first;  // the test's addresses: first (a gateway), first + 1 (a guesser), first + 2
        std::function<int(const std::string& from, const std::string& password)> knock;
        int taken, refused;
    } doors[] = {
        {"the centre's HELLO", 80, [&](auto& from, auto& pw) { return HelloFrom(port_, from, ++id, pw); }, 0, -1},
        {"a terminal's LOGON", 84, [&](auto& from, auto& pw) { return LogonFrom(Ip(79), c.logonPort, from, pw); },
         ORV_OK, ORV_USER_PASSWORD_ERROR},
    };
    std::map<std::string, int> guessesFrom;
    for (const Door& d : doors) {
        SCOPED_TRACE(d.name);
        const std::string gateway = Ip(d.first), guesser = Ip(d.first + 1), elsewhere = Ip(d.first + 2);
        // Terminals behind one gateway prove the account again and again: only failures count.
        for (int i = 0; i < 12; ++i) EXPECT_EQ(d.knock(gateway, "kelvo"), d.taken) << i;

        // A guesser has its guesses checked until three lock-outs are due, trying again at once
        // whenever its connection is closed before a challenge; another address is served meanwhile.
        constexpr int kGuesses = 15;
        std::atomic<bool> stop{false};
        std::atomic<int> guesses{0}, shut{0};
        std::thread guessing([&] {
            while (!stop && (guesses < kGuesses || shut == 0)) {
                if (d.knock(guesser, "guess") == d.refused) {
                    ++guesses;
                } else {
                    ++shut;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a thousand tries a second
                }
            }
        });
        const bool lockedOut = WaitFor([&] { return shut > 0; });
        EXPECT_EQ(d.knock(elsewhere, "kelvo"), d.taken) << "another address is not slowed";
        const bool guessed = WaitFor([&] { return guesses >= kGuesses && shut > 0; });
        stop = true;
        guessing.join();
        EXPECT_TRUE(lockedOut) << "a lock-out closes the guesser's connections before a challenge";
        EXPECT_TRUE(guessed) << guesses << " guesses";
        guessesFrom[guesser] = guesses;

        // The right terminal at the guesser's address gets in once the lock-out is over (its tries
        // meanwhile are closed unchecked, and count for nothing).
        EXPECT_TRUE(WaitFor([&] { return d.knock(guesser, "kelvo") == d.taken; }));
    }
    // One line for each lock-out, none for the connections it closed.
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string centreGuesser = Ip(81), terminalGuesser = Ip(85);
    int centreLines = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        centreLines +=
            line.find("are locked out for") != std::string::npos && line.find(centreGuesser + " ") != std::string::npos;
    const int terminalLines = terminal.CountLog({"type=LOCKOUT", "from=" + terminalGuesser});
    // Every fifth failure locked the address out: the terminal logs each lock-out; the centre's lines
    // share the bound of its refusal log with those of the refused guesses.
    EXPECT_EQ(terminalLines, guessesFrom[terminalGuesser] / 5);
    EXPECT_GE(centreLines, 1) << log;
    EXPECT_LE(centreLines, guessesFrom[centreGuesser] / 5) << log;
}

TEST_F(PeerTest, GuessesFromManyAddressesAreHeldToOneBudgetWhileKnownTerminalsGetIn)
{
    // One window of a minute for the whole test: the failures that strain the gate keep it
    // strained throughout, however slowly a busy machine runs the test.
    ASSERT_EQ(ORVANTIS_ext_SetOptions("proof_failures=5;proof_window_ms=60000;lockout_ms=200;lockout_max_ms=800"), 1);
    // A terminal that proved the account before the guessing began, and one the platform knows
    // from an earlier run, which has not connected in this one.
    ASSERT_EQ(HelloFrom(port_, Ip(50), 2600, "kelvo"), 0);
    ASSERT_EQ(ORVANTIS_ext_SetOptions(("known_addresses=" + Ip(52)).c_str()), 1);
    // And a simulated terminal that stays online, keeping its link alive as terminals do.
    Sim online(SimConfig(1, 51, port_));
    ASSERT_TRUE(online.Start());
    ASSERT_TRUE(online.WaitLog({"type=ONLINE"}, testwait::kBoundMs));
    testing::internal::CaptureStderr();

    // A HELLO's answer (0 taken, -1 refused), tried again while a busy machine let none come in time.
    auto answer = [&](int from, int deviceId, const char* password) {
        int a = -2;
        for (int k = 0; k < 20 && a == -2; ++k) a = HelloFrom(port_, Ip(from), deviceId, password);
        return a;
    };
    // Guesses from 120 addresses, one each: every address stays under its own limit, and together
    // they fail more than the fifty times that strain the gate.
    std::atomic<long> refused{0};  // refused HELLOs: each has a line in the log, written or counted
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < 120; i += 6) refused += answer(100 + i, 3000 + i, "guess") == -1;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused, 120);

    // New terminals on forty addresses of their own try until they are taken. A proof's check does
    // not know whether it is right, so each one taken was checked. Once one is refused, the budget
    // of checks that the addresses not proven share is spent: from the start of that try on, twenty
    // a second are taken at most, with the one the budget may just have earned and the three that
    // the other threads may have had under way.
    constexpr int kNew = 40;
    std::atomic<int> next{0}, taken{0}, takenAfter{0};
    std::atomic<int64_t> spentAt{-1};  // when the try began that was refused first
    threads.clear();
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int n; (n = next++) < kNew;)
                for (int k = 0; k < 10000; ++k) {
                    const int64_t began = NowMs();
                    const int a = HelloFrom(port_, Ip(10 + n), 3200 + n, "kelvo");
                    if (a == -1) {
                        ++refused;
                        int64_t none = -1;
                        spentAt.compare_exchange_strong(none, began);
                    } else if (a == 0) {
                        ++taken;
                        takenAfter += spentAt >= 0;
                        break;
                    }
                }
        });
    // Meanwhile the terminals known before come back again and again, and are taken each time.
    int knownRefused = 0;
    for (int i = 0; i < 20; ++i)
        knownRefused += (answer(50, 2600, "kelvo") != 0) + (answer(52, 2602, "kelvo") != 0);
    for (auto& t : threads) t.join();
    const double seconds = double(NowMs() - spentAt) / 1000;
    EXPECT_EQ(knownRefused, 0);
    EXPECT_EQ(taken, kNew) << "every new terminal gets in while the gate is strained";
    EXPECT_GE(spentAt, 0) << "unchecked, every try would be taken";
    EXPECT_LE(takenAfter, 4 + 20 * seconds) << "taken within " << seconds << " s of the budget being spent";

    // The terminal online throughout still is: it never left, and its pass is delivered.
    EXPECT_EQ(online.CountLog({"type=ONLINE"}), 1);
    EXPECT_EQ(online.CountLog({"type=OFFLINE"}), 0);
    EXPECT_EQ(Reports(1001, 0), 0);
    EXPECT_EQ(online.Cmd("pass 1 stranger"), "pass sent");
    auto& r = Recorder::Get();
    EXPECT_TRUE(r.WaitFor([&] { return r.events.size() == 1; }, testwait::kBoundMs));

    // The log: a few lines, then one that sums up the rest (told at the latest when the centre stops).
    ORVANTIS_UnInit();
    const std::string log = WithoutTimes(testing::internal::GetCapturedStderr());
    std::istringstream lines(log);
    int count = 0;
    std::string summary;
    for (std::string line; std::getline(lines, line);) {
        ++count;
        if (line.find("were not logged one by one") != std::string::npos) summary = line;
    }
    EXPECT_LE(count, 30) << log.substr(0, 4000);
    EXPECT_NE(log.find("from all addresses: proofs from addresses that have not proved the account are checked"),
              std::string::npos) << "the gate's strain is told: " << log.substr(0, 4000);
    EXPECT_NE(summary.find("refused connections, proofs, lock-outs, reported persons and terminals that gave way from"), std::string::npos) << summary;
    long left = 0;
    size_t addresses = 0;
    EXPECT_EQ(std::sscanf(summary.c_str(), "orvantis: %ld more refused connections, proofs, lock-outs, reported persons and terminals that gave way from %zu", &left,
                          &addresses), 2) << summary;
    EXPECT_GE(left, refused - 20);
    EXPECT_GE(addresses, 100u);
}

TEST(ProofGate, LockOutsGrowToTheCapStartAfreshAfterAQuietWhileAndTheTableStaysBounded)
{
    const orv::ProofLimits limits{.failures = 5, .windowMs = 1000, .lockMs = 250, .lockMaxMs = 1000};
    orv::ProofGate gate(64);
    int64_t now = 0;
    // Rounds of five failures, each as soon as the last lock-out is over.
    auto round = [&](const std::string& address) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(gate.Failed(address, now, limits), 0);
        return gate.Failed(address, now, limits);
    };
    std::vector<int64_t> lengths;
    for (int i = 0; i < 4; ++i) {
        const int64_t ms = round("a");
        lengths.push_back(ms);
        EXPECT_TRUE(gate.Locked("a", now + ms - 1));
        EXPECT_FALSE(gate.Locked("b", now));
        now += ms;
        EXPECT_FALSE(gate.Locked("a", now));
    }
    EXPECT_EQ(lengths, (std::vector<int64_t>{250, 500, 1000, 1000}));
    // Failures further apart than the window allows never lock an address out.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(gate.Failed("b", now += 300, limits), 0) << i;
    // After twice the cap without a failure, the first lock-out again.
    now += 2001;
    EXPECT_EQ(round("a"), 250);
    // Failures from a thousand addresses: the table keeps its bound and the lock-out in force.
    for (int i = 0; i < 1000; ++i)
        gate.Failed("127.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), now, limits);
    EXPECT_LE(gate.Size(), 64u);
    EXPECT_TRUE(gate.Locked("a", now));
}

TEST(ProofGate, FailuresFromAllAddressesStrainItsChecksToABudgetThatSparesProvenAddresses)
{
    const orv::ProofLimits limits{.failures = 5, .windowMs = 1000, .lockMs = 250, .lockMaxMs = 1000,
                                  .strainFailures = 10, .strainChecksPerSecond = 4};
    using A = orv::ProofGate::Admission;
    orv::ProofGate gate(64);
    int64_t now = 0;
    gate.Proved("known", now);
    // Ten failures from ten addresses within the window strain the gate; nine do not.
    for (int i = 0; i < 9; ++i) gate.Failed("guesser-" + std::to_string(i), now += 10, limits);
    EXPECT_FALSE(gate.Strained(now, limits));
    EXPECT_EQ(gate.Admit("new", now, limits), A::Check);
    gate.Failed("guesser-9", now, limits);
    EXPECT_TRUE(gate.Strained(now, limits));
    // A terminal address the platform knows is checked whenever it comes, as a proven one is, and
    // spends none of the budget.
    std::vector<A> listed;
    for (int i = 0; i < 20; ++i) listed.push_back(gate.Admit("listed", now, limits, true));
    EXPECT_EQ(listed, std::vector<A>(20, A::Check));
    // Unproven addresses share four checks a second (a second's worth at once); proven ones are
    // checked whenever they come.
    std::vector<A> got;
    for (int i = 0; i < 6; ++i) got.push_back(gate.Admit("new-" + std::to_string(i), now, limits));
    EXPECT_EQ(got, (std::vector<A>{A::Check, A::Check, A::Check, A::Check, A::Busy, A::Busy}));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(gate.Admit("known", now, limits), A::Check) << i;
    EXPECT_EQ(gate.Admit("new", now += 249, limits), A::Busy);
    EXPECT_EQ(gate.Admit("new", now += 1, limits), A::Check);
    // A proven address is still held to its own limit.
    for (int i = 0; i < 5; ++i) gate.Failed("known", now, limits);
    EXPECT_EQ(gate.Admit("known", now, limits), A::Locked);
    // A window without ten failures ends the strain.
    now += limits.windowMs;
    EXPECT_FALSE(gate.Strained(now, limits));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(gate.Admit("new-" + std::to_string(i), now, limits), A::Check) << i;
    // The proven addresses are bounded too: the one that proved longest ago goes first.
    for (int i = 0; i < 100; ++i) gate.Proved("terminal-" + std::to_string(i), ++now);
    EXPECT_LE(gate.ProvenSize(), 64u);
    for (int i = 0; i < 10; ++i) gate.Failed("guesser-" + std::to_string(i), now, limits);
    EXPECT_EQ(gate.Admit("terminal-99", now, limits), A::Check);
    for (int i = 0; i < 4; ++i) gate.Admit("new-" + std::to_string(i), now, limits);
    EXPECT_EQ(gate.Admit("terminal-0", now, limits), A::Busy);
}

TEST(BoundedLog, WritesItsLinesAPeriodFromAllAddressesAndSumsUpTheRestWhenThePeriodEnds)
{
    orv::lib::BoundedLog log("refused things", 3, 1000);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i) log.Line(i, "10.0.0." + std::to_string(i % 4), "line %d", i);
    EXPECT_EQ(log.Due(999), 1000);
    const std::string during = testing::internal::GetCapturedStderr();
    // Each line with its time, as the platform's other lines.
    EXPECT_EQ(WithoutTimes(during), "orvantis: line 0\norvantis: line 1\norvantis: line 2\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(log.Due(1000), -1);
    log.Line(1500, "10.0.0.9", "line %d", 10);
    log.Flush(1500);
    EXPECT_EQ(WithoutTimes(testing::internal::GetCapturedStderr()),
              "orvantis: 7 more refused things from 4 addresses in the last 1 s were not logged one by one\n"
              "orvantis: line 10\n");
}

TEST_F(PeerTest, ALogonProvesTheAccountAndACapturedOneIsWorthNothing)
{
    // A peer that answered discovery: it challenges like a terminal and keeps what the platform sends.
    int port = 0;
    const int fd = Listen(Ip(51), 0, &port);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> captured;
    std::thread peer([&] {
        const int conn = Accept(fd, 3000);
        if (conn < 0) return;
        Link link(conn);
        uint8_t nonce[kNonceSize] = {9};
        link.Send(CHALLENGE, 0, 0, Builder().U32(kProtocolVersion).Bytes(nonce, kNonceSize).Take());
        Frame f;
        if (link.Read(f, 3000) != Link::ReadResult::Ok || f.type != LOGON) return;
        captured = BuildFrame(f.type, f.flags, f.seq, f.payload.data(), f.payload.size());
        link.Send(LOGON, kFlagResponse, f.seq, Builder().I32(ORV_USER_PASSWORD_ERROR).U32(0).Take());
    });
    void* h = nullptr;
    EXPECT_EQ(ORVANTIS_LogonServer(Ip(51).c_str(), port, "gate", "p4ss-never-sent", &h), ORV_USER_PASSWORD_ERROR);
    peer.join();
    ::close(fd);
    ASSERT_FALSE(captured.empty());
    const std::string bytes(captured.begin(), captured.end());
    EXPECT_EQ(bytes.find("p4ss"), std::string::npos);
    EXPECT_NE(bytes.find("gate"), std::string::npos);

    // A terminal of that account challenges each logon connection afresh: the captured LOGON and
    // other answers that are not this challenge's proof are refused, and end the connection.
    auto c = SimConfig(1, 52, port_);
    c.centreEnabled = false;
    c.user = "gate";
    c.password = "p4ss-never-sent";
    Sim sim(c);
    ASSERT_TRUE(sim.Start());
    const std::vector<uint8_t> user = Builder().Text("gate", kLogonProvenSize).Take();
    enum Label { kHello, kLogon };
    auto answer = [&](const char* password, Label label, size_t trailing) {
        return [=](const uint8_t* nonce) {
            const auto proof = label == kHello ? HelloProof(password, nonce, user.data(), user.size())
                                               : LogonProof(password, nonce, user.data(), user.size());
            return Builder().Bytes(user.data(), user.size()).Bytes(proof.data(), proof.size()).Zeros(trailing).Take();
        };
    };
    const std::vector<uint8_t> capturedPayload(captured.begin() + long(kHeaderSize), captured.end());
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>(const uint8_t* nonce)> logon;
        int result;
    } cases[] = {
        {"the captured logon", [&](const uint8_t*) { return capturedPayload; }, ORV_USER_PASSWORD_ERROR},
        {"a HELLO's proof of this challenge", answer("p4ss-never-sent", kHello, 0), ORV_USER_PASSWORD_ERROR},
        {"a wrong password's proof", answer("p4ss", kLogon, 0), ORV_USER_PASSWORD_ERROR},
        {"the proof with 32 bytes after it", answer("p4ss-never-sent", kLogon, 32), ORV_USER_PASSWORD_ERROR},
        {"the proof of this challenge", answer("p4ss-never-sent", kLogon, 0), ORV_OK},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Link link(Connect(Ip(52), c.logonPort, 2000));
        Frame challenge, reply;
        ASSERT_EQ(link.Read(challenge, 3000), Link::ReadResult::Ok);
        ASSERT_EQ(challenge.type, CHALLENGE);
        ASSERT_EQ(challenge.payload.size(), kChallengeSize);
        ASSERT_TRUE(link.Send(LOGON, 0, 1, k.logon(challenge.payload.data() + 4)));
        ASSERT_EQ(link.Read(reply, 3000), Link::ReadResult::Ok);
        ASSERT_EQ(reply.type, LOGON);
        EXPECT_EQ(orv::le::GetI32(reply.payload.data()), k.result);
        const bool ended = link.Read(reply, 300) == Link::ReadResult::Closed;
        EXPECT_EQ(ended, k.result != ORV_OK);
    }
    EXPECT_EQ(ORVANTIS_LogonServer(Ip(52).c_str(), c.logonPort, "gate", "p4ss", &h), ORV_USER_PASSWORD_ERROR);
    ASSERT_EQ(ORVANTIS_LogonServer(Ip(52).c_str(), c.logonPort, "gate", "p4ss-never-sent", &h), ORV_OK);
    ORVANTIS_LogoffServer(h);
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
