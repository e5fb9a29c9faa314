// The terminal library against the terminal simulator over loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "Harness.h"
#include "LinkFixture.h"
#include "common/TempDir.h"
#include "platform/orvantis/OrvantisCodec.h"
#include "platform/orvantis/Protocol.h"

using namespace orvtest;
namespace codec = orv::codec;

namespace {

// The local IPv4 addresses of this process's UDP sockets, from /proc.
std::vector<std::string> OwnUdpAddresses()
{
    std::set<std::string> inodes;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();  // "socket:[N]"
        if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> out;
    std::ifstream table("/proc/self/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (!inodes.count(inode)) continue;
        in_addr a{};
        a.s_addr = uint32_t(std::stoul(local.substr(0, 8), nullptr, 16));  // the address as stored
        out.push_back(::inet_ntoa(a));
    }
    return out;
}


TEST_F(LinkTest, StatusReportsFollowTerminalsAndUnInitDeliversEveryOffline)
{
    StartSim(3);
    auto& r = Recorder::Get();
    {
        std::lock_guard<std::mutex> lock(r.mu);
        std::vector<std::string> names;
        for (auto& s : r.status) names.push_back(s.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Terminal-01", "Terminal-02", "Terminal-03"}));
    }
    void* h2 = Centre(2);
    ASSERT_NE(h2, nullptr);
    sim_->Cmd("kill 2");
    ASSERT_TRUE(r.WaitFor([&] {
        return std::any_of(r.status.begin(), r.status.end(), [&](auto& s) { return s.status == 0 && s.handle == h2; });
    }));
    EXPECT_EQ(ORVANTIS_DelPerson(h2, 1, 1), 84) << "a handle is dead once its terminal went offline";
    // The terminal comes back with a new handle.
    ASSERT_TRUE(r.WaitFor([&] { return Online() == 3; }));
    EXPECT_NE(Centre(2), h2);

    sim_->Cmd("offline 1");  // terminal 1 stays away: no reconnect races the count below
    ASSERT_TRUE(r.WaitFor([&] { return Online() == 2; }));
    ASSERT_EQ(ORVANTIS_UnInit(), 1);
    size_t after;
    {
        std::lock_guard<std::mutex> lock(r.mu);
        EXPECT_EQ(Online(), 0) << "every online terminal got its offline report before UnInit returned";
        after = r.status.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::lock_guard<std::mutex> lock(r.mu);
    EXPECT_EQ(r.status.size(), after) << "no callback after UnInit";
}

TEST_F(LinkTest, LinkEndingDuringTheOnlineReportStillGetsItsOfflineReport)
{
    auto& r = Recorder::Get();
    r.onlineDelayMs = 800;
    sim_ = std::make_unique<Sim>(SimConfig(1, 10, port_));
    ASSERT_TRUE(sim_->Start());
    ASSERT_TRUE(r.WaitFor([&] { return r.status.size() == 1; }));
    ASSERT_EQ(ORVANTIS_UnInit(), 1);  // while the platform is still taking the terminal online
    std::lock_guard<std::mutex> lock(r.mu);
    ASSERT_EQ(r.status.size(), 2u);
    EXPECT_EQ(r.status[1].status, 0);
    EXPECT_EQ(r.status[1].handle, r.status[0].handle);
}

// A callback that does not return (a platform stuck in it) holds UnInit back only for the library's
// bound: UnInit returns 500 and says so, and once the callback has returned, a later UnInit finds every
// thread ended.
TEST_F(LinkTest, UnInitWaitsForACallbackThatDoesNotReturnOnlyForItsBound)
{
    StartSim(1);
    auto& r = Recorder::Get();
    {
        std::lock_guard<std::mutex> lock(r.mu);
        r.holdEvents = true;
    }
    sim_->Cmd("pass 1 stranger");
    ASSERT_TRUE(r.WaitFor([&] { return r.events.size() == 1; }));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ORVANTIS_UnInit(), 500);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("of the terminal library still run 10000 ms after the last one ended"), std::string::npos)
        << said;
    {
        std::lock_guard<std::mutex> lock(r.mu);
        r.holdEvents = false;
        r.cv.notify_all();
    }
    EXPECT_EQ(ORVANTIS_UnInit(), 1);
}

TEST_F(LinkTest, RefusedTerminalIsClosedWithoutOfflineReport)
{
    auto& r = Recorder::Get();
    r.refuseDeviceId = 1002;
    sim_ = std::make_unique<Sim>(SimConfig(2, 10, port_));
    ASSERT_TRUE(sim_->Start());
    // Terminal 2 is refused, closed, and tries again after its wait; terminal 1 is online.
    auto attempts = [&] {
        return std::count_if(r.status.begin(), r.status.end(), [](auto& s) { return s.deviceId == 1002; });
    };
    ASSERT_TRUE(r.WaitFor([&] {
        return attempts() >= 2 &&
               std::any_of(r.status.begin(), r.status.end(), [](auto& s) { return s.deviceId == 1001; });
    }));
    EXPECT_TRUE(sim_->WaitLog({"term=2", "type=HELLO", "result=-1"}));
    std::lock_guard<std::mutex> lock(r.mu);
    for (auto& s : r.status)
        if (s.deviceId == 1002) {
            EXPECT_EQ(s.status, 1) << "a refused terminal gets no offline report";
        }
}

TEST_F(LinkTest, PassAndSnapshotEventsArriveWithTheirPictures)
{
    StartSim(1);
    ASSERT_EQ(sim_->Cmd("enroll 1 id=7 name=Li kind=3 passes=5"), "enrolled");
    sim_->Cmd("pass 1 7 temp=36510 mask size=20480");
    sim_->Cmd("snap 1 temp=36501");
    sim_->Cmd("pass 1 stranger");
    auto& r = Recorder::Get();
    ASSERT_TRUE(r.WaitFor([&] { return r.events.size() == 3; }));
    std::lock_guard<std::mutex> lock(r.mu);
    const auto& pass = r.events[0];
    EXPECT_EQ(pass.event.size(), 580u);
    EXPECT_EQ(orv::le::GetI32(pass.event.data()), 0);
    _stRecordItem rec = codec::Decode<_stRecordItem>(pass.event.data() + 4);
    EXPECT_EQ(rec.stPersonItem.dwCustomizeID, 7u);
    EXPECT_EQ(orv::le::Get32(pass.event.data() + 4 + 364), 7u);
    EXPECT_EQ(rec.stPersonItem.dwEffectNumber, 4u) << "count-limited visitor: one pass used";
    EXPECT_EQ(rec.dwStatus, 1);
    EXPECT_EQ(rec.dwVerfyType, 1 + 256 + 512);
    EXPECT_EQ(rec.dwTemperature, 36510);
    EXPECT_EQ(rec.dwImageSize1, 20480u);
    ASSERT_EQ(pass.picture.size(), 20480u);
    EXPECT_EQ(pass.picture[0], 0xFF);
    EXPECT_EQ(pass.picture[1], 0xD8);

    const auto& snap = r.events[1];
    EXPECT_EQ(orv::le::GetI32(snap.event.data()), 1);
    _stSnapItem s = codec::Decode<_stSnapItem>(snap.event.data() + 4);
    EXPECT_EQ(s.dwTemperature, 36501);
    EXPECT_EQ(snap.picture.size(), s.dwImageSize);
    EXPECT_TRUE(std::all_of(snap.event.begin() + 68, snap.event.end(), [](uint8_t b) { return b == 0; }));

    _stRecordItem stranger = codec::Decode<_stRecordItem>(r.events[2].event.data() + 4);
    EXPECT_EQ(stranger.dwStatus, 2);
    EXPECT_STREQ(stranger.stPersonItem.szName, "Stranger");
    EXPECT_TRUE(sim_->WaitLog({"dir=in", "type=EVENT", "result=1"}));
}

TEST_F(LinkTest, ConsoleFaultCommandsReachTheLibrary)
{
    StartSim(1);
    auto& r = Recorder::Get();
    // Commands that take the terminal away, and what brings it back (nothing: it returns by itself).
    struct Case {
        const char* away;
        const char* back;
    } cases[] = {{"garbage 1", ""}, {"reboot 1", ""}, {"offline 1", "online 1"}};
    for (auto& c : cases) {
        size_t from = 0;
        {
            std::lock_guard<std::mutex> lock(r.mu);
            from = r.status.size();
        }
        sim_->Cmd(c.away);
        // The session ends; a terminal that comes back by itself may be online again before its old
        // session's end is reported.
        ASSERT_TRUE(r.WaitFor([&] { return ReportedSince(from, 0); })) << c.away;
        if (*c.back) sim_->Cmd(c.back);
        ASSERT_TRUE(r.WaitFor([&] { return ReportedSince(from, 1) && Online() == 1; })) << c.away;
        EXPECT_NE(Centre(1), nullptr) << c.away;
    }
    sim_->Cmd("delay 1 del 400");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ORVANTIS_DelPerson(Centre(1), 1, 1), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));
    sim_->Cmd("burst 1 6 100 snap");
    EXPECT_TRUE(r.WaitFor([&] { return r.events.size() == 6; })) << "six snapshots";
}

