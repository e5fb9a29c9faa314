// The terminal simulator as the platform meets it: what it keeps across a restart, its events kept until
// stored, its threads, its coming back to the centre and saying why it is not online, its console's
// words and the files they name, its heartbeat while busy, a jam it makes of its own link, and its slow
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Harness.h"
#include "LinkFixture.h"
#include "common/TempDir.h"
#include "platform/orvantis/OrvantisCodec.h"
#include "platform/orvantis/Protocol.h"
#include "tools/terminal-sim/Line.h"

using namespace orvtest;
namespace codec = orv::codec;

namespace {

TEST_F(LinkTest, StateFolderKeepsPersonsAndHistoryAcrossARestart)
{
    TempDir dir;
    std::string state = dir.File("state");
    auto tune = [&](sim::Config& c) { c.stateDir = state; };
    std::vector<uint8_t> photo = Jpeg(3000, 0x42);
    std::string photoFile = dir.Write("face.jpg", std::string(photo.begin(), photo.end()));
    std::string person = dir.Write("person.json", R"({"dwCustomizeID": 42, "szName": "\u5f20\u4e09", "card": 778899,
                                                     "stBirthday": "1965-04-03", "bUserValidList": 3, "dwEffectNumber": 5})");
    StartSim(1, tune);
    ASSERT_EQ(sim_->Cmd("enroll 1 " + person + " " + photoFile), "enrolled");
    ASSERT_EQ(sim_->Cmd("pass 1 42"), "pass sent");
    ASSERT_EQ(sim_->Cmd("history 1 20 3 2024-03-01 2024-03-02"), "history 3");
    auto& r = Recorder::Get();
    sim_.reset();
    ASSERT_TRUE(r.WaitFor([&] { return Online() == 0; }));
    r.Reset();

    StartSim(1, tune);
    EXPECT_TRUE(sim_->WaitLog({"type=STATE", "result=loaded", "persons=1", "events=4"}));
    void* h = Centre(1);
    // Pulls everything of one type; the pages as the search callback got them.
    auto pull = [&](int type, int count) {
        r.Reset();
        _stSearchAllCond c{};
        c.nType = type;
        c.stBeginTime = {2000, 1, 1, 0, 0, 0, 0};
        c.stEndTime = {2099, 12, 31, 0, 23, 59, 59};
        _stSearchAllResult res{};
        EXPECT_EQ(ORVANTIS_SearchAll(h, &c, &res), 1) << type;
        EXPECT_EQ(res.nCount, count) << type;
        _stReadDataItemReq q{res.dwSearchID, res.dwSearchWord, 0, uint32_t(count), {}};
        EXPECT_EQ(ORVANTIS_ReadDataItem(h, &q), 1);
        EXPECT_TRUE(r.WaitFor([&] { return r.data.size() == (type == 0 ? size_t(count) : 1u); })) << type;
        std::lock_guard<std::mutex> lock(r.mu);
        return r.data;
    };
    auto persons = pull(0, 1);
    ASSERT_EQ(persons.size(), 1u);
    ASSERT_EQ(persons[0].data.size(), 512 + photo.size());
    _stPersonItem p = codec::Decode<_stPersonItem>(persons[0].data.data());
    EXPECT_STREQ(p.szName, "\xD5\xC5\xC8\xFD") << "UTF-8 of the file, CP936 in the record";
    EXPECT_EQ(p.dwMjCardNo, 778899u);
    EXPECT_STREQ(p.szRFIDCard, "778899");
    EXPECT_EQ(p.stBirthday.wYear, 1965);
    EXPECT_EQ(p.dwEffectNumber, 4u) << "the count-limited pass used one";
    EXPECT_TRUE(std::equal(photo.begin(), photo.end(), persons[0].data.begin() + 512));
    auto passes = pull(19, 1);
    ASSERT_EQ(passes.size(), 1u);
    _stRecordItem rec = codec::Decode<_stRecordItem>(passes[0].data.data());
    EXPECT_EQ(rec.stPersonItem.dwCustomizeID, 42u);
    EXPECT_EQ(rec.dwImageSize2, photo.size()) << "the registered photo as picture 2";
    EXPECT_EQ(passes[0].data.size(), 576 + rec.dwImageSize1 + rec.dwImageSize2);
    EXPECT_EQ(pull(20, 3).size(), 1u);

