#include "app/OrvantisMngPlatformApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/OrvantisMngPlatformDlg.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/win/Log.h"
#include "platform/win/Process.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "ui/widgets/SkinScrollBar.h"

COrvantisMngPlatformApp::COrvantisMngPlatformApp(const QStringList& arguments)
{
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--quit-after") m_quitAfterMs = arguments[i + 1].toInt();
        if (arguments[i] == "--screenshot") m_screenshot = arguments[i + 1];
    }
}

int COrvantisMngPlatformApp::Run()
{
    // A program folder whose name the platform cannot speak of is refused before anything is made
    // in it (fixed texts: the language files live in that folder).
    if (const std::string why = plat::ProgramFolderProblem(); !why.empty()) {
        const std::string text = "The program folder " + plat::PrintablePath(plat::ProgramFolder()) + " cannot be used: " + why;
        plat::Log("%s", text.c_str());
        QMessageBox box(QMessageBox::Critical, QStringLiteral("TIPS"), QString::fromUtf8(text.c_str()), QMessageBox::Ok);
        plat::DoModal(&box);
        return 1;
    }
    // Held until the process ends.
    static plat::SingleInstance instance(QString::fromLatin1(kInstanceName));
    if (!instance.TryLock()) {
        if (instance.HeldByAnother()) {
            // Fixed texts: the language is chosen only later.
            plat::Log("The program is already running");
            QMessageBox box(QMessageBox::Information, QStringLiteral("TIPS"),
                            QStringLiteral("The program is already running"), QMessageBox::Ok);
            plat::DoModal(&box);
            return 0;
        }
        plat::Log("the single-instance lock %s could not be made; running without it",
                  qPrintable(plat::SingleInstance::LockPath(QString::fromLatin1(kInstanceName))));
    }

    widgets::InstallScrollBarHooks();  // skinned bars are attached per view; kept for the start-up order
    auto dlg = std::make_unique<COrvantisMngPlatformDlg>();
    dlg->EnsureInitialised();
    if (m_quitAfterMs >= 0) {
        QTimer::singleShot(m_quitAfterMs, dlg.get(), [this, w = dlg.get()] {
            if (!m_screenshot.isEmpty()) w->grab().save(m_screenshot);
            w->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0);
        });
    }
    QApplication::exec();
    widgets::RemoveScrollBarHooks();

    if (!Shutdown(std::move(dlg), kWorkerWaitMs)) {
        // A worker still runs: end without exit-time destructors it could still be using.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

bool COrvantisMngPlatformApp::Shutdown(std::unique_ptr<COrvantisMngPlatformDlg> dlg, int waitMs)
{
    COrvantisMngPlateformControl* control = COrvantisMngPlateformControl::GetInstance();
    control->SetClosing(true);
    control->StopLink();
    plat::RequestStop();
    const bool drained = plat::WaitWorkers(waitMs);
    if (!drained) plat::Log("%d worker(s) still running at shutdown", plat::LiveWorkers());
    control->Close();
    dlg.reset();
    return drained;
}
