// A terminal answers for its own time only: an honest terminal that works on one request at a time,
// reading nothing meanwhile, with the small receive buffer of an embedded device, is never cut nor told
// "Time Out" for the work the platform queued on its link ahead of a request.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "Harness.h"
#include "common/Wait.h"
#include "platform/orvantis/Protocol.h"
#include "platform/orvantis/Session.h"

using namespace orvtest;
using namespace orv::proto;

namespace {

constexpr int kRequestMs = 2000;  // the answer time of a request
constexpr int kWorkMs = 800;      // what each request takes the terminal: well within it

// A terminal that serves its requests one at a time: it reads a request, works on it (reading nothing
// more, so that its 128 KB receive buffer fills and the platform's bytes wait), answers it and reads the
// next. A request takes it workMs, a batch of a transfer batchMs (kHeld: until Release).
class SerialTerminal {
public:
    static constexpr int kHeld = -1;
    SerialTerminal(int port, int deviceId, const std::string& from, int workMs, int batchMs = 0)
        : id_(deviceId), workMs_(workMs), batchMs_(batchMs), t_(port, deviceId, from)
    {
        const int small = 128 * 1024;
        ::setsockopt(t_.L().Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    ~SerialTerminal()
    {
        stop_ = true;
        t_.L().Shutdown();
        if (serve_.joinable()) serve_.join();
    }
    // Taken online and serving: its handle (null when it was not taken).
    void* Online()
    {
        void* handle = nullptr;
        if (!t_.Accepted() || !WaitFor([&] { return (handle = HandleOf(id_)) != nullptr; })) return nullptr;
        serve_ = std::thread([this] { Serve(); });
        return handle;
    }
    // Requests of the type it answered.
    int Answered(uint16_t type)
    {
        std::lock_guard<std::mutex> lock(mu_);
        return answered_[type];
    }
    int Persons()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return persons_;
    }
    // It has a batch whole and is storing it.
    bool Storing() const { return storing_; }
    // From now on it answers nothing: it reads its next request and then nothing more.
    void Hang() { hang_ = true; }
    // Requests it read.
    int Read() const { return read_; }
    // A batch it holds (kHeld) is stored now.
    void Release() { held_ = false; }
    // It answers nothing once it has read the save tagged tag (HangAt: from then on as Hang).
    void HangAt(uint32_t tag) { hangAt_ = tag; }
    // The tags of the saves it read, in the order they came: a person's customize id, a parameter
    // block's command.
    std::vector<uint32_t> Tags()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return tags_;
    }

private:
    void Serve()
    {
        int parts = 0;
        Frame f;
        while (!stop_ && t_.Next(f, testwait::kBoundMs)) {
            if (f.flags & kFlagResponse) continue;
            if (f.type == IMPORT_PART) {
                ++parts;  // kept with its batch, no answer
                continue;
            }
            ++read_;
            if (const uint32_t tag = TagOf(f)) {
                std::lock_guard<std::mutex> lock(mu_);
                tags_.push_back(tag);
                if (tag == hangAt_) hang_ = true;
            }
            while (hang_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Builder answer;
            answer.I32(ORV_OK);
            int stored = 0;
            if (f.type == IMPORT_BATCH) {
                storing_ = true;
                if (batchMs_ == kHeld)
                    while (held_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(batchMs_));
                stored = std::exchange(parts, 0);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(workMs_));
            }
            if (f.type == ADD_PERSON) stored = 1;
            if (f.type == SEARCH_ALL) answer.Zeros(sizeof(_stSearchAllResult));
            if (f.type == GET_CONFIG) answer.U32(4).U32(7);
            {
                std::lock_guard<std::mutex> lock(mu_);
                persons_ += stored;
                ++answered_[f.type];
            }
            if (!t_.L().Send(f.type, kFlagResponse, f.seq, answer.Take())) break;
        }
    }

    static uint32_t TagOf(const Frame& f)
    {
        Parser p(f.payload);
        if (f.type == SET_CONFIG) return p.U32();
        const uint8_t* person = p.Bytes(size_t(orv::lib::kPersonSize));
        return f.type == ADD_PERSON && person ? orv::le::Get32(person + offsetof(_stPersonItem, dwCustomizeID)) : 0;
    }

