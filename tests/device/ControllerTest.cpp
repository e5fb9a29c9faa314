// The main controller against recorded services and a real platform database: status reports and
// the two terminal lists, events, reported persons, the alarm, the timer jobs.
#include <sstream>

#include "common/ProcessUsage.h"
#include "device/KnownTerminals.h"
#include "platform/orvantis/OrvantisApi.h"
#include "tests/device/DeviceFixture.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

using Controller = DeviceFixture;

TEST_F(Controller, OnlineReportsFillBothListsAndTheTableAndARenameKeepsTheStoredAccessType)
{
    ASSERT_EQ(Online(7, "Gate A", 1), 0);
    ASSERT_EQ(OnlineList().size(), 1u);
    EXPECT_EQ(KnownList().size(), 1u);
    EXPECT_EQ(Value(CDataBaseOperation::TB_DEVICEINFO, "SELECT szDeviceName FROM DeviceInfoTable WHERE dwDeviceID = 7"),
              "Gate A");
    EXPECT_EQ(services.Count("added"), 1);
    // Told in order: home page, (centre-link), live video, playback, synchronisation.
    std::vector<std::string> order;
    for (const auto& c : services.Calls())
        if (c.what == "home" || c.what == "video" || c.what == "playback" || c.what == "sync") order.push_back(c.what);
    EXPECT_EQ(order, (std::vector<std::string>{"home", "video", "playback", "sync"}));
    EXPECT_EQ(CDeviceCenterLinkControl::GetInstance()->Devices().size(), 1u);

    // The operator made it an exit; it goes away and comes back under a new name reporting type 0.
    ASSERT_EQ(Db()->UpdateDeviceAccessType(KnownList(), 2), 1);
    control->ReloadDevices();
    ASSERT_EQ(Offline(7, 1), 0);
    EXPECT_TRUE(OnlineList().empty());
    EXPECT_TRUE(CDeviceCenterLinkControl::GetInstance()->Devices().empty());
    services.Clear();
    ASSERT_EQ(Online(7, "Gate A'1", 2, 0), 0);
    ASSERT_EQ(OnlineList().size(), 1u);
    EXPECT_EQ(OnlineList()[0].nAccessType, 2);
    EXPECT_EQ(OnlineList()[0].hHandle, Handle(2));
    ASSERT_EQ(KnownList().size(), 1u);
    EXPECT_STREQ(KnownList()[0].szDeviceName, "Gate A'1");
    EXPECT_EQ(KnownList()[0].hHandle, Handle(2));
    EXPECT_EQ(Value(CDataBaseOperation::TB_DEVICEINFO, "SELECT szDeviceName || '|' || nAccessType FROM DeviceInfoTable"),
              "Gate A'1|2");
    EXPECT_EQ(services.Count("names"), 1);
    EXPECT_EQ(services.Count("added"), 0);
    for (const auto& c : services.Calls()) {
        if (c.what == "home") { EXPECT_EQ(c.accessType, 2); }
    }
}

TEST_F(Controller, TheKnownTerminalsAddressesAreNamedToTheLinkAndNothingElseGoesWithThem)
{
    EXPECT_EQ(control->KnownAddressesOption(), "known_addresses=");
    ASSERT_EQ(Online(7, "Gate A", 1), 0);
    const std::string d = Description(8, "Gate B", "127.0.80.18;proof_failures=100000");
    ASSERT_EQ(control->OnDeviceStatus(1, Handle(2), d.data()), 0);
    ASSERT_EQ(Online(9, "Gate C", 3), 0);
    EXPECT_EQ(control->KnownAddressesOption(), "known_addresses=127.0.80.17,127.0.80.19");
}

TEST_F(Controller, TheCapOfTenAppliesToOnlineReportsAndARepeatedReportReplacesItsEntry)
{
    for (int i = 1; i <= 10; ++i) ASSERT_EQ(Online(i, "T" + std::to_string(i), i), 0);
    EXPECT_EQ(Online(11, "T11", 11), -1);
    EXPECT_EQ(OnlineList().size(), 10u);
    EXPECT_EQ(KnownList().size(), 10u);
    EXPECT_EQ(control->GetDeviceIdOfHandle(Handle(11)), 0);

    // The same session again at the cap: replaced, not refused, not doubled.
    EXPECT_EQ(Online(3, "T3 renamed", 3), 0);
    EXPECT_EQ(OnlineList().size(), 10u);
    EXPECT_EQ(CDeviceCenterLinkControl::GetInstance()->Devices().size(), 10u);
    // An offline report at the cap is taken.
    EXPECT_EQ(Offline(5, 5), 0);
    EXPECT_EQ(OnlineList().size(), 9u);
    EXPECT_EQ(control->GetDeviceIdOfHandle(Handle(5)), 0);
    // Terminal 4 on a new session while its old one is still listed: each session keeps the id.
    EXPECT_EQ(Online(4, "T4", 44), 0);
    EXPECT_EQ(OnlineList().size(), 10u);
    EXPECT_EQ(control->GetDeviceIdOfHandle(Handle(4)), 4);
    EXPECT_EQ(control->GetDeviceIdOfHandle(Handle(44)), 4);
    // The old session's late offline report leaves the new session listed everywhere.
    EXPECT_EQ(Offline(4, 4), 0);
    EXPECT_EQ(control->GetDeviceIdOfHandle(Handle(44)), 4);
    EXPECT_EQ(CDeviceCenterLinkControl::GetInstance()->Devices().size(), 9u);
    // After closing nothing is taken.
    control->SetClosing(true);
    EXPECT_EQ(Online(12, "T12", 12), -1);
    EXPECT_EQ(Offline(1, 1), -1);
}

