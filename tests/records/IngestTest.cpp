// Live events through the terminal link with the services the program installs (record and snapshot
// controllers, home-page statistics, attendance punch, watermarks): an event is answered only after
// everything it asks for is committed; a failed write answers "not stored" and its resend is stored
// once; an event that can never be stored is refused; terminals sending at once share a commit.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "attendance/db/AttPassPunch.h"
#include "common/SimTerminals.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/IniFile.h"
#include "records/core/FirstPageInfoControl.h"
#include "records/core/RecordServices.h"
#include "store/Db.h"
#include "tests/records/RecordsFixture.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

void* Terminal(int n) { return reinterpret_cast<void*>(uintptr_t(0x2000 + n)); }

// A raw connection of the test's own that makes a table's writes fail or wait.
class Saboteur {
public:
    explicit Saboteur(const std::string& file) { EXPECT_EQ(db_.Open(file), 0); }
    void Refuse(const char* table, const char* when = "INSERT")
    {
        const std::string sql = std::string("CREATE TRIGGER refuse BEFORE ") + when + " ON " + table +
                                " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END";
        ASSERT_TRUE(db_.Exec(sql.c_str()));
    }
    void Allow() { ASSERT_TRUE(db_.Exec("DROP TRIGGER refuse")); }
    // Takes the file's write lock until Release: every other writer waits.
    void Hold() { ASSERT_TRUE(db_.Exec("BEGIN IMMEDIATE")); }
    void Release() { ASSERT_TRUE(db_.Exec("ROLLBACK")); }

private:
    store::Db db_;
};

// The main controller with the program's services over the fixture's databases; one terminal online
// per handle (entrance).
class Ingest : public RecordsFixture {
protected:
    void SetUp() override
    {
        RecordsFixture::SetUp();
        SetTime(2024, 5, 6);
        control = std::make_unique<COrvantisMngPlateformControl>();
        ASSERT_EQ(control->Init(), 1);
        CDeviceLinkServices& s = control->Services();
        s.SetHomePage(&home);
        s.SetRecords(&records);
        s.SetPassStored(&punch);
        _stSysParam page{};
        home.LoadSysParam(page);
        home.LoadStatistics();
        control->SetAlarmPlayer([](const std::string&, const std::atomic<bool>*) { return 1; });
    }
    void TearDown() override
    {
        control->SetClosing(true);
        control->Close();
        control.reset();
        RecordsFixture::TearDown();
    }
    void Online(int n)
    {
        _stDeviceDesc d{};
        std::snprintf(d.szDeviceName, sizeof d.szDeviceName, "Gate %d", n);
        d.dwDeviceID = n;
        d.nAccessType = 1;  // an entrance, for the counts
        ASSERT_EQ(control->OnDeviceStatus(1, Terminal(n), reinterpret_cast<const char*>(&d)), 0);
        std::vector<_stDeviceInfo> online;  // with its watermark row
        control->GetOnlineDeviceList(online);
        ASSERT_EQ(Db()->LoadSynchronousTimes(online), 1);
    }
    // Every pass counts on the home page ("times as a unit"): a pass counted twice would show.
    void CountEveryPass()
    {
        Db()->SaveFPUpdate(_stFPUpdate{0, 0, 0, 0, 0, 0});
        home.LoadStatistics();
    }
    int Send(int n, const _stRecordItem& record, const std::string& picture = "")
    {
        _stDeviceEvent e{};
        e.dwEventType = kEventPass;
        e.stRecord = record;
        e.stRecord.dwImageSize1 = uint32_t(picture.size());
        return control->OnDeviceEvent(Terminal(n), &e, picture.data());
    }
    std::string Watermark(int n)
    {
        return Value(CDataBaseOperation::TB_SYNCHRONOUS,
                     "SELECT szBeginTime FROM SynchronousTable WHERE dwDeviceID = " + std::to_string(n));
    }
    std::string AttendanceFile() const { return dir.Path() + "/Data/data/vxattendance.db"; }

    CFirstPageInfoControl home;
    CRecordServices records;
    CAttPassPunch punch;
    std::unique_ptr<COrvantisMngPlateformControl> control;
};

}  // namespace