TEST_F(LinkTest, PersonCallsReturnTheTerminalsResults)
{
    StartSim(1, [](sim::Config& c) { c.capacity = 3; });
    void* h = Centre(1);
    auto pic = Jpeg(1000);
    auto add = [&](uint32_t id, uint32_t card = 0, int from = 0) {
        _stPersonItem p = MakePerson(id, int(pic.size()));
        p.dwMjCardFrom = from;
        p.dwMjCardNo = card;
        return ORVANTIS_AddPerson(h, &p, reinterpret_cast<const char*>(pic.data()));
    };
    EXPECT_EQ(add(1, 555, 2), 1);
    EXPECT_EQ(add(1), 16) << "customize id exists";
    EXPECT_EQ(add(2, 555, 1), 34) << "Wiegand card number in use";
    EXPECT_EQ(add(2, 555, 2), 35) << "IC card number in use";
    EXPECT_EQ(add(2), 1);
    EXPECT_EQ(add(3), 1);
    EXPECT_EQ(add(4), 12) << "list full";

    _stPersonItem unknown = MakePerson(9, int(pic.size()));
    EXPECT_EQ(ORVANTIS_EditPerson(h, &unknown, reinterpret_cast<const char*>(pic.data())), 2) << "unknown person";
    _stPersonItem p = MakePerson(2, 4);
    const char bad[4] = {'G', 'I', 'F', '8'};
    EXPECT_EQ(ORVANTIS_EditPerson(h, &p, bad), 9) << "not a face picture";
    p.dwPicSize = -1;
    EXPECT_EQ(ORVANTIS_AddPerson(h, &p, bad), 2);
    p.dwPicSize = 17 * 1024 * 1024;
    EXPECT_EQ(ORVANTIS_AddPerson(h, &p, bad), 2) << "over 16 MiB is refused without sending";

    sim_->Cmd("fail 1 add 33 1");
    EXPECT_EQ(add(5), 33);
    EXPECT_EQ(ORVANTIS_DelPerson(h, 3, 1), 1);
    EXPECT_EQ(ORVANTIS_BatchDelPerson(h, "1,2,77,", 3, 1), 1);
    EXPECT_TRUE(sim_->WaitLog({"type=BATCH_DEL_PERSON", "ids=1,2,77,", "count=3"}));
    EXPECT_NE(sim_->Cmd("dump 1 persons").find("persons 0"), std::string::npos);
}

