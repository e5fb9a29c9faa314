// The configuration window's request queue and controller against a simulated terminal on this
// process's loopback block: what each page reads, the bytes each save puts on the wire (the
// simulator's "dump last-set"), the log lines, failures, stale reads, the upgrade outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/TempDir.h"
#include "common/Wait.h"
#include "common/TestNet.h"
#include "tests/device/ConfigBytes.h"
#include "device/DeviceConfigMngControl.h"
#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Language.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"
#include "store/Db.h"
#include "tools/terminal-sim/Simulator.h"

using namespace devcfg;

namespace {

using namespace cfgtest;

// Outcomes as the callbacks deliver them, with waiting.
struct Outcomes {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<ReadOutcome> reads;
    std::vector<SaveOutcome> saves;
    template <class Pred> bool Wait(Pred pred, int ms = testwait::kBoundMs)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
};

class ConfigSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetProgramFolder(dir.Path());
        dir.Write("Config/English.ini",
                  "[SYSTEM LOG]\nDevice param setting=Device param setting\nCommond=Commond\nFile upgrade=File upgrade\n"
                  "File path error=File path error\nFile Len error=File Len error\n");
        CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
        ASSERT_EQ(Db()->OpenDataBase(), 1);

        const testnet::TestNet& net = testnet::Get();
        terminalIp = net.Ip(10 + int(++serial % 200));
        sim::Config c;
        c.count = 1;
        c.baseIp = terminalIp;
        c.centreIp = net.Ip(1);
        c.centrePort = net.Port(c.centreIp);  // nobody listens there: the terminal stays away from a centre
        c.logonPort = logonPort = net.Port(terminalIp);
        c.discoveryPort = 0;
        c.livePort = 0;
        c.backoffMs = c.backoffMaxMs = 30000;
        c.rebootMs = 60000;
        c.user = "gate";
        c.password = "p4ss";
        simulator = std::make_unique<sim::Simulator>(c, [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMu);
            log.push_back(line);
        });
        ASSERT_TRUE(simulator->Start());
        ASSERT_EQ(ORVANTIS_LogonServer(terminalIp.c_str(), logonPort, "gate", "p4ss", &handle), 1);
        session = std::make_unique<ConfigSession>(handle);
        session->SetCallbacks(
            [this](const ReadOutcome& r) {
                std::lock_guard<std::mutex> lock(out.mu);
                out.reads.push_back(r);
                out.cv.notify_all();
            },
            [this](const SaveOutcome& s) {
                std::lock_guard<std::mutex> lock(out.mu);
                out.saves.push_back(s);
                out.cv.notify_all();
            });
    }
    void TearDown() override
    {
        session.reset();
        if (handle) ORVANTIS_LogoffServer(handle);
        simulator.reset();
        CDeviceConfigMngControl::GetInstance()->SetResultCallback(nullptr, {});
        Db()->CloseDataBase();
        plat::SetProgramFolder("");
    }
    static CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }
    std::string Cmd(const std::string& line) { return simulator->Command(line); }
    // The bytes the terminal received with the set (or command) of code, as hex; "" when none.
    std::string LastSet(int code)
    {
        std::istringstream in(Cmd("dump 1 last-set"));
        const std::string tag = "set" + std::to_string(code);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(tag + " ", 0) == 0 || line == tag) return line.size() > tag.size() ? line.substr(tag.size() + 1) : "";
        return "none";
    }
    // The get and set requests the terminal answered since the last ClearLog, in order ("get16",
    // "set17", ...), once there are at least `expect` of them (a log line follows its answer).
    std::vector<std::string> Requests(size_t expect = 0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::kBoundMs);
        for (;;) {
            std::vector<std::string> r;
            {
                std::lock_guard<std::mutex> lock(logMu);
                for (const std::string& l : log) {
                    size_t cmd = l.find(" cmd=");
                    if (cmd == std::string::npos) continue;
                    const bool get = l.find("type=GET_CONFIG") != std::string::npos;
                    if (!get && l.find("type=SET_CONFIG") == std::string::npos) continue;
                    r.push_back((get ? "get" : "set") + std::to_string(std::atoi(l.c_str() + cmd + 5)));
                }
            }
            if (r.size() >= expect || std::chrono::steady_clock::now() > end) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Whether the terminal holds n delayed requests since the last ClearLog (it logs each as it takes
    // it, before the delay): the session's request is under way.
    bool Held(size_t n)
    {
        return WaitFor([&] {
            std::lock_guard<std::mutex> lock(logMu);
            return size_t(std::count_if(log.begin(), log.end(), [](const std::string& l) {
                       return l.find(" result=delayed") != std::string::npos;
                   })) >= n;
        });
    }
    // Whether the terminal has answered a get of code (its line follows the answer).
    bool Answered(int code)
    {
        std::lock_guard<std::mutex> lock(logMu);
        const std::string cmd = " cmd=" + std::to_string(code);
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.find("type=GET_CONFIG") != std::string::npos && l.find(cmd) != std::string::npos;
        });
    }
    // Forgets the terminal's log so far. The terminal answers a connection's requests in order and logs
    // each before it takes the next: once the line of a request of the test's own is in, so is every
    // earlier answer's.
    void ClearLog()
    {
        unsigned free = 0;
        ASSERT_EQ(ORVANTIS_ImportReqCount(handle, &free), 1);
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(logMu);
            return std::any_of(log.begin(), log.end(),
                               [](const std::string& l) { return l.find("type=IMPORT_REQ_COUNT") != std::string::npos; });
        }));
        std::lock_guard<std::mutex> lock(logMu);
        log.clear();
    }
    SaveOutcome Save(SaveRequest request)
    {
        size_t n;
        {
            std::lock_guard<std::mutex> lock(out.mu);
            n = out.saves.size();
        }
        session->SaveDeviceConfig(std::move(request));
        EXPECT_TRUE(out.Wait([&] { return out.saves.size() > n; }));
        std::lock_guard<std::mutex> lock(out.mu);
        return out.saves.size() > n ? out.saves[n] : SaveOutcome{};
    }
    ReadOutcome Read(int page)
    {
        size_t n;
        {
            std::lock_guard<std::mutex> lock(out.mu);
            n = out.reads.size();
        }
        session->ReadDeviceConfig(page);
        EXPECT_TRUE(out.Wait([&] { return out.reads.size() > n; }));
        std::lock_guard<std::mutex> lock(out.mu);
        return out.reads.size() > n ? out.reads[n] : ReadOutcome{};
    }
    struct LogRow {
        std::string info;
        int type, error;
    };
    std::vector<LogRow> LogRows()
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_LOGITEM)), 0);
        store::Stmt s = raw.PrepareOnce("SELECT szInfo, dwLogType, dwbError FROM LogItemTable ORDER BY dwID");
        std::vector<LogRow> rows;
        while (s.Next()) rows.push_back({s.Text(0), s.Int(1), s.Int(2)});
        return rows;
    }

    static inline int serial = 0;
    TempDir dir;
    std::string terminalIp;
    int logonPort = 0;
    std::mutex logMu;
    std::vector<std::string> log;
    std::unique_ptr<sim::Simulator> simulator;
    void* handle = nullptr;
    std::unique_ptr<ConfigSession> session;
    Outcomes out;
};

