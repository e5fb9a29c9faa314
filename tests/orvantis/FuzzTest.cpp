// A table of malformed, slow and oversized traffic against the centre port, all at once, from
// peers that never proved the account and from terminals that did. The centre stays within a
// small memory and thread budget, closes what is stalled or wrong, and afterwards a well-behaved
// terminal is served as usual.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "Harness.h"
#include "platform/orvantis/Protocol.h"

using namespace orvtest;
using namespace orv::proto;

namespace {

std::atomic<int> gEvents{0};
int AcceptAll(int, void*, const char*) { return 0; }
int CountEvent(void*, const void*, const char*)
{
    ++gEvents;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a platform that stores takes a while
    return 1;
}

std::vector<uint8_t> Header(uint16_t type, uint32_t length, uint32_t seq = 7)
{
    Builder b;
    b.Bytes(kMagic, 4).U16(type).U16(0).U32(seq).U32(length);
    return b.Take();
}

// Sends bytes one at a time, every `ms`, until `until` or the connection ends.
void Trickle(Link& link, int ms, std::chrono::steady_clock::time_point until)
{
    while (std::chrono::steady_clock::now() < until && link.SendRaw({0}))
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct Attack {
    const char* name;
    bool proven;      // the connections first prove the account
    int connections;
    std::function<void(Link& link, std::mt19937& random, std::chrono::steady_clock::time_point until)> run;
    bool ownAddress = false;  // an unproven peer from an address of its own, not the others' one
};

TEST(Fuzz, HostileTrafficCostsBoundedMemoryAndThreadsAndARealTerminalIsServedAfterwards)
{
    InstallCallbacks();
    ASSERT_EQ(ORVANTIS_ext_SetOptions("hello_ms=1000;heartbeat_ms=1000;dead_ms=3000;frame_ms=1000"), 1);
    gEvents = 0;
    ASSERT_EQ(ORVANTIS_Init(0, AcceptAll, CountEvent, Ip(1).c_str()), 1);
    const int port = ORVANTIS_ext_GetListenPort();

    const std::vector<Attack> attacks = {
        {"garbage before the HELLO", false, 8,
         [](Link& l, std::mt19937& r, auto) {
             std::vector<uint8_t> junk(200);
             for (auto& b : junk) b = uint8_t(r());
             l.SendRaw(junk);
         }},
        {"a HELLO announcing 32 MiB", false, 8, [](Link& l, auto&, auto) { l.SendRaw(Header(HELLO, 32u << 20)); }},
        {"an event instead of the HELLO", false, 8,
         [](Link& l, auto&, auto) { l.SendRaw(Header(EVENT, 16u << 20)); l.SendRaw(std::vector<uint8_t>(1000)); }},
        {"a HELLO a byte at a time", false, 8,
         [](Link& l, auto&, auto until) { l.SendRaw(Header(HELLO, uint32_t(kHelloSize))); Trickle(l, 150, until); }},
        {"silence", false, 40, [](Link&, auto&, auto) {}},
        // Its wrong proofs lock its address out: the other unproven peers still reach their openings.
        {"a HELLO with a wrong proof", false, 8,
         [](Link& l, auto&, auto) { l.SendRaw(BuildFrame(HELLO, 0, 1, std::vector<uint8_t>(kHelloSize, 0x41))); },
         true},
        {"an event header announcing 16 MiB, then silence", true, 6,
         [](Link& l, auto&, auto) { l.SendRaw(Header(EVENT, 16u << 20)); }},
        {"an event a byte at a time", true, 4,
         [](Link& l, auto&, auto until) { l.SendRaw(Header(EVENT, 1u << 20)); Trickle(l, 150, until); }},
        {"a heartbeat announcing a mebibyte", true, 2,
         [](Link& l, auto&, auto) { l.SendRaw(Header(HEARTBEAT, 1u << 20)); }},
        {"a flood of 256 KiB passes, answers never read", true, 3,
         [](Link& l, auto&, auto until) {
             auto frame = PassFrame(9, 256 * 1024);
             while (std::chrono::steady_clock::now() < until && l.SendRaw(frame)) {
             }
         }},
        {"passes with random bytes flipped", true, 3,
         [](Link& l, std::mt19937& r, auto until) {
             for (uint32_t seq = 1; std::chrono::steady_clock::now() < until; ++seq) {
                 auto frame = PassFrame(seq, 64);
                 for (int k = 0; k < 3; ++k) frame[r() % frame.size()] ^= uint8_t(1u << (r() % 8));
                 if (!l.SendRaw(frame)) break;
             }
         }},
    };

    // Samples of the process while the table runs.
    const long rssBefore = ProcStatus("VmRSS"), threadsBefore = ProcStatus("Threads");
    std::atomic<bool> sampling{true};
    std::atomic<long> rssPeak{0}, threadsPeak{0};
    std::thread sampler([&] {
        while (sampling) {
            rssPeak = std::max(rssPeak.load(), ProcStatus("VmRSS"));
            threadsPeak = std::max(threadsPeak.load(), ProcStatus("Threads"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    std::vector<std::thread> attackers;
    int provenTotal = 0, id = 5000;
    for (const Attack& a : attacks) {
        for (int k = 0; k < a.connections; ++k) {
            const int deviceId = ++id;
            // Proven terminals each from an address of their own.
            const std::string from = Ip(a.proven ? 100 + provenTotal++ : a.ownAddress ? 70 : 71);
            attackers.emplace_back([&a, deviceId, port, until, from] {
                std::mt19937 random{uint32_t(deviceId)};
                std::unique_ptr<Link> link;
                if (a.proven) {
                    auto t = std::make_unique<FakeTerminal>(port, deviceId, from);
                    if (!t->Accepted()) return;
                    a.run(t->L(), random, until);
                    std::this_thread::sleep_until(until);
                } else {
                    Link l(Connect(Ip(1), port, 2000, from));
                    a.run(l, random, until);
                    std::this_thread::sleep_until(until);
                }
            });
        }
    }
    for (auto& t : attackers) t.join();
    sampling = false;
    sampler.join();

    // Everything stalled or wrong has been closed by now; a real terminal is served as usual.
    sim::Config c = SimConfig(1, 72, port);
    Sim terminal(c);
    ASSERT_TRUE(terminal.Start());
    ASSERT_TRUE(terminal.WaitLog({"type=ONLINE"}, 5000));
    const int before = gEvents;
    ASSERT_EQ(terminal.Cmd("pass 1 stranger"), "pass sent");
    EXPECT_TRUE(terminal.WaitLog({"dir=in", "type=EVENT", "result=1"}, 5000));
    EXPECT_GE(gEvents.load(), before + 1);
    ORVANTIS_UnInit();

    RecordProperty("rss_peak_growth_kib", int(rssPeak - rssBefore));
    RecordProperty("threads_peak_growth", int(threadsPeak - threadsBefore));
    const long attackerThreads = long(attackers.size()) + 1;
    // Two threads per proven terminal at most; none for the rest.
    EXPECT_LE(threadsPeak - threadsBefore, attackerThreads + 2 * provenTotal + 2);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // sanitizers keep memory of their own
    // Old figures for the same traffic: above a gibibyte. Now: read-ahead buffers, the bounded
    // queues of the three flooding terminals and a few frames in flight.
    EXPECT_LT(rssPeak - rssBefore, 96 * 1024) << "KiB";
#endif
}

}  // namespace