    // A damaged state file is refused with its reason; the simulator does not start.
    sim_.reset();
    std::string file = state + "/terminal-01.state";
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 32u);
    auto resealed = [](std::vector<uint8_t> b) {
        orv::le::Put32(&b[b.size() - 4], orv::proto::Crc32(b.data(), b.size() - 4));
        return b;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 9), badMagic = good, longPicture = good;
    badMagic[0] = 'X';
    orv::le::Put32(&longPicture[16], 0x7FFFFFF0);  // the first picture's length, checksum made right
    struct Case {
        const char* reason;
        std::vector<uint8_t> bytes;
    } cases[] = {{"checksum", truncated}, {"not-a-state-file", badMagic}, {"picture-length", resealed(longPicture)}};
    for (auto& k : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(k.bytes.data()), std::streamsize(k.bytes.size()));
        sim::Config c = SimConfig(1, 10, port_);
        tune(c);
        Sim broken(c);
        EXPECT_FALSE(broken.Start()) << k.reason;
        EXPECT_TRUE(broken.WaitLog({"error=state-refused", std::string("reason=") + k.reason}, 100)) << k.reason;
    }
}

TEST_F(LinkTest, TheTerminalKeepsAnEventUntilTheCentreStoresIt)
{
    StartSim(1, [](sim::Config& c) { c.resendMs = 200; });
    auto& r = Recorder::Get();
    // "Not stored" twice: the same snapshot comes again until it is stored, then never again.
    {
        std::lock_guard<std::mutex> lock(r.mu);
        r.eventAnswers = {ORV_EVENT_NOT_STORED, ORV_EVENT_NOT_STORED};
    }
    ASSERT_EQ(sim_->Cmd("snap 1 temp=36501"), "snap sent");
    ASSERT_TRUE(r.WaitFor([&] { return r.events.size() == 3; }));
    ASSERT_TRUE(sim_->WaitLog({"dir=in", "type=EVENT", "result=1"}));
    EXPECT_EQ(sim_->CountLog({"dir=out", "type=EVENT", "result=resent"}), 2);
    EXPECT_FALSE(r.WaitFor([&] { return r.events.size() > 3; }, 600)) << "stored: not sent again";
    {
        std::lock_guard<std::mutex> lock(r.mu);
        EXPECT_EQ(r.events[0].event, r.events[2].event);
    }
    // Taken while offline: kept, and sent once the terminal is back.
    sim_->Cmd("offline 1");
    ASSERT_TRUE(sim_->WaitLog({"term=1 ", "type=OFFLINE"}));  // the terminal knows it is offline
    EXPECT_EQ(sim_->Cmd("pass 1 stranger"), "pass stored");
    EXPECT_EQ(sim_->Cmd("snap 1"), "snap stored");
    sim_->Cmd("online 1");
    ASSERT_TRUE(r.WaitFor([&] { return r.events.size() == 5; })) << r.events.size();
    std::lock_guard<std::mutex> lock(r.mu);
    EXPECT_EQ(orv::le::GetI32(r.events[3].event.data()), kEventPass);
    EXPECT_EQ(orv::le::GetI32(r.events[4].event.data()), kEventSnap);
}

