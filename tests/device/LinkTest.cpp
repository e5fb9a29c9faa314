// The main controller against simulated terminals on this process's loopback block (TestNet):
// terminals connect and are stored, their passes and snapshots are stored with pictures and punches,
// an abnormal temperature rings, a killed terminal goes offline, a restart on a new port brings them
// back.
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>
#include <sstream>

#include "common/OldRecordFile.h"
#include "common/SimTerminals.h"
#include "common/TestNet.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/IniFile.h"
#include "tests/device/DeviceFixture.h"
#include "tests/orvantis/Hello.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

class Link : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_EQ(ORVANTIS_ext_SetOptions("hello_ms=2000;heartbeat_ms=1000;dead_ms=5000"), 1);
        _stCenterLink address{};
        std::strcpy(address.szIPAddr, centre.c_str());
        address.dwPort = port;
        ASSERT_EQ(Db()->SaveCenterLink(address), 1);
        _stSysParam param{};
        param.dwbTEnable = 1;
        control->SetSysParam(param);
        control->SetRestartDelayMs(100);
        // The terminals' account is the platform's setting, not the factory one: the link takes
        // only terminals that prove it.
        ASSERT_TRUE(plat::MakeDirs(plat::ProgramPath("Config")));
        ASSERT_TRUE(plat::WriteProfileString(plat::ProgramPath("Config/Platform.ini"), "TERMINAL ACCOUNT", "User", "gate"));
        ASSERT_TRUE(plat::WriteProfileString(plat::ProgramPath("Config/Platform.ini"), "TERMINAL ACCOUNT", "Password", "p4ss"));
        control->StartSdk();

        sim::Config c;
        c.count = 3;
        c.baseIp = testnet::Get().Ip(10);
        c.centreIp = centre;
        c.centrePort = port;
        c.discoveryPort = 0;
        c.livePort = 0;
        c.backoffMs = 200;
        c.backoffMaxMs = 400;
        c.heartbeatMs = 1000;
        c.user = "gate";
        c.password = "p4ss";
        // A terminal counts itself online once the centre answered; events sent before stay on it.
        simulator = std::make_unique<sim::Simulator>(c, [this](const std::string& l) {
            if (l.find("type=ONLINE") != std::string::npos) ++simOnline;
            if (l.find("type=OFFLINE") != std::string::npos) --simOnline;
            if (l.find(" dir=in type=EVENT ") == std::string::npos) return;
            std::lock_guard<std::mutex> lock(answersLock);
            answers.push_back(std::atoi(l.c_str() + l.find(" result=") + 8));
        });
        ASSERT_TRUE(simulator->Start());
        ASSERT_TRUE(WaitUntil([&] { return OnlineList().size() == 3 && simOnline == 3; })) << OnlineList().size();
    }
    void TearDown() override
    {
        DeviceFixture::TearDown();
        simulator.reset();
    }
    std::string Cmd(const std::string& line) { return simulator->Command(line); }
    // The centre's answers to the terminals' events, as they heard them.
    std::vector<int> Answers()
    {
        std::lock_guard<std::mutex> lock(answersLock);
        return answers;
    }
    int Rows(CDataBaseOperation::Table table, const char* name)
    {
        return std::atoi(Value(table, std::string("SELECT COUNT(*) FROM ") + name).c_str());
    }
    const std::string centre = testnet::Get().Ip(1);
    const int port = testnet::Get().Port(centre);
    std::atomic<int> simOnline{0};
    std::mutex answersLock;
    std::vector<int> answers;
    std::unique_ptr<sim::Simulator> simulator;
};