TEST_F(ConfigSim, EachPageReadsItsBlock)
{
    struct Case {
        int page;
        const char* get;
        size_t size;
        size_t offset;
        uint32_t value;  // a default of the simulated terminal at that offset
    } cases[] = {
        {kPageVerify, "get16", 128, 0, 80},       {kPageSound, "get18", 64, 8, 80},
        {kPageNet, "get22", 384, 200, 1001},      {kPageCentre, "get28", 256, 136, 1},
        {kPageMaintenance, "get8", 48, 4, 3},     {kPageSystem, "get5", 128, 96, 25200},
        {kPageNtp, "get24", 128, 72, 28800},
    };
    for (const Case& c : cases) {
        ClearLog();
        ReadOutcome r = Read(c.page);
        EXPECT_EQ(r.page, c.page);
        EXPECT_EQ(r.result, 1);
        ASSERT_EQ(r.block.size(), c.size) << c.get;
        EXPECT_EQ(orv::le::Get32(r.block.data() + c.offset), c.value) << c.get;
        auto req = Requests(c.page == kPageNtp ? 2 : 1);
        ASSERT_FALSE(req.empty());
        EXPECT_EQ(req[0], c.get);
        EXPECT_EQ(req.size(), c.page == kPageNtp ? 2u : 1u);
        if (c.page == kPageNtp) {
            EXPECT_EQ(req[1], "get26");
            ASSERT_EQ(r.clock.size(), 8u);
            EXPECT_GE(orv::le::Get16(r.clock.data()), 2020);
        }
    }
    // The password, upgrade and factory pages read nothing.
    ClearLog();
    for (int page : {kPagePassword, kPageUpgrade, kPageFactory}) session->ReadDeviceConfig(page);
    ASSERT_TRUE(session->WaitIdle(testwait::kBoundMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& r : Requests()) ADD_FAILURE() << r;
    EXPECT_EQ(session->LastNetBlock().size(), 384u);
}

TEST_F(ConfigSim, EachSaveSendsExactlyItsBlock)
{
    VerifyForm verify;
    verify.Fill(_stVerifyParam{});
    verify.listThreshold.Pick(30);
    verify.idThreshold.Pick(20);
    verify.resetTime.Pick(2);
    verify.controlInterface.Pick(2);
    verify.wiegand.Pick(1);
    verify.ClickMode(11);  // mode 27, mask on by itself
    verify.publicCard = "010";
    verify.duration = "2500";
    _stVerifyParam v{};
    verify.Read(v);
    Bytes verifyBytes = Block(128, {{0, 80}, {4, 70}, {8, 27}, {12, 1}, {16, 10}, {28, 2}, {36, 2500}, {44, 3}});
    verifyBytes[56] = 5;

    SoundForm sound;
    sound.volume.Pick(49);
    sound.switches[kTitleDisplay] = sound.switches[kDateDisplay] = sound.switches[kICNumberHide] = 1;
    _stSoundParam s{};
    sound.Read(s);
    Bytes soundBytes = Block(64, {{8, 50}, {28, 0x5}});
    soundBytes[49] = 1;

    CentreForm centre;
    centre.enable = 1;
    centre.address = "127.0.0.1";
    centre.port = "7000";
    centre.user = "gate";
    centre.password = "p4ss";
    _stCenterParam ce{};
    centre.Read(ce);
    Bytes centreBytes = Block(256, {{0, 1}, {68, 7000}});
    PutText(centreBytes, 4, "127.0.0.1");
    PutText(centreBytes, 72, "gate");
    PutText(centreBytes, 104, "p4ss");

    SystemForm system;
    system.threshold = "0.5";
    system.frames = "3";
    system.brightness = "0";
    system.lightOff = "30";
    system.screenOff = "5";
    system.boxes[0] = {1, 1, 1};
    _stDeviceSystemParam sy{};
    system.Read(sy);
    Bytes systemBytes = Block(128, {{24, 3}, {48, 25200}, {52, 68400}, {56, 1}, {84, 10}, {88, 30}, {96, 3661}, {100, 68400}});
    orv::le::PutF64(systemBytes.data() + 16, 1.0);

    FactoryForm factory;
    factory.ClickAll();
    _stFactoryDefaultParam fd{};
    factory.Read(fd);
    Bytes factoryBytes(40, 0);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15}) factoryBytes[size_t(i)] = 1;

    MaintenanceForm maintenance;
    maintenance.PickDay(8);
    maintenance.hour.Pick(23);
    _stAutoMaintainParam m{};
    maintenance.Read(m);

    struct Case {
        int page, set;
        Bytes block, expected;
    } cases[] = {
        {kPageVerify, 17, Of(v), verifyBytes},
        {kPageSound, 19, Of(s), soundBytes},
        {kPageCentre, 29, Of(ce), centreBytes},
        {kPageSystem, 6, Of(sy), systemBytes},
        {kPageMaintenance, 9, Of(m), Block(40, {{0, 8}, {4, 23}})},  // 40 of the 48 bytes
        {kPageFactory, 30, Of(fd), factoryBytes},
    };
    for (Case& c : cases) {
        SaveRequest q;
        q.page = c.page;
        q.block = c.block;
        SaveOutcome o = Save(q);
        EXPECT_EQ(o.tip, 1) << c.set;
        EXPECT_EQ(LastSet(c.set), Hex(c.expected)) << c.set;
    }
    // Every write was logged once it had returned, without the error flag.
    auto rows = LogRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].info, "Device param setting,Commond:17");
    EXPECT_EQ(rows[0].type, 10);
    EXPECT_EQ(rows[0].error, 0);
    EXPECT_EQ(rows[5].info, "Device param setting,Commond:30");
}

