// The main window and the navigation panel: layout, page creation and switching, the accordion,
// the title buttons, timers, restore, the about box, and the close path (start-up problems:
// StartUpTest.cpp).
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

// Ties the title band, the three buttons, the panel and the page area to the client size. In all
// three cases the panel stays 164 wide and the page takes the rest, as in 1920 - 164 = 1756 and
// 1080 - 87 = 993. A change to one of these measures therefore shifts several expected rectangles
// at once.
TEST(MainLayoutTest, PositionsFollowTheClientSize)
{
    // close, maximise and minimise hold top-left corners only, as the size is 20 x 20 in each
    // case. Their x values lie 40, 80 and 120 left of the right edge, and y is a third of the
    // title height rounded down: 87 gives 29, 55 gives 18, 62 gives 20.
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
    // The expanded home page takes over the panel's column but still starts below the title band.
    // The sign-in page covers the whole client area, band included.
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
    // For 100 x 100, 0.052 * 100 - 22 is -16.8, which truncates to -16. Rounding down would give
    // -17, so this case tells the two apart.
    EXPECT_EQ(ComputeMainLayout(100, 100).titleText, QPoint(3, -16));
}

// A program folder of its own with the language files, and a fresh main window for each test.
class MainWindowTest : public ::testing::Test {
protected:
    // The modal responder is installed before the window is built, so a message box raised during
    // start-up is answered with IDOK instead of waiting for a user. FinishStartup creates the
    // remaining pages at once rather than after the first paint, and MoveWindow then fixes the
    // size that the expected coordinates rely on.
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
    // The window goes first, while the program folder is still set, because its destruction writes
    // timeConfig.ini there. The responder captures this fixture, so it must be removed before the
    // fixture ends. The timer scale is global too and would carry over into the next test.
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
        // The result follows the order of the page table. The panel is left out because it stands
        // beside the pages; tests that care about it check its visibility themselves.
        std::vector<plat::Window*> out;
        for (const PageEntry& e : PageTable())
            if (e.instance() != panel && e.instance()->isVisible()) out.push_back(e.instance());
        return out;
    }
    // The handler only posts the page change, so the events must run before a test can look at the
    // pages.
    void Press(int id)
    {
        panel->OnCommand(id, 0);
        QCoreApplication::processEvents();
    }
    // The identifiers stand in the panel's order from top to bottom, not in numeric order, and the
    // result keeps that order. Expected lists must be written the same way, for example 1131
    // before 1129.
    std::vector<int> VisibleItems() const
    {
        std::vector<int> out;
        for (int id : {1036, 1023, 1021, 1022, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1079, 1086, 1087, 1088,
                       1089, 1131, 1129, 1130, 1084, 1035, 1038, 1037, 1034})
            if (panel->Button(id)->isVisible()) out.push_back(id);
        return out;
    }
    // Buttons 1015 to 1020 are the group headings. 1018 is among them although it is hidden, so
    // its y value fills the fourth place of each expected list.
    std::vector<int> GroupYs() const
    {
        std::vector<int> out;
        for (int id = 1015; id <= 1020; ++id) out.push_back(panel->Button(id)->y());
        return out;
    }

    // Declared before the window so that it is destroyed after it: the folder must outlast a
    // window that still writes into it.
    TempDir home;
    std::unique_ptr<COrvantisMngPlatformDlg> dlg;
    CMainControlPanelDlg* panel = nullptr;
    // The widgets that reached the responder, kept to be counted. They may be gone once their
    // modal call has returned, so do not follow these pointers later.
    std::vector<QWidget*> modals;
};