TEST_F(Link, TerminalsAreStoredAndTheirEventsReachTheStores)
{
    EXPECT_EQ(Rows(CDataBaseOperation::TB_DEVICEINFO, "DeviceInfoTable"), 3);
    // The terminal account's password is the platform's setting: no terminal row keeps a copy.
    EXPECT_EQ(Value(CDataBaseOperation::TB_DEVICEINFO, "SELECT COUNT(*) FROM DeviceInfoTable WHERE szPassword <> ''"), "0");
    for (const _stDeviceInfo& d : OnlineList()) EXPECT_STREQ(d.szPassword, "");
    EXPECT_EQ(KnownList().size(), 3u);
    EXPECT_EQ(CDeviceCenterLinkControl::GetInstance()->GetItemCount(), 3);

    AddPerson(5);
    ASSERT_EQ(Cmd("enroll 1 id=5 idcard=P-5"), "enrolled");
    ASSERT_EQ(Cmd("pass 1 5 temp=36510"), "pass sent");
    ASSERT_TRUE(WaitUntil([&] { return Rows(CDataBaseOperation::TB_RECORDITEM, "RecordItemTable") == 1; }));
    const std::string ref = Value(CDataBaseOperation::TB_RECORDITEM, "SELECT szPicPath1 FROM RecordItemTable");
    std::vector<char> buffer(blob::kPictureBufferSize);
    int length = 0;
    EXPECT_EQ(CRedundance::ReadPicture(ref.c_str(), blob::kRecordPicture, buffer.data(), length), 1);
    EXPECT_GT(length, 100);
    EXPECT_EQ(uint8_t(buffer[0]), 0xFF);  // a JPEG
    EXPECT_TRUE(WaitUntil([&] { return Punches().rfind("5@", 0) == 0; })) << Punches();
    EXPECT_TRUE(player.WaitStarted(1));
    player.Release();

    ASSERT_EQ(Cmd("pass 2 stranger"), "pass sent");
    ASSERT_TRUE(WaitUntil([&] { return services.PassCount() == 2; }));
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM, "RecordItemTable"), 1);

    ASSERT_EQ(Cmd("snap 2"), "snap sent");
    ASSERT_TRUE(WaitUntil([&] { return Rows(CDataBaseOperation::TB_SNAPITEM, "SnapItemTable") == 1; }));
    EXPECT_EQ(Value(CDataBaseOperation::TB_SNAPITEM, "SELECT dwDeviceID FROM SnapItemTable"), "1002");

    // A person registered at a terminal is reported by it unasked and filed under the first department.
    ASSERT_EQ(Db()->InsertGroupItem("Front desk"), 1);
    ASSERT_EQ(Cmd("enroll 2 id=42 idcard=P-42"), "enrolled");
    ASSERT_TRUE(WaitUntil([&] { return services.Count("person P-42 Front desk") == 1; }));
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID) FROM (SELECT dwCustomizeID FROM PersonItemTable "
                    "WHERE dwbDelete = 0 ORDER BY dwCustomizeID)"),
              "5,42");

    ASSERT_EQ(Cmd("kill 3"), "killed");
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& c : services.Calls())
            if (c.what == "home" && c.status == 0 && c.deviceId == 1003) return true;
        return false;
    }));
}

// A person enrolled while the platform has no department is not saved, and nothing saves her without
// the operator: her pass with a fever reading is shown and rung, and answered as a stranger's, so
// that her terminal lets it go.
TEST_F(Link, APassOfAReportedPersonWhoCannotBeSavedIsShownRungAndLetGo)
{
    ASSERT_EQ(Cmd("enroll 1 id=7 name=Ada idcard=P-7"), "enrolled");
    ASSERT_EQ(Cmd("pass 1 7 temp=36510"), "pass sent");
    ASSERT_TRUE(WaitUntil([&] { return !Answers().empty(); }));
    EXPECT_EQ(Answers().front(), ORV_EVENT_STORED);
    EXPECT_TRUE(player.WaitStarted(1));
    player.Release();
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(services.Count("homePass"), 1);
    EXPECT_EQ(control->m_nAlarmRequests, 1);
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM, "RecordItemTable"), 0);
    EXPECT_EQ(Rows(CDataBaseOperation::TB_PERSONITEM, "PersonItemTable"), 0);
}