TEST_F(Ingest, AResentEventIsConfirmedWithoutASecondRowPunchOrCount)
{
    CountEveryPass();
    AddPerson(5);
    Online(1);
    const _stRecordItem r = Pass(5, DT(2024, 5, 6, 8, 30, 15), 0, 0, "", 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(1, r, "pass picture"), COrvantisMngPlateformControl::kAnswerStored);
    ASSERT_TRUE(control->WaitWorkersIdle(testwait::kBoundMs));
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 1);
    EXPECT_EQ(Punches(), "5@2024-05-06 08:30:15");
    EXPECT_EQ(home.GetStaInfo().dwIPEP, 1u);
    EXPECT_EQ(Watermark(1), "2024-05-06 08:30:15");
    // A stranger is counted and its terminal's watermark moves; nothing is stored.
    EXPECT_EQ(Send(1, Pass(99, DT(2024, 5, 6, 8, 31, 0))), COrvantisMngPlateformControl::kAnswerStored);
    ASSERT_TRUE(control->WaitWorkersIdle(testwait::kBoundMs));
    EXPECT_EQ(home.GetStaInfo().dwIPEP, 2u);
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 1);
    EXPECT_EQ(Watermark(1), "2024-05-06 08:31:00");
}

TEST_F(Ingest, EventsThatCanNeverBeStoredAreRefusedAndLeaveEverythingAlone)
{
    AddPerson(5);
    Online(1);
    _stRecordItem nan = Pass(5, DT(2024, 5, 6, 8, 30, 15));
    nan.fSimilarity1 = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Send(1, nan, "picture"), COrvantisMngPlateformControl::kAnswerRefused);
    EXPECT_EQ(Send(1, Pass(5, DT(0, 238, 228, 247, 20, 180)), "picture"), COrvantisMngPlateformControl::kAnswerRefused);
    _stDeviceEvent snap{};
    snap.dwEventType = kEventSnap;
    snap.stSnap.stCreateTime = DT(2024, 13, 1, 0, 0, 0);
    EXPECT_EQ(control->OnDeviceEvent(Terminal(1), &snap, ""), COrvantisMngPlateformControl::kAnswerRefused);
    ASSERT_TRUE(control->WaitWorkersIdle(testwait::kBoundMs));
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 0);
    EXPECT_EQ(Rows(CDataBaseOperation::TB_SNAPITEM), 0);
    EXPECT_EQ(Punches(), "");
    EXPECT_EQ(home.GetStaInfo().dwIPEP, 0u);
    EXPECT_EQ(Watermark(1), "2000-01-01 00:00:00");
    EXPECT_FALSE(std::filesystem::exists(blob::Folder(blob::kRecordPicture)));
}

