// Record synchronisation end to end: simulated terminals with stored records and snapshots, the
// terminal link and the synchronisation controller, the synchronisation page wired to it. Pulled
// items are stored once with their punches, progress shows per terminal, watermarks move only over
// what was stored and never back, stops and faults end a run cleanly; damaged pages are cut safely.
#include <chrono>
#include <map>
#include <cstring>
#include <functional>
#include <thread>

#include "attendance/db/AttPassPunch.h"
#include "attendance/db/VXAttendanceDB.h"
#include "common/SimTerminals.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/post/Post.h"
#include "records/RecordInfoMngDlg.h"
#include "records/core/RecordServices.h"
#include "store/Redundance.h"
#include "system/SPDataSynchronization.h"
#include "system/core/SystemParamControl.h"
#include "tests/system/SystemFixture.h"
#include "tools/terminal-sim/Simulator.h"
#include "ui/EditorFrame.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/PngButton.h"

namespace {

class Sync : public SystemPageTest {
protected:
    void SetUp() override
    {
        SystemPageTest::SetUp();
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open((dir.Path() + "/Data/data/vxattendance.db").c_str()), 0);
        ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
        control = std::make_unique<COrvantisMngPlateformControl>();
        ASSERT_EQ(control->Init(), 1);
        UseEnglishTexts();  // Init chose the texts of the test's program folder, which has none
        plat::SetProgramFolder(dir.Path());
        control->Services().SetRecords(&records);  // as the program installs them
        control->Services().SetPassStored(&punch);
        _stCenterLink address{};
        std::snprintf(address.szIPAddr, sizeof address.szIPAddr, "%s", centre.c_str());
        address.dwPort = port;
        ASSERT_EQ(Store()->SaveCenterLink(address), 1);
        control->StartSdk();
        sync = std::make_unique<CSystemParamControl>();
        sync->Attach(control.get());
        sync->SetPageDelayMs(0);
        sync->SetPageWaitMs(testwait::kBoundMs);  // no test here waits for a page that never comes
        simulator = std::make_unique<sim::Simulator>(LoopbackTerminals(4, testnet::Get().Ip(30), centre, port),
                                                     [this](const std::string& l) {
                                                         if (l.find(" result=stalled") != std::string::npos) ++stalled;
                                                     });
        ASSERT_TRUE(simulator->Start());
        ASSERT_TRUE(PumpUntil([&] {
            std::vector<_stDeviceInfo> list;
            control->GetOnlineDeviceList(list);
            return list.size() == 4;
        }));
        // Persons 1 and 2 known to terminal 1 and the platform; person 3 only to the terminal.
        for (int id : {1, 2, 3}) Cmd("enroll 1 id=" + std::to_string(id));
        for (unsigned id : {1u, 2u}) AddPerson(id);
        ASSERT_EQ(Cmd("history 1 18 9 2024-03-01 2024-03-03"), "history 9");
        ASSERT_EQ(Cmd("history 2 20 25 2024-03-01 2024-03-02"), "history 25");
        page = std::make_unique<CSPDataSynchronization>();
        page->resize(1100, 560);
        page->EnsureInitialised();
        WireSyncTo(*sync);
        ASSERT_TRUE(PumpUntil([&] {
            sync->ReloadOnlineDevices();
            QCoreApplication::processEvents();
            return page->List()->GetItemCount() == 4;
        })) << page->List()->GetItemCount() << " terminals listed";
        devices = sync->Devices();
    }
    void TearDown() override
    {
        sync->StopSync();
        sync->WaitIdle(testwait::kBoundMs);
        QCoreApplication::processEvents();
        page.reset();
        sync.reset();
        control->SetClosing(true);
        control->Close();
        simulator.reset();
        control.reset();
        CVXAttendanceDB::GetInstance()->Close();
        SystemPageTest::TearDown();
    }
    // WireSynchronization wires the program's controller; the test's own is wired the same way.
    void WireSyncTo(CSystemParamControl& c)
    {
        const QPointer<CSPDataSynchronization> target(page.get());
        c.SetDeviceListCallback([target](const std::vector<_stDeviceInfo>& d) {
            plat::RunOnUiIfAlive(target, [d](CSPDataSynchronization* p) { p->FillList(d); });
        });
        c.SetProgressCallback([target](int code, int row, int done, int total) {
            plat::RunOnUiIfAlive(target, [=](CSPDataSynchronization* p) { p->ShowProgress(code, row, done, total); });
        });
        c.SetFinishedCallback([target] { plat::RunOnUiIfAlive(target, [](CSPDataSynchronization* p) { p->OnFinished(); }); });
        page->SetFunctions([&c] { c.ReloadOnlineDevices(); },
                           [&c](const _stSearchAllCond& q, std::shared_ptr<const CSyncSelection> rows) {
                               return c.StartSync(q, std::move(rows));
                           },
                           [&c] { c.StopSync(); });
    }
    std::string Cmd(const std::string& line) { return simulator->Command(line); }
    unsigned AddPerson(unsigned customizeId)
    {
        _stPersonItem p{};
        _stPersonExtraItem e{};
        p.dwCustomizeID = customizeId;
        std::snprintf(p.szName, sizeof p.szName, "Person %u", customizeId);
        CRedundance::PersonToUTF8(p, e);
        EXPECT_EQ(Store()->InsertPersonItem("", "", p, e), 1);
        return p.dwID;
    }
    // Simulated terminal k (1..4) as it was listed first, and its row on the page now.
    const _stDeviceInfo& Terminal(int k) const
    {
        const std::string ip = testnet::Get().Ip(30 + k - 1);
        for (const _stDeviceInfo& d : devices)
            if (ip == d.szIPAddr) return d;
        static const _stDeviceInfo none{};
        return none;
    }
    int RowOf(int k) const
    {
        const QString ip = QString::fromStdString(testnet::Get().Ip(30 + k - 1));
        for (int row = 0; row < page->List()->GetItemCount(); ++row)
            if (page->List()->GetItemText(row, 3) == ip) return row;
        return -1;
    }
    // Whether terminal k's row shows chosen.
    bool ShownChosen(int k) const
    {
        QColor colour;
        page->List()->FindCellBkColor(1, RowOf(k), &colour);
        return colour == QColor(135, 135, 135);
    }
    // Picks rows, a range of March 2024, a kind, and presses Start; waits for the run's end.
    void Run(std::vector<int> terminals, int fromDay, int toDay, int kind, bool withPictures = false, bool wait = true)
    {
        page->OnCommand(CSPDataSynchronization::IDC_REFRESH, 0);  // clears the choices
        QCoreApplication::processEvents();
        for (int k : terminals) page->ClickRow(RowOf(k));
        page->SetRange(2024, 3, fromDay, 2024, 3, toDay);
        Pick(page->Combo(CSPDataSynchronization::IDC_TYPE), kind);
        SetWithPictures(withPictures);
        page->OnCommand(CSPDataSynchronization::IDC_START, 0);
        if (!wait) return;
        ASSERT_TRUE(sync->WaitIdle(testwait::kBoundMs));
        ASSERT_TRUE(PumpUntil([&] { return StartEnabled(); })) << "the finished report";
    }
    // A pull of terminal 3's 40 records of 1 and 2 March 2024 with pictures, each page read slowly;
    // returns once its row shows the run under way.
    void StartSlowPull()
    {
        ASSERT_EQ(Cmd("history 3 18 40 2024-03-01 2024-03-02"), "history 40");
        Cmd("enroll 3 id=1");
        Cmd("delay 3 read 300");
        sync->SetPageDelayMs(50);
        Run({3}, 1, 2, 0, true, false);
        ASSERT_TRUE(PumpUntil([&] { return !Cell(RowOf(3), 5).empty(); }));
    }
    void SetWithPictures(bool on)
    {
        if (withPictures_ != on) {
            Press(page->Box(CSPDataSynchronization::IDC_WITH_PIC));
            withPictures_ = on;
        }
    }
    bool StartEnabled() const { return page->Control(CSPDataSynchronization::IDC_START)->isEnabled(); }
    std::string Cell(int row, int column) const { return page->List()->GetItemText(row, column).toStdString(); }
    std::string Watermark(int k)
    {
        std::vector<_stDeviceInfo> one{Terminal(k)};
        Store()->LoadSynchronousTimes(one);
        return one[0].szBeginTime;
    }
    // The first column of the first row; ?1, where the statement has it, is `arg`.
    template <class Arg = int>
    std::string Count(const std::string& sql, const Arg& arg = Arg())
    {
        return Value(sql, arg);
    }
    template <class Arg = int>
    std::string Value(const std::string& sql, const Arg& arg = Arg())
    {
        store::Db raw;
        const std::string file = sql.find("SnapItem") != std::string::npos ? "SnapItemEx.db" : "RecordItemEx.db";
        EXPECT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + file), 0);
        store::Stmt s = raw.PrepareOnce(sql);
        if (sql.find("?1") != std::string::npos) s.Bind(1, arg);
        return s.Next() ? s.Text(0) : std::string();
    }
    std::string Punches()
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(dir.Path() + "/Data/data/vxattendance.db"), 0);
        store::Stmt s = raw.PrepareOnce("SELECT COUNT(*) FROM tb_acc_monitor_log");
        return s.Next() ? s.Text(0) : std::string();
    }

    const std::string centre = testnet::Get().Ip(1);
    const int port = testnet::Get().Port(centre);
    CRecordServices records;
    CAttPassPunch punch;
    std::unique_ptr<COrvantisMngPlateformControl> control;
    std::unique_ptr<CSystemParamControl> sync;
    std::unique_ptr<sim::Simulator> simulator;
    std::atomic<int> stalled{0};  // requests a terminal stalled (stall i <op>)
    std::unique_ptr<CSPDataSynchronization> page;
    std::vector<_stDeviceInfo> devices;
    bool withPictures_ = false;
};