// A terminal enrolling persons faster than they are saved is held back once the queue is full; the
// link then stops without waiting for room (the wait ends at once), and every person the platform
// took is saved before the databases close.
TEST_F(Link, StoppingTheLinkEndsTheWaitOfATerminalHeldBack)
{
    ASSERT_EQ(Db()->InsertGroupItem("Front desk"), 1);
    GatedPlayer saves;
    services.beforeSave = [&] { saves.Play(nullptr); };
    const int limit = int(COrvantisMngPlateformControl::kReportedPersonQueueLimit);
    for (int id = 1; id <= limit + 20; ++id)
        ASSERT_EQ(Cmd("enroll 1 id=" + std::to_string(id) + " idcard=Q-" + std::to_string(id)), "enrolled");
    ASSERT_TRUE(WaitUntil([&] { return control->ReportsHeldBack() == 1; }));
    testing::internal::CaptureStderr();
    std::thread stopping([&] { control->StopLink(); });
    EXPECT_TRUE(WaitUntil([&] { return control->ReportsHeldBack() == 0; })) << "while the first save is held";
    saves.Release();
    stopping.join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("was not saved"), std::string::npos) << log;
    EXPECT_GE(Rows(CDataBaseOperation::TB_PERSONITEM, "PersonItemTable"), limit + 2);
}

TEST_F(Link, ReportsAPersonsPictureCannotCarryAreSavedWithoutItAndTheHonestOnesWhole)
{
    // Persons registered at two terminals: honest ones, and ones whose pictures are larger than a
    // report carries (as a terminal holding a 2 MB photo would send them).
    ASSERT_EQ(Db()->InsertGroupItem("Front desk"), 1);
    testing::internal::CaptureStderr();
    for (int t : {1, 2}) {
        const std::string n = std::to_string(t);
        ASSERT_EQ(Cmd("enroll " + n + " id=" + n + "1 idcard=P-" + n + "1"), "enrolled");
        ASSERT_EQ(Cmd("enroll " + n + " id=" + n + "2 idcard=P-" + n + "2 size=2097152"), "enrolled");
        ASSERT_EQ(Cmd("enroll " + n + " id=" + n + "3 idcard=P-" + n + "3"), "enrolled");
    }
    ASSERT_TRUE(WaitUntil(
        [&] { return services.Count("person P-13 Front desk") + services.Count("person P-23 Front desk") == 2; }));
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID) FROM (SELECT dwCustomizeID FROM PersonItemTable "
                    "WHERE dwbDelete = 0 ORDER BY dwCustomizeID)"),
              "11,12,13,21,22,23");
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID) FROM (SELECT dwCustomizeID FROM PersonItemTable "
                    "WHERE szPicPath = '' ORDER BY dwCustomizeID)"),
              "12,22")
        << "those whose reports were too large are saved without their pictures";
    // Each picture read past is told once, in the link's line that says so; the honest ones not at all.
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* id : {"11", "12", "13", "21", "22", "23"}) {
        SCOPED_TRACE(id);
        std::vector<std::string> lines;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.find(std::string("customize id ") + id + " ") != std::string::npos) lines.push_back(line);
        if (id[1] != '2') {
            EXPECT_TRUE(lines.empty()) << log;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << log;
        EXPECT_NE(lines[0].find("her picture was read past unkept"), std::string::npos) << lines[0];
    }
    // Their terminals stayed online throughout.
    EXPECT_EQ(simOnline, 3);
    EXPECT_EQ(OnlineList().size(), 3u);
}