// Checks the state SetUp leaves behind: page order, visibility, title, job timer and geometry. The
// expected names spell out the table order, so a page added to or moved in the table needs the
// same change here.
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
    // Must stop the test on a mismatch, since the loop below uses one index for both the table and
    // the expected names.
    ASSERT_EQ(PageTable().size(), std::size(expected));
    // Children of the main window in creation order: the three title buttons, then the pages.
    std::vector<QWidget*> pages;
    // The cast to plat::Window leaves out the title buttons. Qt reorders the children list when a
    // widget is raised or lowered, so raising a page during start-up would also break this check.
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
    // Six hours in milliseconds: 6 * 3600 * 1000.
    EXPECT_EQ(dlg->TimerPeriod(COrvantisMngPlatformDlg::TIMER_JOBS), 21600000);
    EXPECT_EQ(dlg->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    EXPECT_TRUE(video::PlayerInitialised()) << "the video player starts with the main window";

    // Layout at 1920 x 1080.
    EXPECT_EQ(panel->geometry(), QRect(0, 87, 164, 993));
    // The panel and the sign-in page have rectangles of their own and are checked separately.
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
    // The home page and the panel head the page table, so creating the rest later still gives the
    // table's order.
    const std::vector<QWidget*> first = {home, panel};
    // Two ways to complete the start-up. shown is the page that must be visible afterwards: the
    // first paint leaves the home page in place, while a page code both creates the missing pages
    // and switches to its own.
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
        // The old window is destroyed in a separate step, because a plain assignment would build
        // the new one first and two main windows would then share the same singleton pages. The
        // home and panel pointers are used across this reset, so the test relies on those
        // instances outliving the window.
        dlg.reset();
        dlg = std::make_unique<COrvantisMngPlatformDlg>();
        dlg->EnsureInitialised();
        // These checks must come before any events run, because the first paint would complete the
        // start-up by itself.
        EXPECT_EQ(pages(dlg.get()), first);
        EXPECT_FALSE(dlg->StartupFinished());
        EXPECT_FALSE(dlg->HasTimer(COrvantisMngPlatformDlg::TIMER_JOBS));
        EXPECT_TRUE(home->isVisible() && panel->isVisible());
        c.trigger();
        EXPECT_TRUE(dlg->StartupFinished());
        // An ASSERT inside a trigger leaves only that lambda, so this one stops the test before
        // the loop indexes a list that is too short.
        ASSERT_EQ(pages(dlg.get()).size(), PageTable().size());
        for (size_t i = 0; i < PageTable().size(); ++i) EXPECT_EQ(pages(dlg.get())[i], PageTable()[i].instance());
        EXPECT_EQ(VisiblePages(), std::vector<plat::Window*>{c.shown});
        // This window was not moved to 1920 x 1080, so the expected rectangle comes from its
        // actual size. It shows that a page created late is laid out too.
        EXPECT_EQ(TSingleton<CAttReportDlg>::GetInstance()->geometry(), ComputeMainLayout(dlg->width(), dlg->height()).page);
        EXPECT_EQ(dlg->TimerPeriod(COrvantisMngPlatformDlg::TIMER_JOBS), 21600000);
    }
}

// Sends page codes as posted messages, as the panel does, and compares the one visible page with
// its class name in the table. Each step starts with the previous page showing, so hiding the old
// page is tested along with showing the new one.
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
        // Exactly one page must be visible before visible[0] is read. That page comes from the
        // table, so the search below finds its entry.
        ASSERT_EQ(visible.size(), 1u) << code;
        const PageEntry* entry = nullptr;
        for (const PageEntry& e : PageTable())
            if (e.instance() == visible[0]) entry = &e;
        EXPECT_STREQ(entry->className, name) << code;
    }
    for (int code : {300000, 800000, 123, 0}) {  // group codes and unknown codes: nothing shown
        // The page shown before is hidden even when the code leads to no page. Nothing is visible
        // when the loop ends, which the next check needs.
        EXPECT_EQ(NavigatePage(code), 1);
        EXPECT_TRUE(VisiblePages().empty()) << code;
    }

    // An item press posts its code: the page changes only once the press handler has returned.
    panel->OnCommand(1084, 0);
    // Nothing was visible before the press either, so a page showing here could only come from the
    // handler switching directly instead of posting.
    EXPECT_TRUE(VisiblePages().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(VisiblePages(), std::vector<plat::Window*>{TSingleton<CAttReportDlg>::GetInstance()});
}

// Navigation hands the current data to an attendance page before showing it: the selected schedule
// to the schedule page, and the shared start and end dates to the four pages checked below.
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
    // The schedules were added behind the page's back, so the list must be refilled before row 1,
    // the second schedule, can be selected.
    schedule->Refill();
    schedule->List()->SelectRow(1);  // selected; its days are not shown yet
    NavigatePage(704000);
    EXPECT_EQ(schedule->ShownSchedule(), 1);

    // Sets a wrong range, both ends in 2000, before navigating, so the March 2024 dates can only
    // have come from the navigation. DateOf(0) is the start and DateOf(1) the end.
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
    // repaint paints at once, unlike update, so the background is stretched before the count is
    // read. Navigation alone would leave that to a later paint.
    auto paint = [this](int code) {
        NavigatePage(code);
        QCoreApplication::processEvents();
        for (plat::Window* page : VisiblePages()) page->repaint();
    };
    paint(PAGE_ATT_LEAVE);
    // The baseline is taken after one attendance page has been painted. The next three share its
    // size and picture, so the count must not move.
    const int held = ui::HeldBackgrounds();
    for (int code : {PAGE_ATT_OVERTIME, PAGE_ATT_SUPPLEMENT, PAGE_ATT_PERSON_SCHEDULE}) paint(code);
    EXPECT_EQ(ui::HeldBackgrounds(), held);
    // Entries with code 0 cannot be reached by navigation and are skipped. The visits cover pages
    // with different pictures, so the bound of two shows that older ones are released.
    for (const PageEntry& e : PageTable())
        if (e.code != 0) paint(e.code);
    EXPECT_LE(ui::HeldBackgrounds(), 2);
}