TEST_F(Sync, PulledRecordsAndSnapshotsAreStoredOncePerTerminalAndTheWatermarksFollow)
{
    // Type 19 over the three days: 9 records, of which person 3's (unknown here) store nothing.
    Run({1, 2}, 1, 3, 0, true);
    const int r1 = RowOf(1), r2 = RowOf(2);
    EXPECT_EQ(Cell(r1, 5), "9/9");
    EXPECT_EQ(Cell(r1, 6), "Finished");
    EXPECT_EQ(Cell(r2, 6), "No data") << "terminal 2 keeps snapshots only";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RecordItemTable"), "6");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RecordItemTable WHERE dwbExistPic = 1"), "6");
    EXPECT_EQ(Punches(), "6");
    EXPECT_EQ(Watermark(1), "2024-03-03 23:59:59");
    EXPECT_EQ(Watermark(2), "2024-03-03 23:59:59") << "nothing found moves it too";
    EXPECT_EQ(Cell(r1, 4), "2024-03-03 23:59:59") << "the list shows the new watermark";
    EXPECT_TRUE(page->Control(CSPDataSynchronization::IDC_START)->isEnabled());

    // The same days again, without pictures: nothing new; an older range leaves the watermark.
    Run({1}, 1, 2, 0, false);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RecordItemTable"), "6");
    EXPECT_EQ(Punches(), "6");
    EXPECT_EQ(Watermark(1), "2024-03-03 23:59:59");

    // Snapshots in pages of 10.
    Run({2}, 1, 2, 1);
    EXPECT_EQ(Cell(r2, 5), "25/25");
    EXPECT_EQ(Cell(r2, 6), "Finished");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SnapItemTable"), "25");
    Run({2}, 1, 2, 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SnapItemTable"), "25") << "a snapshot stored before is skipped";
}