TEST_F(Link, ATerminalHoldsOneSlotHoweverManySessionsItProves)
{
    using namespace orv::proto;
    // A terminal by hand from address .last, proving the platform's account; the centre's answer to its
    // HELLO (and the words of a refusal).
    std::string words;
    auto open = [&](int last, int deviceId) {
        auto link = std::make_unique<orv::proto::Link>(Connect(centre, port, 2000, testnet::Get().Ip(last)));
        const int answer =
            orvtest::SendHello(*link, deviceId, "gate", "p4ss") ? orvtest::HelloAnswer(*link, 3000, &words) : -2;
        return std::make_pair(std::move(link), answer);
    };
    auto online = [&](int firstId, int lastId) {
        int n = 0;
        for (const _stDeviceInfo& d : OnlineList()) n += d.dwDeviceID >= firstId && d.dwDeviceID <= lastId;
        return n;
    };
    // Eleven sessions of one terminal: each newer one is taken in place of the one before.
    std::vector<std::unique_ptr<orv::proto::Link>> peer;
    for (int i = 0; i < 11; ++i) {
        auto [link, answer] = open(60, 3000);
        EXPECT_EQ(answer, 0) << i;
        peer.push_back(std::move(link));
    }
    ASSERT_TRUE(WaitUntil([&] { return online(3000, 3010) == 1; })) << online(3000, 3010);
    // The three terminals and that one leave six slots, and six terminals behind one gateway (one
    // address) take them.
    std::vector<std::unique_ptr<orv::proto::Link>> others;
    for (int i = 0; i < 6; ++i) {
        auto [link, answer] = open(61, 3100 + i);
        EXPECT_EQ(answer, 0) << i;
        others.push_back(std::move(link));
    }
    EXPECT_EQ(OnlineList().size(), 10u);
    EXPECT_EQ(online(3100, 3105), 6);
    EXPECT_EQ(open(61, 3106).second, -1) << "the platform's cap of ten still holds";
    EXPECT_EQ(words, "the platform serves 10 terminals online at once, and has as many");
}

// A terminal that comes back while its earlier session is still listed (that session's last callback
// has not ended, so its offline report has not come) is named by the addresses its two connections come
// from, not by what it says of itself, and the line says that the link replaced the earlier session.
TEST_F(Link, ATerminalBackBeforeItsEarlierSessionLeftIsNamedByItsConnectionsAddresses)
{
    using namespace orv::proto;
    // The preparation of terminal 3300's events waits while held.
    struct HeldRecords : CStoreRecordServices {
        void PrepareEvent(CLiveEvent& event) override
        {
            if (event.nTerminalId == 3300) {
                std::unique_lock<std::mutex> lock(mu);
                entered = true;
                cv.notify_all();
                cv.wait(lock, [&] { return !held; });
            }
            CStoreRecordServices::PrepareEvent(event);
        }
        void Release()
        {
            std::lock_guard<std::mutex> lock(mu);
            held = false;
            cv.notify_all();
        }
        std::mutex mu;
        std::condition_variable cv;
        bool held = true, entered = false;
    } records;
    control->Services().SetRecords(&records);
    struct Restore {
        ~Restore() { release(); }
        std::function<void()> release;
    } restore{[&] {
        records.Release();
        ASSERT_TRUE(control->WaitWorkersIdle(testwait::kBoundMs));
        control->Services().SetRecords(nullptr);
    }};
    auto sessions = [&] {
        const auto list = OnlineList();
        return std::count_if(list.begin(), list.end(), [](const _stDeviceInfo& d) { return d.dwDeviceID == 3300; });
    };
    const std::string first = testnet::Get().Ip(60), second = testnet::Get().Ip(61);
    orv::proto::Link earlier(Connect(centre, port, 2000, first));
    ASSERT_TRUE(orvtest::SendHello(earlier, 3300, "gate", "p4ss"));
    ASSERT_EQ(orvtest::HelloAnswer(earlier), 0);
    const _stDeviceEvent pass = PassEvent(0, 0, 10);
    const std::vector<uint8_t> record = orv::codec::Encode(pass.stRecord);
    Builder event;
    event.I32(kEventPass).U32(uint32_t(record.size())).Bytes(record.data(), record.size()).U32(10).Zeros(10);
    ASSERT_TRUE(earlier.Send(EVENT, 0, 7, event.Take()));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(records.mu);
        return records.entered;
    }));

    testing::internal::CaptureStderr();
    orv::proto::Link later(Connect(centre, port, 2000, second));
    ASSERT_TRUE(orvtest::SendHello(later, 3300, "gate", "p4ss"));
    const int answer = orvtest::HelloAnswer(later, testwait::kBoundMs);
    const bool both = WaitUntil([&] { return sessions() == 2; });
    records.Release();
    const bool one = WaitUntil([&] { return sessions() == 1; });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 0);
    ASSERT_TRUE(both && one) << sessions();
    const std::string line = "terminal 3300 came online again from " + second + " while its session from " + first +
                             " was still listed: the link replaced that session with the new one";
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

