// Renders the main window for review: build/shots/main-<W>x<H>.png, and one with a group open.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "app/MainControlPanelDlg.h"
#include "app/OrvantisMngPlatformDlg.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "platform/text/Language.h"
#include "platform/win/ProgramFolder.h"

namespace fs = std::filesystem;

TEST(MainWindowShots, RenderAtTwoSizes)
{
    TestApp();
    TempDir home;
    fs::copy(fs::path(std::getenv("ORV_BIN_DIR")) / "Config", fs::path(home.Path()) / "Config",
             fs::copy_options::recursive);
    plat::SetProgramFolder(home.Path());
    CLanguage::SetLocaleProbe([] { return LocaleInfo{}; });
    const std::string shots = std::getenv("ORV_SHOTS_DIR");
    fs::create_directories(shots);
    {
        COrvantisMngPlatformDlg dlg;
        dlg.EnsureInitialised();
        for (QSize size : {QSize(1920, 1080), QSize(1200, 680)}) {
            dlg.MoveWindow(0, 0, size.width(), size.height());
            QImage shot = dlg.grab().toImage();
            ASSERT_EQ(shot.size(), size);
            const std::string file =
                shots + "/main-" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ".png";
            EXPECT_TRUE(shot.save(QString::fromStdString(file)));
        }
        dlg.MoveWindow(0, 0, 1920, 1080);
        TSingleton<CMainControlPanelDlg>::GetInstance()->OnCommand(1019, 0);
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(shots + "/main-attendance-open.png")));
        TSingleton<CMainControlPanelDlg>::GetInstance()->OnCommand(1013, 0);
    }
    plat::SetProgramFolder("");
}