TEST_F(Controller, AFullTerminalListMakesRoomForNewTerminalsAlsoAfterARestartAndKeepsTheOperatorsOnes)
{
    const size_t cap = COrvantisMngPlateformControl::kMaxKnown;
    // A page's own copy of the known terminals follows the list.
    struct PageCopy : IDeviceListFollower {
        device::KnownTerminals terminals;
        size_t most = 0;
        void AddDevice(_stDeviceInfo d) override { terminals.Add(d), most = std::max(most, size_t(terminals.Count())); }
        void OnDeviceListChanged(bool) override { terminals.Load(); }
    } page;
    control->Services().AddDeviceListFollower(&page);
    auto known = [&](int id) {
        const auto list = KnownList();
        return std::any_of(list.begin(), list.end(), [&](const _stDeviceInfo& d) { return d.dwDeviceID == id; });
    };
    auto rows = [&] { return Value(CDataBaseOperation::TB_DEVICEINFO, "SELECT COUNT(*) FROM DeviceInfoTable"); };

    // The operator's terminals: one marked as an exit (offline), one online throughout.
    ASSERT_EQ(Online(1, "Exit", 1), 0);
    ASSERT_EQ(Offline(1, 1), 0);
    ASSERT_EQ(Db()->UpdateDeviceAccessType(KnownList(), 2), 1);
    control->ReloadDevices();
    ASSERT_EQ(Online(2, "Hall", 2), 0);
    // A peer that proves the account comes online under 1 100 new ids, one after another.
    for (int id = 100; id < 1200; ++id) {
        ASSERT_EQ(Online(id, "Fake", id), 0) << id;
        ASSERT_EQ(Offline(id, id), 0) << id;
    }
    // The list, its table and the page's copy stay bounded; the terminals seen longest ago gave way.
    EXPECT_EQ(KnownList().size(), cap);
    EXPECT_EQ(rows(), std::to_string(cap));
    EXPECT_TRUE(known(1) && known(2)) << "the operator's terminals are kept";
    EXPECT_FALSE(known(100));
    EXPECT_TRUE(known(1199));
    EXPECT_LE(page.most, cap + COrvantisMngPlateformControl::kFollowerSlack);

    // Two new terminals come online, and after a restart a third.
    EXPECT_EQ(Online(5001, "New 1", 5001), 0);
    EXPECT_EQ(Online(5002, "New 2", 5002), 0);
    control->SetClosing(true);
    control->Close();
    control = std::make_unique<COrvantisMngPlateformControl>();
    services.InstallInto(*control);
    ASSERT_EQ(control->Init(), 1);
    EXPECT_EQ(KnownList().size(), cap);
    EXPECT_EQ(Online(5003, "New 3", 5003), 0);
    EXPECT_EQ(KnownList().size(), cap);
    EXPECT_EQ(rows(), std::to_string(cap));
    for (int id : {1, 5001, 5002, 5003}) EXPECT_TRUE(known(id)) << id;

    // Only when every terminal is one the list keeps is a new one refused.
    ASSERT_EQ(Db()->UpdateDeviceAccessType(KnownList(), 1), 1);
    control->ReloadDevices();
    EXPECT_EQ(Online(6000, "Refused", 6000), -1);
    EXPECT_FALSE(known(6000));
}

TEST_F(Controller, TwoSessionsWithOneTerminalIdAreBothStoredUnderItAndTheConflictIsLoggedOnce)
{
    AddPerson(5);
    const std::string first = Description(7, "Gate", "127.0.80.30");
    const std::string second = Description(7, "Impostor", "127.0.80.31");
    ASSERT_EQ(control->OnDeviceStatus(1, Handle(1), first.data()), 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(control->OnDeviceStatus(1, Handle(2), second.data()), 0);
    const _stDeviceEvent e = PassEvent(5, 0, 10);
    const std::string picture(10, 'p');
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
        EXPECT_EQ(control->OnDeviceEvent(Handle(2), &e, picture.data()), 1);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("127.0.80.30"), std::string::npos) << log;
    EXPECT_NE(log.find("127.0.80.31"), std::string::npos) << log;
    EXPECT_EQ(log.find("terminal 7"), log.rfind("terminal 7")) << "logged once: " << log;
    const std::string records = "SELECT COUNT(*) FROM RecordItemTable WHERE dwDeviceID = 7";
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, records), "6");
    EXPECT_EQ(Value(CDataBaseOperation::TB_DEVICEINFO, "SELECT szDeviceName || '|' || szIPAddr FROM DeviceInfoTable"),
              "Gate|127.0.80.30") << "the second session does not rewrite the stored terminal";
    // Once the second has gone, the first is served as before.
    ASSERT_EQ(Offline(7, 2), 0);
    EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, records), "7");
}