TEST_F(Sync, APullWithPicturesCompletesTheRecordsPulledWithoutAndThePassRecordPageListsThem)
{
    CRecordInfoMngDlg* records = CRecordInfoMngDlg::GetInstance();
    if (!records->IsInitialised()) {
        records->Create(nullptr);
        records->resize(1756, 906);
    }
    auto total = [&] {
        records->OnCommand(CRecordInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);  // "All"
        EXPECT_TRUE(PumpUntilSettled([] {
            CRecordInfoMngControl::GetInstance()->WaitIdle();
            return true;
        }));
        return ToUtf8(records->TotalText());
    };
    // One live pass with its picture; the six records of terminal 1 pulled without theirs.
    ASSERT_EQ(Cmd("pass 1 1"), "pass sent");
    ASSERT_TRUE(PumpUntil([&] { return Count("SELECT COUNT(*) FROM RecordItemTable") == "1"; }));
    Run({1}, 1, 3, 0, false);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RecordItemTable WHERE dwbExistPic = 0"), "6");
    EXPECT_EQ(total(), "Total:1") << "the list holds the passes with a picture";

    // Pulled again with their pictures: the same six rows, now complete; nothing else changes.
    Run({1}, 1, 3, 0, true);
    EXPECT_EQ(Cell(RowOf(1), 6), "Finished");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RecordItemTable"), "7");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RecordItemTable WHERE dwbExistPic = 1 AND szPicPath1 <> '' AND "
                    "dwImageSize1 > 0"),
              "7");
    EXPECT_EQ(Punches(), "7");
    const std::string ref = Value("SELECT szPicPath1 FROM RecordItemTable WHERE dwbExistPic = 1 ORDER BY dwID LIMIT 1 "
                                  "OFFSET 1");
    std::vector<char> picture(CSystemParamControl::kMaxPicture + 1);
    int length = 0;
    EXPECT_EQ(CRedundance::ReadPicture(ref.c_str(), blob::kRecordPicture, picture.data(), length, int(picture.size())), 1);
    EXPECT_EQ(std::to_string(length), Value("SELECT dwImageSize1 FROM RecordItemTable WHERE szPicPath1 = ?1", ref));
    EXPECT_EQ(total(), "Total:7");

    // A third pull, with or without pictures, finds everything stored.
    const std::string refs = Value("SELECT group_concat(szPicPath1) FROM RecordItemTable");
    Run({1}, 1, 3, 0, true);
    Run({1}, 1, 3, 0, false);
    EXPECT_EQ(Value("SELECT group_concat(szPicPath1) FROM RecordItemTable"), refs);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RecordItemTable"), "7");
}