TEST_F(LinkTest, FinishedConnectionsGiveTheirThreadsBackAndEveryReadHasADeadline)
{
    StartSim(1, [](sim::Config& c) { c.frameMs = 500; });
    // Forty logons one after the other: each connection's thread is joined once it has ended, so
    // its stack does not stay mapped until the simulator stops.
    ORVANTIS_LogoffServer(Logon(1));
    const long before = ProcStatus("VmSize");
    for (int i = 0; i < 40; ++i) {
        void* h = Logon(1);
        ASSERT_NE(h, nullptr);
        ORVANTIS_LogoffServer(h);
    }
    EXPECT_LT(ProcStatus("VmSize") - before, 100 * 1024) << "KiB of address space kept by 40 ended connections";

    // A frame that never arrives whole ends its connection.
    orv::proto::Link link(orv::proto::Connect(Ip(10), 9876, 2000));
    orv::proto::Frame f;
    ASSERT_EQ(link.Read(f, 3000), orv::proto::Link::ReadResult::Ok);
    ASSERT_EQ(f.type, orv::proto::CHALLENGE);
    orv::proto::Builder header;
    header.Bytes(orv::proto::kMagic, 4).U16(orv::proto::ADD_PERSON).U16(0).U32(3).U32(1u << 20).Zeros(100);
    ASSERT_TRUE(link.SendRaw(header.Take()));
    EXPECT_EQ(link.Read(f, 3000), orv::proto::Link::ReadResult::Closed);
}

TEST_F(LinkTest, TerminalsComeBackWithinFiveSecondsOfTheCentre)
{
    // The simulator's own back-off, not the tests' short one.
    StartSim(1, [](sim::Config& c) {
        c.backoffMs = sim::Config{}.backoffMs;
        c.backoffMaxMs = sim::Config{}.backoffMaxMs;
    });
    auto& r = Recorder::Get();
    ORVANTIS_UnInit();
    // Attempts at about 1, 3, 7 and 12 s once the back-off stops at 5 s (beyond 7: 15, 31, ... at 30).
    std::this_thread::sleep_for(std::chrono::seconds(8));
    r.Reset();
    ASSERT_EQ(ORVANTIS_Init(port_, StatusCb(), EventCb(), Ip(1).c_str()), 1);
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(r.WaitFor([&] { return Online() == 1; }, 7000));
    EXPECT_LT(std::chrono::steady_clock::now() - back, std::chrono::milliseconds(5500));
}