TEST_F(LinkTest, ImportBatchesByTenMebibytes)
{
    // A batch is 10 MiB, which the terminal takes in silence: on a busy machine its answer may
    // come later than the other tests' time-outs allow (request_ms, and dead_ms for a link that
    // sends nothing), and nothing here waits for a time-out.
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=20000;dead_ms=60000"), 1);
    StartSim(1, [](sim::Config& c) { c.capacity = 30; });
    void* h = Centre(1);
    unsigned int freeCount = 0;
    EXPECT_EQ(ORVANTIS_ImportReqCount(h, &freeCount), 1);
    EXPECT_EQ(freeCount, 30u);
    sim_->Cmd("fail 1 import 12 1");  // the first batch fails as a whole
    auto pic = Jpeg(500000);
    for (uint32_t i = 1; i <= 25; ++i) {
        _stPersonItem p = MakePerson(i, int(pic.size()));
        int r = ORVANTIS_ImportPerson(h, &p, reinterpret_cast<const char*>(pic.data()));
        if (i == 21) {
            EXPECT_EQ(r, 12) << "call 21 settles persons 1-20";
            EXPECT_TRUE(sim_->WaitLog({"type=IMPORT_BATCH", "result=12"}));
            EXPECT_EQ(sim_->CountLog({"type=IMPORT_BATCH"}), 1) << "persons 1-20 went as one batch";
        } else {
            EXPECT_EQ(r, 1) << "person " << i;
        }
    }
    EXPECT_EQ(ORVANTIS_ImportEnd(h), 1);
    EXPECT_TRUE(sim_->WaitLog({"type=IMPORT_BATCH", "result=1", "count=5"}));
    EXPECT_NE(sim_->Cmd("dump 1 persons").find("persons 5"), std::string::npos);

    // A second import while one is open on the terminal answers "Importing".
    void* logon = Logon(1);
    _stPersonItem p = MakePerson(100, int(pic.size()));
    for (int i = 0; i < 21; ++i) ORVANTIS_ImportPerson(h, &p, reinterpret_cast<const char*>(pic.data()));
    ORVANTIS_ImportPerson(logon, &p, reinterpret_cast<const char*>(pic.data()));
    EXPECT_EQ(ORVANTIS_ImportEnd(logon), 11);
    EXPECT_EQ(ORVANTIS_ImportEnd(h), 1);
    sim_->Cmd("capacity 1 6");
    EXPECT_EQ(ORVANTIS_ImportReqCount(h, &freeCount), 12);
    // A terminal that accepts the last batch but refuses the end of the transfer: the end's answer.
    sim_->Cmd("capacity 1 100");
    sim_->Cmd("fail 1 importend 2 1");
    _stPersonItem last = MakePerson(200, int(pic.size()));
    EXPECT_EQ(ORVANTIS_ImportPerson(h, &last, reinterpret_cast<const char*>(pic.data())), 1);
    EXPECT_EQ(ORVANTIS_ImportEnd(h), 2);
    ORVANTIS_LogoffServer(logon);
}

// A terminal on a slow line: a request's answer time counts from when the terminal has its last
// byte, not while the line brings it (500 KB at 640 kbit/s: over six seconds, twice that time).
TEST_F(LinkTest, ARequestOnASlowLineHasItsWholeAnswerTimeOnceItCame)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=3000"), 1);
    StartSim(1, [](sim::Config& c) { c.lineKbit = 640; });
    void* h = Centre(1);
    auto pic = Jpeg(500000);
    _stPersonItem p = MakePerson(1, int(pic.size()));
    EXPECT_EQ(ORVANTIS_AddPerson(h, &p, reinterpret_cast<const char*>(pic.data())), 1);
    EXPECT_NE(sim_->Cmd("dump 1 persons").find("persons 1"), std::string::npos);
}

// The simulator's line acknowledges to the platform only what it brought the terminal, as a remote
// line does: a save smaller than a loopback receive buffer, on a line of 100 kbit/s (about five seconds
// of it, over twice the answer time), is not acknowledged whole while most of it is still on the line,
// so the platform waits for the terminal's answer and it is stored.
TEST_F(LinkTest, ASaveOnAVerySlowLineIsAcknowledgedAsTheLineBringsIt)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=2000"), 1);
    StartSim(1, [](sim::Config& c) { c.lineKbit = 100; });
    void* h = Centre(1);
    const auto pic = Jpeg(60000);
    _stPersonItem p = MakePerson(1, int(pic.size()));
    EXPECT_EQ(ORVANTIS_AddPerson(h, &p, reinterpret_cast<const char*>(pic.data())), 1);
    EXPECT_NE(sim_->Cmd("dump 1 persons").find("persons 1"), std::string::npos);
}