TEST_F(Sync, FiguresAndTicksStayWithTheirTerminalsWhateverTheOrderOfTheList)
{
    // Terminal 3 holds 40 records whose pages come slowly; terminals 1 and 3 are chosen.
    ASSERT_EQ(Cmd("history 3 18 40 2024-03-01 2024-03-02"), "history 40");
    Cmd("delay 3 read 150");
    Run({1, 3}, 1, 3, 0, true, false);
    ASSERT_TRUE(PumpUntil([&] { return !Cell(RowOf(1), 5).empty() || !Cell(RowOf(3), 5).empty(); }));
    ASSERT_TRUE(sync->IsRunning());
    // The list filled again in another order while the run goes on: each terminal shows what it showed.
    std::map<int, std::string> shown;
    for (int k = 1; k <= 4; ++k) shown[k] = Cell(RowOf(k), 5) + "|" + Cell(RowOf(k), 6);
    page->FillList(std::vector<_stDeviceInfo>(devices.rbegin(), devices.rend()));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(Cell(RowOf(k), 5) + "|" + Cell(RowOf(k), 6), shown[k]) << k;
    // Terminal 2 comes online again meanwhile: after the run it is listed anew, last.
    ASSERT_EQ(Cmd("kill 2"), "killed");
    ASSERT_TRUE(sync->WaitIdle(testwait::kBoundMs));
    ASSERT_TRUE(PumpUntil([&] { return StartEnabled() && page->List()->GetItemCount() == 4 && RowOf(2) == 3; }))
        << page->List()->GetItemCount() << " listed, terminal 2 in row " << RowOf(2);
    const struct {
        int terminal;
        const char* progress;
        const char* result;
        bool chosen;
    } cases[] = {{1, "9/9", "Finished", true}, {2, "", "", false}, {3, "40/40", "Finished", true}, {4, "", "", false}};
    for (const auto& c : cases) {
        const int row = RowOf(c.terminal);
        ASSERT_GE(row, 0) << c.terminal;
        EXPECT_EQ(Cell(row, 5), c.progress) << c.terminal;
        EXPECT_EQ(Cell(row, 6), c.result) << c.terminal;
        EXPECT_EQ(ShownChosen(c.terminal), c.chosen) << c.terminal;
        EXPECT_EQ(page->Selection().IsChosen(Terminal(c.terminal).dwDeviceID), c.chosen) << c.terminal;
    }
    // A click on terminal 1's row, wherever it stands, unticks terminal 1.
    page->ClickRow(RowOf(1));
    EXPECT_FALSE(page->Selection().IsChosen(Terminal(1).dwDeviceID));
    EXPECT_TRUE(page->Selection().IsChosen(Terminal(3).dwDeviceID));
}

