// The main window and the navigation panel: layout, page creation and switching, the accordion,
// the title buttons, timers, restore, the about box, start-up problems, and the close path.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/LogonPageDlg.h"
#include "app/MainControlPanelDlg.h"
#include "app/MainLayout.h"
#include "app/OrvantisMngPlatformApp.h"
#include "app/OrvantisMngPlatformDlg.h"
#include "app/PageTable.h"
#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/AttReportDlg.h"
#include "attendance/AttSchedulingMnfDlg.h"
#include "attendance/AttSupplementNew.h"
#include "attendance/db/AttDate.h"
#include "personnel/PersonInfoMngDlg.h"
#include "attendance/db/VXAttendanceDB.h"
#include "attendance/mng/AttSchedulingMng.h"
#include "AppTestEnv.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "common/TextFit.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/VisitorInfoMngControl.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/video/Player.h"
#include "platform/win/IniFile.h"
#include "platform/win/Pictures.h"
#include "platform/win/Process.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "records/core/FirstPageInfoControl.h"
#include "records/FirstPageInfoDlg.h"
#include "records/core/RecordInfoMngControl.h"
#include "records/core/SnapInfoMngControl.h"
#include "records/VideoPlayBackMngDlg.h"
#include "records/VideoRealTimeMngDlg.h"
#include "records/core/VisitorRecordMngControl.h"
#include "store/DataBaseOperation.h"
#include "ui/MessageBoxes.h"
#include "ui/PageParts.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace fs = std::filesystem;

namespace {

TEST(MainLayoutTest, PositionsFollowTheClientSize)
{
    struct Case {
        int w, h;
        int t;
        QPoint close, maximise, minimise;
        QRect panel, page;
    };
    const Case cases[] = {
        {1920, 1080, 87, {1880, 29}, {1840, 29}, {1800, 29}, {0, 87, 164, 993}, {164, 87, 1756, 993}},
        {1200, 680, 55, {1160, 18}, {1120, 18}, {1080, 18}, {0, 55, 164, 625}, {164, 55, 1036, 625}},
        {1366, 768, 62, {1326, 20}, {1286, 20}, {1246, 20}, {0, 62, 164, 706}, {164, 62, 1202, 706}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        MainLayout l = ComputeMainLayout(c.w, c.h);
        EXPECT_EQ(l.titleHeight, c.t);
        EXPECT_EQ(l.closeButton, QRect(c.close, QSize(20, 20)));
        EXPECT_EQ(l.maximiseButton, QRect(c.maximise, QSize(20, 20)));
        EXPECT_EQ(l.minimiseButton, QRect(c.minimise, QSize(20, 20)));
        EXPECT_EQ(l.panel, c.panel);
        EXPECT_EQ(l.page, c.page);
        EXPECT_EQ(l.logonPage, QRect(0, 0, c.w, c.h));
        EXPECT_EQ(HomePageRect(c.w, c.h, false), c.page);
        EXPECT_EQ(HomePageRect(c.w, c.h, true), QRect(0, c.t, c.w, c.h - c.t));
    }
    // 0.03 W and 0.052 H - 22, truncated toward zero (negative for a tiny window).
    EXPECT_EQ(ComputeMainLayout(1920, 1080).titleText, QPoint(57, 34));
    EXPECT_EQ(ComputeMainLayout(100, 100).titleText, QPoint(3, -16));
}

// A program folder of its own with the language files, and a fresh main window for each test.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        PrepareProgramFolder(home);
        plat::SetModalResponder([this](QWidget* w) {
            modals.push_back(w);
            return plat::IDOK;
        });
        dlg = std::make_unique<COrvantisMngPlatformDlg>();
        dlg->EnsureInitialised();
        dlg->FinishStartup();
        dlg->MoveWindow(0, 0, 1920, 1080);
        panel = TSingleton<CMainControlPanelDlg>::GetInstance();
    }
    void TearDown() override
    {
        dlg.reset();
        TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
        plat::SetModalResponder({});
        plat::SetTimerScale(1.0);
        plat::SetProgramFolder("");
    }

    // The module pages that are visible.
    std::vector<plat::Window*> VisiblePages() const
    {
        std::vector<plat::Window*> out;
        for (const PageEntry& e : PageTable())
            if (e.instance() != panel && e.instance()->isVisible()) out.push_back(e.instance());
        return out;
    }
    void Press(int id)
    {
        panel->OnCommand(id, 0);
        QCoreApplication::processEvents();
    }
    std::vector<int> VisibleItems() const
    {
        std::vector<int> out;
        for (int id : {1036, 1023, 1021, 1022, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1079, 1086, 1087, 1088,
                       1089, 1131, 1129, 1130, 1084, 1035, 1038, 1037, 1034})
            if (panel->Button(id)->isVisible()) out.push_back(id);
        return out;
    }
    std::vector<int> GroupYs() const
    {
        std::vector<int> out;
        for (int id = 1015; id <= 1020; ++id) out.push_back(panel->Button(id)->y());
        return out;
    }

    TempDir home;
    std::unique_ptr<COrvantisMngPlatformDlg> dlg;
    CMainControlPanelDlg* panel = nullptr;
    std::vector<QWidget*> modals;
};

