// The main window and the navigation panel drawn for review, each from the state a user sees at that
// moment: a fresh window just started (home page, only Home lit), the windowed state reached with the
// restore button, and each navigation group opened from the home state:
// build/shots/main-1920x1080.png, main-1200x680.png, main-attendance-open.png, nav-<group>.png.
// Its own test program, so no click of another test is left on the panel.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "AppTestEnv.h"
#include "app/MainControlPanelDlg.h"
#include "app/MainLayout.h"
#include "app/OrvantisMngPlatformDlg.h"
#include "common/QtApp.h"
#include "common/TextFit.h"
#include "common/TempDir.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/Pictures.h"
#include "store/DataBaseOperation.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace fs = std::filesystem;

namespace {

constexpr int kHome = 1013, kFirstGroup = 1015, kGroups = 6;

// Only the home button or the one group given is lit, and no button looks hovered.
void ExpectOnlyLit(CMainControlPanelDlg* panel, int lit)
{
    for (int id = kHome; id < kFirstGroup + kGroups; ++id) {
        if (!panel->Button(id)) continue;
        EXPECT_EQ(panel->IsHighlighted(id), id == lit) << id;
        EXPECT_FALSE(panel->Button(id)->IsHover()) << id;
    }
}

bool ShowsPicture(QWidget* button, int pictureId)
{
    QImage shot = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage picture = plat::Png(pictureId).convertToFormat(QImage::Format_ARGB32);
    return shot.size() == picture.size() && shot.pixel(10, 10) == picture.pixel(10, 10) &&
           shot.pixel(5, 14) == picture.pixel(5, 14) && shot.pixel(14, 4) == picture.pixel(14, 4);
}

TEST(MainWindowShots, FromTheStatesAUserSees)
{
    TestApp();
    TempDir home;
    const _stCenterLink centre = PrepareProgramFolder(home);
    const std::string shots = std::getenv("ORV_SHOTS_DIR");
    fs::create_directories(shots);
    auto save = [&](QWidget* w, const std::string& name) {
        textfit::ExpectTextsFit(w, name);
        EXPECT_TRUE(w->grab().save(QString::fromStdString(shots + "/" + name + ".png"))) << name;
    };
    // The home page's clock shows one moment, so that a picture changes only when the window does.
    store::SetClock([] { return store::LocalTime{2025, 6, 2, 9, 30, 0}; });
    {
        COrvantisMngPlatformDlg dlg;
        dlg.EnsureInitialised();
        CMainControlPanelDlg* panel = TSingleton<CMainControlPanelDlg>::GetInstance();
        auto press = [&](int id) {
            panel->OnCommand(id, 0);
            QCoreApplication::processEvents();
        };

        // Just started, full screen on a 1920 x 1080 display.
        dlg.MoveWindow(0, 0, 1920, 1080);
        EXPECT_TRUE(dlg.IsFullScreen());
        ExpectOnlyLit(panel, kHome);
        save(&dlg, "main-1920x1080");

        // The restore button: the window at its windowed size, the button showing the maximise picture.
        dlg.OnCommand(COrvantisMngPlatformDlg::IDC_MAXIMISE, 0);
        ASSERT_FALSE(dlg.IsFullScreen());
        ASSERT_EQ(dlg.size(), QSize(kWindowedWidth, kWindowedHeight));
        EXPECT_TRUE(ShowsPicture(dlg.Ctrl<PNGButton>(COrvantisMngPlatformDlg::IDC_MAXIMISE), 620));
        save(&dlg, "main-1200x680");
        dlg.OnCommand(COrvantisMngPlatformDlg::IDC_MAXIMISE, 0);
        dlg.MoveWindow(0, 0, 1920, 1080);

        // Each group opened from the home state, as a user coming from the home page sees it.
        const std::pair<int, const char*> groups[] = {
            {1015, "terminals"}, {1016, "personnel"}, {1017, "records"}, {1019, "attendance"}, {1020, "system"}};
        for (const auto& [id, name] : groups) {
            SCOPED_TRACE(name);
            press(kHome);
            press(id);
            ExpectOnlyLit(panel, id);
            save(panel, std::string("nav-") + name);
            if (id == 1019) save(&dlg, "main-attendance-open");
        }
        press(kHome);
        // The terminal link of this window listens on the test's loopback centre.
        EXPECT_TRUE(PumpUntil([&] { return ORVANTIS_ext_GetListenPort() == centre.dwPort; }));
    }
    TSingleton<COrvantisMngPlateformControl>::GetInstance()->Close();
    store::SetClock({});
    plat::SetProgramFolder("");
}

}  // namespace