TEST_F(ConfigSim, TimePageSetsTheClockOnlyInManualTiming)
{
    NtpForm f;
    f.Fill(_stDateTime{}, _stNtpParam{});
    f.mode = 1;
    f.server = "127.0.0.123";
    f.port = "123";
    f.interval = "12";
    f.timeZone.Pick(26);
    f.year = 2024, f.month = 2, f.day = 29;
    f.time = {13, 14, 15};
    auto request = [&] {
        SaveRequest q;
        q.page = kPageNtp;
        _stNtpParam b{};
        _stDateTime c{};
        f.Read(b, c);
        q.block = Of(b);
        q.clock = Of(c);
        return q;
    };
    ClearLog();
    EXPECT_EQ(Save(request()).tip, 1);
    EXPECT_EQ(Requests(1), (std::vector<std::string>{"set25"}));
    Bytes ntp = Block(128, {{0, 1}, {68, 123}, {72, 19800}, {76, 12}});
    PutText(ntp, 4, "127.0.0.123");
    EXPECT_EQ(LastSet(25), Hex(ntp));

    f.mode = 0;
    ClearLog();
    EXPECT_EQ(Save(request()).tip, 1);
    EXPECT_EQ(Requests(2), (std::vector<std::string>{"set25", "set27"}));
    EXPECT_EQ(LastSet(27), "e807021d000d0e0f");  // 2024-02-29, weekday 0, 13:14:15
    ReadOutcome r = Read(kPageNtp);
    NtpForm shown;
    _stDateTime clock{};
    std::memcpy(&clock, r.clock.data(), 8);
    EXPECT_EQ(clock.wYear, 2024);
    EXPECT_EQ(clock.byMonth, 2);
    EXPECT_EQ(clock.byDay, 29);

    // Success needs both: a refused clock is a failed save.
    Cmd("fail 1 set27 2 1");
    EXPECT_EQ(Save(request()).tip, 2);
}