TEST_F(Ingest, AnyShareThatFailsAnswersNotStoredAndTheResendWritesWhatIsMissing)
{
    CountEveryPass();
    AddPerson(5);
    Online(1);
    struct Case {
        const char* what;
        std::string file;
        const char* table;
        const char* when;
        const char* reported;
    } cases[] = {
        {"record row", DataFile(CDataBaseOperation::TB_RECORDITEM), "RecordItemTable", "INSERT",
         "RecordItemEx.db: refused by the test"},
        {"punch", AttendanceFile(), "tb_acc_monitor_log", "INSERT", "vxattendance.db: refused by the test"},
        {"watermark", DataFile(CDataBaseOperation::TB_SYNCHRONOUS), "SynchronousTable", "UPDATE",
         "SynchronousEx.db: refused by the test"},
    };
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const _stRecordItem r = Pass(5, DT(2024, 5, 6, 9, minute++, 0));
        const int rowsBefore = Rows(CDataBaseOperation::TB_RECORDITEM);
        const uint32_t countedBefore = home.GetStaInfo().dwIPEP;
        auto punches = [&] {
            return std::atoi(FileValue(AttendanceFile(), "SELECT COUNT(*) FROM tb_acc_monitor_log WHERE TIME = '" +
                                                             store::DateTimeText(r.stCreateTime) + "'")
                                 .c_str());
        };
        {
            Saboteur s(c.file);
            s.Refuse(c.table, c.when);
            EXPECT_EQ(Send(1, r, "picture"), COrvantisMngPlateformControl::kAnswerNotStored);
            EXPECT_EQ(Send(1, r, "picture"), COrvantisMngPlateformControl::kAnswerNotStored);
            // Whatever failed, the pass is punched only with its record stored.
            EXPECT_LE(punches(), Rows(CDataBaseOperation::TB_RECORDITEM) - rowsBefore) << "a punch without its record";
            s.Allow();
        }
        ASSERT_FALSE(Reports().empty());
        EXPECT_EQ(Reports().back(), c.reported);
        EXPECT_EQ(RefusedKinds().back(), store::RefusedEvents::Passes);
        // Sent again once mended: stored, punched and marked once, counted once.
        EXPECT_EQ(Send(1, r, "picture"), COrvantisMngPlateformControl::kAnswerStored);
        EXPECT_EQ(Send(1, r, "picture"), COrvantisMngPlateformControl::kAnswerStored);
        ASSERT_TRUE(control->WaitWorkersIdle(testwait::kBoundMs));
        EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), rowsBefore + 1);
        EXPECT_EQ(punches(), 1);
        EXPECT_EQ(Watermark(1), store::DateTimeText(r.stCreateTime));
        EXPECT_EQ(home.GetStaInfo().dwIPEP, countedBefore + 1);
    }
    EXPECT_EQ(Reports().size(), 3u);  // once per cause
}

TEST_F(Ingest, APulledPassWhoseRecordFailsIsNotPunched)
{
    AddPerson(5);
    Online(1);
    const _stRecordItem stored = Pass(5, DT(2024, 5, 6, 7, 0, 0)), refused = Pass(5, DT(2024, 5, 6, 7, 1, 0));
    auto pulled = [&](const _stRecordItem& r) {
        CLiveEvent e;
        e.pRecord = &r;
        e.bWithPicture = false;
        e.nTerminalId = 1;
        return e;
    };
    CLiveEvent first = pulled(stored);
    control->StorePulledEvents({&first});
    EXPECT_EQ(first.nStored, CLiveEvent::kStored);
    EXPECT_TRUE(first.bPunched);
    Saboteur s(DataFile(CDataBaseOperation::TB_RECORDITEM));
    s.Refuse("RecordItemTable");
    CLiveEvent again = pulled(stored), failed = pulled(refused);
    control->StorePulledEvents({&again, &failed});
    EXPECT_EQ(again.nStored, CLiveEvent::kStoredBefore);
    EXPECT_EQ(failed.nStored, CLiveEvent::kFailed);
    EXPECT_FALSE(failed.bPunched);
    EXPECT_EQ(Punches(), "5@2024-05-06 07:00:00") << "the failed record's pass has no punch";
}

// A site's passes all day long: the connection that punches them keeps few of the file's pages in
// memory however far the file grows (it read none of them again), where a connection's usual bound
// would let it keep megabytes.
TEST_F(Ingest, PunchingKeepsFewPagesInMemoryAsTheFileGrows)
{
    constexpr int kPersons = 200, kGroups = 40, kGroup = 500;
    sqlite3* db = CVXAttendanceDB::GetInstance()->Connection();
    ASSERT_NE(db, nullptr);
    std::vector<_stRecordItem> records(kGroup);
    std::vector<CLiveEvent> events(kGroup);
    std::vector<CLiveEvent*> group;
    for (int g = 0; g < kGroups; ++g) {
        group.clear();
        for (int i = 0; i < kGroup; ++i) {
            const int n = g * kGroup + i;
            const int k = n / kPersons;  // each person's k-th pass
            records[i] = Pass(1 + n % kPersons, DT(2024, 5, 6, 8 + k / 60, k % 60));
            events[i] = CLiveEvent{};
            events[i].pRecord = &records[i];
            events[i].bKnownPerson = true;
            group.push_back(&events[i]);
        }
        punch.OnPassesStored(group);
        ASSERT_TRUE(events.back().bPunched) << "group " << g;
    }
    EXPECT_EQ(FileValue(AttendanceFile(), "SELECT COUNT(*) FROM tb_acc_monitor_log"), std::to_string(kGroups * kGroup));
    int used = 0, highest = 0;
    ASSERT_EQ(sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0), SQLITE_OK);
    EXPECT_LE(used, store::kPageCacheKiB * 1024 / 4) << "bytes of pages kept";
    const int pages = std::stoi(FileValue(AttendanceFile(), "PRAGMA page_count"));
    EXPECT_GT(pages * 4096, store::kPageCacheKiB * 1024 / 2) << "the file grew past the bound";
}

