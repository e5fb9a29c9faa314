// What the frames terminals send may hold: a frame that its type cannot carry is refused by the size
// it announces before anything of it is kept, and the link goes on; the frames of all terminals that
// the platform has not taken yet hold no more than one budget together, a terminal beyond it is held
// back (TCP's flow control), not dropped, and another terminal is still served meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <thread>

#include "Harness.h"
#include "platform/orvantis/Options.h"
#include "platform/orvantis/Session.h"
#include "tools/terminal-sim/TricklePace.h"

using namespace orvtest;
using namespace orv::proto;

namespace {

// A person as a terminal reports her: a page of type 0 under search id 0, her record with her
// customize id and a picture of pictureSize bytes, each the low byte of the id.
std::vector<uint8_t> Report(uint32_t customizeId, uint32_t pictureSize)
{
    std::vector<uint8_t> person(sizeof(_stPersonItem), 0);
    orv::le::Put32(&person[offsetof(_stPersonItem, dwCustomizeID)], customizeId);
    orv::le::Put32(&person[offsetof(_stPersonItem, dwPicSize)], pictureSize);
    person.resize(person.size() + pictureSize, uint8_t(customizeId));
    Builder b;
    b.I32(0).U32(0).U32(0).U32(0).U32(1).U32(uint32_t(person.size())).Bytes(person.data(), person.size());
    return BuildFrame(SEARCH_DATA, 0, 0, b.Take());
}

// A snapshot event of seq whose picture of pictureSize bytes is each the low byte of seq.
std::vector<uint8_t> Snapshot(uint32_t seq, uint32_t pictureSize)
{
    std::vector<uint8_t> rec(64, 0);
    orv::le::Put32(&rec[16], pictureSize);
    Builder b;
    b.I32(kEventSnap).U32(64).Bytes(rec.data(), rec.size()).U32(pictureSize);
    b.Data().resize(b.Size() + pictureSize, uint8_t(seq));
    return BuildFrame(EVENT, 0, seq, b.Take());
}

// Waits for the centre's answer to the event of seq; false when the link ended first, or nothing
// answered it within the tests' bound.
bool Answered(Link& link, uint32_t seq)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::kBoundMs);
    Frame f;
    while (std::chrono::steady_clock::now() < until && link.Read(f, 5000) == Link::ReadResult::Ok)
        if (f.type == EVENT && (f.flags & kFlagResponse) && f.seq == seq) return true;
    return false;
}

class FrameLimits : public ::testing::Test {
public:
    void SetUp() override
    {
        Recorder::Get().Reset();
        InstallCallbacks();
        ASSERT_EQ(ORVANTIS_ext_SetOptions("heartbeat_ms=1000;dead_ms=20000;frame_ms=10000"), 1);
        ASSERT_EQ(ORVANTIS_Init(0, StatusCb(), EventCb(), Ip(1).c_str()), 1);
        port_ = ORVANTIS_ext_GetListenPort();
    }
    void TearDown() override
    {
        Release();
        ORVANTIS_UnInit();
        ORVANTIS_ext_SetOptions("frame_ms=30000;frame_bytes=41943040");
    }
    void Hold(bool events, bool data)
    {
        auto& r = Recorder::Get();
        std::lock_guard<std::mutex> lock(r.mu);
        r.holdEvents = events;
        r.holdData = data;
    }
    void Release()
    {
        auto& r = Recorder::Get();
        std::lock_guard<std::mutex> lock(r.mu);
        r.holdEvents = r.holdData = false;
        r.cv.notify_all();
    }
    int port_ = 0;
};