    int id_;
    int workMs_, batchMs_;
    FakeTerminal t_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> storing_{false};
    std::atomic<bool> hang_{false};
    std::atomic<int> read_{0};
    std::atomic<bool> held_{true};
    std::mutex mu_;
    std::atomic<uint32_t> hangAt_{0};
    std::vector<uint32_t> tags_;
    std::map<uint16_t, int> answered_;
    int persons_ = 0;
    std::thread serve_;
};

int Save(void* handle, uint32_t id)
{
    static const std::vector<char> picture(480 * 1024, 'p');
    _stPersonItem person{};
    person.dwCustomizeID = id;
    person.dwPicSize = int(picture.size());
    return ORVANTIS_AddPerson(handle, &person, picture.data());
}

int Search(void* handle)
{
    _stSearchAllCond cond{};
    _stSearchAllResult result{};
    return ORVANTIS_SearchAll(handle, &cond, &result);
}

int Parameters(void* handle)
{
    char block[4] = {};
    int size = sizeof block;
    return ORVANTIS_GetServerConfig(handle, 1, block, &size);
}

// The results of the calls, made each on a thread of its own at once, once all returned (-1: one never did).
std::vector<int> AtOnce(const std::vector<std::function<int()>>& calls)
{
    std::vector<std::unique_ptr<Call>> running;
    for (const auto& fn : calls) running.push_back(std::make_unique<Call>(fn));
    std::vector<int> results;
    for (auto& c : running) results.push_back(c->Returned() ? c->Result() : -1);
    return results;
}

// A transfer of one person without a picture: its batch and its end.
int Transfer(void* handle, uint32_t id)
{
    _stPersonItem person{};
    person.dwCustomizeID = id;
    const int sent = ORVANTIS_ImportPerson(handle, &person, nullptr);
    return sent == 1 ? ORVANTIS_ImportEnd(handle) : sent;
}

// A person's save tagged with her customize id (a picture of pictureBytes) and a parameter save tagged with
// its command.
int TaggedSave(void* handle, uint32_t tag, size_t pictureBytes = 0)
{
    static const std::vector<char> picture(16u << 20, 'p');
    _stPersonItem person{};
    person.dwCustomizeID = tag;
    person.dwPicSize = int(std::min(pictureBytes, picture.size()));
    return ORVANTIS_AddPerson(handle, &person, picture.data());
}
int TaggedParameters(void* handle, uint32_t tag)
{
    const char block[16] = "parameters";
    return ORVANTIS_SetServerConfig(handle, int(tag), block, sizeof block);
}

// The lines of the log about the terminal given up or found dead.
int GiveUps(const std::string& log)
{
    int n = 0;
    for (const char* words : {"took nothing of what was sent to it", "nothing came for"})
        for (size_t at = log.find(words); at != std::string::npos; at = log.find(words, at + 1)) ++n;
    return n;
}

class BusyTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        port_ = StartCentre("heartbeat_ms=1000;dead_ms=20000;request_ms=" + std::to_string(kRequestMs) +
                            ";import_ms_per_mib=1000;import_end_ms=20000");
        ASSERT_GT(port_, 0);
    }
    void TearDown() override
    {
        ORVANTIS_UnInit();
        ORVANTIS_ext_SetOptions("heartbeat_ms=5000;dead_ms=20000;request_ms=5000;import_end_ms=60000");
    }
    int port_ = 0;
};

}  // namespace

// Searches and large saves made at once: the last ones wait behind more work than a request's answer
// time, each request well within it. None is told 500, the link is not cut, every save is stored.
TEST_F(BusyTerminal, RequestsQueuedBehindItsWorkAreNotCountedAgainstIt)
{
    struct Case {
        const char* name;
        int searches, saves;
    } cases[] = {
        {"three searches and two saves", 3, 2},
        {"four saves", 0, 4},
    };
    int device = 2700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        ++device;
        SerialTerminal t(port_, device, Ip(70 + device % 10), kWorkMs);
        void* handle = t.Online();
        ASSERT_NE(handle, nullptr);
        std::vector<std::function<int()>> calls;
        for (int i = 0; i < c.searches; ++i) calls.push_back([&] { return Search(handle); });
        for (int i = 0; i < c.saves; ++i) calls.push_back([&, i] { return Save(handle, uint32_t(i + 1)); });
        const std::vector<int> results = AtOnce(calls);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(results, std::vector<int>(calls.size(), 1));
        EXPECT_EQ(t.Persons(), c.saves);
        EXPECT_EQ(t.Answered(SEARCH_ALL), c.searches);
        EXPECT_EQ(GiveUps(log), 0) << log;
        EXPECT_EQ(HandleOf(device), handle) << "the same session";
    }
}