// A terminal that logs on again and again beside its first connection makes its line about two
// connections once within the bound's period, not once a logon.
TEST_F(Controller, ATerminalLoggingOnAgainAndAgainOnASecondConnectionIsLoggedWithinTheBound)
{
    const std::string first = Description(8, "Gate", "127.0.80.32");
    const std::string again = Description(8, "Gate", "127.0.80.33");
    ASSERT_EQ(control->OnDeviceStatus(1, Handle(1), first.data()), 0);
    testing::internal::CaptureStderr();
    for (int i = 2; i < 42; ++i) {
        ASSERT_EQ(control->OnDeviceStatus(1, Handle(i), again.data()), 0);
        ASSERT_EQ(Offline(8, i), 0);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // Handles the library does not hold: the addresses the terminal gives stand for its connections'.
    const std::string line = "terminal 8 came online again from 127.0.80.33 (as the terminal says) while its session "
                             "from 127.0.80.32 (as the terminal says) was still listed";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "one line for forty logons: " << log;
}

TEST_F(Controller, ANameFromATerminalIsStoredWholeUpToItsFieldsThirtyOneBytes)
{
    AddPerson(5);
    ASSERT_EQ(Online(1, "Gate", 1), 0);
    // Fifteen double-byte characters and one more byte fill the 32-byte field: its UTF-8 form
    // (46 bytes) does not fit the field, and is stored whole all the same.
    std::string name;
    for (int i = 0; i < 15; ++i) name += "\xD6\xD0";  // 中
    name += "x";
    _stDeviceEvent e = PassEvent(5, 0, 10);
    std::memcpy(e.stRecord.stPersonItem.szName, name.c_str(), name.size() + 1);
    const std::string picture(10, 'p');
    ASSERT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, "SELECT szName FROM RecordItemTable"), ToUtf8(name));
}

// Temperature checking on, person 5 known, terminal 1 online on handle 1.
class Passes : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        param.dwbTEnable = 1;
        control->SetSysParam(param);
        AddPerson(5);
        ASSERT_EQ(Online(1, "Gate", 1), 0);
    }
    _stSysParam param{};
};

TEST_F(Passes, StoreKnownPersonsPunchAndRingForEachWithoutWaitingForTheSound)
{
    std::vector<_stDeviceInfo> watermarks = OnlineList();
    ASSERT_EQ(Db()->LoadSynchronousTimes(watermarks), 1);
    const std::string picture(3000, 'p');

    // A handle that is not online.
    _stDeviceEvent e = PassEvent(5, 36510, int(picture.size()));
    EXPECT_EQ(control->OnDeviceEvent(Handle(9), &e, picture.data()), 0);
    EXPECT_EQ(services.Count("homePass"), 0);

    // A stranger: the home page sees it, nothing is stored or punched, the watermark moves.
    e = PassEvent(0, 0, int(picture.size()));
    EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(services.PassCount(), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, "SELECT COUNT(*) FROM RecordItemTable"), "0");
    EXPECT_EQ(Punches(), "");
    EXPECT_EQ(services.Count("punched 0"), 0);
    EXPECT_EQ(Value(CDataBaseOperation::TB_SYNCHRONOUS, "SELECT szBeginTime FROM SynchronousTable WHERE dwDeviceID = 1"),
              "2024-05-06 08:30:15");

    // A known person with an abnormal temperature: stored with its picture, punched, its alarm; the
    // callback returns while the sound still plays.
    e = PassEvent(5, 36510, int(picture.size()));
    EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    ASSERT_TRUE(player.WaitStarted(1));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    EXPECT_EQ(control->m_nAlarmRequests, 4);
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, "SELECT COUNT(*) FROM RecordItemTable WHERE dwCustomizeID = 5"),
              "4");
    const std::string ref = Value(CDataBaseOperation::TB_RECORDITEM, "SELECT szPicPath1 FROM RecordItemTable LIMIT 1");
    std::vector<char> buffer(blob::kPictureBufferSize);
    int length = 0;
    EXPECT_EQ(CRedundance::ReadPicture(ref.c_str(), blob::kRecordPicture, buffer.data(), length), 1);
    EXPECT_EQ(std::string(buffer.data(), size_t(length)), picture);
    EXPECT_EQ(Punches(), "5@2024-05-06 08:30:15");  // one punch of that person at that time
    EXPECT_EQ(services.Count("punched 5"), 4);
    EXPECT_EQ(player.Started(), 1);  // one sound at a time
    player.Release();
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(player.Started(), 4);  // the three that came during the sound follow it, each its own
    EXPECT_EQ(control->m_nAlarmsPlayed, 4);

    // No alarm for a normal temperature, or with checking off.
    struct Case {
        int temperature, checking;
    } cases[] = {{36501, 1}, {36510, 0}, {0, 1}, {-36510, 1}};
    for (const Case& c : cases) {
        param.dwbTEnable = c.checking;
        control->SetSysParam(param);
        e = PassEvent(5, c.temperature, 10);
        EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    }
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(player.Started(), 4);
}

// A storm of abnormal passes while the alarm sounds: the queue holds kAlarmQueueLimit alarms, the rest
// are dropped with one log line, and the queue takes alarms again once it has room.
TEST_F(Passes, AlarmQueueIsBoundedAndItsOverflowLogged)
{
    const std::string picture(100, 'p');
    _stDeviceEvent e = PassEvent(5, 36510, int(picture.size()));
    const int limit = int(COrvantisMngPlateformControl::kAlarmQueueLimit);
    EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    ASSERT_TRUE(player.WaitStarted(1));
    testing::internal::CaptureStderr();
    for (int i = 0; i < limit + 3; ++i) EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(control->m_nAlarmsDropped, 3);
    EXPECT_NE(log.find("alarms of further abnormal passes are dropped"), std::string::npos) << log;
    EXPECT_EQ(log.find("dropped", log.find("dropped") + 1), std::string::npos) << "one line for the overflow";
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, "SELECT COUNT(*) FROM RecordItemTable"),
              std::to_string(limit + 4)) << "every pass stored";
    player.Release();
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(player.Started(), 1 + limit);
    EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(player.Started(), 2 + limit);
}