// A terminal kept from its centre says why in words, once for each change of state and not for each
// attempt; the console's list shows where each terminal stands.
TEST_F(LinkTest, ATerminalSaysWhyItIsNotOnlineOncePerChange)
{
    auto countAtLeast = [](Sim& s, const std::vector<std::string>& parts, int n) {
        WaitFor([&] { return s.CountLog(parts) >= n; });
        return s.CountLog(parts);
    };
    const std::string centre = Ip(1) + ":" + std::to_string(port_);
    const std::vector<std::string> refused = {"term=1 ", "type=CENTRE", "result=refused centre=" + centre +
                                              " -- the centre " + centre + " refused the terminal: its account kelvo"};
    {
        auto c = SimConfig(1, 41, port_);
        c.discoveryPort = 0;
        c.password = "wrong";
        Sim wrongAccount(c);
        ASSERT_TRUE(wrongAccount.Start());
        EXPECT_GE(countAtLeast(wrongAccount, {"term=1 ", "type=HELLO", "result=-1"}, 3), 3);
        EXPECT_EQ(wrongAccount.CountLog(refused), 1);
        EXPECT_EQ(wrongAccount.CountLog({"type=CENTRE"}), 1);
        EXPECT_EQ(wrongAccount.Cmd("list"), "terminal 1 " + Ip(41) + " refused");
    }
    // A terminal that proved the account and is not taken is told why in words of the platform's
    // own, or of the library's when the platform gave none; never that its account is wrong.
    struct TurnedAway {
        const char* words;
        std::string shown;
    } turnedAway[] = {
        {"the platform's terminal list is full", "the platform's terminal list is full"},
        {"", "the platform did not take it online"},
    };
    auto& r = Recorder::Get();
    for (const TurnedAway& t : turnedAway) {
        SCOPED_TRACE(t.shown);
        {
            std::lock_guard<std::mutex> lock(r.mu);
            r.refuseWords = t.words;
        }
        r.refuseDeviceId = 1001;
        auto c = SimConfig(1, 42, port_);
        c.discoveryPort = 0;
        Sim refused(c);
        ASSERT_TRUE(refused.Start());
        EXPECT_TRUE(refused.WaitLog({"term=1 ", "type=CENTRE", "result=refused centre=" + centre + " -- the centre " +
                                     centre + " refused the terminal: " + t.shown + "; trying again"}));
        EXPECT_EQ(refused.CountLog({"its account"}), 0);
    }
    r.refuseDeviceId = 0;

    const std::string nowhere = Ip(1) + ":" + std::to_string(testnet::Get().Port(Ip(1)));
    auto c = SimConfig(1, 40, 0);
    c.centrePort = std::stoi(nowhere.substr(nowhere.rfind(':') + 1));
    c.discoveryPort = 0;
    Sim s(c);
    const std::vector<std::string> unreachable = {"term=1 ", "type=CENTRE", "result=unreachable centre=" + nowhere +
                                                  " -- cannot connect to the centre " + nowhere};
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.WaitLog(unreachable));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // attempts at 0, 0.1, 0.3, 0.7 and 1.1 s
    EXPECT_EQ(s.CountLog(unreachable), 1);
    EXPECT_EQ(s.Cmd("list"), "terminal 1 " + Ip(40) + " unreachable");

    s.Cmd("centre 1 " + centre);
    ASSERT_TRUE(s.WaitLog({"term=1 ", "type=ONLINE"}));
    EXPECT_EQ(s.Cmd("list"), "terminal 1 " + Ip(40) + " online");
    ORVANTIS_UnInit();  // the platform goes away: the terminal says so again
    const std::vector<std::string> gone = {"term=1 ", "type=CENTRE", "result=unreachable centre=" + centre};
    EXPECT_EQ(countAtLeast(s, gone, 1), 1);
    s.Cmd("offline 1");
    EXPECT_EQ(s.Cmd("list"), "terminal 1 " + Ip(40) + " offline");
    EXPECT_EQ(s.CountLog({"type=CENTRE"}), 2);
}

// The photo of an enroll is named when it cannot be used, before anything is registered.
TEST_F(LinkTest, AnEnrollPhotoThatCannotBeUsedIsNamed)
{
    TempDir dir;
    const std::vector<uint8_t> jpeg = Jpeg(2000);
    const struct Case {
        std::string photo;
        std::string says;
    } cases[] = {
        {dir.File("missing.jpg"), "error: no photo file " + dir.File("missing.jpg")},
        {dir.Path(), "error: no photo file " + dir.Path()},
        {dir.Write("empty.jpg", ""), "error: the photo " + dir.File("empty.jpg") + " cannot be read, or is empty"},
        {dir.Write("notes.jpg", "a note, not a face"),
         "error: the photo " + dir.File("notes.jpg") + " is not a JPEG or BMP picture"},
        {dir.Write("face.jpg", std::string(jpeg.begin(), jpeg.end())), "enrolled"},
    };
    StartSim(1);
    for (const Case& c : cases) EXPECT_EQ(sim_->Cmd("enroll 1 id=5 photo=" + c.photo), c.says);
    EXPECT_EQ(sim_->Cmd("dump 1 persons"), "person id=5 name=Person-5 photo=2000\npersons 1");
}