// A save, a search and a parameter request made while the terminal stores a transfer's batch (longer
// than a request's answer time, within the batch's): each is waited for behind the batch and answered.
TEST_F(BusyTerminal, RequestsMadeWhileItStoresABatchWaitForTheBatch)
{
    testing::internal::CaptureStderr();
    SerialTerminal t(port_, 2710, Ip(80), kWorkMs / 2, kRequestMs * 3 / 2);
    void* handle = t.Online();
    ASSERT_NE(handle, nullptr);
    Call transfer([&] { return Transfer(handle, 100); });
    ASSERT_TRUE(WaitFor([&] { return t.Storing(); }));
    const std::vector<int> results = AtOnce({[&] { return Save(handle, 1); }, [&] { return Search(handle); },
                                             [&] { return Parameters(handle); }});
    ASSERT_TRUE(transfer.Returned());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(transfer.Result(), 1);
    EXPECT_EQ(t.Persons(), 2) << "the batch's and the save's";
    EXPECT_EQ(GiveUps(log), 0) << log;
    EXPECT_EQ(HandleOf(2710), handle) << "the same session";
}

// Bounded all the same: a terminal that has a search whole and never answers it holds a save behind it for
// the search's answer time, and then for the save's own, no longer: the search is told 500, and the save,
// of which the terminal takes nothing more once it owes nothing, gives the terminal up with its one line.
TEST_F(BusyTerminal, WhatWaitsBehindARequestNeverAnsweredIsHeldForTheAnswerTimesAheadOnly)
{
    testing::internal::CaptureStderr();
    SerialTerminal t(port_, 2720, Ip(81), kWorkMs);
    void* handle = t.Online();
    ASSERT_NE(handle, nullptr);
    t.Hang();
    Call search([&] { return Search(handle); });
    ASSERT_TRUE(WaitFor([&] { return t.Read() == 1; }));
    static const std::vector<char> picture(16u << 20, 'p');  // more than the buffers on the way hold
    Call save([&] {
        _stPersonItem person{};
        person.dwPicSize = int(picture.size());
        return ORVANTIS_AddPerson(handle, &person, picture.data());
    });
    const bool returned = search.Returned() && save.Returned();
    if (!returned) ORVANTIS_UnInit();  // lets them go
    search.Join(), save.Join();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(returned) << "a call waited on past the answer times ahead of it";
    EXPECT_EQ(search.Result(), 500);
    EXPECT_EQ(save.Result(), 500);
    EXPECT_TRUE(WaitOffline(2720));
    EXPECT_EQ(GiveUps(log), 1) << log;
    EXPECT_NE(log.find("terminal 2720 at " + Ip(81) + ": took nothing of what was sent to it (ADD_PERSON, 16777732 B)"),
              std::string::npos)
        << log;
}

// A serial terminal that stores a transfer's batch until Release, and the calls made to it one after another
// meanwhile.
class HeldBatch {
public:
    HeldBatch(int port, int device, const std::string& from) : t(port, device, from, 0, SerialTerminal::kHeld) {}
    // Online and storing the batch of a transfer of one person (its call: transfer); false when it did not
    // come to that.
    bool Storing()
    {
        handle = t.Online();
        session = orv::lib::Lookup(handle);
        if (!session) return false;
        transfer = std::make_unique<Call>([this] { return Transfer(handle, 1000); });
        return WaitFor([&] { return t.Storing(); });
    }
    // Makes the call once the ones before it were made; false when it did not get its number (a call made
    // has its number and its place in the link's line).
    bool Make(std::function<int()> fn)
    {
        const uint32_t seq = session->NextSeq();
        calls.push_back(std::make_unique<Call>(std::move(fn)));
        return WaitFor([&] { return session->NextSeq() != seq; });
    }

    SerialTerminal t;
    void* handle = nullptr;
    std::shared_ptr<orv::lib::Session> session;
    std::unique_ptr<Call> transfer;
    std::vector<std::unique_ptr<Call>> calls;
};