TEST_F(Sync, ATerminalOnlineAgainIsListedOnceAndOnlyTheSessionThatEndedLeaves)
{
    _stDeviceInfo old = Terminal(2), again = Terminal(2);
    again.hHandle = reinterpret_cast<void*>(0x5151);
    sync->OnDeviceStatus(1, again);  // before the old session is found dead
    auto listed = [&] {
        std::vector<void*> handles;
        for (const _stDeviceInfo& d : sync->Devices())
            if (d.dwDeviceID == old.dwDeviceID) handles.push_back(d.hHandle);
        return handles;
    };
    EXPECT_EQ(listed(), std::vector<void*>{again.hHandle});
    EXPECT_EQ(sync->Devices().size(), 4u);
    sync->OnDeviceStatus(0, old);  // the old session's late offline report
    EXPECT_EQ(listed(), std::vector<void*>{again.hHandle});
    sync->OnDeviceStatus(0, again);
    EXPECT_TRUE(listed().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(page->List()->GetItemCount(), 3);
}

TEST_F(Sync, TheCalendarsOpenBesideTheirFields)
{
    page->show();
    for (ui::DateBox* box : {page->BeginBox(), page->EndBox()}) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10));
        const QRect field(box->mapToGlobal(QPoint(0, 0)), box->size());
        const QRect calendar = box->Calendar()->geometry();
        EXPECT_TRUE(box->Calendar()->isVisible());
        EXPECT_LE(std::abs(calendar.left() - field.right()), 4) << "right of the field";
        EXPECT_EQ(calendar.bottom(), field.bottom()) << "level with its foot";
    }
    EXPECT_FALSE(page->BeginBox()->Calendar()->isVisible()) << "one calendar at a time";
}

TEST_F(Sync, SearchFaultsShowOnTheirRowAndLeaveTheWatermark)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {{500, "Time-out"}, {84, "Terminal offline"}, {85, "Data error"}};
    for (const auto& k : cases) {
        ASSERT_EQ(Cmd("fail 1 searchall " + std::to_string(k.code) + " 1"), "fail searchall") << k.code;
        Run({1, 2}, 1, 3, 0);
        EXPECT_EQ(Cell(RowOf(1), 6), k.text) << k.code;
        EXPECT_EQ(Watermark(1), "2000-01-01 00:00:00") << k.code;
        EXPECT_EQ(Cell(RowOf(2), 6), "No data") << "the next terminal is still searched";
    }
    Run({1}, 20, 21, 0);
    EXPECT_EQ(Cell(RowOf(1), 6), "No data");
}