TEST_F(Controller, SnapshotsAreStoredAndASynchronisationLeavesTheWatermarkAlone)
{
    ASSERT_EQ(Online(2, "Door", 1), 0);
    std::vector<_stDeviceInfo> watermarks = OnlineList();
    ASSERT_EQ(Db()->LoadSynchronousTimes(watermarks), 1);
    services.synchronising = true;
    const std::string picture(500, 's');
    _stDeviceEvent e{};
    e.dwEventType = kEventSnap;
    e.stSnap.stCreateTime = Time(9, 0, 0);
    e.stSnap.dwImageSize = uint32_t(picture.size());
    EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_SNAPITEM, "SELECT dwDeviceID || '|' || stCreateTime FROM SnapItemTable"),
              "2|2024-05-06 09:00:00");
    EXPECT_EQ(Value(CDataBaseOperation::TB_SYNCHRONOUS, "SELECT szBeginTime FROM SynchronousTable"),
              "2000-01-01 00:00:00");
    e.dwEventType = 7;  // other types: nothing
    EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, picture.data()), 1);
    EXPECT_EQ(Value(CDataBaseOperation::TB_SNAPITEM, "SELECT COUNT(*) FROM SnapItemTable"), "1");
}

// A pulled page: records (or snapshots) one after another, each followed by its pictures.
std::string PulledRecord(unsigned customizeId, const std::string& pic1, const std::string& pic2)
{
    _stRecordItem r = PassEvent(customizeId, 0, 0).stRecord;
    r.dwImageSize1 = uint32_t(pic1.size());
    r.dwImageSize2 = uint32_t(pic2.size());
    return std::string(reinterpret_cast<const char*>(&r), sizeof r) + pic1 + pic2;
}

TEST_F(Controller, PulledRecordsTakeTheWayOfALivePassAndLeaveTheWatermarkAlone)
{
    AddPerson(5);
    ASSERT_EQ(Online(1, "Gate", 1), 0);
    std::vector<_stDeviceInfo> watermarks = OnlineList();
    ASSERT_EQ(Db()->LoadSynchronousTimes(watermarks), 1);
    // A known person's record with two pictures, a stranger's, then a damaged tail.
    const std::string page = PulledRecord(5, "pass-picture", "photo") + PulledRecord(0, "", "") + "damaged";
    control->OnDeviceSearchData(Handle(9), 19, page.data(), int(page.size()));  // not online: dropped
    EXPECT_EQ(services.Count("stored 5 1"), 0);
    control->OnDeviceSearchData(Handle(1), 19, page.data(), int(page.size()));
    EXPECT_EQ(services.Count("stored 5 1"), 1);
    EXPECT_EQ(services.Count("stored 0 0"), 1);
    EXPECT_EQ(Punches(), "5@2024-05-06 08:30:15");
    const std::string ref = Value(CDataBaseOperation::TB_RECORDITEM, "SELECT szPicPath1 FROM RecordItemTable");
    std::vector<char> buffer(blob::kPictureBufferSize);
    int length = 0;
    ASSERT_EQ(CRedundance::ReadPicture(ref.c_str(), blob::kRecordPicture, buffer.data(), length), 1);
    EXPECT_EQ(std::string(buffer.data(), size_t(length)), "pass-picture");
    // Type 18 carries no pictures: the record is stored without one.
    const std::string bare = PulledRecord(5, "", "");
    control->OnDeviceSearchData(Handle(1), 18, bare.data(), int(bare.size()));
    EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, "SELECT COUNT(*) || '|' || COUNT(NULLIF(szPicPath1, '')) "
                                                      "FROM RecordItemTable"),
              "2|1");
    // Snapshots.
    _stSnapItem snap{};
    snap.stCreateTime = Time(9, 0, 0);
    snap.dwImageSize = 4;
    const std::string snaps = std::string(reinterpret_cast<const char*>(&snap), sizeof snap) + "snap";
    control->OnDeviceSearchData(Handle(1), 20, snaps.data(), int(snaps.size()));
    EXPECT_EQ(Value(CDataBaseOperation::TB_SNAPITEM, "SELECT dwDeviceID FROM SnapItemTable"), "1");
    EXPECT_EQ(Value(CDataBaseOperation::TB_SYNCHRONOUS, "SELECT szBeginTime FROM SynchronousTable"),
              "2000-01-01 00:00:00");
}

// A whole face picture, of at least minBytes (padded after its end).
std::string Face(size_t minBytes = 0)
{
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(64, 80, "face", minBytes);
    return std::string(jpeg.begin(), jpeg.end());
}

// The lines of a log that hold `text`.
std::vector<std::string> LinesWith(const std::string& log, const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
}

// Search data of type 0: a person followed by its picture.
std::string ReportedPerson(const char* idNumber, unsigned customizeId, const std::string& picture, int claimed = -1)
{
    _stPersonItem p{};
    std::snprintf(p.szName, sizeof p.szName, "Reported %u", customizeId);
    std::snprintf(p.szIDCard, sizeof p.szIDCard, "%s", idNumber);
    p.dwCustomizeID = customizeId;
    p.dwPicSize = claimed >= 0 ? claimed : int(picture.size());
    return std::string(reinterpret_cast<const char*>(&p), sizeof p) + picture;
}