// Saves made one after another while the terminal stores a batch, the first with a picture larger than the
// buffers on the way hold, so that the later ones wait for their turn on the link: the terminal gets them
// in the order they were made. And so each waits for the answer times of those made before it and its own
// only: a terminal that never answers the last one made has answered every earlier one, and only the last
// one (and the transfer's end, made after it) is told 500.
TEST_F(BusyTerminal, CallsReachItInTheOrderTheyWereMade)
{
    constexpr uint32_t kSaves = 12;
    struct Case {
        const char* name;
        bool hangsOnLast;
    } cases[] = {{"every save answered", false}, {"the last one made never answered", true}};
    int device = 2730;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ORVANTIS_ext_SetOptions(("import_end_ms=" + std::to_string(testwait::kBoundMs)).c_str());
        testing::internal::CaptureStderr();
        ++device;
        HeldBatch b(port_, device, Ip(82 + device % 10));
        if (c.hangsOnLast) b.t.HangAt(kSaves);
        ASSERT_TRUE(b.Storing());
        void* handle = b.handle;
        ASSERT_TRUE(b.Make([=] { return TaggedSave(handle, 1, 16u << 20); }));
        for (uint32_t tag = 2; tag <= kSaves; ++tag)
            ASSERT_TRUE(b.Make([=] { return tag % 2 ? TaggedSave(handle, tag) : TaggedParameters(handle, tag); }));
        b.t.Release();
        std::vector<int> results;
        for (auto& save : b.calls) results.push_back(save->Returned() ? save->Result() : -1);
        ASSERT_TRUE(b.transfer->Returned());
        const std::string log = testing::internal::GetCapturedStderr();
        std::vector<uint32_t> made(kSaves);
        for (uint32_t tag = 1; tag <= kSaves; ++tag) made[tag - 1] = tag;
        EXPECT_EQ(b.t.Tags(), made) << "the order they came in";
        std::vector<int> told(kSaves, 1);
        if (c.hangsOnLast) told.back() = 500;
        EXPECT_EQ(results, told);
        EXPECT_EQ(b.transfer->Result(), c.hangsOnLast ? 500 : 1);
        EXPECT_EQ(GiveUps(log), 0) << log;
    }
}

std::atomic<bool> gStopped{false};
int Stopped(void*) { return gStopped ? 1 : 0; }

// A call waiting for its turn behind a save whose bytes wait for the terminal (it stores a batch) is reached
// by its thread's stop, and leaves the line to the call made after it; the program's close ends every call
// in the line at once.
TEST_F(BusyTerminal, StopAndCloseReachACallWaitingForItsTurn)
{
    const struct Case {
        const char* name;
        bool close;
    } cases[] = {{"the call's own stop", false}, {"the program's close", true}};
    int device = 2740;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gStopped = false;
        ++device;
        HeldBatch b(port_, device, Ip(92 + device % 5));
        ASSERT_TRUE(b.Storing());
        void* handle = b.handle;
        ASSERT_TRUE(b.Make([=] { return TaggedSave(handle, 1, 16u << 20); }));
        ASSERT_TRUE(b.Make([=] {
            ORVANTIS_ext_SetStopCheck(&Stopped, nullptr);
            return TaggedParameters(handle, 2);
        }));
        ASSERT_TRUE(b.Make([=] { return TaggedParameters(handle, 3); }));
        Call& held = *b.calls[0];
        Call& stopped = *b.calls[1];
        Call& behind = *b.calls[2];
        if (c.close) {
            ORVANTIS_UnInit();
            for (Call* call : {&held, &stopped, &behind, b.transfer.get()}) {
                ASSERT_TRUE(call->Returned());
                EXPECT_EQ(call->Result(), 84);
            }
            continue;
        }
        gStopped = true;
        ASSERT_TRUE(stopped.Returned());
        EXPECT_EQ(stopped.Result(), 84);
        EXPECT_EQ(b.t.Answered(IMPORT_BATCH), 0) << "it ended while the batch ahead of it was still stored";
        b.t.Release();
        ASSERT_TRUE(held.Returned() && behind.Returned() && b.transfer->Returned());
        EXPECT_EQ(held.Result(), 1);
        EXPECT_EQ(behind.Result(), 1);
        EXPECT_EQ(b.t.Tags(), (std::vector<uint32_t>{1, 3})) << "the stopped call sent nothing";
        EXPECT_EQ(HandleOf(device), handle) << "the same session";
    }
}