// A batch answered after its answer time is waited for (import_end_ms at most) before anything else
// goes to the terminal, counts as it answered, and the transfer goes on. A batch not answered within
// that wait either gives 500 and the terminal up: the person of that call and every later one are
// refused at once, and the end says so. The terminal holds the link's frames back meanwhile, so the
// link is given time too.
TEST_F(LinkTest, AnImportBatchAnsweredLateIsWaitedForAndOneNeverAnsweredEndsTheTransfer)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=2000;import_ms_per_mib=0;import_end_ms=20000;dead_ms=60000"), 1);
    StartSim(1, [](sim::Config& c) { c.capacity = 100; });
    void* h = Centre(1);
    auto pic = Jpeg(500000);
    // Batches the terminal took (a delayed one is logged when it is taken and when it is answered).
    auto batches = [&] {
        return sim_->CountLog({"type=IMPORT_BATCH"}) - sim_->CountLog({"type=IMPORT_BATCH", "result=delayed"});
    };
    // 45 persons: 1-20 the first batch, sent by call 21, 21-40 the second, sent by call 41, 41-45 the
    // end's. The results of calls 21 and 41 and of the end, and how many of the others gave 1 and 500.
    auto transfer = [&](uint32_t first) {
        std::vector<int> results;
        for (uint32_t id = first; id < first + 45; ++id) {
            _stPersonItem p = MakePerson(id, int(pic.size()));
            results.push_back(ORVANTIS_ImportPerson(h, &p, reinterpret_cast<const char*>(pic.data())));
        }
        results.push_back(ORVANTIS_ImportEnd(h));
        std::vector<int> out{results[20], results[40], results[45]};
        results.erase(results.begin() + 40);
        results.erase(results.begin() + 20);
        out.push_back(int(std::count(results.begin(), results.end() - 1, 1)));
        out.push_back(int(std::count(results.begin(), results.end() - 1, 500)));
        return out;
    };
    // Both batches of ImportPerson answered 1 s after their answer time.
    sim_->Cmd("delay 1 import 3000 2");
    EXPECT_EQ(transfer(1), (std::vector<int>{1, 1, 1, 43, 0})) << "each late answer waited for, then the next batch";
    EXPECT_NE(sim_->Cmd("dump 1 persons").find("persons 45"), std::string::npos);
    EXPECT_EQ(batches(), 3);

    // A terminal that never answers: given up once the wait runs out.
    ASSERT_EQ(ORVANTIS_ext_SetOptions("import_end_ms=500"), 1);
    sim_->Cmd("silent 1 import");
    EXPECT_EQ(transfer(100), (std::vector<int>{500, 500, 500, 20, 23})) << "persons 1-20 queued, the rest refused";
    EXPECT_NE(sim_->Cmd("dump 1 persons").find("persons 45"), std::string::npos);
    EXPECT_EQ(batches(), 4) << "one batch went";

    // The next transfer starts afresh.
    sim_->Cmd("clear 1");
    const std::vector<uint8_t> small = Jpeg(2000);
    _stPersonItem p = MakePerson(200, int(small.size()));
    EXPECT_EQ(ORVANTIS_ImportPerson(h, &p, reinterpret_cast<const char*>(small.data())), 1);
    EXPECT_EQ(ORVANTIS_ImportEnd(h), 1);
    EXPECT_NE(sim_->Cmd("dump 1 persons").find("persons 46"), std::string::npos);
}

// A transfer whose thread is stopped while the terminal owes the answer to a batch it has whole (the
// stop comes as the terminal takes the batch and holds its answer back 3 s): the call that closed the
// batch waits for that answer within the batch's answer time and returns it, its own person not sent,
// and the end closes the transfer with the terminal's own answer. The link goes on.
TEST_F(LinkTest, AStoppedTransferWaitsForTheAnswerOfABatchTheTerminalHasWhole)
{
    StartSim(1, [](sim::Config& c) { c.capacity = 100; });
    void* h = Centre(1);
    auto pic = Jpeg(500000);
    sim_->Cmd("delay 1 import 3000 1");
    const OrvantisStopCheck batchTaken = [](void* sim) {
        return static_cast<Sim*>(sim)->CountLog({"type=IMPORT_BATCH", "result=delayed"}) > 0 ? 1 : 0;
    };
    ORVANTIS_ext_SetStopCheck(batchTaken, sim_.get());
    std::vector<int> results;
    for (uint32_t id = 1; id <= 25 && !batchTaken(sim_.get()); ++id) {
        _stPersonItem p = MakePerson(id, int(pic.size()));
        results.push_back(ORVANTIS_ImportPerson(h, &p, reinterpret_cast<const char*>(pic.data())));
    }
    const int end = ORVANTIS_ImportEnd(h);
    ORVANTIS_ext_SetStopCheck(nullptr, nullptr);
    ASSERT_EQ(results.size(), 21u) << "call 21 closed the batch of 1-20";
    EXPECT_EQ(std::count(results.begin(), results.end(), 1), 21) << "the batch counted as it was answered";
    EXPECT_EQ(end, 1);
    EXPECT_NE(sim_->Cmd("dump 1 persons").find("persons 20"), std::string::npos) << "person 21 not sent";
    EXPECT_EQ(sim_->CountLog({"type=IMPORT_END", "result=1"}), 1);
    EXPECT_EQ(Centre(1), h) << "the same session";
}