// Follows the headings and items through a series of presses, where each state builds on the one
// before, so the order of the presses matters. Headings lie 43 apart when closed, and an open
// group pushes the lower ones down by 27 for each of its items.
TEST_F(MainWindowTest, AccordionOpensOneGroupAtATime)
{
    Press(1013);  // home: every group closed, home highlighted
    // The fourth and fifth values are equal because the hidden heading 1018 takes up no room: 1019
    // stands at 177 as well.
    EXPECT_EQ(GroupYs(), (std::vector<int>{48, 91, 134, 177, 177, 220}));
    EXPECT_TRUE(VisibleItems().empty());
    EXPECT_TRUE(panel->IsHighlighted(1013));
    EXPECT_FALSE(panel->Button(1018)->isVisible());  // the video group stays hidden

    Press(1019);  // PART7 opens: nine items, PART8 moves down
    // Nine items of 27 add 243, so the last heading moves from 220 to 463. The items run from 210
    // to 210 + 8 * 27 = 426.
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
    // Three items add 81: 91 becomes 172, 134 becomes 215, 177 becomes 258 and 220 becomes 301.
    // The hidden heading 1018 does not move and stays at 177.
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
    // The press before this one opened a group, so home has something to close.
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
    // Heading 1018 is missing because it is hidden and cannot be clicked. A group's number is its
    // button's identifier less 1014, so 1019 is group 5.
    const Group groups[] = {
        {1015, "terminals", {{1036, 301000}, {1023, 302000}, {1021, 303000}}},
        {1016, "personnel", {{1022, 401000}, {1024, 402000}, {1025, 403000}}},
        {1017, "records", {{1026, 501000}, {1027, 502000}, {1028, 503000}}},
        {1019, "attendance",
         {{1079, 701000}, {1086, 702000}, {1087, 703000}, {1088, 704000}, {1089, 705000}, {1131, 709000},
          {1129, 707000}, {1130, 708000}, {1084, 706000}}},
        {1020, "system", {{1035, 801000}, {1038, 802000}, {1037, 803000}, {1034, 804000}}},
    };
    // Clicks go to the native window rather than to a button, so Qt picks the widget under the
    // pointer itself. A click sent straight to a button would reach it even if something covered
    // it.
    QWindow* window = dlg->windowHandle();
    ASSERT_NE(window, nullptr);
    auto click = [&](int id) {
        QWidget* button = panel->Button(id);
        QPoint at = button->mapTo(dlg.get(), button->rect().center());
        // childAt gives the visible child at that point, so a covered or hidden button is reported
        // by its identifier. The ASSERT leaves only this lambda, and the loop goes on with the
        // next click.
        ASSERT_EQ(dlg->childAt(at), button) << id << " is covered or hidden";
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        click(g.id);
        EXPECT_TRUE(panel->IsGroupOpen(g.id - 1014));
        // Pressing an item leaves its group open, so the remaining items can still be clicked
        // without opening it again.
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

// Compares the size and three sample points, enough to tell the button pictures apart without
// matching each pixel. The size is tested first, so the points are read only when both images have
// the same dimensions.
bool SamePixels(QWidget* button, int pictureId)
{
    QImage shot = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage picture = plat::Png(pictureId);
    return shot.size() == picture.size() && shot.pixel(10, 10) == picture.pixel(10, 10) &&
           shot.pixel(5, 14) == picture.pixel(5, 14) && shot.pixel(14, 4) == picture.pixel(14, 4);
}

// Switches from full screen to a 1200 x 680 window and back. The button's picture follows the
// state: 624 in full screen, 620 in the window.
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
    // On a 1920 x 1080 display the frame starts at (360, 200), and both centres come out as (959,
    // 539).
    EXPECT_EQ(frame.center(), QRect(QPoint(0, 0), display).center());
    EXPECT_TRUE(SamePixels(restore, 620));
    EXPECT_EQ(dlg->Control(9001)->pos(), QPoint(1160, 18));
    EXPECT_EQ(TSingleton<CSnapInfoMngControl>::GetInstance()->m_nRefreshCalls, refreshes + 1);

    // The home page keeps its expanded state across the toggle.
    auto* home = TSingleton<CFirstPageInfoDlg>::GetInstance();
    // Only the flag is set and the page is not resized here, so the expanded rectangle and the
    // hidden panel below must result from the toggle reading it.
    home->m_bExpanded = true;
    dlg->OnCommand(9002, 0);
    EXPECT_TRUE(dlg->IsFullScreen());
    dlg->GetFrameMetrics(nullptr, &w, &h);
    EXPECT_EQ(QSize(w, h), display);
    EXPECT_EQ(dlg->size(), display);
    EXPECT_TRUE(SamePixels(restore, 624));
    EXPECT_EQ(home->geometry(), HomePageRect(display.width(), display.height(), true));
    EXPECT_FALSE(panel->isVisible());
    // Puts back both the layout and the flag. The home page is a singleton that can outlive this
    // window, so a flag left set could change later tests.
    dlg->ExpandHomePage(false);
    home->m_bExpanded = false;
    EXPECT_EQ(home->geometry(), HomePageRect(display.width(), display.height(), false));
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(MainWindowTest, RestoreFromMinimisedRefreshesEveryDataDrawnPage)
{
    // Six refresh counters of the data controllers and the relayout counter of the live video
    // page. They are compared by position, so a failure names the refresher by its place in this
    // list.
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
    // Minimising must not refresh anything, otherwise the single step counted after the restore
    // could come from the wrong event.
    EXPECT_EQ(counts(), before);
    dlg->showNormal();
    ASSERT_TRUE(PumpUntil([&] { return !dlg->isMinimized(); }));
    auto after = counts();
    // Exactly one more each: a second refresh for the same restore fails as well as a missing one.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + 1) << "refresher " << i;
}

TEST_F(MainWindowTest, EveryTimerGoesToTheMainControllerAndTimer12000IsPeriodic)
{
    auto* control = TSingleton<COrvantisMngPlateformControl>::GetInstance();
    dlg->OnTimer(4711);
    EXPECT_EQ(control->m_nLastTimerId, 4711);
    plat::SetTimerScale(0.00001);  // six hours -> 216 ms
    // Set again because SetUp started this timer at the normal scale. The scale has to be changed
    // before the call for the short period to apply.
    dlg->SetTimer(COrvantisMngPlatformDlg::TIMER_JOBS, COrvantisMngPlatformDlg::kTimerJobsPeriodMs);
    int calls = control->m_nTimerCalls;
    // Two further calls are needed to show that the timer repeats; a single-shot timer would stop
    // after one.
    ASSERT_TRUE(PumpUntil([&] { return control->m_nTimerCalls >= calls + 2; }));
    EXPECT_EQ(control->m_nLastTimerId, 12000);
}

// Hides the main pages first, so the sign-in hand-over has to show them itself. The job timer must
// stay on the main window with its six-hour period and must not start on the sign-in page.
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
    // Replaces the fixture's responder with one that presses the box's own OK button, so the test
    // also covers that the button exists and can be clicked.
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
        // The timer is queued before the event is sent because an open menu runs an event loop of
        // its own and would hold up this function. The callback fires inside that loop, inspects
        // the menu and clicks its item.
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
        // When no menu opens, the queued callback runs here. It must run before the return, since
        // it refers to local variables.
        QCoreApplication::processEvents();
        return offered;
    };
    // The band is 87 high and covers rows 0 to 86, so y = 40 lies inside it and y = 87 is the
    // first row below.
    EXPECT_TRUE(menuAt(QPoint(600, 40)));
    EXPECT_EQ(modals.size(), 2u);
    EXPECT_FALSE(menuAt(QPoint(600, 87)));  // below the band: no menu
    EXPECT_EQ(modals.size(), 2u);
}