TEST_F(FrameLimits, AReportLargerThanItsTypeCarriesIsReadPastUnkeptAndTheLinkGoesOn)
{
    struct Case {
        const char* name;
        uint32_t picture;
        bool taken;
    } cases[] = {
        {"her record and a picture of 524 287 bytes", 524287, true},
        {"a picture of 524 288 bytes", 524288, false},
        {"a picture of 16 MiB", 16u << 20, false},
    };
    auto& r = Recorder::Get();
    int id = 2500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.Reset();
        orv::lib::Frames().ResetPeak();
        [[maybe_unused]] const long rssBefore = ProcStatus("VmRSS");
        FakeTerminal t(port_, ++id, Ip(60));
        ASSERT_TRUE(t.Accepted());
        // An honest report, the one of the case, another honest one, and a snapshot whose answer
        // tells that all of them were handed on or read past: the session keeps their order.
        ASSERT_TRUE(t.L().SendRaw(Report(1, 4)));
        ASSERT_TRUE(t.L().SendRaw(Report(2, c.picture)));
        ASSERT_TRUE(t.L().SendRaw(Report(3, 4)));
        ASSERT_TRUE(t.L().SendRaw(Snapshot(7, 5)));
        ASSERT_TRUE(Answered(t.L(), 7)) << "the link went on";
        // A refused one is still handed on as her record alone (no picture), so that the platform
        // knows her id and keeps it hers.
        std::vector<std::pair<uint32_t, size_t>> delivered;  // customize id, bytes handed on
        {
            std::lock_guard<std::mutex> lock(r.mu);
            for (const DataReport& d : r.data)
                delivered.emplace_back(orv::le::Get32(&d.data[offsetof(_stPersonItem, dwCustomizeID)]), d.data.size());
        }
        constexpr size_t record = sizeof(_stPersonItem);
        const std::vector<std::pair<uint32_t, size_t>> expected = {
            {1, record + 4}, {2, record + (c.taken ? size_t(c.picture) : 0)}, {3, record + 4}};
        EXPECT_EQ(delivered, expected);
        if (!c.taken) {
            EXPECT_LT(orv::lib::Frames().Peak(), 64u * 1024) << "the refused report was never held";
        }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // sanitizers keep memory of their own
        if (c.picture > (4u << 20)) {
            EXPECT_LT(ProcStatus("VmRSS") - rssBefore, 4 * 1024) << "KiB";
        }
#endif
    }
}

TEST_F(FrameLimits, AllTerminalsHoldNoMoreThanTheBudgetAndAHeldBackTerminalGetsEveryFrameInOrder)
{
    // Five terminals send 24 frames of 256 KiB each while the platform takes none: together 30 MiB,
    // against a budget of 4 MiB (of which a fifth is kept for small frames of terminals that hold
    // nothing else).
    constexpr int kTerminals = 5, kFrames = 24;
    constexpr uint32_t kPicture = 256 * 1024;
    constexpr size_t kBudget = 4u << 20;
    ASSERT_EQ(ORVANTIS_ext_SetOptions(("frame_bytes=" + std::to_string(kBudget)).c_str()), 1);
    struct Kind {
        const char* name;
        bool events;
        std::function<std::vector<uint8_t>(uint32_t k, uint32_t picture)> frame;
    } kinds[] = {
        {"snapshots", true, Snapshot},
        {"reported persons", false, Report},
    };
    auto& r = Recorder::Get();
    int id = 2600;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        r.Reset();
        Hold(kind.events, !kind.events);
        orv::lib::Frames().ResetPeak();
        std::vector<std::unique_ptr<FakeTerminal>> terminals;
        for (int t = 0; t < kTerminals; ++t) {
            terminals.push_back(std::make_unique<FakeTerminal>(port_, ++id, Ip(61 + t)));
            ASSERT_TRUE(terminals.back()->Accepted());
        }
        // Each sender blocks where TCP holds it back; all of them end once the platform takes their frames.
        std::vector<std::thread> senders;
        struct Joined {
            FrameLimits& test;
            std::vector<std::thread>& senders;
            ~Joined()
            {
                test.Release();
                for (auto& s : senders) s.join();
            }
        } joined{*this, senders};
        for (auto& t : terminals)
            senders.emplace_back([&kind, link = &t->L()] {
                for (uint32_t k = 1; k <= kFrames; ++k)
                    if (!link->SendRaw(kind.frame(k, kPicture))) return;
            });
        // The budget fills up, and the terminals are held back there.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (orv::lib::Frames().Held() < kBudget / 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(orv::lib::Frames().Held(), kBudget / 2);
        // Meanwhile another terminal, which holds nothing, is served: its small frame is taken.
        const uint8_t mark = 99;
        auto delivered = [&](uint8_t k) {
            if (kind.events)
                return std::any_of(r.events.begin(), r.events.end(), [&](auto& e) { return e.picture[0] == k; });
            return std::any_of(r.data.begin(), r.data.end(), [&](auto& d) { return d.data.back() == k; });
        };
        FakeTerminal other(port_, ++id, Ip(70));
        ASSERT_TRUE(other.Accepted());
        ASSERT_TRUE(other.L().SendRaw(kind.frame(mark, 30 * 1024)));
        EXPECT_TRUE(r.WaitFor([&] { return delivered(mark); }, 20000));
        EXPECT_LE(orv::lib::Frames().Peak(), kBudget);

        // Once the platform takes them, every terminal's frames arrive whole and in order.
        Release();
        ASSERT_TRUE(r.WaitFor([&] {
            return (kind.events ? r.events.size() : r.data.size()) == size_t(kTerminals * kFrames + 1);
        }, 60000));
        std::lock_guard<std::mutex> lock(r.mu);
        std::map<void*, std::vector<int>> order;
        if (kind.events) {
            for (const EventReport& e : r.events)
                if (e.picture.size() == kPicture && e.picture[0] != mark) order[e.handle].push_back(e.picture[0]);
        } else {
            for (const DataReport& d : r.data)
                if (d.data.size() == sizeof(_stPersonItem) + kPicture && d.data.back() != mark)
                    order[d.handle].push_back(d.data.back());
        }
        EXPECT_EQ(order.size(), size_t(kTerminals));
        std::vector<int> all(kFrames);
        std::iota(all.begin(), all.end(), 1);
        for (const auto& [handle, seen] : order) EXPECT_EQ(seen, all);
    }
}