TEST_F(LinkTest, SearchAndPagedReadsOfEveryType)
{
    StartSim(1);
    void* h = Centre(1);
    sim_->Cmd("enroll 1 id=1");
    sim_->Cmd("enroll 1 id=2");
    ASSERT_EQ(sim_->Cmd("history 1 18 30 2024-03-01 2024-03-02"), "history 30");
    sim_->Cmd("history 1 20 12 2024-03-01 2024-03-02");
    auto& r = Recorder::Get();
    // The enrolment reports no search asked for: one person each, record and photo, as a person
    // search delivers them.
    ASSERT_TRUE(r.WaitFor([&] { return r.data.size() == 2; }));
    {
        std::lock_guard<std::mutex> lock(r.mu);
        for (size_t i = 0; i < 2; ++i) {
            const DataReport& d = r.data[i];
            EXPECT_EQ(d.type, 0);
            ASSERT_GE(d.data.size(), sizeof(_stPersonItem));
            EXPECT_EQ(orv::le::Get32(d.data.data() + offsetof(_stPersonItem, dwCustomizeID)), i + 1);
            EXPECT_EQ(d.data.size(), sizeof(_stPersonItem) + orv::le::Get32(d.data.data() + offsetof(_stPersonItem, dwPicSize)));
        }
    }
    // Searches March 2024 from day `from` to day `to`.
    auto search = [&](int type, int from, int to, _stSearchAllResult& res) {
        _stSearchAllCond c{};
        c.nType = type;
        c.stBeginTime = {2024, 3, uint8_t(from), 0, 0, 0, 0};
        c.stEndTime = {2024, 3, uint8_t(to), 0, 23, 59, 59};
        c.nParam60 = 2, c.nParam68 = 200;
        std::memset(&res, 0, sizeof res);
        return ORVANTIS_SearchAll(h, &c, &res);
    };
    struct Case {
        int type, page;
        size_t itemBytes;  // without pictures
    } cases[] = {{18, 5120, 576}, {19, 8, 576}, {20, 10, 64}};
    for (auto& k : cases) {
        r.Reset();
        _stSearchAllResult res;
        ASSERT_EQ(search(k.type, 1, 2, res), 1) << k.type;
        int total = k.type == 20 ? 12 : 30;
        EXPECT_EQ(res.nCount, total);
        for (int first = 0; first < total; first += k.page) {
            _stReadDataItemReq q{res.dwSearchID, res.dwSearchWord, uint32_t(first),
                                 uint32_t(std::min(k.page, total - first)), {}};
            ASSERT_EQ(ORVANTIS_ReadDataItem(h, &q), 1);
        }
        int pages = (total + k.page - 1) / k.page;
        ASSERT_TRUE(r.WaitFor([&] { return int(r.data.size()) == pages; })) << k.type;
        std::lock_guard<std::mutex> lock(r.mu);
        int items = 0;
        for (auto& d : r.data) {
            EXPECT_EQ(d.type, k.type);
            for (size_t off = 0; off < d.data.size(); ++items) {
                const uint8_t* it = d.data.data() + off;
                size_t extra = k.type == 20 ? orv::le::Get32(it + 16)
                                            : size_t(orv::le::Get32(it + 540)) + orv::le::Get32(it + 544);
                if (k.type == 18) {
                    EXPECT_EQ(extra, 0u) << "type 18 carries no pictures";
                }
                if (k.type == 19) {
                    EXPECT_GT(orv::le::Get32(it + 544), 0u) << "type 19 carries the photo";
                }
                off += k.itemBytes + extra;
            }
        }
        EXPECT_EQ(items, total);
        _stReadDataItemReq over{res.dwSearchID, res.dwSearchWord, 0, uint32_t(k.page + 1), {}};
        EXPECT_EQ(ORVANTIS_ReadDataItem(h, &over), 2) << "count above the page limit";
    }
    r.Reset();
    _stSearchAllResult res;
    _stSearchAllResult empty{};
    EXPECT_EQ(search(18, 3, 31, empty), 2) << "nothing recorded in that range";
    EXPECT_EQ(empty.nCount, 0);
    ASSERT_EQ(search(18, 2, 2, res), 1);
    EXPECT_EQ(res.nCount, 1) << "only the last record lies on the 2nd";
    _stReadDataItemReq wrong{res.dwSearchID, res.dwSearchWord + 1, 0, 1, {}};
    EXPECT_EQ(ORVANTIS_ReadDataItem(h, &wrong), 2);
    _stReadDataItemReq beyond{res.dwSearchID, res.dwSearchWord, 1000, 5, {}};
    EXPECT_EQ(ORVANTIS_ReadDataItem(h, &beyond), 1);
    ASSERT_TRUE(r.WaitFor([&] { return r.data.size() == 1; }));
    EXPECT_TRUE(r.data[0].data.empty()) << "a page beyond the count is empty";

    // Persons: one callback per person, record followed by its photo.
    r.Reset();
    _stSearchAllCond pc{};
    pc.nType = 0;
    pc.stBeginTime = {2000, 1, 1, 0, 0, 0, 0};
    pc.stEndTime = {2100, 1, 1, 0, 0, 0, 0};
    pc.nSearchFlag = 2;
    ASSERT_EQ(ORVANTIS_SearchAll(h, &pc, &res), 1);
    EXPECT_EQ(res.nCount, 2);
    _stReadDataItemReq q{res.dwSearchID, res.dwSearchWord, 0, 2, {}};
    ASSERT_EQ(ORVANTIS_ReadDataItem(h, &q), 1);
    ASSERT_TRUE(r.WaitFor([&] { return r.data.size() == 2; }));
    std::lock_guard<std::mutex> lock(r.mu);
    for (auto& d : r.data) {
        EXPECT_EQ(d.type, 0);
        ASSERT_GE(d.data.size(), 512u);
        EXPECT_EQ(d.data.size(), 512u + orv::le::Get32(d.data.data() + 328));
    }
}