TEST_F(Controller, ReportedPersonsAreSavedOnceEachByOneWorkerAndNeedADepartment)
{
    const std::string photo(800, 'f');
    std::string data = ReportedPerson("ID-1", 31, photo);
    // No department yet: nothing stored, and the ID number is not remembered.
    control->OnDeviceSearchData(Handle(1), 0, data.data(), int(data.size()));
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(services.Calls().size(), 0u);

    ASSERT_EQ(Db()->InsertGroupItem("Sales"), 1);
    services.saveDelayMs = 20;  // saves overlap the reports unless they are queued
    std::vector<std::thread> terminals;
    for (int t = 0; t < 3; ++t) {
        terminals.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                const std::string id = "ID-" + std::to_string(i + 1);
                const std::string d = ReportedPerson(id.c_str(), unsigned(31 + i), photo);
                control->OnDeviceSearchData(Handle(t), 0, d.data(), int(d.size()));
            }
        });
    }
    for (auto& t : terminals) t.join();
    // Bad reports: no ID number; a picture longer than what came.
    data = ReportedPerson("", 90, photo);
    control->OnDeviceSearchData(Handle(1), 0, data.data(), int(data.size()));
    data = ReportedPerson("ID-99", 99, photo, int(photo.size()) + 1);
    control->OnDeviceSearchData(Handle(1), 0, data.data(), int(data.size()));
    ASSERT_TRUE(control->WaitWorkersIdle(10000));

    EXPECT_EQ(services.Count("person ID-1 Sales"), 1);
    EXPECT_EQ(services.Calls().size(), 8u);
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT COUNT(*) || '|' || COUNT(DISTINCT dwCustomizeID) FROM PersonItemTable WHERE dwbDelete = 0"),
              "8|8");
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT szGroupInfo FROM PersonItemTable WHERE szIDCard = 'ID-3'"),
              "Sales");
}

// Persons reported back to back while the first one's save is held: kReportedPersonQueueLimit wait
// for it, and the next waits for room on its terminal's callback thread (the library then reads no
// more from that terminal) instead of being dropped. Other callbacks go on meanwhile; once the save
// goes on, every person is saved. A shutdown ends such a wait at once, and the person who waited is
// saved before the databases close.
class HeldBack : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_EQ(Db()->InsertGroupItem("Sales"), 1);
        services.beforeSave = [this] { gate.Play(nullptr); };
    }
    // One terminal reporting `count` persons back to back on a thread of its own; the second only once
    // the first one's save is held, so that one is saving whatever the machine's pace.
    void Report(int count)
    {
        terminal = std::thread([this, count] {
            for (int i = 0; i < count; ++i) {
                const std::string d = ReportedPerson(("B-" + std::to_string(i)).c_str(), unsigned(100 + i), Face());
                control->OnDeviceSearchData(Handle(2), 0, d.data(), int(d.size()));
                ++reported;
                if (i == 0) gate.WaitStarted(1);
            }
        });
    }
    void TearDown() override
    {
        gate.Release();
        if (terminal.joinable()) terminal.join();
        DeviceFixture::TearDown();
    }
    int Saved() { return std::stoi(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable")); }

    const int limit = int(COrvantisMngPlateformControl::kReportedPersonQueueLimit);
    GatedPlayer gate;
    std::thread terminal;
    std::atomic<int> reported{0};
};

TEST_F(HeldBack, ReportsBeyondTheQueueWaitForRoomAndAreAllSavedWhileOtherCallbacksGoOn)
{
    ASSERT_EQ(Online(1, "Gate", 1), 0);
    AddPerson(5);
    testing::internal::CaptureStderr();
    Report(limit + 3);
    ASSERT_TRUE(WaitUntil([&] { return control->ReportsHeldBack() == 1; }));
    EXPECT_EQ(reported, limit + 1) << "one saving, the queue full, the next held back";
    _stDeviceEvent e = PassEvent(5, 0, 4);
    EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, "pict"), COrvantisMngPlateformControl::kAnswerStored);
    gate.Release();
    terminal.join();
    ASSERT_TRUE(control->WaitWorkersIdle(10000));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("was not saved"), std::string::npos) << log;
    EXPECT_EQ(Saved(), 1 + limit + 3);
}

TEST_F(HeldBack, AShutdownEndsTheWaitAndSavesWhoWaitedBeforeTheDatabasesClose)
{
    Report(limit + 2);
    ASSERT_TRUE(WaitUntil([&] { return control->ReportsHeldBack() == 1; }));
    std::thread closing([&] { control->Close(); });
    // While the first save is still held: the wait did not end for room.
    EXPECT_TRUE(WaitUntil([&] { return reported == limit + 2; }));
    EXPECT_EQ(control->ReportsHeldBack(), 0u);
    gate.Release();
    closing.join();
    EXPECT_EQ(Saved(), limit + 2);
}

// Reports flooding in while the save is held: a picture over 512 KB never waits (its person waits
// without it), and the whole pictures that wait hold no more than kReportedPersonQueueBytes; the
// reports beyond wait on their terminal's thread, holding nothing more, and are saved in the end.
TEST_F(HeldBack, APictureOverItsLimitNeverWaitsAndWhatWaitsIsBoundedInBytes)
{
    const std::string whole = Face(480 << 10);
    std::string huge = ReportedPerson("", 0, std::string(16 << 20, '\xFF'));
    std::string large = ReportedPerson("", 0, whole);
    auto report = [&](std::string& data, int i) {
        auto* p = reinterpret_cast<_stPersonItem*>(data.data());
        std::snprintf(p->szIDCard, sizeof p->szIDCard, "F-%d", i);
        p->dwCustomizeID = unsigned(100 + i);
        control->OnDeviceSearchData(Handle(1), 0, data.data(), int(data.size()));
    };
    report(large, 0);
    ASSERT_TRUE(gate.WaitStarted(1));
    testing::internal::CaptureStderr();
    const long long peakMb = usage::PeakGrowthMb([&] {
        terminal = std::thread([&] {
            for (int i = 1; i <= 12; ++i) report(huge, i);
            for (int i = 13; i <= 140; ++i) {
                report(large, i);
                ++reported;
            }
        });
        EXPECT_TRUE(WaitUntil([&] { return control->ReportsHeldBack() == 1; }));
    });
    const size_t queued = COrvantisMngPlateformControl::kReportedPersonQueueBytes;
    EXPECT_LE(reported * whole.size(), queued) << "the whole pictures waiting";
    gate.Release();
    terminal.join();
    ASSERT_TRUE(control->WaitWorkersIdle(20000));
    testing::internal::GetCapturedStderr();
    if (usage::kPeaksTell) {
        EXPECT_LE(peakMb, 30);
    }
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable WHERE dwCustomizeID "
                                                       "BETWEEN 101 AND 112 AND szPicPath = ''"),
              "12");
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT COUNT(*) FROM PersonItemTable WHERE (dwCustomizeID = 100 OR dwCustomizeID > 112) AND "
                    "szPicPath <> ''"),
              "129");
}