// A file a command names is read only when it is a regular file no larger than what the protocol carries
// for it (a pass's or snapshot's picture in its EVENT, a reported person's photo in her page), never waited
// on and never read past that: anything else is named, nothing is sent or registered, and the terminal goes
// on. A picture of the largest size the EVENT carries goes.
TEST_F(LinkTest, AFileACommandNamesIsReadToWhatTheProtocolCarries)
{
    using namespace orv::proto;
    TempDir dir;
    const size_t passMost = MaxPayload(EVENT) - 12 - codec::WireSize<_stRecordItem>();
    const size_t snapMost = MaxPayload(EVENT) - 12 - codec::WireSize<_stSnapItem>();
    const size_t photoMost = MaxPayload(SEARCH_DATA) - kSearchDataHead - codec::WireSize<_stPersonItem>();
    // Files of n bytes, sparse: none of them takes room.
    auto sized = [&](const std::string& name, size_t n) {
        const std::string path = dir.Write(name, "");
        EXPECT_EQ(::truncate(path.c_str(), off_t(n)), 0);
        return path;
    };
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer ever opens it
    const std::vector<uint8_t> jpeg = Jpeg(2000);
    const std::string face = dir.Write("face.jpg", std::string(jpeg.begin(), jpeg.end()));
    const std::string largest = sized("largest.jpg", passMost);
    auto over = [](size_t most) { return ": larger than the " + std::to_string(most) + " bytes it may have"; };
    const struct Case {
        std::string command;
        std::string says;
    } cases[] = {
        {"pass 1 5 pic=/dev/zero", "error: pic=/dev/zero: not a regular file"},
        {"pass 1 5 pic=" + fifo, "error: pic=" + fifo + ": not a regular file"},
        {"pass 1 5 pic=" + dir.File("none.jpg"), "error: pic=" + dir.File("none.jpg") + ": no such file, or it cannot be opened"},
        {"pass 1 5 pic=" + sized("pass.jpg", passMost + 1), "error: pic=" + dir.File("pass.jpg") + over(passMost)},
        {"snap 1 pic=" + sized("snap.jpg", snapMost + 1), "error: pic=" + dir.File("snap.jpg") + over(snapMost)},
        {"enroll 1 id=6 photo=" + sized("photo.jpg", photoMost + 1), "error: the photo " + dir.File("photo.jpg") + over(photoMost)},
        {"enroll 1 " + fifo, "error: cannot read " + fifo + ": not a regular file"},
        {"recordings 1 /dev/zero", "error: cannot read /dev/zero: not a regular file"},
        {"pass 1 5 pic=" + face, "pass sent"},
        {"pass 1 5 pic=" + largest, "pass sent"},
    };
    StartSim(1);
    ASSERT_EQ(sim_->Cmd("enroll 1 id=5"), "enrolled");
    for (const Case& c : cases) EXPECT_EQ(sim_->Cmd(c.command), c.says) << c.command;
    ASSERT_TRUE(Recorder::Get().WaitFor([] { return Recorder::Get().events.size() >= 2; }));
    EXPECT_EQ(sim_->Cmd("dump 1 history"), "history 2");
    EXPECT_EQ(sim_->Cmd("dump 1 persons").substr(sim_->Cmd("dump 1 persons").rfind('\n') + 1), "persons 1");
    std::lock_guard<std::mutex> lock(Recorder::Get().mu);
    ASSERT_EQ(Recorder::Get().events.size(), 2u);
    EXPECT_EQ(Recorder::Get().events[0].picture, jpeg);
    EXPECT_EQ(Recorder::Get().events[1].picture.size(), passMost);
}

// A number a pass or snapshot cannot be given is named with its option, and nothing is sent; a command
// in capitals is the command (HELP is help).
TEST_F(LinkTest, AnOptionThatIsNoNumberIsNamedAndCommandsTakeAnyCase)
{
    StartSim(1);
    ASSERT_EQ(sim_->Cmd("enroll 1 id=5"), "enrolled");
    const struct Case {
        std::string command;
        std::string says;
    } cases[] = {
        {"pass 1 5 temp=abc", "error: temp=abc is not a whole number"},
        {"pass 1 5 temp=36500 status=1x", "error: status=1x is not a whole number"},
        {"pass 1 5 mode=", "error: mode= is not a whole number"},
        {"snap 1 temp=-", "error: temp=- is not a whole number"},
        {"snap 1 size=big", "error: size=big is not a whole number"},
    };
    for (const Case& c : cases) EXPECT_EQ(sim_->Cmd(c.command), c.says) << c.command;
    EXPECT_EQ(sim_->Cmd("dump 1 history"), "history 0");
    EXPECT_EQ(sim_->Cmd("HELP"), sim_->Cmd("help"));
    EXPECT_EQ(sim_->Cmd("List"), sim_->Cmd("list"));
}