TEST_F(MainWindowTest, StartUpCreatesEveryPageHiddenInTableOrderAndShowsTheHomePage)
{
    const char* expected[] = {
        "CFirstPageInfoDlg", "CMainControlPanelDlg", "CAccessInfoMngDlg", "CGroupInfoMngDlg",
        "CDeviceCenterLinkDlg", "CDeviceInfoMngDlg", "CPersonInfoMngDlg", "CVisitorInfoMngDlg",
        "CRecordInfoMngDlg", "CVisitorRecordMngDlg", "CSnapInfoMngDlg", "CVideoRealTimeMngDlg",
        "CVideoPlayBackMngDlg", "CAttRuleMngDlg", "CAttHolidayMngDlg", "CAttSchedulingPeriodDlg",
        "CAttSchedulingMnfDlg", "CAttPersonSchedulingDlg", "CAttOvertimeDlg", "CAttAskForLeaveDlg",
        "CAttSupplementNew", "CAttReportDlg", "CLogInfoMngDlg", "CAccountInfoMngDlg", "CDataClearanceDlg",
        "CLogonPageDlg", "CSystemParamDlg"};
    ASSERT_EQ(PageTable().size(), std::size(expected));
    // Children of the main window in creation order: the three title buttons, then the pages.
    std::vector<QWidget*> pages;
    for (QObject* child : dlg->children())
        if (dynamic_cast<plat::Window*>(child)) pages.push_back(static_cast<QWidget*>(child));
    ASSERT_EQ(pages.size(), PageTable().size());
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_STREQ(PageTable()[i].className, expected[i]);
        EXPECT_EQ(pages[i], PageTable()[i].instance()) << expected[i];
        EXPECT_TRUE(PageTable()[i].instance()->IsInitialised());
    }
    EXPECT_EQ(VisiblePages(), std::vector<plat::Window*>{TSingleton<CFirstPageInfoDlg>::GetInstance()});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(g_pMainDlg, dlg.get());
    EXPECT_EQ(dlg->Title(), "Face Recognition Access Management Platform");
    EXPECT_EQ(dlg->TimerPeriod(COrvantisMngPlatformDlg::TIMER_JOBS), 21600000);
    EXPECT_EQ(dlg->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    EXPECT_TRUE(video::PlayerInitialised()) << "the video player starts with the main window";

    // Layout at 1920 x 1080.
    EXPECT_EQ(panel->geometry(), QRect(0, 87, 164, 993));
    for (const PageEntry& e : PageTable()) {
        if (!IsModulePage(e.instance())) continue;
        EXPECT_EQ(e.instance()->geometry(), QRect(164, 87, 1756, 993)) << e.className;
    }
    EXPECT_EQ(TSingleton<CLogonPageDlg>::GetInstance()->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_FALSE(TSingleton<CLogonPageDlg>::GetInstance()->isVisible());
    EXPECT_EQ(dlg->Control(9001)->geometry(), QRect(1880, 29, 20, 20));
    EXPECT_EQ(dlg->Control(9002)->pos(), QPoint(1840, 29));
    EXPECT_EQ(dlg->Control(9003)->pos(), QPoint(1800, 29));
}

// The first picture needs only the home page and the panel: the other pages, the links between them and
// the terminal link follow the first paint, or come at once when a page is asked for by its code first.
TEST_F(MainWindowTest, PagesBeyondTheFirstPictureFollowItsPaintOrAPageAskedFor)
{
    auto pages = [](QWidget* main) {
        std::vector<QWidget*> out;
        for (QObject* child : main->children())
            if (dynamic_cast<plat::Window*>(child)) out.push_back(static_cast<QWidget*>(child));
        return out;
    };
    auto* home = TSingleton<CFirstPageInfoDlg>::GetInstance();
    const std::vector<QWidget*> first = {home, panel};
    struct Case {
        const char* what;
        std::function<void()> trigger;
        plat::Window* shown;
    } cases[] = {
        {"the first paint", [&] { ASSERT_TRUE(PumpUntil([&] { return dlg->StartupFinished(); })); }, home},
        {"a page code", [&] { NavigatePage(PAGE_PERSONNEL); }, TSingleton<CPersonInfoMngDlg>::GetInstance()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dlg.reset();
        dlg = std::make_unique<COrvantisMngPlatformDlg>();
        dlg->EnsureInitialised();
        EXPECT_EQ(pages(dlg.get()), first);
        EXPECT_FALSE(dlg->StartupFinished());
        EXPECT_FALSE(dlg->HasTimer(COrvantisMngPlatformDlg::TIMER_JOBS));
        EXPECT_TRUE(home->isVisible() && panel->isVisible());
        c.trigger();
        EXPECT_TRUE(dlg->StartupFinished());
        ASSERT_EQ(pages(dlg.get()).size(), PageTable().size());
        for (size_t i = 0; i < PageTable().size(); ++i) EXPECT_EQ(pages(dlg.get())[i], PageTable()[i].instance());
        EXPECT_EQ(VisiblePages(), std::vector<plat::Window*>{c.shown});
        EXPECT_EQ(TSingleton<CAttReportDlg>::GetInstance()->geometry(), ComputeMainLayout(dlg->width(), dlg->height()).page);
        EXPECT_EQ(dlg->TimerPeriod(COrvantisMngPlatformDlg::TIMER_JOBS), 21600000);
    }
}

TEST_F(MainWindowTest, PageCodesShowExactlyTheirPageAfterTheHandlerReturns)
{
    const std::map<int, const char*> codes = {
        {200000, "CFirstPageInfoDlg"}, {301000, "CDeviceCenterLinkDlg"}, {302000, "CDeviceInfoMngDlg"},
        {303000, "CAccessInfoMngDlg"}, {401000, "CGroupInfoMngDlg"}, {402000, "CPersonInfoMngDlg"},
        {403000, "CVisitorInfoMngDlg"}, {501000, "CRecordInfoMngDlg"}, {502000, "CVisitorRecordMngDlg"},
        {503000, "CSnapInfoMngDlg"}, {601000, "CVideoRealTimeMngDlg"}, {602000, "CVideoPlayBackMngDlg"},
        {701000, "CAttRuleMngDlg"}, {702000, "CAttHolidayMngDlg"}, {703000, "CAttSchedulingPeriodDlg"},
        {704000, "CAttSchedulingMnfDlg"}, {705000, "CAttPersonSchedulingDlg"}, {706000, "CAttReportDlg"},
        {707000, "CAttAskForLeaveDlg"}, {708000, "CAttSupplementNew"}, {709000, "CAttOvertimeDlg"},
        {801000, "CAccountInfoMngDlg"}, {802000, "CSystemParamDlg"}, {803000, "CDataClearanceDlg"},
        {804000, "CLogInfoMngDlg"}};
    for (const auto& [code, name] : codes) {
        plat::PostMsg(panel, WM_USER_NAVIGATE, code);
        QCoreApplication::processEvents();
        auto visible = VisiblePages();
        ASSERT_EQ(visible.size(), 1u) << code;
        const PageEntry* entry = nullptr;
        for (const PageEntry& e : PageTable())
            if (e.instance() == visible[0]) entry = &e;
        EXPECT_STREQ(entry->className, name) << code;
    }
    for (int code : {300000, 800000, 123, 0}) {  // group codes and unknown codes: nothing shown
        EXPECT_EQ(NavigatePage(code), 1);
        EXPECT_TRUE(VisiblePages().empty()) << code;
    }

    // An item press posts its code: the page changes only once the press handler has returned.
    panel->OnCommand(1084, 0);
    EXPECT_TRUE(VisiblePages().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(VisiblePages(), std::vector<plat::Window*>{TSingleton<CAttReportDlg>::GetInstance()});
}

TEST_F(MainWindowTest, AttendancePagesAreFedBeforeTheyShow)
{
    g_AttStartDate = MakeAttTime(2024, 3, 1);
    g_AttEndDate = MakeAttTime(2024, 3, 31);
    // The schedule page shows the days of the schedule its list has selected.
    auto* schedule = TSingleton<CAttSchedulingMnfDlg>::GetInstance();
    for (const char* name : {"Office", "Plant"}) {
        _stAttNumRun run{"", name, "2024-01-01", "2024-12-31", 1, 1};
        ASSERT_EQ(CAttSchedulingMng::GetInstance()->AddSchedule(run), 0);
    }
    schedule->Refill();
    schedule->List()->SelectRow(1);  // selected; its days are not shown yet
    NavigatePage(704000);
    EXPECT_EQ(schedule->ShownSchedule(), 1);

    auto check = [](auto* page, int code) {
        page->SetDateRange(MakeAttTime(2000, 1, 1), MakeAttTime(2000, 1, 1));
        NavigatePage(code);
        EXPECT_EQ(page->Dates()->DateOf(0), (plat::Date{2024, 3, 1})) << code;
        EXPECT_EQ(page->Dates()->DateOf(1), (plat::Date{2024, 3, 31})) << code;
        EXPECT_TRUE(page->isVisible()) << code;
    };
    check(TSingleton<CAttPersonSchedulingDlg>::GetInstance(), 705000);
    check(TSingleton<CAttReportDlg>::GetInstance(), 706000);
    check(TSingleton<CAttAskForLeaveDlg>::GetInstance(), 707000);
    check(TSingleton<CAttSupplementNew>::GetInstance(), 708000);
}

// A page stretches its background picture over itself when it is painted; the pages it leaves hidden
// keep none of their own: however many pages the operator goes through, two stretched pictures at the
// most are held, and pages of one size and picture share one.
TEST_F(MainWindowTest, PagesLeftHiddenHoldNoStretchedBackgroundOfTheirOwn)
{
    auto paint = [this](int code) {
        NavigatePage(code);
        QCoreApplication::processEvents();
        for (plat::Window* page : VisiblePages()) page->repaint();
    };
    paint(PAGE_ATT_LEAVE);
    const int held = ui::HeldBackgrounds();
    for (int code : {PAGE_ATT_OVERTIME, PAGE_ATT_SUPPLEMENT, PAGE_ATT_PERSON_SCHEDULE}) paint(code);
    EXPECT_EQ(ui::HeldBackgrounds(), held);
    for (const PageEntry& e : PageTable())
        if (e.code != 0) paint(e.code);
    EXPECT_LE(ui::HeldBackgrounds(), 2);
}

TEST_F(MainWindowTest, AccordionOpensOneGroupAtATime)
{
    Press(1013);  // home: every group closed, home highlighted
    EXPECT_EQ(GroupYs(), (std::vector<int>{48, 91, 134, 177, 177, 220}));
    EXPECT_TRUE(VisibleItems().empty());
    EXPECT_TRUE(panel->IsHighlighted(1013));
    EXPECT_FALSE(panel->Button(1018)->isVisible());  // the video group stays hidden

    Press(1019);  // PART7 opens: nine items, PART8 moves down
    EXPECT_EQ(GroupYs(), (std::vector<int>{48, 91, 134, 177, 177, 463}));
    EXPECT_EQ(VisibleItems(), (std::vector<int>{1079, 1086, 1087, 1088, 1089, 1131, 1129, 1130, 1084}));
    EXPECT_EQ(panel->Button(1079)->y(), 210);
    EXPECT_EQ(panel->Button(1084)->y(), 426);
    EXPECT_TRUE(panel->IsGroupOpen(5));
    EXPECT_TRUE(panel->IsHighlighted(1019));
    EXPECT_FALSE(panel->IsHighlighted(1013));
    EXPECT_EQ(panel->Button(1019)->TextColor(), QColor(250, 240, 230));  // kept after the pointer leaves
    EXPECT_EQ(panel->Button(1013)->TextColor(), QColor(0, 191, 255));

    Press(1020);  // PART8 opens, PART7 closes
    EXPECT_EQ(GroupYs(), (std::vector<int>{48, 91, 134, 177, 177, 220}));
    EXPECT_EQ(VisibleItems(), (std::vector<int>{1035, 1038, 1037, 1034}));
    EXPECT_FALSE(panel->IsGroupOpen(5));
    EXPECT_TRUE(panel->IsGroupOpen(6));

    Press(1015);  // PART3 opens: the groups below move down
    EXPECT_EQ(GroupYs(), (std::vector<int>{48, 172, 215, 177, 258, 301}));
    EXPECT_EQ(VisibleItems(), (std::vector<int>{1036, 1023, 1021}));

    Press(1023);  // an item: accordion unchanged, only that item highlighted, its page shown
    EXPECT_EQ(GroupYs(), (std::vector<int>{48, 172, 215, 177, 258, 301}));
    EXPECT_EQ(VisibleItems(), (std::vector<int>{1036, 1023, 1021}));
    EXPECT_TRUE(panel->IsHighlighted(1023));
    Press(1021);
    EXPECT_FALSE(panel->IsHighlighted(1023));
    EXPECT_TRUE(panel->IsHighlighted(1021));
    EXPECT_TRUE(panel->IsHighlighted(1015));  // a group highlight survives an item press

    Press(1015);  // pressing the open group again closes it and pulls the groups back up
    EXPECT_EQ(GroupYs(), (std::vector<int>{48, 91, 134, 177, 177, 220}));
    EXPECT_TRUE(VisibleItems().empty());
    EXPECT_FALSE(panel->IsGroupOpen(1));

    Press(1016);
    Press(1013);  // home closes everything and shows the home page
    EXPECT_TRUE(VisibleItems().empty());
    for (int g = 1; g <= 6; ++g) EXPECT_FALSE(panel->IsGroupOpen(g));
    EXPECT_EQ(VisiblePages(), std::vector<plat::Window*>{TSingleton<CFirstPageInfoDlg>::GetInstance()});
}

// The panel clicked as a user clicks it, through the window at each button's place: every group opens
// under the pointer and every one of its items shows its page.
TEST_F(MainWindowTest, ClicksOnThePanelReachEveryPageOfItsGroups)
{
    struct Group {
        int id;
        const char* name;
        std::vector<std::pair<int, int>> items;  // button, page code
    };
    const Group groups[] = {
        {1015, "terminals", {{1036, 301000}, {1023, 302000}, {1021, 303000}}},
        {1016, "personnel", {{1022, 401000}, {1024, 402000}, {1025, 403000}}},
        {1017, "records", {{1026, 501000}, {1027, 502000}, {1028, 503000}}},
        {1019, "attendance",
         {{1079, 701000}, {1086, 702000}, {1087, 703000}, {1088, 704000}, {1089, 705000}, {1131, 709000},
          {1129, 707000}, {1130, 708000}, {1084, 706000}}},
        {1020, "system", {{1035, 801000}, {1038, 802000}, {1037, 803000}, {1034, 804000}}},
    };
    QWindow* window = dlg->windowHandle();
    ASSERT_NE(window, nullptr);
    auto click = [&](int id) {
        QWidget* button = panel->Button(id);
        QPoint at = button->mapTo(dlg.get(), button->rect().center());
        ASSERT_EQ(dlg->childAt(at), button) << id << " is covered or hidden";
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        click(g.id);
        EXPECT_TRUE(panel->IsGroupOpen(g.id - 1014));
        for (const auto& [item, code] : g.items) {
            click(item);
            EXPECT_EQ(VisiblePages(), std::vector<plat::Window*>{PageOfCode(code)}) << item;
            EXPECT_TRUE(panel->IsHighlighted(item)) << item;
        }
    }
    click(1013);
    EXPECT_EQ(VisiblePages(), std::vector<plat::Window*>{TSingleton<CFirstPageInfoDlg>::GetInstance()});
    EXPECT_TRUE(VisibleItems().empty());
}

bool SamePixels(QWidget* button, int pictureId)
{
    QImage shot = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage picture = plat::Png(pictureId);
    return shot.size() == picture.size() && shot.pixel(10, 10) == picture.pixel(10, 10) &&
           shot.pixel(5, 14) == picture.pixel(5, 14) && shot.pixel(14, 4) == picture.pixel(14, 4);
}

TEST_F(MainWindowTest, MaximiseButtonTogglesBetweenFullScreenAndACentredWindow)
{
    const QSize display = plat::DisplaySize();
    auto* restore = dlg->Ctrl<PNGButton>(9002);
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(SamePixels(restore, 624));
    int refreshes = TSingleton<CSnapInfoMngControl>::GetInstance()->m_nRefreshCalls;

    dlg->OnCommand(9002, 0);
    EXPECT_FALSE(dlg->IsFullScreen());
    EXPECT_EQ(dlg->size(), QSize(1200, 680));
    QRect frame;
    int w = 0, h = 0;
    dlg->GetFrameMetrics(&frame, &w, &h);
    EXPECT_EQ(QSize(w, h), QSize(1200, 680));
    EXPECT_EQ(frame.center(), QRect(QPoint(0, 0), display).center());
    EXPECT_TRUE(SamePixels(restore, 620));
    EXPECT_EQ(dlg->Control(9001)->pos(), QPoint(1160, 18));
    EXPECT_EQ(TSingleton<CSnapInfoMngControl>::GetInstance()->m_nRefreshCalls, refreshes + 1);

    // The home page keeps its expanded state across the toggle.
    auto* home = TSingleton<CFirstPageInfoDlg>::GetInstance();
    home->m_bExpanded = true;
    dlg->OnCommand(9002, 0);
    EXPECT_TRUE(dlg->IsFullScreen());
    dlg->GetFrameMetrics(nullptr, &w, &h);
    EXPECT_EQ(QSize(w, h), display);
    EXPECT_EQ(dlg->size(), display);
    EXPECT_TRUE(SamePixels(restore, 624));
    EXPECT_EQ(home->geometry(), HomePageRect(display.width(), display.height(), true));
    EXPECT_FALSE(panel->isVisible());
    dlg->ExpandHomePage(false);
    home->m_bExpanded = false;
    EXPECT_EQ(home->geometry(), HomePageRect(display.width(), display.height(), false));
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(MainWindowTest, RestoreFromMinimisedRefreshesEveryDataDrawnPage)
{
    auto counts = [] {
        return std::vector<int>{TSingleton<CFirstPageInfoControl>::GetInstance()->m_nRefreshCalls,
                                TSingleton<CPersonInfoMngControl>::GetInstance()->m_nRefreshCalls,
                                TSingleton<CVisitorInfoMngControl>::GetInstance()->m_nRefreshCalls,
                                TSingleton<CRecordInfoMngControl>::GetInstance()->m_nRefreshCalls,
                                TSingleton<CVisitorRecordMngControl>::GetInstance()->m_nRefreshCalls,
                                TSingleton<CSnapInfoMngControl>::GetInstance()->m_nRefreshCalls,
                                TSingleton<CVideoRealTimeMngDlg>::GetInstance()->m_nRelayouts};
    };
    auto before = counts();
    dlg->OnCommand(9003, 0);
    EXPECT_FALSE(dlg->isMinimized());  // posted: after the press handler
    ASSERT_TRUE(PumpUntil([&] { return dlg->isMinimized(); }));
    EXPECT_EQ(counts(), before);
    dlg->showNormal();
    ASSERT_TRUE(PumpUntil([&] { return !dlg->isMinimized(); }));
    auto after = counts();
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + 1) << "refresher " << i;
}

TEST_F(MainWindowTest, EveryTimerGoesToTheMainControllerAndTimer12000IsPeriodic)
{
    auto* control = TSingleton<COrvantisMngPlateformControl>::GetInstance();
    dlg->OnTimer(4711);
    EXPECT_EQ(control->m_nLastTimerId, 4711);
    plat::SetTimerScale(0.00001);  // six hours -> 216 ms
    dlg->SetTimer(COrvantisMngPlatformDlg::TIMER_JOBS, COrvantisMngPlatformDlg::kTimerJobsPeriodMs);
    int calls = control->m_nTimerCalls;
    ASSERT_TRUE(PumpUntil([&] { return control->m_nTimerCalls >= calls + 2; }));
    EXPECT_EQ(control->m_nLastTimerId, 12000);
}

TEST_F(MainWindowTest, SignInHandOverShowsTheMainUiAndKeepsTheTimerOnTheMainWindow)
{
    auto* logon = TSingleton<CLogonPageDlg>::GetInstance();
    auto* home = TSingleton<CFirstPageInfoDlg>::GetInstance();
    home->hide();
    panel->hide();
    logon->OnLogonSucceeded();
    EXPECT_TRUE(home->isVisible());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(logon->isVisible());
    EXPECT_FALSE(logon->HasTimer(COrvantisMngPlatformDlg::TIMER_JOBS));
    EXPECT_EQ(dlg->TimerPeriod(COrvantisMngPlatformDlg::TIMER_JOBS), 21600000);
}

TEST_F(MainWindowTest, AboutBoxFromTheSystemCommand)
{
    dlg->OnSysCommand(15);  // not the about item
    EXPECT_TRUE(modals.empty());
    plat::SetModalResponder([this](QWidget* w) {
        modals.push_back(w);
        auto* about = dynamic_cast<CAboutDlg*>(w);
        EXPECT_NE(about, nullptr);
        if (about) about->Ctrl<CMyButton>(plat::IDOK)->click();
        return 0;
    });
    dlg->OnSysCommand(16);
    EXPECT_EQ(modals.size(), 1u);

    // The frameless window offers the about item on a context menu of its title band only.
    auto menuAt = [&](QPoint at) {
        bool offered = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            offered = menu && menu->actions().size() == 1 &&
                      menu->actions()[0]->text() == AnsiToQString(GetLangText("About", "Main Interface"));
            if (!menu) return;
            QAction* about = menu->actions()[0];
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(about).center());
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, dlg->mapToGlobal(at));
        QApplication::sendEvent(dlg.get(), &event);
        QCoreApplication::processEvents();
        return offered;
    };
    EXPECT_TRUE(menuAt(QPoint(600, 40)));
    EXPECT_EQ(modals.size(), 2u);
    EXPECT_FALSE(menuAt(QPoint(600, 87)));  // below the band: no menu
    EXPECT_EQ(modals.size(), 2u);
}

TEST_F(MainWindowTest, CloseButtonStopsThePagesAndTheWindowSavesTheDateRange)
{
    auto* homePage = TSingleton<CFirstPageInfoDlg>::GetInstance();
    auto* playback = TSingleton<CVideoPlayBackMngDlg>::GetInstance();
    auto* control = TSingleton<COrvantisMngPlateformControl>::GetInstance();
    control->SetClosing(false);
    for (int id : {12004, 12011, 12010}) homePage->SetTimer(id, 1000);
    playback->SetTimer(12007, 1000);

    dlg->OnCommand(9001, 0);
    EXPECT_TRUE(control->IsClosing());
    EXPECT_TRUE(dlg->CloseRequested());
    for (int id : {12004, 12011, 12010}) EXPECT_FALSE(homePage->HasTimer(id)) << id;
    EXPECT_FALSE(playback->HasTimer(12007));
    control->SetClosing(false);

    // A home page of the other style keeps its panel-paging timer.
    homePage->m_dwFPInterface = 1;
    homePage->SetTimer(12010, 1000);
    dlg->OnCommand(9001, 0);
    EXPECT_TRUE(homePage->HasTimer(12010));
    homePage->KillTimer(12010);
    homePage->m_dwFPInterface = 0;
    control->SetClosing(false);

    EXPECT_TRUE(CVXAttendanceDB::GetInstance()->IsOpen());
    g_AttStartDate = MakeAttTime(2023, 7, 1);
    g_AttEndDate = MakeAttTime(2023, 7, 9);
    dlg.reset();
    EXPECT_FALSE(CVXAttendanceDB::GetInstance()->IsOpen());
    const std::string ini = home.Path() + "/Config/timeConfig.ini";
    EXPECT_EQ(plat::GetProfileString(ini, "ATT_TIME_INFO", "STARTDATE"), "2023-07-01");
    EXPECT_EQ(plat::GetProfileString(ini, "ATT_TIME_INFO", "ENDDATE"), "2023-07-09");
    EXPECT_TRUE(fs::exists(home.Path() + "/Data/data/vxattendance.db"));
}

TEST_F(MainWindowTest, AClosingWindowPaintsNoMoreAndItsScreenshotStillShowsItAll)
{
    const QImage painted = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    dlg->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0);
    TSingleton<COrvantisMngPlateformControl>::GetInstance()->SetClosing(false);
    EXPECT_FALSE(dlg->updatesEnabled());
    const std::string file = home.File("shot.png");
    ASSERT_EQ(dlg->SaveScreenshot(QString::fromStdString(file)).toStdString(), "");
    const QImage saved = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), painted.size());
    // The panel and the title band (the clock on the home page may have moved on).
    const MainLayout l = ComputeMainLayout(dlg->width(), dlg->height());
    EXPECT_EQ(saved.copy(l.panel), painted.copy(l.panel));
    EXPECT_EQ(saved.copy(0, 0, saved.width(), l.titleHeight), painted.copy(0, 0, painted.width(), l.titleHeight));
}