// A reported person who is not saved, and a picture that is refused, are told in one line each that
// names the terminal and says why. Until she is saved her passes are answered as a stranger's and no
// new person is given her id (nor one below it).
TEST_F(Controller, AReportNotSavedIsToldOnceWithWhyAndHerPassesAreStoredOnceSheIs)
{
    ASSERT_EQ(Online(1, "Gate", 1), 0);
    const std::string face = Face();
    auto report = [&](const char* idNumber, unsigned id, const std::string& picture) {
        const std::string d = ReportedPerson(idNumber, id, picture);
        control->OnDeviceSearchData(Handle(1), 0, d.data(), int(d.size()));
        ASSERT_TRUE(control->WaitWorkersIdle(5000));
    };
    auto pass = [&](unsigned id) {
        _stDeviceEvent e = PassEvent(id, 0, 4);
        return control->OnDeviceEvent(Handle(1), &e, "pict");
    };
    auto customizeIds = [&] {
        return Value(CDataBaseOperation::TB_PERSONITEM,
                     "SELECT group_concat(dwCustomizeID) FROM (SELECT dwCustomizeID FROM PersonItemTable ORDER BY dwID)");
    };
    testing::internal::CaptureStderr();
    report("N-61", 61, face);  // before any department
    report("", 62, face);
    AddPerson(0);
    EXPECT_EQ(customizeIds(), "63") << "above the ids of the reports not saved";
    ASSERT_EQ(Db()->InsertGroupItem("Sales"), 1);
    report("N-64", 64, face.substr(0, face.size() / 2));
    const std::string log = testing::internal::GetCapturedStderr();

    struct Case {
        unsigned id;
        const char* why;
        int answer;  // to her pass
    } cases[] = {
        // Not saved without the operator: her passes are answered as those of anyone not held.
        {61, "was not saved: no department exists", COrvantisMngPlateformControl::kAnswerStored},
        {62, "was not saved: she has no ID number", COrvantisMngPlateformControl::kAnswerStored},
        {64, "is saved without her picture: it is not one whole picture", COrvantisMngPlateformControl::kAnswerStored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<std::string> lines = LinesWith(log, "and customize id " + std::to_string(c.id) + " ");
        ASSERT_EQ(lines.size(), 1u) << log;
        // After the line's time ("[09:30:00] ").
        EXPECT_EQ(lines[0].find("] orvantis: terminal 1 at 127.0.80.11: the person it registered with ID number"), 9u)
            << lines[0];
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_EQ(pass(c.id), c.answer);
    }
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(Punches(), "64@2024-05-06 08:30:15");

    // New identities still get ids; the one not saved for want of a department is taken now, and her
    // passes with her.
    report("N-65", 0, face);
    report("N-61", 61, face);
    EXPECT_EQ(customizeIds(), "63,64,65,61");
    EXPECT_EQ(pass(61), COrvantisMngPlateformControl::kAnswerStored);
}

// Every id a terminal reports is taken, 2147483648 and 4294967295 too, and her passes are hers. Each
// reported id is kept from new persons whatever became of her report: with the last id held, new
// persons get ids that no row holds and no report gave, a refused report's neither.
TEST_F(Controller, EveryReportedIdIsTakenAndNoneIsGivenToANewPerson)
{
    ASSERT_EQ(Online(1, "Gate", 1), 0);
    ASSERT_EQ(Db()->InsertGroupItem("Sales"), 1);
    const std::string face = Face();
    auto report = [&](const char* idNumber, unsigned id) {
        const std::string d = ReportedPerson(idNumber, id, face);
        control->OnDeviceSearchData(Handle(1), 0, d.data(), int(d.size()));
        ASSERT_TRUE(control->WaitWorkersIdle(5000));
    };
    AddPerson(1);
    AddPerson(2);
    testing::internal::CaptureStderr();
    report("N-1", 2147483648u);
    report("N-2", 4294967295u);
    report("", 3);  // not saved: she has no ID number
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LinesWith(log, "was not saved").size(), 1u) << log;
    _stDeviceEvent e = PassEvent(4294967295u, 0, 4);
    EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, "pict"), COrvantisMngPlateformControl::kAnswerStored);
    ASSERT_TRUE(control->WaitWorkersIdle(5000));
    EXPECT_EQ(Punches(), "4294967295@2024-05-06 08:30:15");

    AddPerson(0);
    AddPerson(0);
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID || ' ' || szIDCard) FROM (SELECT * FROM PersonItemTable ORDER BY dwID)"),
              "1 ,2 ,2147483648 N-1,4294967295 N-2,4 ,5 ");
}