TEST_F(ConfigSim, PasswordIsCheckedAgainstTheTerminalAndSetWithTheSizeItGave)
{
    SaveRequest q;
    q.page = kPagePassword;
    q.current = "wrong";
    q.next = q.again = "n3w";
    ClearLog();
    SaveOutcome o = Save(q);
    EXPECT_EQ(o.tip, 0);
    EXPECT_STREQ(o.message.Key(), "Original password input error");
    EXPECT_EQ(Requests(1), (std::vector<std::string>{"get20"}));

    q.current = "p4ss";
    ClearLog();
    o = Save(q);
    EXPECT_EQ(o.tip, 1);
    EXPECT_TRUE(o.message.Empty());
    EXPECT_EQ(Requests(2), (std::vector<std::string>{"get20", "set21"}));
    std::string sent = LastSet(21);
    ASSERT_EQ(sent.size(), 320u);                                // 160 bytes, as get 20 gave them
    EXPECT_EQ(sent.substr(0, 8), Hex({'g', 'a', 't', 'e'}));     // the rest of the block as it came
    EXPECT_EQ(sent.substr(136, 8), Hex({'n', '3', 'w', 0}));
    // The terminal now takes the new password.
    void* second = nullptr;
    EXPECT_EQ(ORVANTIS_LogonServer(terminalIp.c_str(), logonPort, "gate", "n3w", &second), 1);
    ORVANTIS_LogoffServer(second);

    Cmd("fail 1 get20 2");
    o = Save(q);
    EXPECT_EQ(o.tip, 2);
}