TEST_F(MainWindowTest, ShutdownAsksWorkersToStopAndWaitsForThemWithABound)
{
    std::atomic<bool> stubbornRelease{false};
    std::atomic<int> obedientEnded{0};
    plat::StartWorker("obedient", [&] {
        while (!plat::StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++obedientEnded;
    });
    EXPECT_EQ(COrvantisMngPlatformApp::Shutdown(dlg, 5000), plat::kClosedInOrder);
    EXPECT_EQ(dlg, nullptr);
    EXPECT_EQ(obedientEnded, 1);
    EXPECT_TRUE(TSingleton<COrvantisMngPlateformControl>::GetInstance()->IsClosing());
    EXPECT_TRUE(fs::exists(home.Path() + "/Config/timeConfig.ini"));
    plat::ResetStopForTests();

    auto second = std::make_unique<COrvantisMngPlatformDlg>();
    second->EnsureInitialised();
    plat::StartWorker("stubborn", [&] {
        while (!stubbornRelease) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    EXPECT_EQ(COrvantisMngPlatformApp::Shutdown(second, 50), plat::kCloseLeftWorkers);  // bounded
    // The late worker may still use them: the window and every database stay as they were.
    EXPECT_NE(second, nullptr);
    EXPECT_TRUE(CVXAttendanceDB::GetInstance()->IsOpen());
    EXPECT_TRUE(CDataBaseOperation::GetInstance()->IsOpen(CDataBaseOperation::TB_PERSONITEM));
    stubbornRelease = true;
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    second.reset();
    EXPECT_FALSE(CVXAttendanceDB::GetInstance()->IsOpen());
    plat::ResetStopForTests();
    TSingleton<COrvantisMngPlateformControl>::GetInstance()->SetClosing(false);
}

TEST(StoredLanguageTest, TheSettingsRowChoosesTheLanguageOfTheTexts)
{
    TestApp();
    TempDir home;
    PrepareProgramFolder(home);  // the system alone would give English
    CDataBaseOperation* db = CDataBaseOperation::GetInstance();
    ASSERT_EQ(db->OpenDataBase(), 1);
    ASSERT_EQ(db->SaveSysParam(_stSysParam{LANGUAGE_CHINESE, 0, 0, 0}), 1);
    db->CloseDataBase();
    {
        COrvantisMngPlatformDlg dlg;
        dlg.EnsureInitialised();
        EXPECT_EQ(ToUtf8(dlg.Title()), "人脸识别门禁管理平台");
    }
    TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    plat::SetProgramFolder("");
}

// A program folder that lacks something: the window comes up, and one message tells the operator.
class BrokenFolderTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    TempDir home;
};

// Without its language file the window has no texts: one English message names the file.
TEST_F(BrokenFolderTest, MissingLanguageFileIsReportedOnceInEnglishNamingTheFile)
{
    struct Case {
        const char* what;
        bool config;  // Config/ copied (then English.ini is taken away)
    } cases[] = {{"no Config folder", false}, {"no English.ini", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        PrepareProgramFolder(folder, c.config);
        if (c.config) fs::remove(folder.File("Config/English.ini"));
        std::vector<QString> messages;
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<QMessageBox*>(w)) messages.push_back(box->text());
            else if (auto* info = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(QString::fromLatin1(info->GetText()));
            return plat::IDOK;
        });
        {
            COrvantisMngPlatformDlg dlg;
            dlg.EnsureInitialised();
            EXPECT_TRUE(dlg.isVisible());
            ASSERT_TRUE(PumpUntilPosted());  // the start's report, posted by the window, has run
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].contains(QString::fromStdString(folder.File("Config/English.ini")))) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].startsWith("The language file")) << messages[0].toStdString();
        }
        TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
        plat::SetModalResponder({});
        plat::SetProgramFolder("");
    }
}