// A terminal whose frame the library cuts for its pace (here one not whole within the frame deadline)
// goes offline with a row of the system log that names it and the frame; a terminal that merely goes
// away gets none.
TEST_F(Link, ATerminalCutForThePaceOfAFrameIsNamedInTheSystemLog)
{
    using namespace orv::proto;
    ASSERT_EQ(ORVANTIS_ext_SetOptions("frame_ms=1000"), 1);
    struct Restore {
        ~Restore() { ORVANTIS_ext_SetOptions("frame_ms=30000"); }
    } restore;
    orv::proto::Link terminal(Connect(centre, port, 2000, testnet::Get().Ip(62)));
    ASSERT_TRUE(orvtest::SendHello(terminal, 3200, "gate", "p4ss"));
    ASSERT_EQ(orvtest::HelloAnswer(terminal, 3000), 0);
    Builder head;
    head.Bytes(kMagic, 4).U16(EVENT).U16(0).U32(1).U32(100000).Zeros(10);
    ASSERT_TRUE(terminal.SendRaw(head.Take()));
    auto cutRows = [&] { return Rows(CDataBaseOperation::TB_LOGITEM, "LogItemTable WHERE dwLogType = 177"); };
    ASSERT_TRUE(WaitUntil([&] { return cutRows() == 1; }));
    const std::string row = Value(CDataBaseOperation::TB_LOGITEM,
                                  "SELECT dwDeviceID || '|' || dwbError || '|' || szInfo FROM LogItemTable "
                                  "WHERE dwLogType = 177");
    // The terminal, an error, the text of "Link cut: frame too late" (none here: no language is loaded) and the frame.
    EXPECT_EQ(row.substr(0, 7), "3200|1|") << row;
    EXPECT_NE(row.find(":EVENT 100000 B: 10 in, "), std::string::npos) << row;
    ASSERT_EQ(Cmd("kill 3"), "killed");
    EXPECT_TRUE(WaitUntil([&] { return OnlineList().size() == 2; }));
    EXPECT_EQ(cutRows(), 1);
}

TEST_F(Link, RestartOnANewPortAndTheTerminalsFollow)
{
    std::vector<void*> before;
    for (const auto& d : OnlineList()) before.push_back(d.hHandle);
    const int newPort = testnet::Get().Port(centre);
    _stCenterLink address{};
    std::strcpy(address.szIPAddr, centre.c_str());
    // A second address given before the first restart ended: the link listens on the last one, once.
    address.dwPort = testnet::Get().Port(centre);
    testing::internal::CaptureStderr();
    control->Restart(&address);
    address.dwPort = newPort;
    control->Restart(&address);
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ORVANTIS_ext_GetListenPort(), newPort);
    EXPECT_EQ(log.find("cannot listen"), std::string::npos) << log;
    EXPECT_TRUE(OnlineList().empty());
    Cmd("centre all " + centre + ":" + std::to_string(newPort));
    ASSERT_TRUE(WaitUntil([&] { return OnlineList().size() == 3 && simOnline == 3; }));
    for (const auto& d : OnlineList())
        EXPECT_EQ(std::find(before.begin(), before.end(), d.hHandle), before.end()) << "a new session per terminal";
    EXPECT_EQ(KnownList().size(), 3u);
    EXPECT_EQ(CDeviceCenterLinkControl::GetInstance()->GetItemCount(), 3);
}