// A terminal reports a person only while it is online: an enroll before says that she was not
// reported, and nothing reports her later; enrolled again once online, she is.
TEST_F(LinkTest, AnEnrollWhileOfflineSaysSheWasNotReported)
{
    StartSim(1);
    auto reported = [] {
        std::lock_guard<std::mutex> lock(Recorder::Get().mu);
        return Recorder::Get().data.size();
    };
    EXPECT_EQ(sim_->Cmd("offline 1"), "offline");
    ASSERT_TRUE(sim_->WaitLog({"term=1 ", "type=OFFLINE"}));
    EXPECT_EQ(sim_->Cmd("enroll 1 id=6 idcard=P-6"),
              "enrolled, not reported: the terminal is not online (enroll her again once it is)");
    EXPECT_EQ(sim_->Cmd("online 1"), "online");
    ASSERT_TRUE(WaitFor([&] { return sim_->CountLog({"term=1 ", "type=ONLINE"}) == 2; }));
    EXPECT_EQ(sim_->Cmd("enroll 1 id=7 idcard=P-7"), "enrolled");
    ASSERT_TRUE(WaitFor([&] { return reported() == 1; }));
    std::lock_guard<std::mutex> lock(Recorder::Get().mu);
    EXPECT_EQ(orv::le::Get32(&Recorder::Get().data[0].data[offsetof(_stPersonItem, dwCustomizeID)]), 7u)
        << "she, and not the one enrolled while offline";
}

// A simulated terminal keeps its heartbeat however long the thread serving its link holds an answer
// back, and takes a centre that says nothing for four heartbeats for gone: one line tells it, with how
// long nothing came and the limit. The centre is played by hand.
TEST(SimulatedTerminal, KeepsItsHeartbeatWhileBusyAndTellsASilentCentreOnce)
{
    using namespace orv::proto;
    int port = 0;
    const int listener = Listen(Ip(1), 0, &port);
    ASSERT_GE(listener, 0);
    auto c = SimConfig(1, 43, port);
    c.discoveryPort = 0;
    c.heartbeatMs = 500;
    Sim s(c);
    ASSERT_TRUE(s.Start());
    ASSERT_EQ(s.Cmd("delay 1 reqcount 4000 1"), "delay reqcount");
    const auto taken = TakeAsCentre(listener);
    ASSERT_NE(taken, nullptr);
    Link& centre = *taken;
    Frame f;
    ASSERT_TRUE(centre.Send(IMPORT_REQ_COUNT, 0, 5, {}));
    int heartbeats = 0;
    while (centre.Read(f, testwait::kBoundMs) == Link::ReadResult::Ok && f.type != IMPORT_REQ_COUNT)
        heartbeats += f.type == HEARTBEAT;
    EXPECT_GE(heartbeats, 3) << "heartbeats while the terminal held its answer back four seconds";
    // The centre says nothing from now on: the terminal ends the link.
    while (centre.Read(f, testwait::kBoundMs) == Link::ReadResult::Ok) {
    }
    ASSERT_TRUE(s.WaitLog({"term=1 ", "type=SILENT"}));
    const std::vector<std::string> told = s.Lines({"type=SILENT"});
    ASSERT_EQ(told.size(), 1u);
    long quiet = 0;
    const std::string line = told[0].substr(told[0].find("dir="));
    ASSERT_TRUE(NumberBetween(line, "dir=ev type=SILENT seq=0 result=closed silent_ms=", " limit_ms=2000 link=centre",
                              &quiet))
        << told[0];
    EXPECT_GE(quiet, 2000);
}