// The other languages the settings can choose are checked too: each file that cannot be read is named
// in the language in use, which still gives the texts.
TEST_F(BrokenFolderTest, AnotherLanguageFileThatCannotBeReadIsNamedInTheLanguageInUse)
{
    struct Case {
        std::vector<const char*> removed;
        std::vector<std::string> told;
    } cases[] = {
        {{}, {}},
        {{"Big5_Chinese.ini"}, {"Language file unavailable: Big5_Chinese.ini"}},
        {{"Chinese.ini", "Big5_Chinese.ini"},
         {"Language file unavailable: Chinese.ini", "Language file unavailable: Big5_Chinese.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.size());
        TempDir folder;
        PrepareProgramFolder(folder);
        for (const char* file : c.removed) fs::remove(folder.File(std::string("Config/") + file));
        std::vector<std::string> messages;
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<QMessageBox*>(w)) messages.push_back(box->text().toStdString());
            else if (auto* info = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(ToUtf8(info->GetText()));
            return plat::IDOK;
        });
        {
            COrvantisMngPlatformDlg dlg;
            dlg.EnsureInitialised();
            ASSERT_TRUE(PumpUntilPosted());
            EXPECT_EQ(messages, c.told);
            EXPECT_EQ(ToUtf8(dlg.Title()), "Face Recognition Access Management Platform");
        }
        TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
        plat::SetModalResponder({});
        plat::SetProgramFolder("");
    }
}