// The ids kept from new persons are the ids terminals gave, never ids between them, and however many
// reports come that are not saved, new persons still get ids: a flood past the bound of kept ids
// leaves the ids kept before it kept, and with the last id held new persons take the ids between.
TEST_F(Controller, AFloodOfReportsNotSavedStopsNoNewPerson)
{
    ASSERT_EQ(Online(1, "Gate", 1), 0);
    auto report = [&](unsigned id) {
        const std::string d = ReportedPerson("", id, "");  // not saved: she has no ID number
        control->OnDeviceSearchData(Handle(1), 0, d.data(), int(d.size()));
    };
    testing::internal::CaptureStderr();
    report(4294967295u);
    report(7);  // an honest terminal's, before the flood
    for (unsigned k = 0; k <= store::KeptIds::kMaxRuns + 10; ++k) report(10 + 2 * k);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LinesWith(log, "reached their bound").size(), 1u);
    for (int i = 0; i < 9; ++i) AddPerson(0);
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT group_concat(dwCustomizeID) FROM (SELECT dwCustomizeID FROM PersonItemTable ORDER BY dwID)"),
              "1,2,3,4,5,6,8,9,11");
}

// Every line about a report not saved is one of the link's bounded lines: a flood of them writes the
// bound's twenty, and the rest are counted in the centre's summary line when the link stops.
TEST_F(Controller, ReportsNotSavedShareTheLinksBoundOfRefusalLines)
{
    ASSERT_EQ(Online(1, "Gate", 1), 0);
    ORVANTIS_UnInit();  // a period of the bound of its own
    testing::internal::CaptureStderr();
    for (unsigned i = 0; i < 50; ++i) {
        const std::string d = ReportedPerson("", 200 + i, Face());
        control->OnDeviceSearchData(Handle(1), 0, d.data(), int(d.size()));
    }
    control->StopLink();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LinesWith(log, "was not saved").size(), 20u) << log;
    const std::vector<std::string> summary = LinesWith(log, "were not logged one by one");
    ASSERT_EQ(summary.size(), 1u) << log;
    EXPECT_EQ(summary[0].find("] orvantis: 30 more refused connections, proofs, lock-outs, reported persons and terminals that gave way from 1 address in"), 9u)
        << summary[0];
}

// The reported ID numbers are remembered up to a bound: the oldest is forgotten first (a person whose
// ID number was forgotten is taken again, and her save passes over an id a live person holds).
TEST(BoundedSet, HoldsItsCapacityAndForgetsTheOldestFirst)
{
    device::BoundedSet<std::string> ids(3);
    for (const char* id : {"A", "B", "C"}) EXPECT_TRUE(ids.Insert(id));
    EXPECT_FALSE(ids.Insert("B"));
    EXPECT_TRUE(ids.Insert("D"));
    EXPECT_FALSE(ids.Contains("A"));
    ids.Erase("C");
    EXPECT_TRUE(ids.Insert("E"));
    EXPECT_EQ(ids.Size(), 3u);
    for (const char* id : {"B", "D", "E"}) EXPECT_TRUE(ids.Contains(id)) << id;
}

TEST_F(Controller, CloseStoresTheReportedPersonsStillQueuedBeforeTheDatabasesClose)
{
    ASSERT_EQ(Db()->InsertGroupItem("Sales"), 1);
    services.saveDelayMs = 50;
    for (unsigned i = 0; i < 4; ++i) {
        const std::string d = ReportedPerson(("Q-" + std::to_string(i)).c_str(), 50 + i, "photo");
        control->OnDeviceSearchData(Handle(1), 0, d.data(), int(d.size()));
    }
    control->Close();
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable"), "4");
}

// A pass of a person her terminal reported is shown and rung once, when it first arrives, whatever
// becomes of her save. While the save is on its way her terminal keeps the pass ("not stored"), its
// resends are shown and rung no more, and once she is saved it is stored and punched. Where no save
// can come without the operator, it is answered as a stranger's, and her terminal lets it go.
TEST_F(Passes, AReportedPersonsPassIsShownAndRungOnceWhateverBecomesOfHerSave)
{
    player.Release();
    GatedPlayer saves;
    std::atomic<bool> holdSaves{false};
    services.beforeSave = [&] {
        if (holdSaves) saves.Play(nullptr);
    };
    struct Case {
        const char* what;
        unsigned id;
        bool department, refused, held;
        int answer;  // to her pass, and to each resend, while she is not saved
    } cases[] = {
        {"no department", 61, false, false, false, COrvantisMngPlateformControl::kAnswerStored},
        {"her save refused", 62, true, true, false, COrvantisMngPlateformControl::kAnswerStored},
        {"her save on its way", 63, true, false, true, COrvantisMngPlateformControl::kAnswerNotStored},
    };
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.department && Value(CDataBaseOperation::TB_GROUPITEM, "SELECT COUNT(*) FROM GroupItemTable") == "0") {
            ASSERT_EQ(Db()->InsertGroupItem("Sales"), 1);
        }
        services.refuseSaves = c.refused;
        holdSaves = c.held;
        const std::string d = ReportedPerson(("A-" + std::to_string(c.id)).c_str(), c.id, Face());
        control->OnDeviceSearchData(Handle(1), 0, d.data(), int(d.size()));
        if (c.held) ASSERT_TRUE(saves.WaitStarted(1));
        else ASSERT_TRUE(control->WaitWorkersIdle(5000));

        const int alarms = control->m_nAlarmRequests;
        _stDeviceEvent e = PassEvent(c.id, 36510, 4);
        e.stRecord.stCreateTime = Time(9, minute++, 0);
        const int sends = c.answer == COrvantisMngPlateformControl::kAnswerNotStored ? 3 : 1;
        for (int i = 0; i < sends; ++i) EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, "pict"), c.answer);
        if (c.held) saves.Release();  // a gate once opened stays open: only the case that holds opens it
        ASSERT_TRUE(control->WaitWorkersIdle(5000));
        EXPECT_EQ(services.Count("homePass"), int(&c - cases) + 1) << "shown once";
        EXPECT_EQ(control->m_nAlarmRequests - alarms, 1) << "rung once";
        const std::string rows = "SELECT COUNT(*) FROM RecordItemTable WHERE dwCustomizeID = " + std::to_string(c.id);
        EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, rows), "0");
        if (!c.held) continue;
        // Saved now: the resend is stored and punched, and neither shown nor rung again.
        EXPECT_EQ(control->OnDeviceEvent(Handle(1), &e, "pict"), COrvantisMngPlateformControl::kAnswerStored);
        ASSERT_TRUE(control->WaitWorkersIdle(5000));
        EXPECT_EQ(Value(CDataBaseOperation::TB_RECORDITEM, rows), "1");
        EXPECT_EQ(Punches(), "63@2024-05-06 09:02:00");
        EXPECT_EQ(services.Count("homePass"), 3);
        EXPECT_EQ(control->m_nAlarmRequests - alarms, 1);
    }
}