TEST_F(FrameLimits, ATerminalHeldBackStillHearsTheHeartbeat)
{
    // The platform takes nothing while a terminal sends on: it is held back where its queue is full,
    // or where the budget is spent; either way its link is kept alive (heartbeat_ms=1000).
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {
        {"its queue is full", "frame_bytes=41943040"},
        {"the budget is spent", "frame_bytes=524288"},
    };
    int id = 2700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ORVANTIS_ext_SetOptions(c.options), 1);
        Recorder::Get().Reset();
        Hold(true, false);
        FakeTerminal t(port_, ++id, Ip(71));
        ASSERT_TRUE(t.Accepted());
        std::thread sender([link = &t.L()] {
            for (uint32_t k = 1; k <= 40; ++k)
                if (!link->SendRaw(Snapshot(k, 64 * 1024))) return;
        });
        ASSERT_TRUE(Recorder::Get().WaitFor([] { return !Recorder::Get().events.empty(); }));
        int heartbeats = 0;
        Frame f;
        while (heartbeats < 3 && t.L().Read(f, 10000) == Link::ReadResult::Ok) heartbeats += f.type == HEARTBEAT;
        EXPECT_EQ(heartbeats, 3);
        Release();
        sender.join();
        EXPECT_TRUE(Answered(t.L(), 40));
    }
}