// The box of a start refused on a program folder the platform cannot write, or may not look into (another
// user's), as a desktop user sees it: the words of its line on stderr, the path and the system's reason.
TEST(RefusalBox, AFolderThatCannotBeWrittenOrReadIsNamedWithTheReason)
{
    TestApp();
    const struct Case {
        std::string text;
        std::string said;
        const char* shot;
    } cases[] = {
        {COrvantisMngPlatformApp::UnwritableFolderText("/home/ada/orvantis",
                                                       "/home/ada/orvantis/Data/data: Read-only file system"),
         "The program folder /home/ada/orvantis cannot be written (/home/ada/orvantis/Data/data: Read-only file "
         "system): the platform would store nothing. Make it writable, or use a program folder of your own: name it "
         "in ORVANTIS_HOME, made as \"A second platform\" in the README shows.",
         "app-folder-cannot-be-written.png"},
        {COrvantisMngPlatformApp::UnreadableFolderText("/home/bo/orvantis", "/home/bo/orvantis/Config: Permission denied"),
         "The program folder /home/bo/orvantis cannot be read (/home/bo/orvantis/Config: Permission denied). Use a "
         "program folder of your own: name it in ORVANTIS_HOME, made as \"A second platform\" in the README shows.",
         "app-folder-cannot-be-read.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        EXPECT_EQ(c.text, c.said);
        const std::unique_ptr<QMessageBox> box = COrvantisMngPlatformApp::RefusalBox(QMessageBox::Critical, c.text);
        box->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->text().toStdString(), c.text);
        fs::create_directories(std::getenv("ORV_SHOTS_DIR"));
        EXPECT_TRUE(box->grab().save(QString(std::getenv("ORV_SHOTS_DIR")) + "/" + c.shot));
    }
}