// Separates the two halves of closing: the button sets the closing flag, stops the page timers and
// requests the close, while destroying the window saves the dates and closes the attendance
// database.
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
    // Cleared so that the second press starts from the same state as the first.
    control->SetClosing(false);

    // A home page of the other style keeps its panel-paging timer.
    homePage->m_dwFPInterface = 1;
    // Only timer 12010 is set again: with this interface value it must survive the press that
    // stopped it above. The timer and the value are then put back, as the page is a singleton.
    homePage->SetTimer(12010, 1000);
    dlg->OnCommand(9001, 0);
    EXPECT_TRUE(homePage->HasTimer(12010));
    homePage->KillTimer(12010);
    homePage->m_dwFPInterface = 0;
    control->SetClosing(false);

    // The database is still open after two presses, which shows that the button does not close it.
    EXPECT_TRUE(CVXAttendanceDB::GetInstance()->IsOpen());
    g_AttStartDate = MakeAttTime(2023, 7, 1);
    g_AttEndDate = MakeAttTime(2023, 7, 9);
    // The destructor writes the two dates set just above. TearDown resets the pointer again, which
    // does nothing once it is empty.
    dlg.reset();
    EXPECT_FALSE(CVXAttendanceDB::GetInstance()->IsOpen());
    const std::string ini = home.Path() + "/Config/timeConfig.ini";
    EXPECT_EQ(plat::GetProfileString(ini, "ATT_TIME_INFO", "STARTDATE"), "2023-07-01");
    EXPECT_EQ(plat::GetProfileString(ini, "ATT_TIME_INFO", "ENDDATE"), "2023-07-09");
    EXPECT_TRUE(fs::exists(home.Path() + "/Data/data/vxattendance.db"));
}