TEST_F(ConfigSim, NetworkSaveTellsTheOpenerOnlyOfANewNameOrAddress)
{
    ReadOutcome r = Read(kPageNet);
    ASSERT_EQ(r.result, 1);
    NetForm f;
    _stNetParam b{};
    std::memcpy(&b, r.block.data(), sizeof b);
    f.Fill(b);
    auto save = [&] {
        _stNetParam s{};
        EXPECT_EQ(f.Read(s, nullptr), 1);
        SaveRequest q;
        q.page = kPageNet;
        q.block = Of(s);
        return Save(q);
    };
    SaveOutcome o = save();
    EXPECT_EQ(o.tip, 1);
    EXPECT_FALSE(o.nameOrIpChanged);
    Bytes sent = r.block;
    std::memset(sent.data() + 336, 0, 48);
    EXPECT_EQ(LastSet(23), Hex(sent));

    f.name = "Front gate \xB6\xAB";  // GBK, as typed
    for (int i = 0; i < 2; ++i) {  // repeated saves of the same new name tell the opener each time
        o = save();
        EXPECT_EQ(o.tip, 1);
        EXPECT_TRUE(o.nameOrIpChanged);
        ASSERT_EQ(o.block.size(), 384u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.block.data())), "Front gate \xB6\xAB");
    }
}

TEST_F(ConfigSim, FailuresLeaveThePageAndAreLoggedAsErrors)
{
    Cmd("fail 1 get16 2");
    session->ReadDeviceConfig(kPageVerify);
    ASSERT_TRUE(session->WaitIdle(testwait::kBoundMs));
    {
        std::lock_guard<std::mutex> lock(out.mu);
        EXPECT_TRUE(out.reads.empty());  // nothing to fill
    }
    // The time page is filled whatever its gets gave.
    Cmd("fail 1 get24 2");
    Cmd("fail 1 get26 2");
    ReadOutcome r = Read(kPageNtp);
    EXPECT_EQ(r.block, Bytes(128, 0));
    EXPECT_EQ(r.clock, Bytes(8, 0));

    Cmd("fail 1 set17 2");
    SaveRequest q;
    q.page = kPageVerify;
    q.block = Bytes(128, 0);
    EXPECT_EQ(Save(q).tip, 2);
    auto rows = LogRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].info, "Device param setting,Commond:17");
    EXPECT_EQ(rows[0].error, 1);

    // The terminal dropping the connection during a save: failed.
    Cmd("clear");
    Cmd("drop 1 set19");
    q.page = kPageSound;
    q.block = Bytes(64, 0);
    EXPECT_EQ(Save(q).tip, 2);
    q.page = kPageCentre;
    q.block = Bytes(256, 0);
    EXPECT_EQ(Save(q).tip, 2);  // the handle is dead now: 84
}

TEST_F(ConfigSim, ALaterRequestSupersedesASlowRead)
{
    Cmd("delay 1 get16 700");
    ClearLog();
    session->ReadDeviceConfig(kPageVerify);  // slow, under way
    ASSERT_TRUE(Held(1));
    session->ReadDeviceConfig(kPageSound);   // waits behind it, superseded before it starts
    session->ReadDeviceConfig(kPageCentre);
    ASSERT_TRUE(session->WaitIdle(testwait::kBoundMs));
    {
        std::lock_guard<std::mutex> lock(out.mu);
        ASSERT_EQ(out.reads.size(), 1u);
        EXPECT_EQ(out.reads[0].page, kPageCentre);
        EXPECT_TRUE(session->IsCurrent(out.reads[0].generation));
    }
    EXPECT_EQ(Requests(2), (std::vector<std::string>{"get16", "get28"}));

    // A save also supersedes a read that is under way: its old values must not refill the page.
    session->ReadDeviceConfig(kPageVerify);
    ASSERT_TRUE(Held(2));
    SaveRequest q;
    q.page = kPageVerify;
    q.block = Bytes(128, 0);
    EXPECT_EQ(Save(q).tip, 1);
    std::lock_guard<std::mutex> lock(out.mu);
    EXPECT_EQ(out.reads.size(), 1u);
}