// The same with terminals on this process's loopback block (TestNet): what the terminals hear.
class IngestLive : public Ingest {
protected:
    void SetUp() override
    {
        Ingest::SetUp();
        ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
        _stCenterLink address{};
        CopyToField(address.szIPAddr, sizeof address.szIPAddr, centre);
        address.dwPort = port;
        ASSERT_EQ(Db()->SaveCenterLink(address), 1);
        ASSERT_TRUE(plat::MakeDirs(plat::ProgramPath("Config")));
        ASSERT_TRUE(plat::WriteProfileString(plat::ProgramPath("Config/Platform.ini"), "TERMINAL ACCOUNT", "User", "gate"));
        ASSERT_TRUE(
            plat::WriteProfileString(plat::ProgramPath("Config/Platform.ini"), "TERMINAL ACCOUNT", "Password", "p4ss"));
        control->StartSdk();
        sim::Config c = LoopbackTerminals(3, testnet::Get().Ip(20), centre, port);
        c.resendMs = 200;  // an event not stored comes again soon
        c.lineKbit = lineKbit;
        c.user = "gate";
        c.password = "p4ss";
        simulator = std::make_unique<sim::Simulator>(c, [this](const std::string& l) { OnLine(l); });
        ASSERT_TRUE(simulator->Start());
        ASSERT_TRUE(WaitFor([&] {
            std::vector<_stDeviceInfo> list;
            control->GetOnlineDeviceList(list);
            return list.size() == 3 && simOnline == 3;
        }));
        for (int k = 1; k <= 3; ++k) {
            AddPerson(unsigned(k));
            ASSERT_EQ(simulator->Command("enroll " + std::to_string(k) + " id=" + std::to_string(k)), "enrolled");
        }
        // Entrances, for the counts.
        std::vector<_stDeviceInfo> list;
        control->GetOnlineDeviceList(list);
        ASSERT_EQ(Db()->UpdateDeviceAccessType(list, 1), 1);
        control->ReloadDevices();
        home.ReloadOnlineDevices();
    }
    void TearDown() override
    {
        Ingest::TearDown();
        simulator.reset();
    }
    void OnLine(const std::string& l)
    {
        if (l.find("type=ONLINE") != std::string::npos) ++simOnline;
        if (l.find("type=OFFLINE") != std::string::npos) --simOnline;
        if (l.find(" dir=out type=EVENT ") != std::string::npos) {
            ++sends;
            resends += l.find(" result=resent ") != std::string::npos;
        }
        if (l.find(" dir=in type=EVENT ") == std::string::npos) return;
        std::lock_guard<std::mutex> lock(answersLock);
        answers.push_back(std::atoi(l.c_str() + l.find(" result=") + 8));
    }
    std::vector<int> Answers()
    {
        std::lock_guard<std::mutex> lock(answersLock);
        return answers;
    }
    const std::string centre = testnet::Get().Ip(1);
    const int port = testnet::Get().Port(centre);
    int lineKbit = 0;  // the terminals' line (0: loopback's own pace)
    std::atomic<int> simOnline{0};
    std::atomic<int> sends{0}, resends{0};  // events the terminals sent, and of them sent again
    std::mutex answersLock;
    std::vector<int> answers;  // every answer a terminal heard, in order
    std::unique_ptr<sim::Simulator> simulator;
};