// A test's program folder takes the build's language files and sound, and nothing of what an operator
// keeps beside them in the build's program folder (settings, the date range, data).
TEST(TestProgramFolder, HoldsTheBuildsLanguageFilesAndSoundOnly)
{
    TempDir bin, home;
    for (const char* file : {"Config/English.ini", "Config/Chinese.ini", "Config/Big5_Chinese.ini", "10219.wav",
                             "Config/timeConfig.ini", "Config/Platform.ini", "Data/data/PersonItemEx.db"})
        bin.Write(file, file);
    const std::string built = std::getenv("ORV_BIN_DIR");
    ::setenv("ORV_BIN_DIR", bin.Path().c_str(), 1);
    PrepareProgramFolder(home);
    ::setenv("ORV_BIN_DIR", built.c_str(), 1);
    plat::SetProgramFolder("");
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home.Path()))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), home.Path()).string());
    EXPECT_EQ(files, (std::set<std::string>{"10219.wav", "Config/Big5_Chinese.ini", "Config/Chinese.ini",
                                            "Config/English.ini"}));
}

// What a start makes of the program folder and says about it: the operator's data in private
// folders, an existing attendance database kept as it is, and every file that cannot be opened
// named with the reason. The main window comes up whatever happened.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        CLanguage::SetLocaleProbe([] { return LocaleInfo{}; });
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        plat::SetProgramFolder("");
    }
    // Prepares a program folder: the language files and a loopback centre address.
    void Prepare(const std::string& folder)
    {
        testhome::Fill(folder);
        plat::SetProgramFolder(folder);
        UseLoopbackCentre();
    }
    // Starts and closes the main window in folder; the start-up messages it showed. begun: the
    // databases start opening on their own threads first, as the program does. log: the diagnostic
    // lines of the start.
    std::vector<std::string> Start(const std::string& folder, bool begun = false, std::string* log = nullptr)
    {
        plat::SetProgramFolder(folder);
        std::vector<std::string> messages;
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(ToUtf8(box->GetText()));
            return plat::IDOK;
        });
        if (log) testing::internal::CaptureStderr();
        if (begun) COrvantisMngPlatformDlg::BeginOpeningDatabases();
        {
            COrvantisMngPlatformDlg dlg;
            dlg.EnsureInitialised();
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(TSingleton<CFirstPageInfoDlg>::GetInstance()->isVisible());
            EXPECT_TRUE(PumpUntilPosted());  // the start's report, posted by the window, has run
            TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
        }
        if (log) *log = testing::internal::GetCapturedStderr();
        plat::SetModalResponder({});
        return messages;
    }
    static unsigned Mode(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    TempDir home;
};

TEST_F(StartUpTest, MissingDataFolderIsReportedOnceAndTheWindowRunsOn)
{
    Prepare(home.Path());
    home.Write("Data", "a file where the data folder belongs");
    const auto messages = Start(home.Path());
    EXPECT_FALSE(CVXAttendanceDB::GetInstance()->IsOpen());
    // The folder is the whole story: the databases in it follow.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Data folder unavailable. Data/data");
}