TEST_F(MainWindowTest, AClosingWindowPaintsNoMoreAndItsScreenshotStillShowsItAll)
{
    // Taken before the close press, as the reference for the saved file. Both images are converted
    // to RGB32, so a difference in storage format or alpha does not count as a difference in
    // content.
    const QImage painted = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    dlg->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0);
    // The flag belongs to a shared controller and would carry over into later tests. The window's
    // own state, with updates turned off, is not affected.
    TSingleton<COrvantisMngPlateformControl>::GetInstance()->SetClosing(false);
    EXPECT_FALSE(dlg->updatesEnabled());
    const std::string file = home.File("shot.png");
    // An empty string means success; otherwise the returned text appears in the failure message.
    ASSERT_EQ(dlg->SaveScreenshot(QString::fromStdString(file)).toStdString(), "");
    const QImage saved = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), painted.size());
    // The panel and the title band (the clock on the home page may have moved on).
    const MainLayout l = ComputeMainLayout(dlg->width(), dlg->height());
    EXPECT_EQ(saved.copy(l.panel), painted.copy(l.panel));
    EXPECT_EQ(saved.copy(0, 0, saved.width(), l.titleHeight), painted.copy(0, 0, painted.width(), l.titleHeight));
}

// Shuts down twice: once with a worker that obeys the stop request, and once with one that ignores
// it until released. The first must end in order and destroy the window, the second must give up
// after its bound and leave everything open.
TEST_F(MainWindowTest, ShutdownAsksWorkersToStopAndWaitsForThemWithABound)
{
    // Both workers hold references to these locals, so they must have ended before the test
    // returns.
    std::atomic<bool> stubbornRelease{false};
    std::atomic<int> obedientEnded{0};
    plat::StartWorker("obedient", [&] {
        while (!plat::StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++obedientEnded;
    });
    // Shutdown takes the pointer by reference and empties it after an orderly close. The counter
    // shows that the worker had finished by the time the call returned.
    EXPECT_EQ(COrvantisMngPlatformApp::Shutdown(dlg, 5000), plat::kClosedInOrder);
    EXPECT_EQ(dlg, nullptr);
    EXPECT_EQ(obedientEnded, 1);
    EXPECT_TRUE(TSingleton<COrvantisMngPlateformControl>::GetInstance()->IsClosing());
    EXPECT_TRUE(fs::exists(home.Path() + "/Config/timeConfig.ini"));
    // The stop request stays set after a shutdown. Without this reset, later workers would see it
    // from the start.
    plat::ResetStopForTests();

    auto second = std::make_unique<COrvantisMngPlatformDlg>();
    second->EnsureInitialised();
    plat::StartWorker("stubborn", [&] {
        while (!stubbornRelease) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    // The bound of 50 runs out because this worker does not look at the stop request.
    EXPECT_EQ(COrvantisMngPlatformApp::Shutdown(second, 50), plat::kCloseLeftWorkers);  // bounded
    // The late worker may still use them: the window and every database stay as they were.
    EXPECT_NE(second, nullptr);
    EXPECT_TRUE(CVXAttendanceDB::GetInstance()->IsOpen());
    EXPECT_TRUE(CDataBaseOperation::GetInstance()->IsOpen(CDataBaseOperation::TB_PERSONITEM));
    // The order matters: release the worker, wait until it has ended, then destroy the window.
    // Only this last step closes the database that the late worker might still have used.
    stubbornRelease = true;
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    second.reset();
    EXPECT_FALSE(CVXAttendanceDB::GetInstance()->IsOpen());
    plat::ResetStopForTests();
    TSingleton<COrvantisMngPlateformControl>::GetInstance()->SetClosing(false);
}

}  // namespace