TEST_F(IngestLive, NoTerminalHearsStoredBeforeTheCommitAndTerminalsSendingAtOnceShareIt)
{
    // A second person on each terminal: two passes from each, six in all.
    for (int k = 1; k <= 3; ++k) {
        AddPerson(unsigned(k + 3));
        ASSERT_EQ(simulator->Command("enroll " + std::to_string(k) + " id=" + std::to_string(k + 3)), "enrolled");
    }
    const int groupsBefore = control->EventGroupsStored();
    {
        Saboteur s(DataFile(CDataBaseOperation::TB_RECORDITEM));
        s.Hold();  // the records' commit waits for the test
        for (int k = 1; k <= 3; ++k)
            for (int person : {k, k + 3})
                ASSERT_EQ(simulator->Command("pass " + std::to_string(k) + " " + std::to_string(person)), "pass sent");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(Answers().empty());
        EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 0);
        s.Release();
    }
    ASSERT_TRUE(WaitFor([&] { return Answers().size() == 6; }));
    EXPECT_EQ(Answers(), std::vector<int>(6, 1));
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 6);
    // The first event's group waited on the held commit and at most one more group stood synced behind
    // it; every event that came later shared the group after them.
    EXPECT_LE(control->EventGroupsStored() - groupsBefore, 3);
    ASSERT_TRUE(control->WaitWorkersIdle(testwait::kBoundMs));
    EXPECT_EQ(home.GetStaInfo().dwIPEP, 6u);
}

TEST_F(IngestLive, AnEventNotStoredStaysWithItsTerminalWhichSendsItAgainUntilItIsStoredOnce)
{
    {
        Saboteur s(DataFile(CDataBaseOperation::TB_RECORDITEM));
        s.Refuse("RecordItemTable");
        ASSERT_EQ(simulator->Command("pass 1 1"), "pass sent");
        // Answered "not stored", sent again and again while the file refuses.
        ASSERT_TRUE(WaitFor([&] { return Answers().size() >= 2; }));
        for (int answer : Answers()) EXPECT_EQ(answer, ORV_EVENT_NOT_STORED);
        EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 0);
        s.Allow();
    }
    ASSERT_TRUE(WaitFor([&] { return !Answers().empty() && Answers().back() == ORV_EVENT_STORED; }));
    const size_t heard = Answers().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Answers().size(), heard);  // stored: the terminal has let it go
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 1);
    const std::string punches = Punches();
    EXPECT_EQ(std::count(punches.begin(), punches.end(), '@'), 1) << punches;
    ASSERT_TRUE(control->WaitWorkersIdle(testwait::kBoundMs));
    EXPECT_EQ(home.GetStaInfo().dwIPEP, 1u);
    EXPECT_EQ(Reports(), std::vector<std::string>{"RecordItemEx.db: refused by the test"});
}

// Terminals on a line of 2 Mbit/s: a pass of 1 MB takes the line 4 s, and the next one waits behind it.
class IngestSlowLine : public IngestLive {
protected:
    IngestSlowLine() { lineKbit = 2000; }
};

// Two passes at once over a slow line: the second waits behind the first on the line, longer than a
// terminal waits for an answer. A terminal awaits each answer from when its pass went whole, so none
// needs sending again; whatever a terminal sends again is recognised: each pass is stored once, and
// every send of it is answered stored.
TEST_F(IngestSlowLine, PassesQueuedOnASlowLineAreEachStoredOnceAndAnsweredStored)
{
    std::vector<std::thread> passes;
    for (const char* temp : {"36500", "36600"})
        passes.emplace_back([this, temp] {
            EXPECT_EQ(simulator->Command(std::string("pass 1 1 size=1000000 temp=") + temp), "pass sent");
        });
    for (std::thread& t : passes) t.join();
    ASSERT_TRUE(WaitFor([&] { return sends >= 2 && int(Answers().size()) == sends; }))
        << sends << " sent, " << resends << " of them again, " << Answers().size() << " answered";
    EXPECT_EQ(Answers(), std::vector<int>(Answers().size(), ORV_EVENT_STORED));
    EXPECT_EQ(Rows(CDataBaseOperation::TB_RECORDITEM), 2);
}