// A damaged database, of either kind, is told in three boxes: the file and why, what goes unavailable with
// it (every file the open left closed: the first platform file damaged leaves them all, and the box names
// what it can hold), and what to do.
TEST_F(StartUpTest, DamagedDatabasesAreNamedWithWhatIsUnavailableAndWhatToDo)
{
    const std::string restoreAttendance = "Restore vxattendance.db from a copy, or move it aside: the next start makes "
                                          "it again from the departments and staff.";
    const struct Case {
        const char* platformFile;
        std::vector<std::string> said;
    } cases[] = {
        {"RecordItemEx.db",
         {"Platform database unavailable. RecordItemEx.db: damaged.",
          "Unavailable: pass records, snapshots, system log, accounts, resends to terminals, record synchronisation, "
          "settings.",
          "Restore RecordItemEx.db from a copy, or move it aside: the next start makes it again, empty.",
          "Attendance database unavailable. vxattendance.db: damaged.",
          "Unavailable: the attendance pages and the punches of passes.", restoreAttendance}},
        {"FPStaInfoEx.db",
         {"Platform database unavailable. FPStaInfoEx.db: damaged.",
          "Unavailable: home counts, terminals, centre address, departments, persons, pass records, snapshots, system "
          "log, and more.",
          "Restore FPStaInfoEx.db from a copy, or move it aside: the next start makes it again, empty.",
          "Attendance database unavailable. vxattendance.db: damaged.",
          "Unavailable: the attendance pages and the punches of passes.", restoreAttendance}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platformFile);
        TempDir folder;
        Prepare(folder.Path());
        const std::string junk(4096, 'j');
        folder.Write("Data/data/vxattendance.db", junk);
        folder.Write(std::string("Data/data/") + c.platformFile, junk);
        for (bool begun : {false, true}) EXPECT_EQ(Start(folder.Path(), begun), c.said) << "begun " << begun;
    }
}

// The boxes of a damaged database as an operator sees them, in each language: build/shots/
// app-damaged-database-<n>-<language>.png. Every box is measured as it opens (common/TextFit.h).
TEST_F(StartUpTest, TheBoxesOfADamagedDatabaseFitInEachLanguage)
{
    Prepare(home.Path());
    const std::string junk(4096, 'j');
    home.Write("Data/data/vxattendance.db", junk);
    home.Write("Data/data/FPStaInfoEx.db", junk);
    plat::SetModalResponder([](QWidget*) { return plat::IDOK; });
    const std::string shots = std::getenv("ORV_SHOTS_DIR");
    fs::create_directories(shots);
    {
        COrvantisMngPlatformDlg dlg;
        dlg.EnsureInitialised();
        EXPECT_TRUE(PumpUntilPosted());
        const std::pair<int, const char*> languages[] = {
            {LANGUAGE_ENGLISH, "English"}, {LANGUAGE_CHINESE, "Chinese"}, {LANGUAGE_BIG5, "Big5_Chinese"}};
        for (const auto& [language, name] : languages) {
            SCOPED_TRACE(name);
            CLanguage::GetInstance()->SetLanguage(language);
            const std::vector<std::string> texts = dlg.StartupProblems();
            ASSERT_EQ(texts.size(), 6u);
            for (size_t i = 0; i < texts.size(); ++i) {
                EXPECT_LT(texts[i].size(), 127u) << ToUtf8(texts[i]);
                CMessageInfoBox box;
                box.setParent(&dlg, Qt::Dialog | Qt::FramelessWindowHint);
                box.SetText(texts[i].c_str());
                plat::SetModalResponder([&](QWidget* w) {
                    EXPECT_TRUE(w->grab().save(QString::fromStdString(shots + "/app-damaged-database-" +
                                                                      std::to_string(i + 1) + "-" + name + ".png")));
                    return plat::IDOK;
                });
                plat::DoModal(&box);
            }
        }
        CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
        TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
    }
}

// A damaged file is told once in the log, by its path and reason, as in the box; the files after it,
// which the open did not try, are named as such and called neither damaged nor unopenable.
TEST_F(StartUpTest, ADamagedDatabaseIsLoggedOnceAndTheFilesNotTriedAreNotCalledDamaged)
{
    auto count = [](const std::string& log, const std::string& text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    Prepare(home.Path());
    home.Write("Data/data/PersonItemEx.db", std::string(4096, 'j'));
    const std::string file = home.Path() + "/Data/data/PersonItemEx.db";
    for (bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "begun" : "opened by the controller");
        std::string log;
        const std::vector<std::string> said = Start(home.Path(), begun, &log);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), "Platform database unavailable. PersonItemEx.db: damaged.");
        EXPECT_EQ(count(log, "PersonItemEx.db"), 1) << log;
        EXPECT_EQ(count(log, file + " could not be opened: damaged (file is not a database)"), 1) << log;
        EXPECT_EQ(count(log, "could not be opened"), 1) << log;
        EXPECT_EQ(count(log, "damaged"), 1) << log;
        EXPECT_EQ(count(log, "the 7 files after it, which were not tried: RecordItemEx.db, SnapItemEx.db, "), 1) << log;
    }
}