TEST_F(Link, DormantJobsSetTheClocksOnlyAtMidnightAndPullRegisteredPersons)
{
    auto sets = [&](int k) { return Cmd("dump " + std::to_string(k) + " last-set"); };
    store::SetClock([] { return store::LocalTime{2024, 5, 6, 10, 0, 0}; });
    control->HandleTimer(COrvantisMngPlateformControl::TIMER_CLOCKS);
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_EQ(sets(1).find("set25"), std::string::npos);

    store::SetClock([] { return store::LocalTime{2024, 5, 6, 0, 0, 30}; });
    Cmd("fail 3 set27 2");  // one terminal refuses the time
    control->HandleTimer(COrvantisMngPlateformControl::TIMER_CLOCKS);
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    for (int k = 1; k <= 3; ++k) EXPECT_NE(sets(k).find("set25"), std::string::npos) << k;
    EXPECT_NE(sets(1).find("set27 e807050601"), std::string::npos) << sets(1);  // 2024-05-06, a Monday
    EXPECT_EQ(Value(CDataBaseOperation::TB_LOGITEM, "SELECT group_concat(dwLogType || '|' || dwbError) FROM LogItemTable"),
              "178|1");
    store::SetClock(nullptr);

    // Persons registered at the terminals while no department existed were not kept; the pull
    // asks the first terminal for everything newer than the newest platform person.
    Cmd("enroll all id=61 idcard=Q-61");
    Cmd("enroll all id=62 idcard=Q-62");
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    ASSERT_EQ(Db()->InsertGroupItem("Hall"), 1);
    control->HandleTimer(COrvantisMngPlateformControl::TIMER_PERSON_PULL);
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_TRUE(WaitUntil([&] {
        return Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable WHERE dwbDelete = 0") == "2";
    }));
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(services.Count("person Q-61 Hall"), 1);
}

// The link's pauses end at the stop, however long: the midnight clock sync's after each terminal
// ends at the program's stop (the job sets no further clock), and the restart's, between stopping the
// library and starting it on the new address, at the close, whose stop of the link it never holds
// back (the link is not started again).
TEST_F(Link, TheStopEndsThePausesOfTheClockSyncAndOfTheRestart)
{
    const int longerThanAnyWait = 2 * testwait::kBoundMs;
    auto clocksSet = [&] {
        int n = 0;
        for (int k = 1; k <= 3; ++k) n += Cmd("dump " + std::to_string(k) + " last-set").find("set27") != std::string::npos;
        return n;
    };
    store::SetClock([] { return store::LocalTime{2024, 5, 6, 0, 0, 30}; });
    control->SetClockSyncGapMs(longerThanAnyWait);
    control->HandleTimer(COrvantisMngPlateformControl::TIMER_CLOCKS);
    ASSERT_TRUE(WaitUntil([&] { return clocksSet() == 1; }));  // the pause after the first terminal
    plat::RequestStop();
    const bool clocksEnded = plat::WaitWorkers(testwait::kBoundMs);
    plat::ResetStopForTests();
    store::SetClock(nullptr);
    EXPECT_TRUE(clocksEnded) << "the clock sync's pause ended at the program's stop";
    EXPECT_EQ(clocksSet(), 1);

    control->SetRestartDelayMs(longerThanAnyWait);
    _stCenterLink address{};
    std::strcpy(address.szIPAddr, centre.c_str());
    address.dwPort = testnet::Get().Port(centre);
    control->Restart(&address);
    ASSERT_TRUE(WaitUntil([] { return ORVANTIS_ext_GetListenPort() == 0; }));  // the library stopped: the pause
    control->SetClosing(true);
    std::atomic<bool> linkStopped{false};
    std::thread closing([&] {
        control->StopLink();
        linkStopped = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return linkStopped.load(); })) << "the close's stop of the link waits for no pause";
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs)) << "the restart's pause ended at the close";
    closing.join();
    EXPECT_EQ(ORVANTIS_ext_GetListenPort(), 0);
}