TEST_F(ConfigSim, NothingIsDeliveredAfterClose)
{
    Cmd("delay 1 get16 3000");
    session->ReadDeviceConfig(kPageVerify);  // under way when the window closes
    ASSERT_TRUE(Held(1));
    session->ReadDeviceConfig(kPageSound);   // waiting
    session->Close();
    EXPECT_FALSE(Answered(16)) << "the close waited for the read under way";
    ORVANTIS_LogoffServer(handle);
    handle = nullptr;
    ASSERT_TRUE(WaitFor([&] { return Answered(16); }));
    std::lock_guard<std::mutex> lock(out.mu);
    EXPECT_TRUE(out.reads.empty());
}

// Closing the window ends the request under way whatever its terminal does: one that reads nothing of it
// while its heartbeat goes on would be waited for ten minutes.
TEST_F(ConfigSim, CloseEndsTheRequestUnderWayWhateverItsTerminalDoes)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=600000"), 1);
    ASSERT_EQ(Cmd("stall 1 get16"), "stall get16");
    session->ReadDeviceConfig(kPageVerify);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(logMu);
        return std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find(" result=stalled") != l.npos; });
    }));
    session->Close();
    const bool idle = session->WaitIdle(testwait::kBoundMs);
    ORVANTIS_ext_SetOptions("request_ms=5000");
    EXPECT_TRUE(idle) << "the read under way was waited for";
    std::lock_guard<std::mutex> lock(out.mu);
    EXPECT_TRUE(out.reads.empty());
}

// A request that meets a give-up of its link (500) finds its session ended, as one that meets a broken
// link (84) does: the window then logs on again at once, and sends a read or save again. Here the link
// is given up for a large save on it that the terminal takes nothing of. A terminal that merely answers
// late (500 too) keeps its session.
TEST_F(ConfigSim, ARequestCaughtByAGiveUpOfItsLinkFindsItsSessionEndedAndALateAnswerDoesNot)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=2000"), 1);
    struct Restore {
        ~Restore() { ORVANTIS_ext_SetOptions("request_ms=5000"); }
    } restore;
    SaveRequest q;
    q.page = kPageVerify;
    q.block = Bytes(128, 0);
    Cmd("delay 1 set17 4000 1");
    const SaveOutcome late = Save(q);
    EXPECT_EQ(late.tip, 2);
    EXPECT_FALSE(late.sessionEnded);
    EXPECT_EQ(Read(kPageSound).result, 1) << "the session goes on";

    // Each kind of request, sent while the link is held by the save it will be given up for.
    std::atomic<int> command{0};
    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"read", [&] { session->ReadDeviceConfig(kPageCentre); }},
        {"save", [&] { session->SaveDeviceConfig(q); }},
        {"command", [&] { session->SendDeviceCommand(SCC_REBOOT, [&](int r, unsigned) { command = r; }); }},
    };
    for (const auto& [kind, request] : requests) {
        SCOPED_TRACE(kind);
        {
            std::lock_guard<std::mutex> lock(logMu);
            log.clear();
        }
        ASSERT_EQ(Cmd("stall 1 add 1"), "stall add");
        std::atomic<int> held{0};
        std::thread save([&] {
            static const std::vector<char> picture(16u << 20);  // more than the buffers on the way hold
            _stPersonItem person{};
            person.dwPicSize = int(picture.size());
            held = ORVANTIS_AddPerson(handle, &person, picture.data());
        });
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(logMu);
            return std::any_of(log.begin(), log.end(), [](const std::string& l) {
                return l.find("type=ADD_PERSON") != l.npos && l.find(" result=stalled") != l.npos;
            });
        }));
        request();
        const bool idle = session->WaitIdle(testwait::kBoundMs);
        save.join();
        ASSERT_TRUE(idle);
        EXPECT_EQ(held, 500);
        {
            std::lock_guard<std::mutex> lock(out.mu);
            if (std::string(kind) == "read") {
                ASSERT_EQ(out.reads.size(), 2u);
                EXPECT_TRUE(out.reads[1].sessionEnded);
            } else if (std::string(kind) == "save") {
                ASSERT_EQ(out.saves.size(), 2u);
                EXPECT_TRUE(out.saves[1].sessionEnded);
            } else {
                EXPECT_EQ(command, ORV_BREAK_LINK);
            }
        }
        // The window's new logon.
        ORVANTIS_LogoffServer(handle);
        ASSERT_EQ(ORVANTIS_LogonServer(terminalIp.c_str(), logonPort, "gate", "p4ss", &handle), 1);
        session->Rebind(handle);
    }
}