// Sends n bytes from `from` (on a thread of its own, a kilobyte at a time) and reads them at `to`: the most
// that the sending side counted as taken (taken(the bytes its writes handed over)) ran ahead of what had
// reached `to` (read, or waiting to be read), at any moment.
size_t MostAhead(int from, int to, size_t n, const std::function<size_t(int, size_t)>& taken)
{
    std::atomic<size_t> written{0};
    std::thread sender([&] {
        const std::vector<uint8_t> kilobyte(1024, 0x5a);
        while (written < n) {
            const ssize_t put = ::write(from, kilobyte.data(), std::min(kilobyte.size(), n - written));
            if (put <= 0) return;
            written += size_t(put);
        }
    });
    size_t read = 0, most = 0;
    std::vector<uint8_t> buffer(4096);
    while (read < n) {
        const size_t ahead = taken(from, written);  // before what reached `to`: never counted too high
        int waiting = 0;
        ::ioctl(to, SIOCINQ, &waiting);
        most = std::max(most, ahead - std::min(ahead, read + size_t(std::max(waiting, 0))));
        const ssize_t got = ::read(to, buffer.data(), buffer.size());
        if (got <= 0) break;
        read += size_t(got);
    }
    sender.join();
    EXPECT_EQ(read, n);
    return most;
}

// The simulator's line as the other end meets it, each way at once: the other end's system sees
// acknowledged no more than a few segments beyond what the line brought the terminal, and the terminal's
// sends go no further ahead of what the line brought the other end (a line of 100 kbit/s, 48 KB each way,
// less than a loopback receive buffer takes in at once).
TEST(SimulatedLine, TakesNoMoreThanAFewSegmentsAheadOfWhatItBroughtEachWay)
{
    using namespace orv::proto;
    constexpr int kKbit = 100;
    constexpr size_t kBytes = 48 * 1024, kBound = 8 * 1024;
    int port = 0;
    const int listener = Listen(Ip(87), 0, &port, [](int fd) { sim::ReadyForLine(fd, kKbit); });
    ASSERT_GE(listener, 0);
    const int platform = Connect(Ip(87), port, testwait::kBoundMs, Ip(88));
    const int accepted = Accept(listener, testwait::kBoundMs);
    ::close(listener);
    ASSERT_GE(platform, 0);
    ASSERT_GE(accepted, 0);
    std::vector<std::thread> line;
    const int terminal = sim::OverLine(accepted, kKbit, [&](std::function<void()> fn) { line.emplace_back(std::move(fn)); });
    ASSERT_GE(terminal, 0);
    const timeval bound{testwait::kBoundMs / 1000, 0};  // a line that stops ends the reads, not the test
    for (const int fd : {platform, terminal}) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    // The platform's bytes are taken once its system saw them acknowledged; the terminal's once it wrote them.
    auto acknowledged = [](int fd, size_t written) {
        int queued = 0;
        ::ioctl(fd, SIOCOUTQ, &queued);
        return written - std::min(written, size_t(std::max(queued, 0)));
    };
    size_t towardsTerminal = 0, fromTerminal = 0;
    std::thread in([&] { towardsTerminal = MostAhead(platform, terminal, kBytes, acknowledged); });
    fromTerminal = MostAhead(terminal, platform, kBytes, [](int, size_t written) { return written; });
    in.join();
    EXPECT_LE(towardsTerminal, kBound) << "acknowledged to the platform before the line brought it";
    EXPECT_LE(fromTerminal, kBound) << "sent by the terminal before the line took it";
    ::close(terminal);
    ::shutdown(platform, SHUT_RDWR);
    for (auto& t : line) t.join();
    ::close(platform);
}

}  // namespace