TEST_F(LinkTest, EveryCommandCodeReadsAndWritesItsBlock)
{
    StartSim(1);
    void* h = Logon(1);
    ASSERT_NE(h, nullptr);
    const int pairs[][2] = {{5, 6}, {8, 9}, {16, 17}, {18, 19}, {20, 21}, {22, 23}, {24, 25}, {26, 27}, {28, 29}};
    for (auto [get, set] : pairs) {
        std::vector<uint8_t> block(512, 0);
        int size = ServerConfigBlockSize(get);
        ASSERT_EQ(ORVANTIS_GetServerConfig(h, get, block.data(), &size), 1) << get;
        EXPECT_EQ(size, ServerConfigBlockSize(get)) << get;
        if (get == 26) continue;  // the clock moves; set 27 is checked below
        if (get == 22 || get == 28) continue;  // address and centre changes restart the link: below
        block[36] ^= 0x5A;  // a byte every block sends, reserved or not
        int setSize = set == 21 ? size : ServerConfigBlockSize(set);
        ASSERT_EQ(ORVANTIS_SetServerConfig(h, set, block.data(), setSize), 1) << set;
        std::vector<uint8_t> again(512, 0);
        int size2 = ServerConfigBlockSize(get);
        ASSERT_EQ(ORVANTIS_GetServerConfig(h, get, again.data(), &size2), 1);
        EXPECT_EQ(again[36], block[36]) << "get " << get << " returns what set " << set << " wrote";
        EXPECT_EQ(ORVANTIS_SetServerConfig(h, set, block.data(), setSize + 4), 2) << "wrong size for " << set;
    }
    // A capacity smaller than the block: the library copies what fits and reports the size.
    uint8_t small[8] = {};
    int size = 8;
    EXPECT_EQ(ORVANTIS_GetServerConfig(h, 16, small, &size), 1);
    EXPECT_EQ(size, 128);
    EXPECT_EQ(small[0], 80) << "list threshold default";
    // The clock: set 27 moves the terminal's clock.
    _stDateTime t{2030, 6, 15, 0, 12, 30, 0};
    ASSERT_EQ(ORVANTIS_SetServerConfig(h, 27, &t, 8), 1);
    _stDateTime back{};
    size = 8;
    ASSERT_EQ(ORVANTIS_GetServerConfig(h, 26, &back, &size), 1);
    EXPECT_EQ(back.wYear, 2030);
    EXPECT_EQ(back.byDay, 15);
    EXPECT_EQ(back.byWeek, 6) << "2030-06-15 is a Saturday";
    // Command 30 with its 40-byte block, the dump shows the bytes received.
    _stFactoryDefaultParam fd{};
    fd.byGroup[FD_NOTIFY_SOUND] = 1;
    EXPECT_EQ(ORVANTIS_SetServerConfig(h, 30, &fd, 40), 1);
    EXPECT_NE(sim_->Cmd("dump 1 last-set").find("set30 0001000000"), std::string::npos);
    EXPECT_EQ(ORVANTIS_SetServerConfig(h, 99, nullptr, 0), 2) << "unknown command";
    EXPECT_EQ(ORVANTIS_SetServerConfig(h, 31, nullptr, 0), 1) << "reboot";
    EXPECT_TRUE(sim_->WaitLog({"type=BYE", "result=1"}));
    // The reboot also ends the logon link: the handle goes stale.
    uint8_t verify[128] = {};
    int r = 1;
    for (int i = 0; i < 40 && r != 84; ++i) {
        size = 128;
        r = ORVANTIS_GetServerConfig(h, 16, verify, &size);
        if (r != 84) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(r, 84);
    EXPECT_EQ(ORVANTIS_SetServerConfig(h, 17, verify, 128), 84);
}

TEST_F(LinkTest, CentreChangeMovesTheTerminal)
{
    StartSim(1);
    void* h = Logon(1);
    _stCenterParam c{};
    int size = 256;
    ASSERT_EQ(ORVANTIS_GetServerConfig(h, 28, &c, &size), 1);
    EXPECT_EQ(c.dwPort, port_);
    EXPECT_STREQ(c.szUserName, "kelvo");
    void* before = Centre(1);
    ASSERT_EQ(ORVANTIS_SetServerConfig(h, 29, &c, 256), 1);  // same centre: the terminal reconnects
    auto& r = Recorder::Get();
    ASSERT_TRUE(r.WaitFor([&] { return r.status.size() >= 3; }));
    ASSERT_TRUE(r.WaitFor([&] { return Online() == 1; }));
    EXPECT_NE(Centre(1), before);
    ORVANTIS_LogoffServer(h);
}

TEST_F(LinkTest, LogonOutcomesAndHandleChecks)
{
    StartSim(1);
    void* h = nullptr;
    EXPECT_EQ(ORVANTIS_LogonServer(Ip(10).c_str(), 9876, "kelvo", "wrong", &h), 106);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ORVANTIS_LogonServer(Ip(200).c_str(), 9876, "kelvo", "kelvo", &h), 105) << "nothing listening";
    sim_->Cmd("silent 1 logon");
    EXPECT_EQ(ORVANTIS_LogonServer(Ip(10).c_str(), 9876, "kelvo", "kelvo", &h), 500);
    sim_->Cmd("clear 1");
    h = Logon(1);
    ASSERT_NE(h, nullptr);
    sim_->Cmd("silent 1 get16");
    int size = 128;
    uint8_t block[128];
    EXPECT_EQ(ORVANTIS_GetServerConfig(h, 16, block, &size), 500) << "no answer";
    EXPECT_EQ(ORVANTIS_LogoffServer(h), 1);

    // Never issued, logged off and disconnected handles.
    void* never = reinterpret_cast<void*>(uintptr_t(0xDEAD0000));
    for (void* bad : {never, h}) {
        EXPECT_EQ(ORVANTIS_GetServerConfig(bad, 16, block, &size), 84);
        EXPECT_EQ(ORVANTIS_SetServerConfig(bad, 17, block, 128), 84);
        EXPECT_EQ(ORVANTIS_DelPerson(bad, 1, 1), 84);
        EXPECT_EQ(ORVANTIS_ImportEnd(bad), 84);
        EXPECT_EQ(ORVANTIS_ReadDataItem(bad, block), 84);
        EXPECT_EQ(ORVANTIS_PlayBackStop(bad), 84);
        EXPECT_EQ(ORVANTIS_FileUpGrade(bad, 0, "/nonexistent"), 502);
        EXPECT_EQ(ORVANTIS_LogoffServer(bad), 2);
    }
    void* lost = Logon(1);
    sim_->Cmd("drop 1 get18");
    size = 64;
    EXPECT_EQ(ORVANTIS_GetServerConfig(lost, 18, block, &size), 84) << "connection lost during the call";
    EXPECT_EQ(ORVANTIS_GetServerConfig(lost, 16, block, &size), 84);
}