TEST_F(ConfigSim, RebootAndShutdownAreCommandsWithoutBlock)
{
    std::atomic<int> result{0};
    session->SendDeviceCommand(SCC_SHUTDOWN, [&](int r, unsigned) { result = r; });
    ASSERT_TRUE(session->WaitIdle(testwait::kBoundMs));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(LastSet(4), "");
    auto rows = LogRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].info, "Device param setting,Commond:4");
    Cmd("online 1");
    ORVANTIS_LogoffServer(handle);
    ASSERT_EQ(ORVANTIS_LogonServer(terminalIp.c_str(), logonPort, "gate", "p4ss", &handle), 1);
    devcfg::ConfigSession second(handle);
    second.SendDeviceCommand(SCC_REBOOT, [&](int r, unsigned) { result = r + 10; });
    ASSERT_TRUE(second.WaitIdle(testwait::kBoundMs));
    EXPECT_EQ(result, 11);
    EXPECT_EQ(LastSet(31), "");
}

TEST_F(ConfigSim, UpgradeOutcomeReachesTheWindowOfItsTerminal)
{
    CDeviceConfigMngControl* control = CDeviceConfigMngControl::GetInstance();
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> results;
    control->SetResultCallback(handle, [&](int r) {
        std::lock_guard<std::mutex> lock(mu);
        results.push_back(r);
        cv.notify_all();
    });
    auto wait = [&](size_t n) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::milliseconds(testwait::kBoundMs), [&] { return results.size() >= n; });
    };
    const std::string firmware = dir.Write("fw/gate.swx", std::string(100000, 'F'));
    ASSERT_EQ(control->StartUpgrade(handle, dir.File("fw/missing.swx").c_str()), 1);
    ASSERT_TRUE(wait(1));
    EXPECT_EQ(results[0], 2);  // 108
    // The library takes the next upgrade of a terminal once the last one has reported.
    int started = 0;
    ASSERT_TRUE(WaitFor([&] { return (started = control->StartUpgrade(handle, firmware.c_str())) != 502; }));
    ASSERT_EQ(started, 1);
    ASSERT_TRUE(wait(2));
    EXPECT_EQ(results[1], 1);  // 103 after the 109s
    EXPECT_EQ(control->StartUpgrade(reinterpret_cast<void*>(0x7777), firmware.c_str()), 502);

    auto rows = LogRows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0].info, "File upgrade");
    EXPECT_EQ(rows[0].type, 11);
    EXPECT_EQ(rows[0].error, 0);
    EXPECT_EQ(rows[1].info, "File path error");
    EXPECT_EQ(rows[1].error, 1);
    EXPECT_EQ(rows.back().info, "File upgrade");  // every try is logged, the refused one too

    // A window that is gone (its callback cleared) hears nothing more, and neither does another one.
    control->SetResultCallback(reinterpret_cast<void*>(0x5555), [&](int r) { results.push_back(100 + r); });
    CDeviceConfigMngControl::OnUpgradeMessage(handle, 103);
    control->SetResultCallback(nullptr, {});
    CDeviceConfigMngControl::OnUpgradeMessage(handle, 105);
    CDeviceConfigMngControl::OnUpgradeMessage(handle, 109);
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(results.size(), 2u);
}

}  // namespace