TEST_F(Link, FailedPersonOperationsAreSentAgainToTheirOnlineTerminals)
{
    char photo[blob::kRefSize] = {};
    const std::string jpeg = "\xFF\xD8" + std::string(2000, '\x11') + "\xFF\xD9";
    ASSERT_EQ(CRedundance::AppendPicture(jpeg.data(), photo, blob::kPersonPicture, int(jpeg.size())), 1);
    _stPersonItem p{};
    _stPersonExtraItem e{};
    p.dwCustomizeID = 72;
    std::strcpy(p.szName, "Resent");
    ASSERT_EQ(Db()->InsertPersonItem(photo, "", p, e), 1);
    AddPerson(73);
    ASSERT_EQ(Cmd("enroll 2 id=73"), "enrolled");
    {
        store::Db raw;
        ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" +
                           CDataBaseOperation::FileName(CDataBaseOperation::TB_OPERATIONERRORINFO)), 0);
        // add 72 to terminal 1; delete 73 on terminal 2; add 72 to a terminal that is not online;
        // a refusal a resend cannot change.
        for (const char* row : {"1, 1001, 72, 84", "3, 1002, 73, 500", "1, 1009, 72, 84", "1, 1003, 72, 33"})
            ASSERT_TRUE(raw.PrepareOnce(std::string("INSERT INTO OperationErrorInfoTable(dwOperationType, dwDeviceID, "
                                                    "dwCustomerID, dwErrorRet) VALUES(") + row + ")").Run());
    }
    control->HandleTimer(COrvantisMngPlateformControl::TIMER_RESEND);
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_NE(Cmd("dump 1 persons").find("id=72 name=Resent photo=2004"), std::string::npos);
    EXPECT_EQ(Cmd("dump 2 persons").find("id=73"), std::string::npos);
    EXPECT_EQ(Value(CDataBaseOperation::TB_OPERATIONERRORINFO,
                    "SELECT group_concat(dwDeviceID || ':' || dwErrorRet) FROM (SELECT * FROM OperationErrorInfoTable "
                    "WHERE dwbDelete = 0 ORDER BY dwID)"),
              "1009:84,1003:33");
}

// A record file opened without its list indexes: the link opens its listener once they are made, so a
// terminal's passes wait on the terminal, not behind the indexes, and are stored once it is online.
// The making is held (once the indexes are made, before they are committed) until the terminal has
// found no listener, so the test judges the order, not how fast a busy machine makes the indexes.
using LateIndexes = DeviceFixture;