TEST_F(LinkTest, DiscoveryAnswersOncePerTerminalOnTheCallingThread)
{
    StartSim(3, [](sim::Config& c) { c.discoveryRepeat = 2; });
    static std::vector<std::string> found;
    static std::vector<std::thread::id> threads;
    static std::vector<int> valid;
    static std::vector<std::string> udp;
    found.clear(), threads.clear(), valid.clear(), udp.clear();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ORVANTIS_SearchAllServer(600, [](int type, const char* name, const char* ip, const unsigned char* mac,
                                               const char*, const char*, int, int id, const char*, int, int, void*,
                                               int v) {
                  char m[32];
                  std::snprintf(m, sizeof m, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
                  found.push_back(std::string(name) + " " + ip + " " + m + " " + std::to_string(id) + " " +
                                  std::to_string(type));
                  threads.push_back(std::this_thread::get_id());
                  valid.push_back(v);
                  udp = OwnUdpAddresses();  // the probe's socket is open while answers arrive
                  return 0;
              }),
              1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(550));
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found.size(), 3u) << "one answer per MAC although every terminal answered twice";
    EXPECT_EQ(found[0], "Terminal-01 " + Ip(10) + " 02-4F-56-00-00-01 1001 1");
    for (auto& t : threads) EXPECT_EQ(t, std::this_thread::get_id());
    for (int v : valid) EXPECT_EQ(v, 1);
    // Probing loopback targets binds loopback only: nothing of the test listens on the network.
    EXPECT_GE(udp.size(), 2u) << "the probe and the responder";
    for (const std::string& a : udp) EXPECT_EQ(a.rfind("127.", 0), 0u) << a;
}

