// Proofs of the accounts: the centre takes only terminals that prove its account and a terminal only a
// logon that proves its own; guessing is slowed from one address and held to a budget from many, and
// what refused peers write to the log is bounded.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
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

}  // namespace