TEST_F(LateIndexes, TheListenerOpensOnceTheyAreMadeAndThePassesThenGoOn)
{
    const std::string centre = testnet::Get().Ip(1);
    _stCenterLink address{};
    std::strcpy(address.szIPAddr, centre.c_str());
    address.dwPort = testnet::Get().Port(centre);
    ASSERT_EQ(Db()->SaveCenterLink(address), 1);
    AddPerson(5);
    Db()->CloseDataBase();
    const std::string records = CDataBaseOperation::DataFolder() + "/RecordItemEx.db";
    ASSERT_TRUE(oldfile::MakeOldRecordFile(records, 2000));
    ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);

    struct Hold {
        explicit Hold(CDataBaseOperation* db) : db(db)
        {
            db->SetIndexBuildPause([this](CDataBaseOperation::Table table) {
                if (table != CDataBaseOperation::TB_RECORDITEM) return;
                reached.set_value();
                released.wait();
            });
        }
        ~Hold() { Release(); }
        void Release()
        {
            if (open) return;
            open = true;
            release.set_value();
            db->SetIndexBuildPause(nullptr);
        }
        CDataBaseOperation* db;
        std::promise<void> reached, release;
        std::shared_future<void> released = release.get_future().share();
        bool open = false;
    } hold(Db());
    ASSERT_EQ(control->Init(), 1);
    ASSERT_EQ(hold.reached.get_future().wait_for(std::chrono::milliseconds(testwait::kBoundMs)),
              std::future_status::ready);
    ASSERT_TRUE(Db()->MakingIndexes(CDataBaseOperation::TB_RECORDITEM));

    sim::Config c = LoopbackTerminals(1, testnet::Get().Ip(10), centre, address.dwPort);
    c.backoffMs = 50;
    c.backoffMaxMs = 100;
    std::atomic<bool> online{false}, unreachable{false}, makingAtOnline{false};
    sim::Simulator simulator(c, [&](const std::string& l) {
        if (l.find("type=CENTRE") != std::string::npos && l.find("result=unreachable") != std::string::npos)
            unreachable = true;
        if (l.find("type=ONLINE") == std::string::npos) return;
        makingAtOnline = Db()->MakingIndexes(CDataBaseOperation::TB_RECORDITEM);
        online = true;
    });
    std::thread start([&] { control->StartSdk(); });
    const bool started = simulator.Start();
    const std::string enrolled = simulator.Command("enroll 1 id=5");
    const std::string kept = simulator.Command("pass 1 5");  // kept by the terminal until it is online
    // While the indexes are being made the terminal finds no listener.
    const bool refused = WaitUntil([&] { return unreachable || online; }) && !online;
    hold.Release();
    const bool made = WaitUntil([&] { return !Db()->MakingIndexes(CDataBaseOperation::TB_RECORDITEM); });
    const bool reached = WaitUntil([&] { return online.load(); });
    start.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(enrolled, "enrolled, not reported: the terminal is not online (enroll her again once it is)");
    EXPECT_EQ(kept, "pass stored");
    EXPECT_TRUE(refused);
    ASSERT_TRUE(made);
    ASSERT_TRUE(reached);
    // Online means the listener is open: the indexes were made before.
    EXPECT_FALSE(makingAtOnline);
    for (const char* index : oldfile::kRecordIndexes) EXPECT_TRUE(oldfile::HasIndex(records, index)) << index;
    EXPECT_TRUE(WaitUntil([&] {
        return Value(CDataBaseOperation::TB_RECORDITEM,
                     "SELECT COUNT(*) FROM RecordItemTable WHERE dwCustomizeID = 5 AND dwDeviceID > 1000") == "1";
    }));
    control->Close();
}

// A centre address given at start-up (the program's --centre switch) replaces the stored one: it is
// stored when the databases open and the link listens on it.
using GivenCentre = DeviceFixture;

TEST_F(GivenCentre, IsStoredAtInitAndListenedOn)
{
    const std::string ip = testnet::Get().Ip(1);
    _stCenterLink before{};
    std::strcpy(before.szIPAddr, testnet::Get().Ip(2).c_str());
    before.dwPort = testnet::Get().Port(testnet::Get().Ip(2));
    ASSERT_EQ(Db()->SaveCenterLink(before), 1);
    _stCenterLink given{};
    std::strcpy(given.szIPAddr, ip.c_str());
    given.dwPort = testnet::Get().Port(ip);
    control->UseCentreAddress(given);
    ASSERT_EQ(control->Init(), 1);
    _stCenterLink stored{};
    ASSERT_EQ(Db()->QueryCenterLink(stored), 1);
    EXPECT_STREQ(stored.szIPAddr, ip.c_str());
    EXPECT_EQ(stored.dwPort, given.dwPort);
    control->StartSdk();
    EXPECT_EQ(ORVANTIS_ext_GetListenPort(), given.dwPort);
}

}  // namespace