// A simulated terminal that jams its link (many requests, none of their answers read, its heartbeat going
// on) is given up within the answer time, a save to it "Time Out", and it comes back on a new link, which
// it serves: a jam belongs to the link it was made on, even one already held when it came.
TEST_F(LinkTest, AJammedTerminalIsGivenUpAndComesBack)
{
    StartSim(1);
    void* before = Centre(1);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(sim_->Cmd("jam 1"), "jam 300000");
    const auto jpeg = Jpeg(100 * 1024);
    const char* picture = reinterpret_cast<const char*>(jpeg.data());
    _stPersonItem person = MakePerson(1, int(jpeg.size()));
    EXPECT_EQ(ORVANTIS_AddPerson(before, &person, picture), 500);
    void* back = nullptr;
    ASSERT_TRUE(WaitFor([&] { back = Centre(1); return back != nullptr && back != before; }));
    EXPECT_EQ(ORVANTIS_AddPerson(back, &person, picture), 1) << "the new link is served";

    // A jam made while its link is already held (here by a stall) ends with that link: the next is served.
    ASSERT_EQ(sim_->Cmd("stall 1 edit 1"), "stall edit");
    std::thread held([&] { EXPECT_NE(ORVANTIS_EditPerson(back, &person, picture), 1); });
    EXPECT_TRUE(sim_->WaitLog({"type=EDIT_PERSON", "result=stalled"}));
    EXPECT_EQ(sim_->Cmd("jam 1 10"), "jam 10");
    EXPECT_EQ(sim_->Cmd("kill 1"), "killed");  // the terminal ends the held link and connects again
    held.join();
    void* again = nullptr;
    ASSERT_TRUE(WaitFor([&] { again = Centre(1); return again != nullptr && again != back; }));
    EXPECT_EQ(ORVANTIS_EditPerson(again, &person, picture), 1) << "the jam went with its link";
}

// A simulated terminal behind a slow line reads the centre's answers while a large pass of its goes out:
// a pass that takes the line longer than the terminal waits for an answer (5 s) is answered once it came
// whole, and the terminal takes that answer, not sending the pass again.
TEST_F(LinkTest, ASimulatedTerminalOnASlowLineTakesTheAnswerToTheLargePassItSent)
{
    StartSim(1, [](sim::Config& c) { c.lineKbit = 500; });
    ASSERT_EQ(sim_->Cmd("pass 1 stranger size=350000"), "pass sent");
    ASSERT_TRUE(sim_->WaitLog({"dir=in", "type=EVENT", "result=1"}));
    EXPECT_EQ(sim_->CountLog({"type=EVENT", "result=resent"}), 0);
    std::lock_guard<std::mutex> lock(Recorder::Get().mu);
    EXPECT_EQ(Recorder::Get().events.size(), 1u);
}

// Behind a slow line, a save made while the terminal stores a transfer's batch (longer than the save's
// answer time) waits in the buffers and at the platform, and goes on at the line's pace once the batch is
// answered: it is stored, not told "Time Out".
TEST_F(LinkTest, ASaveBehindABatchOnASlowLineGoesOnOnceTheBatchIsAnswered)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=2000;import_end_ms=20000"), 1);
    StartSim(1, [](sim::Config& c) { c.lineKbit = 1000; });
    void* h = Centre(1);
    sim_->Cmd("delay 1 import 6000 1");
    const auto small = Jpeg(2000);
    Call transfer([&] {
        _stPersonItem p = MakePerson(100, int(small.size()));
        const int sent = ORVANTIS_ImportPerson(h, &p, reinterpret_cast<const char*>(small.data()));
        return sent == 1 ? ORVANTIS_ImportEnd(h) : sent;
    });
    ASSERT_TRUE(sim_->WaitLog({"type=IMPORT_BATCH", "result=delayed"}));
    const auto pic = Jpeg(480 * 1024);
    _stPersonItem p = MakePerson(1, int(pic.size()));
    EXPECT_EQ(ORVANTIS_AddPerson(h, &p, reinterpret_cast<const char*>(pic.data())), 1);
    ASSERT_TRUE(transfer.Returned());
    EXPECT_EQ(transfer.Result(), 1);
    EXPECT_NE(sim_->Cmd("dump 1 persons").find("persons 2"), std::string::npos);
}