TEST_F(LinkTest, UpgradeReportsProgressAndOutcome)
{
    StartSim(1);
    TempDir dir;
    std::string fw = dir.Write("fw.swx", std::string(200000, 'F'));
    std::string empty = dir.Write("empty.swx", "");
    auto& r = Recorder::Get();
    void* h = Logon(1);
    ASSERT_EQ(ORVANTIS_FileUpGrade(h, 0, fw.c_str()), 1);
    EXPECT_EQ(ORVANTIS_FileUpGrade(h, 0, fw.c_str()), 502) << "one upgrade at a time";
    ASSERT_TRUE(r.WaitFor([&] { return !r.upgrade.empty() && r.upgrade.back() != 109; }));
    {
        std::lock_guard<std::mutex> lock(r.mu);
        EXPECT_EQ(r.upgrade, (std::vector<int>{109, 109, 109, 103}));
    }
    EXPECT_TRUE(sim_->WaitLog({"type=UPGRADE_MSG", "result=103", "bytes=200000"}));
    // The terminal reboots after a successful upgrade; log on again once it is back.
    ASSERT_TRUE(sim_->WaitLog({"type=OFFLINE"}));
    ASSERT_TRUE(r.WaitFor([&] { return Online() == 1; }));
    struct Case {
        std::string path;
        int code;
    } cases[] = {{empty, 100}, {dir.File("missing.swx"), 108}};
    for (auto& c : cases) {
        r.Reset();
        void* h2 = nullptr;
        for (int i = 0; i < 20 && ORVANTIS_LogonServer(Ip(10).c_str(), 9876, "kelvo", "kelvo", &h2) != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_NE(h2, nullptr);
        ASSERT_EQ(ORVANTIS_FileUpGrade(h2, 0, c.path.c_str()), 1);
        ASSERT_TRUE(r.WaitFor([&] { return !r.upgrade.empty(); }));
        std::lock_guard<std::mutex> lock(r.mu);
        EXPECT_EQ(r.upgrade, std::vector<int>{c.code}) << c.path;
        ORVANTIS_LogoffServer(h2);
    }
}

TEST_F(LinkTest, RecordedVideoSearchAndPlayback)
{
    StartSim(1);
    void* h = Centre(1);
    auto& r = Recorder::Get();
    _stRecFileQuery q{};
    q.stBeginTime = {2024, 5, 1, 0, 0, 0, 0};
    q.stEndTime = {2024, 5, 2, 0, 23, 59, 59};
    ASSERT_EQ(ORVANTIS_SearchRecFile(h, &q, 0), 1);
    {
        std::lock_guard<std::mutex> lock(r.mu);
        ASSERT_EQ(r.fileLists.size(), 1u) << "the list callback ran before the call returned";
        ASSERT_EQ(r.fileLists[0].size(), 2 * sizeof(_stRecFileItem));
        _stRecFileItem day2 = codec::Decode<_stRecFileItem>(r.fileLists[0].data() + sizeof(_stRecFileItem));
        EXPECT_EQ(day2.byDay, 2);
        EXPECT_EQ(day2.byMap[30 * 8], 17);
        EXPECT_EQ(day2.byMap[30 * 12], 0);
        EXPECT_EQ(day2.byMap[30 * 17 + 29], 17);
    }
    // A terminal that never answers: the search gives up with 500, once its whole time-out
    // (recsearch_ms=1500) has passed, never sooner.
    sim_->Cmd("silent 1 recsearch");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ORVANTIS_SearchRecFile(h, &q, 0), 500);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));

    _stPlayBackRequest pb{};
    pb.dwValue = 6021;
    pb.stBeginTime = {2024, 5, 2, 0, 8, 0, 0};
    pb.stEndTime = {2024, 5, 2, 0, 9, 0, 0};
    ASSERT_EQ(ORVANTIS_PlayBackByTime(h, &pb, 0), 1);
    ASSERT_TRUE(r.WaitFor([&] { return r.frames.size() >= 3; }));
    {
        std::lock_guard<std::mutex> lock(r.mu);
        const auto& f = r.frames[0];
        _stStreamBlock b = codec::Decode<_stStreamBlock>(f.data());
        EXPECT_EQ(b.wFlags, 0);
        EXPECT_EQ(b.byMarker, 1);
        EXPECT_EQ(b.byKind, 11);
        EXPECT_EQ(f.size(), 12 + b.dwLength);
        EXPECT_EQ(f[12], 0xFF);
        EXPECT_EQ(f[13], 0xD8);
    }
    EXPECT_EQ(ORVANTIS_PlayBackControl(h, 1, 0), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    size_t paused = r.frames.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(r.frames.size(), paused) << "no frames while paused";
    EXPECT_EQ(ORVANTIS_PlayBackControl(h, 0, 0), 1);
    EXPECT_EQ(ORVANTIS_PlayBackControl(h, 4, 8), 1);
    EXPECT_TRUE(sim_->WaitLog({"type=PLAYBACK_CONTROL", "code=4", "value=8"}));
    // The most negative speed plays as the slowest one (no overflow; the sanitized build checks).
    EXPECT_EQ(ORVANTIS_PlayBackControl(h, 3, INT32_MIN), 1);
    EXPECT_TRUE(sim_->WaitLog({"type=PLAYBACK_CONTROL", "code=3", "value=-2147483648"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(ORVANTIS_PlayBackStop(h), 1);
    EXPECT_TRUE(sim_->WaitLog({"type=REC_FRAME", "frames="}));
}

// An Init that cannot listen fails and tells the system's reason, whatever step failed; one refused
// because the link runs already tells none.
TEST(LinkInit, PortInUseFailsAndUnInitWithoutInitIsHarmless)
{
    EXPECT_EQ(ORVANTIS_UnInit(), 1);
    int port = 0;
    int fd = orv::proto::Listen(Ip(1), 0, &port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ORVANTIS_Init(port, nullptr, nullptr, Ip(1).c_str()), 2);
    EXPECT_EQ(ORVANTIS_ext_ListenError(), EADDRINUSE);
    ::close(fd);
    EXPECT_EQ(ORVANTIS_Init(70000, nullptr, nullptr, Ip(1).c_str()), 2);
    EXPECT_EQ(ORVANTIS_ext_ListenError(), EINVAL);
    EXPECT_EQ(ORVANTIS_Init(0, nullptr, nullptr, "no address"), 2);
    EXPECT_EQ(ORVANTIS_ext_ListenError(), EINVAL);
    ASSERT_EQ(ORVANTIS_Init(0, nullptr, nullptr, Ip(1).c_str()), 1);
    EXPECT_EQ(ORVANTIS_ext_ListenError(), 0);
    EXPECT_EQ(ORVANTIS_Init(0, nullptr, nullptr, Ip(1).c_str()), 2);
    EXPECT_EQ(ORVANTIS_ext_ListenError(), 0) << "it runs already";
    EXPECT_EQ(ORVANTIS_UnInit(), 1);

    // The listening socket is the last descriptor the process may open: the link's own wake-up
    // descriptor cannot be made (in a child, so that the limit stays there).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int lowest = ::open("/dev/null", O_RDONLY);  // the lowest free descriptor
        if (lowest < 0) _exit(10);
        ::close(lowest);
        const rlimit limit{rlim_t(lowest) + 1, rlim_t(lowest) + 1};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(11);
        if (ORVANTIS_Init(0, nullptr, nullptr, Ip(1).c_str()) != 2) _exit(12);
        _exit(ORVANTIS_ext_ListenError() == EMFILE ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child's status " << status;
    EXPECT_EQ(ORVANTIS_ext_SetOptions("no_such_option=1"), 2);
}

}  // namespace