// A defence of the budget against frames that barely move, judged from both sides in one table, at a
// budget of 8 MiB: each terminal online has a share of 1/20 of it (419 430 bytes) that only its own
// frames use, and frames beyond their share contend for the half beyond the shares.
//
// Honest terminals, each with a deadline of 120 s (room for any load), send passes within their share
// (300 kB at once; 60 kB on a slow link of 20 000 bytes a second; 300 kB with a pause of 2.5 s halfway)
// and two 3.5 MB passes beyond it, one with a pause of 2.5 s halfway, while the other waits for its
// room. Beside them two proven terminals announce 3.3 MB passes (one of them fills the room beyond the
// shares) and send their bytes on a hostile schedule, with the row's deadline, again on a new
// connection each time theirs ends. Every honest pass is taken whole and answered; a pass within its
// share never waited for room; no honest terminal is cut. Each hostile frame ends as its row says:
// cut while another frame waits for its room, once its pace since its first byte could no longer make
// it whole by its deadline; or, meeting its deadline, never cut (whole, or ended at its deadline).
// Nothing of them is handed on, and the budget's bound holds throughout.
TEST_F(FrameLimits, FramesThatBarelyMoveAreCutForAFrameThatWaitsAndAnHonestSlowOrPausingTerminalNeverIs)
{
    constexpr size_t kBudget = 8u << 20;
    ASSERT_EQ(ORVANTIS_ext_SetOptions(("frame_bytes=" + std::to_string(kBudget)).c_str()), 1);
    enum class Fate { Cut, ByDeadline, Whole };
    constexpr uint32_t kAnnounced = 3300 * 1000;
    struct Case {
        const char* name;
        sim::TricklePace pace;  // of each trickled frame; none for a row without
        int deadlineMs;         // of the trickling terminals
        Fate fate;              // of each trickling terminal's first frame
    } cases[] = {
        {"honest terminals alone", {0}, 0, Fate::Whole},
        {"trickles of a byte a second", {1}, 30000, Fate::Cut},
        {"trickles just above 32 KiB a second", {34000}, 30000, Fate::Cut},
        {"trickles of 300 000 bytes a second, too slow for 6 s", {300000}, 6000, Fate::Cut},
        {"trickles at a pace that meets their deadline", {kAnnounced / 2.4}, 6000, Fate::Whole},
        {"trickles decaying: what is left halves each second", {.decay = 0.5}, 3000, Fate::ByDeadline},
        {"trickles fast, then stalled after an eighth", {.perSecond = 1e9, .stallAt = kAnnounced / 8}, 12000,
         Fate::Cut},
    };
    constexpr uint32_t kFast = 300 * 1000, kSlow = 60 * 1000, kPausing = 300 * 1000, kBig = 3500 * 1000;
    ASSERT_LE(kFast + 1024, orv::lib::FrameBudget::ShareOf(kBudget)) << "within a share";
    ASSERT_GT(kBig, orv::lib::FrameBudget::ShareOf(kBudget)) << "beyond a share";
    auto& r = Recorder::Get();
    int id = 2800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool trickles = c.deadlineMs != 0;
        ASSERT_EQ(ORVANTIS_ext_SetOptions("frame_ms=120000"), 1);
        r.Reset();
        orv::lib::Frames().ResetPeak();
        const size_t shareWaits = orv::lib::Frames().ShareWaits();

        // The honest terminals, each sending from a thread of its own.
        FakeTerminal fast(port_, ++id, Ip(82)), slow(port_, ++id, Ip(83)), pausing(port_, ++id, Ip(84)),
            big(port_, ++id, Ip(85)), waiting(port_, ++id, Ip(86));
        const int lastHonest = id;
        for (FakeTerminal* t : {&fast, &slow, &pausing, &big, &waiting}) ASSERT_TRUE(t->Accepted(testwait::kBoundMs));

        // The first trickle holds its room before the second comes to wait for room: the fate of its
        // first frame is the row's.
        struct Trickler {
            std::atomic<bool> stop{false}, firstWhole{false};
            std::atomic<int> announced{0};
            std::atomic<void*> first{nullptr};  // the session of its first frame
            int id = 0;
            std::thread thread;
            ~Trickler()
            {
                stop = true;
                if (thread.joinable()) thread.join();
            }
        } tricklers[2];
        if (trickles) {
            ASSERT_EQ(ORVANTIS_ext_SetOptions(("frame_ms=" + std::to_string(c.deadlineMs)).c_str()), 1);
            for (int k = 0; k < 2; ++k) {
                Trickler& t = tricklers[k];
                t.id = ++id;
                t.thread = std::thread([&t, port = port_, from = Ip(80 + k), pace = c.pace] {
                    while (!t.stop) {
                        // Its answer is waited for however late: a session given up on would be
                        // replaced by the next one, and its first frame never sent.
                        FakeTerminal terminal(port, t.id, from);
                        if (!terminal.Accepted(testwait::kBoundMs)) continue;
                        Builder head;
                        head.Bytes(kMagic, 4).U16(EVENT).U16(0).U32(1).U32(kAnnounced);
                        if (!terminal.L().SendRaw(head.Take())) continue;
                        const bool first = t.announced == 0;
                        if (first) {
                            // Taken online before its HELLO was answered: the last online report of its id.
                            std::lock_guard<std::mutex> lock(Recorder::Get().mu);
                            for (const StatusReport& s : Recorder::Get().status)
                                if (s.deviceId == t.id && s.status == 1) t.first = s.handle;
                        }
                        ++t.announced;
                        // What is due on the schedule so far, every 20 ms.
                        const auto start = std::chrono::steady_clock::now();
                        size_t sent = 0;
                        while (!t.stop && !terminal.L().PeerGone()) {
                            const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start;
                            const size_t due = pace.Due(kAnnounced, since.count());
                            if (due > sent && !terminal.L().SendRaw(std::vector<uint8_t>(due - sent, 0))) break;
                            sent = std::max(sent, due);
                            if (sent == kAnnounced && first) t.firstWhole = true;
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        }
                    }
                });
                ASSERT_TRUE(WaitFor([&] { return t.announced && orv::lib::Frames().Held() >= kAnnounced; }))
                    << "the trickles hold the room beyond the shares";
            }
        }

        const std::vector<uint8_t> slowPass = PassFrame(8, kSlow), pausingPass = PassFrame(9, kPausing), bigPass = PassFrame(10, kBig);
        // Half of it, a pause (while another frame waits for room), and the rest.
        auto withPause = [](FakeTerminal& t, const std::vector<uint8_t>& pass, std::atomic<bool>* halfSent = nullptr) {
            const size_t half = pass.size() / 2;
            if (!t.L().SendRaw({pass.begin(), pass.begin() + ptrdiff_t(half)})) return;
            if (halfSent) *halfSent = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            t.L().SendRaw({pass.begin() + ptrdiff_t(half), pass.end()});
        };
        std::thread slowSender([&] {
            // 1 000 bytes every 50 ms: 20 000 bytes a second.
            for (size_t at = 0; at < slowPass.size(); at += 1000) {
                const size_t n = std::min<size_t>(1000, slowPass.size() - at);
                if (!slow.L().SendRaw({slowPass.begin() + ptrdiff_t(at), slowPass.begin() + ptrdiff_t(at + n)})) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::thread pausingSender([&] { withPause(pausing, pausingPass); });
        // Beyond their shares: one pauses while the other waits for its room (alone, the first holds
        // its room before the other comes).
        std::atomic<bool> halfSent{false};
        std::thread bigSender([&] { withPause(big, bigPass, &halfSent); });
        EXPECT_TRUE(fast.L().SendRaw(PassFrame(7, kFast)));
        EXPECT_TRUE(WaitFor([&] { return halfSent && (trickles || orv::lib::Frames().Held() >= kBig); }));
        EXPECT_TRUE(waiting.L().SendRaw(PassFrame(11, kBig)));
        slowSender.join();
        pausingSender.join();
        bigSender.join();
        EXPECT_TRUE(Answered(fast.L(), 7)) << "the pass at once";
        EXPECT_TRUE(Answered(slow.L(), 8)) << "the pass on a slow link";
        EXPECT_TRUE(Answered(pausing.L(), 9)) << "the pass with a pause";
        EXPECT_TRUE(Answered(big.L(), 10)) << "the large pass with a pause";
        EXPECT_TRUE(Answered(waiting.L(), 11)) << "the large pass that waited";
        EXPECT_EQ(orv::lib::Frames().ShareWaits(), shareWaits) << "no pass within its share waited for room";

        auto delivered = [&](uint32_t size, uint8_t mark) {
            return std::any_of(r.events.begin(), r.events.end(),
                               [&](const EventReport& e) { return e.picture.size() == size && e.picture[0] == mark; });
        };
        {
            std::lock_guard<std::mutex> lock(r.mu);
            EXPECT_TRUE(delivered(kFast, 7) && delivered(kSlow, 8) && delivered(kPausing, 9));
            EXPECT_TRUE(delivered(kBig, 10) && delivered(kBig, 11));
            EXPECT_EQ(r.events.size(), 5u) << "nothing of the trickles was handed on";
            EXPECT_EQ(std::count_if(r.status.begin(), r.status.end(),
                                    [&](const StatusReport& s) { return s.deviceId <= lastHonest && s.cause != 0; }),
                      0) << "no honest terminal was cut";
        }
        // How the first trickle's first frame ended: it came whole, or the offline report of its session says.
        if (trickles) {
            const Trickler& t = tricklers[0];
            int cause = -1;
            std::string words;
            auto ended = [&] {
                for (const StatusReport& s : r.status)
                    if (s.handle == t.first && s.status == 0) return (cause = s.cause), (words = s.causeWords), true;
                return false;
            };
            if (c.fate == Fate::Whole) {
                EXPECT_TRUE(WaitFor([&] { return t.firstWhole.load(); })) << "the frame that meets its deadline came whole";
                std::lock_guard<std::mutex> lock(r.mu);
                EXPECT_FALSE(ended()) << "it was never cut";
            } else {
                EXPECT_TRUE(r.WaitFor(ended));
                EXPECT_FALSE(t.firstWhole);
                if (c.fate == Fate::Cut) {
                    EXPECT_EQ(cause, ORV_OFFLINE_FRAME_SLOW) << "cut while another frame waited for its room";
                } else {
                    EXPECT_TRUE(cause == ORV_OFFLINE_FRAME_SLOW || cause == ORV_OFFLINE_FRAME_LATE) << cause;
                }
                // The figures told are those the cut was decided by: at that pace since its first byte,
                // it could not have been whole by its deadline.
                size_t bytes = 0, got = 0;
                long long pace = -1;
                EXPECT_EQ(std::sscanf(words.c_str(), "EVENT %zu B: %zu in, %lld B/s", &bytes, &got, &pace), 3) << words;
                EXPECT_EQ(bytes, kAnnounced) << words;
                EXPECT_LT(got, bytes) << words;
                if (cause == ORV_OFFLINE_FRAME_SLOW) {
                    EXPECT_LT(double(pace) * c.deadlineMs / 1000, double(bytes)) << words;
                }
            }
        }
        EXPECT_LE(orv::lib::Frames().Peak(), kBudget);
    }
}

}  // namespace