TEST_F(Sync, AStopEndsTheRunDropsLaterPagesAndMovesNoWatermark)
{
    ASSERT_NO_FATAL_FAILURE(StartSlowPull());
    EXPECT_FALSE(sync->StartSync(_stSearchAllCond{}, std::make_shared<CSyncSelection>())) << "one run at a time";
    // A live pass during the run leaves the watermark alone.
    ASSERT_EQ(Cmd("pass 1 1"), "pass sent");
    const std::string fromTerminal = "SELECT COUNT(*) FROM RecordItemTable WHERE dwDeviceID = ?1";
    ASSERT_TRUE(PumpUntil([&] { return Count(fromTerminal, Terminal(1).dwDeviceID) == "1"; })) << "the live pass is stored";
    ASSERT_TRUE(sync->IsRunning()) << "the live pass came while the run was on";
    page->OnCommand(CSPDataSynchronization::IDC_STOP, 0);
    EXPECT_FALSE(page->Control(CSPDataSynchronization::IDC_START)->isEnabled()) << "until the run has ended";
    ASSERT_TRUE(sync->WaitIdle(testwait::kBoundMs));
    EXPECT_TRUE(PumpUntil([&] { return StartEnabled(); }));
    const std::string stored = Count(fromTerminal, Terminal(3).dwDeviceID);
    EXPECT_LT(std::atoi(stored.c_str()), 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(Count(fromTerminal, Terminal(3).dwDeviceID), stored)
        << "pages that arrive after the stop are dropped";
    EXPECT_EQ(Watermark(3), "2000-01-01 00:00:00");
    EXPECT_EQ(Watermark(1), "2000-01-01 00:00:00") << "the live pass came while the run was on";
}

// Stop ends a run whose terminal reads nothing of its search while its heartbeat goes on (it would be
// waited for ten minutes): the run ends, the row tells no fault of the terminal's, the watermark stays.
TEST_F(Sync, AStopEndsASearchItsTerminalTakesNothingOf)
{
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=600000"), 1);
    ASSERT_EQ(Cmd("stall 1 searchall"), "stall searchall");
    Run({1, 2}, 1, 3, 0, false, false);
    ASSERT_TRUE(PumpUntil([&] { return stalled > 0; }));
    page->OnCommand(CSPDataSynchronization::IDC_STOP, 0);
    const bool ended = sync->WaitIdle(testwait::kBoundMs);
    ORVANTIS_ext_SetOptions(LinkOptions().c_str());
    ASSERT_TRUE(ended);
    EXPECT_TRUE(PumpUntil([&] { return StartEnabled(); }));
    for (const char* fault : {"Time-out", "Terminal offline", "Data error"}) EXPECT_NE(Cell(RowOf(1), 6), fault);
    EXPECT_EQ(Watermark(1), "2000-01-01 00:00:00");
}

// The program's stop (its close) ends a run as the Stop button does: it asks for no page more, and the
// watermark stays where it was.
TEST_F(Sync, TheProgramsStopEndsTheRunAndMovesNoWatermark)
{
    ASSERT_NO_FATAL_FAILURE(StartSlowPull());
    plat::RequestStop();
    const bool ended = sync->WaitIdle(testwait::kBoundMs);
    plat::ResetStopForTests();
    ASSERT_TRUE(ended);
    EXPECT_LT(std::atoi(Count("SELECT COUNT(*) FROM RecordItemTable WHERE dwDeviceID = ?1", Terminal(3).dwDeviceID).c_str()), 40);
    EXPECT_EQ(Watermark(3), "2000-01-01 00:00:00");
}

// The pause between two pages asked of a terminal ends at the Stop button and at the program's stop,
// however long: the run asks for no page more and ends.
TEST_F(Sync, EachStopEndsThePauseBetweenTwoPages)
{
    ASSERT_EQ(Cmd("history 3 18 40 2024-03-01 2024-03-02"), "history 40");
    Cmd("enroll 3 id=1");
    sync->SetPageDelayMs(2 * testwait::kBoundMs);
    const struct {
        const char* stop;
        std::function<void()> press;
    } cases[] = {
        {"the Stop button", [&] { page->OnCommand(CSPDataSynchronization::IDC_STOP, 0); }},
        {"the program's stop", [] { plat::RequestStop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        Run({3}, 1, 2, 0, true, false);  // pages of 8 with pictures
        ASSERT_TRUE(PumpUntil([&] { return !Cell(RowOf(3), 5).empty(); })) << "the first page came: the pause";
        c.press();
        const bool ended = sync->WaitIdle(testwait::kBoundMs);
        plat::ResetStopForTests();
        ASSERT_TRUE(ended) << "the pause ended at the stop";
        EXPECT_NE(Cell(RowOf(3), 5), "40/40");
        ASSERT_TRUE(PumpUntil([&] { return StartEnabled(); }));
    }
}

TEST_F(Sync, ThePageRefusesABadRangeAndAStartWithoutTerminals)
{
    page->SetRange(2024, 3, 2, 2024, 3, 1);
    page->ClickRow(0);
    page->OnCommand(CSPDataSynchronization::IDC_START, 0);
    page->ClickRow(0);
    page->SetRange(2024, 3, 1, 2024, 3, 1);
    page->OnCommand(CSPDataSynchronization::IDC_START, 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"The start date cannot be after the end date",
                                                  "Please select a device first"}));
    EXPECT_FALSE(sync->IsRunning());
}

TEST_F(Sync, Screenshot)
{
    Run({1, 2}, 1, 3, 0, true);
    page->ClickRow(RowOf(1));
    page->ClickRow(RowOf(3));
    QCoreApplication::processEvents();
    EXPECT_TRUE(SaveShot(page.get(), "system-synchronisation"));
}

// A record item of a page: the record and its two pictures.
std::string RecordItem(uint32_t pic1, uint32_t pic2, size_t pictureBytes)
{
    _stRecordItem r{};
    r.dwImageSize1 = pic1;
    r.dwImageSize2 = pic2;
    std::string out(reinterpret_cast<const char*>(&r), sizeof r);
    return out + std::string(pictureBytes, 'p');
}

TEST(SyncPages, EveryItemIsCheckedAgainstTheBytesLeftBeforeItIsRead)
{
    _stSnapItem s{};
    s.dwImageSize = 5;
    const std::string snap = std::string(reinterpret_cast<const char*>(&s), sizeof s) + "12345";
    const std::string good = RecordItem(3, 2, 5);
    const struct {
        const char* name;
        int type;
        std::string page;
        size_t items;
        bool whole;
    } cases[] = {
        {"two whole records", 19, good + good, 2, true},
        {"ends inside the header", 18, good + good.substr(0, 100), 1, false},
        {"pictures past the block", 19, good + RecordItem(3, 200, 5), 1, false},
        {"picture above the limit", 19, RecordItem(524288, 0, 524288), 0, false},
        {"length words that wrap", 19, RecordItem(0xFFFFFFFFu, 6, 5), 0, false},
        {"snapshots", 20, snap + snap, 2, true},
        {"snapshot cut short", 20, snap + snap.substr(0, sizeof s + 2), 1, false},
    };
    for (const auto& k : cases) {
        std::vector<CSystemParamControl::PageItem> items;
        const bool whole = CSystemParamControl::ParsePage(k.type, k.page.data(), int(k.page.size()), items);
        EXPECT_EQ(items.size(), k.items) << k.name;
        EXPECT_EQ(whole, k.whole) << k.name;
    }
}

TEST(SyncPages, APageFromATerminalNotListedIsDroppedWithCode84AndOnlyChosenTerminalsAreChosen)
{
    CSystemParamControl c;
    std::vector<int> codes;
    c.SetProgressCallback([&](int code, int, int, int) { codes.push_back(code); });
    const std::string page = RecordItem(0, 0, 0);
    c.OnSearchData(reinterpret_cast<void*>(0x77), 18, page.data(), int(page.size()));
    EXPECT_EQ(codes, std::vector<int>{84});
    CSyncSelection chosen;
    chosen.Choose({1003, 1001});
    EXPECT_TRUE(chosen.IsChosen(1001));
    EXPECT_FALSE(chosen.IsChosen(1002));
    EXPECT_FALSE(chosen.Toggle(1003));
    EXPECT_TRUE(chosen.Toggle(1002));
    chosen.Choose({});
    EXPECT_FALSE(chosen.IsChosen(1001));
}

}  // namespace