// Something else than a file in a database's place (a folder, a FIFO) is named as what it is, in the box and
// in the log, in the words the tools use; it is not called damaged, and what to do follows as for one.
TEST_F(StartUpTest, AFolderOrAFifoInADatabasesPlaceIsNamedAsWhatItIs)
{
    const struct Case {
        const char* file;
        char kind;          // what takes its place: a folder (d) or a FIFO (p)
        std::string box;    // the first box
        std::string words;  // why, in the box and the log
    } cases[] = {
        {"GroupItemEx.db", 'd', "Platform database unavailable. GroupItemEx.db", "it is a folder, not a file"},
        {"GroupItemEx.db", 'p', "Platform database unavailable. GroupItemEx.db", "it is not a regular file"},
        {"vxattendance.db", 'p', "Attendance database unavailable. vxattendance.db", "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.kind);
        TempDir folder;
        Prepare(folder.Path());
        const std::string path = folder.File(std::string("Data/data/") + c.file);
        fs::create_directories(fs::path(path).parent_path());
        if (c.kind == 'p') {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            fs::create_directory(path);
        }
        std::string log;
        const std::vector<std::string> said = Start(folder.Path(), false, &log);
        ASSERT_GE(said.size(), 3u);
        EXPECT_EQ(said[0], c.box + ": " + c.words + ".");
        EXPECT_TRUE(said[2].starts_with("Restore " + std::string(c.file) + " from a copy, or move it aside")) << said[2];
        EXPECT_NE(log.find(path + " could not be opened: " + c.words), std::string::npos) << log;
        EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
        EXPECT_EQ(log.find("disk I/O error"), std::string::npos) << log;
    }
}

// A database file cut to no bytes (a crash, a full disk) in a folder that holds data has lost its
// rows: it is made anew, so that the platform goes on with every table, and the operator is told
// once, naming it. In a folder that holds nothing yet (a first start) an empty file is made without
// a word.
TEST_F(StartUpTest, AnEmptyDatabaseAmongOthersIsMadeAnewAndNamedOnce)
{
    auto empty = [](const std::string& path) {
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(path + suffix);
        fs::resize_file(path, 0);
    };
    auto tableRows = [](const std::string& path, const std::string& table) {
        store::Db raw;
        if (raw.Open(path) != 0) return -1;
        store::Stmt count = raw.PrepareOnce(("SELECT COUNT(*) FROM " + table).c_str());
        return count.Next() ? count.Int(0) : -1;
    };
    auto said = [](const std::string& log, const std::string& text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    const struct Case {
        const char* file;
        const char* table;
        bool begun;
    } cases[] = {
        {"RecordItemEx.db", "RecordItemTable", false},  // the tables after it open too
        {"FPStaInfoEx.db", "FPStaInfoTable", true},
        {"vxattendance.db", "tb_DEPARTMENTS", false},
        {"vxattendance.db", "tb_USER_OF_RUN", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.begun ? ", begun" : ""));
        TempDir folder;
        Prepare(folder.Path());
        EXPECT_TRUE(Start(folder.Path()).empty());
        const std::string data = folder.Path() + "/Data/data/";
        empty(data + c.file);
        std::string log;
        EXPECT_EQ(Start(folder.Path(), c.begun, &log),
                  (std::vector<std::string>{std::string("Empty database made anew; its rows are gone. ") + c.file}));
        EXPECT_EQ(said(log, data + c.file + ": the file was empty and is made anew; its rows are gone"), 1) << log;
        EXPECT_EQ(said(log, "the file was empty"), 1) << log;
        EXPECT_EQ(tableRows(data + c.file, c.table), 0);
        EXPECT_EQ(TSingleton<COrvantisMngPlateformControl>::GetInstance()->DatabaseOpenResult(), 1);
        EXPECT_TRUE(Start(folder.Path()).empty());
    }

    // A first start: the data folder holds nothing but an empty file.
    Prepare(home.Path());
    home.Write("Data/data/RecordItemEx.db", "");
    std::string log;
    EXPECT_TRUE(Start(home.Path(), false, &log).empty());
    EXPECT_EQ(log.find("the file was empty"), std::string::npos) << log;
    EXPECT_EQ(tableRows(home.Path() + "/Data/data/RecordItemEx.db", "RecordItemTable"), 0);
}

// Config/Platform.ini holds the terminal account's password: a start makes a file others may read
// private, with one diagnostic line naming it and its old mode, and leaves a private one alone.
TEST_F(StartUpTest, PlatformIniIsMadePrivateAtTheStart)
{
    Prepare(home.Path());
    const std::string ini = home.Write("Config/Platform.ini", "[TERMINAL ACCOUNT]\nUser=gate\nPassword=p4ss\n");
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
    std::string log;
    EXPECT_TRUE(Start(home.Path(), false, &log).empty());
    EXPECT_EQ(Mode(ini), 0600u);
    EXPECT_NE(log.find(ini + " was mode 0644"), std::string::npos) << log;
    EXPECT_EQ(log.find("p4ss"), std::string::npos);
    EXPECT_EQ(plat::GetProfileString(ini, "TERMINAL ACCOUNT", "Password"), "p4ss");

    EXPECT_TRUE(Start(home.Path(), false, &log).empty());
    EXPECT_EQ(Mode(ini), 0600u);
    EXPECT_EQ(log.find("Platform.ini"), std::string::npos) << log;
}

TEST_F(StartUpTest, ReadOnlyDatabasesAreSaidToBeReadOnly)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    Prepare(home.Path());
    EXPECT_TRUE(Start(home.Path()).empty());
    const std::string data = home.Path() + "/Data/data";
    for (const auto& e : fs::directory_iterator(data)) fs::permissions(e.path(), fs::perms::owner_read);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    const auto messages = Start(home.Path());
    fs::permissions(data, fs::perms::owner_all);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Platform database unavailable. FPStaInfoEx.db: read-only.",
                            "Attendance database unavailable. vxattendance.db: read-only.",
                            "Unavailable: the attendance pages and the punches of passes.",
                            "Make vxattendance.db and its folder writable for the user who runs the platform, then "
                            "start it again."}));
}

// A folder or a symbolic link where the attendance database belongs is told at the start with what goes
// unavailable and what to do; the link is not followed to make the database elsewhere.
TEST_F(StartUpTest, AFolderOrALinkInTheAttendanceDatabasesPlaceIsToldWithWhatToDo)
{
    Prepare(home.Path());
    const std::string file = home.Path() + "/Data/data/vxattendance.db", elsewhere = home.Path() + "/elsewhere.db";
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a folder");
        fs::create_directories(home.Path() + "/Data/data");
        if (link) fs::create_symlink(elsewhere, file);
        else fs::create_directory(file);
        EXPECT_EQ(Start(home.Path()),
                  (std::vector<std::string>{link ? "Attendance database unavailable. vxattendance.db: it is a symbolic "
                                                   "link, which the program does not follow."
                                                 : "Attendance database unavailable. vxattendance.db: it is a folder, "
                                                   "not a file.",
                                            "Unavailable: the attendance pages and the punches of passes.",
                                            "Restore vxattendance.db from a copy, or move it aside: the next start "
                                            "makes it again from the departments and staff."}));
        EXPECT_FALSE(CVXAttendanceDB::GetInstance()->IsOpen());
        EXPECT_FALSE(fs::exists(elsewhere)) << "made through the link";
        fs::remove_all(file);
    }
}

TEST_F(StartUpTest, TheFirstStartMakesPrivateDataAndALaterStartKeepsIt)
{
    // A folder name outside CP936: the files land in it, by its own bytes.
    const std::string folder = home.Path() + "/\xED\x99\x88-\xF0\x9F\x98\x80";
    Prepare(folder);
    EXPECT_TRUE(Start(folder).empty());
    const std::string data = folder + "/Data/data";
    ASSERT_TRUE(fs::exists(data + "/vxattendance.db"));
    EXPECT_EQ(Mode(folder + "/Data"), 0700u);
    EXPECT_EQ(Mode(data), 0700u);
    for (const auto& e : fs::directory_iterator(data)) EXPECT_EQ(Mode(e.path().string()), 0600u) << e.path();

    // A punch in the database; the next start, with the databases opened on their own threads,
    // opens the same file and keeps it.
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open(std::string(data + "/vxattendance.db").c_str()), 0);
    _stAttPunch punch;
    punch.USERID = "5";
    punch.TIME = "2024-05-06 08:30:00";
    ASSERT_EQ(CVXAttendanceDB::GetInstance()->InsertAccMonitorLog(punch), 0);
    CVXAttendanceDB::GetInstance()->Close();
    EXPECT_TRUE(Start(folder, true).empty());
    store::Db raw;
    ASSERT_EQ(raw.Open(data + "/vxattendance.db"), 0);
    store::Stmt count = raw.PrepareOnce("SELECT COUNT(*) FROM tb_acc_monitor_log");
    ASSERT_TRUE(count.Next());
    EXPECT_EQ(count.Int(0), 1);
}

}  // namespace