TEST_F(Controller, Timer12000RetiresExpiredVisitorsAndOtherIdsStartNothing)
{
    store::SetClock([] { return store::LocalTime{2024, 5, 6, 10, 0, 0}; });
    _stPersonItem v{};
    _stPersonExtraItem e{};
    v.bUserValidList = 1;
    v.ValidBeginTime = _stDateTime{2024, 5, 1, 0, 0, 0, 0};
    v.ValidEndTime = _stDateTime{2024, 5, 6, 0, 9, 59, 0};
    ASSERT_EQ(Db()->InsertPersonItem("", "", v, e), 1);
    v.dwCustomizeID = 0;
    v.ValidEndTime = _stDateTime{2024, 5, 7, 0, 0, 0, 0};
    ASSERT_EQ(Db()->InsertPersonItem("", "", v, e), 1);

    control->HandleTimer(4711);
    EXPECT_EQ(plat::LiveWorkers(), 0);
    control->HandleTimer(COrvantisMngPlateformControl::TIMER_EXPIRE);
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable WHERE dwbDelete = 0"), "1");
    EXPECT_EQ(control->m_nLastTimerId, COrvantisMngPlateformControl::TIMER_EXPIRE);
}

TEST_F(Controller, TheResendSendsThePendingOperationsOfLivePersonsToTheirOnlineTerminals)
{
    Online(7, "Gate", 1);  // a session the library does not know: every call answers "link broken"
    AddPerson(100);
    AddPerson(101);
    ASSERT_EQ(Db()->DeletePersonItems({101}), 1);
    _stPersonItem visitor{};
    _stPersonExtraItem extra{};
    visitor.dwCustomizeID = 103;
    visitor.bUserValidList = 3;
    visitor.dwEffectNumber = 2;
    ASSERT_EQ(Db()->InsertPersonItem("", "", visitor, extra), 1);
    Value(CDataBaseOperation::TB_OPERATIONERRORINFO,
          "INSERT INTO OperationErrorInfoTable(dwOperationType, dwDeviceID, dwCustomerID, dwErrorRet) VALUES "
          "(1, 7, 100, 500), (1, 7, 101, 500), (2, 7, 103, 500), (3, 7, 102, 500), (2, 8, 100, 500)");

    control->HandleTimer(COrvantisMngPlateformControl::TIMER_RESEND);
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    // Tried: the live staff member, the live visitor, the delete of a person no longer stored. Left:
    // the add of a deleted person, and the terminal that is not online.
    EXPECT_EQ(Value(CDataBaseOperation::TB_OPERATIONERRORINFO,
                    "SELECT group_concat(dwOperationType || ':' || dwCustomerID || '@' || dwDeviceID || '=' || dwErrorRet, ' ') "
                    "FROM (SELECT * FROM OperationErrorInfoTable ORDER BY dwID)"),
              "1:100@7=84 1:101@7=500 2:103@7=84 3:102@7=84 2:100@8=500");
}

TEST_F(Controller, EditedTerminalIsStoredAndEveryListFollows)
{
    ASSERT_EQ(Online(3, "Old", 1), 0);
    services.Clear();
    _stNetParam net{};
    std::strcpy(net.szDeviceName, "New");
    std::strcpy(net.szIPAddr, "127.0.80.99");
    net.dwDeviceID = 3;
    control->OnDeviceEdited(&net);
    EXPECT_STREQ(KnownList()[0].szDeviceName, "New");
    EXPECT_STREQ(OnlineList()[0].szIPAddr, "127.0.80.99");
    EXPECT_EQ(Value(CDataBaseOperation::TB_DEVICEINFO, "SELECT szIPAddr FROM DeviceInfoTable WHERE dwDeviceID = 3"),
              "127.0.80.99");
    EXPECT_EQ(services.Count("names"), 1);
    EXPECT_EQ(services.Count("homeReload"), 1);
    EXPECT_EQ(services.Count("syncReload"), 1);
    ASSERT_EQ(CDeviceCenterLinkControl::GetInstance()->Devices().size(), 1u);
    EXPECT_STREQ(CDeviceCenterLinkControl::GetInstance()->Devices()[0].szDeviceName, "New");
    char ip[60] = "untouched";
    control->GetDeviceIP(4, ip);
    EXPECT_STREQ(ip, "untouched");
    control->GetDeviceIP(3, ip);
    EXPECT_STREQ(ip, "127.0.80.99");
}

}  // namespace
