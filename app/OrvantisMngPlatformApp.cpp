#include "app/OrvantisMngPlatformApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/OrvantisMngPlatformDlg.h"
#include "app/VideoLinks.h"
#include "attendance/db/AttDate.h"
#include "device/LocalAddress.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/win/Fonts.h"
#include "platform/win/Log.h"
#include "platform/win/Process.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "system/DataClearanceDlg.h"

#include <unistd.h>

#include <vector>
#include "ui/widgets/SkinScrollBar.h"

const char* COrvantisMngPlatformApp::Usage()
{
    return "usage: OrvantisMngPlatform [--centre IP:PORT] [--quit-after MS] [--screenshot FILE]\n"
           "  --centre IP:PORT     listen for terminals on this IPv4 address and port, and store it as the\n"
           "                       platform's centre address (later starts keep it), e.g. 127.0.0.1:6666\n"
           "  --quit-after MS      close the platform, as its close button does, MS milliseconds after start\n"
           "  --screenshot FILE    save a picture of the main window to FILE (PNG) when the platform closes\n"
           "  --help               show this text\n"
           "The program folder (Config/, Data/, 10219.wav) is the folder of the executable, or the folder\n"
           "named by the environment variable ORVANTIS_HOME. SIGTERM and SIGINT close the platform as its\n"
           "close button does.\n";
}

bool COrvantisMngPlatformApp::WantsHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

COrvantisMngPlatformApp::COrvantisMngPlatformApp(const QStringList& arguments)
{
    // Qt has already taken the switches of its own (-platform, -style, ...) out of the list.
    for (int i = 1; i < arguments.size() && m_error.isEmpty(); ++i) {
        const QString& name = arguments[i];
        if (name != "--centre" && name != "--quit-after" && name != "--screenshot") {
            m_error = QStringLiteral("unknown switch %1").arg(name);
            break;
        }
        if (i + 1 >= arguments.size()) {
            m_error = QStringLiteral("%1 needs a value").arg(name);
            break;
        }
        const QString value = arguments[++i];
        bool ok = false;
        if (name == "--quit-after") {
            m_quitAfterMs = value.toInt(&ok);
            if (!ok || m_quitAfterMs < 0) m_error = QStringLiteral("--quit-after takes milliseconds, not %1").arg(value);
        } else if (name == "--screenshot") {
            m_screenshot = value;
        } else {
            const int colon = value.lastIndexOf(':');
            const QByteArray ip = value.left(colon).toLatin1();
            const int port = colon > 0 ? value.mid(colon + 1).toInt(&ok) : 0;
            if (colon <= 0 || !ok || port < 1 || port > 65535 || !IsValidIPv4(ip.constData())) {
                m_error = QStringLiteral("--centre takes IP:PORT (an IPv4 address and a port 1-65535), not %1").arg(value);
            } else {
                m_centreIp = ip.toStdString();
                m_centrePort = port;
            }
        }
    }
}

int COrvantisMngPlatformApp::Refuse(QMessageBox::Icon icon, const std::string& text, int exitCode) const
{
    plat::Log("%s", text.c_str());
    // Under --quit-after nobody is there to close the box: the start ends on the reason alone.
    if (m_quitAfterMs >= 0) return 1;
    QMessageBox box(icon, QStringLiteral("TIPS"), QString::fromUtf8(text.c_str()), QMessageBox::Ok);
    plat::DoModal(&box);
    return exitCode;
}

int COrvantisMngPlatformApp::Run()
{
    // A program folder whose name the platform cannot speak of is refused before anything is made
    // in it (fixed texts: the language files live in that folder).
    if (const std::string why = plat::ProgramFolderProblem(); !why.empty())
        return Refuse(QMessageBox::Critical,
                      "The program folder " + plat::PrintablePath(plat::ProgramFolder()) + " cannot be used: " + why, 1);
    // Held until the process ends.
    static plat::SingleInstance instance(QString::fromLatin1(kInstanceName));
    if (!instance.TryLock()) {
        // Fixed texts: the language is chosen only later.
        if (instance.HeldByAnother()) return Refuse(QMessageBox::Information, "The program is already running", 0);
        plat::Log("the single-instance lock %s could not be made; running without it",
                  qPrintable(plat::SingleInstance::LockPath(QString::fromLatin1(kInstanceName))));
    }

    // The databases open, and the first screen's pictures and the system's font list are read, on
    // threads of their own while the window is made.
    COrvantisMngPlatformDlg::BeginOpeningDatabases();
    COrvantisMngPlatformDlg::PreloadFirstPictures();
    plat::ReadFontListAhead();

    if (!m_centreIp.empty()) {
        _stCenterLink centre{};
        std::snprintf(centre.szIPAddr, sizeof centre.szIPAddr, "%s", m_centreIp.c_str());
        centre.dwPort = m_centrePort;
        COrvantisMngPlateformControl::GetInstance()->UseCentreAddress(centre);
    }
    // A session that ends, or Ctrl+C in the terminal that started the program: the close button's path,
    // taken by the event loop (a signal that comes during the start-up waits for it).
    std::unique_ptr<COrvantisMngPlatformDlg> dlg;
    plat::OnTerminationSignal([&dlg] {
        if (dlg) dlg->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0);
    });
    // After a data clearance the stores are closed for good: the program closes as its close button
    // does and starts again, which makes the deleted tables anew.
    bool restart = false;
    CDataClearanceDlg::SetRestartHandler([&dlg, &restart] {
        restart = true;
        if (dlg) dlg->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0);
    });
    widgets::InstallScrollBarHooks();  // skinned bars are attached per view; kept for the start-up order
    dlg = std::make_unique<COrvantisMngPlatformDlg>();
    dlg->EnsureInitialised();
    if (m_quitAfterMs >= 0) {
        QTimer::singleShot(m_quitAfterMs, dlg.get(),
                           [w = dlg.get()] { w->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0); });
    }
    QApplication::exec();
    widgets::RemoveScrollBarHooks();
    if (!m_screenshot.isEmpty() && !dlg->SaveScreenshot(m_screenshot))
        plat::Log("the screenshot %s could not be written", qPrintable(m_screenshot));

    plat::OnTerminationSignal({});
    CDataClearanceDlg::SetRestartHandler({});
    const bool closed = Shutdown(dlg, kWorkerWaitMs);
    if (restart) {
        std::vector<std::string> args;
        for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        instance.Unlock();
        std::fflush(nullptr);
        ::execv("/proc/self/exe", argv.data());
        plat::Log("the program could not start itself again: %s", std::strerror(errno));
    }
    if (!closed) {
        // A worker still runs: end without closing the databases or running exit-time destructors
        // it could still be using. The attendance date range is a file of its own: it is kept.
        SaveAttDateRange(g_AttStartDate, g_AttEndDate);
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

bool COrvantisMngPlatformApp::Shutdown(std::unique_ptr<COrvantisMngPlatformDlg>& dlg, int waitMs)
{
    COrvantisMngPlateformControl* control = COrvantisMngPlateformControl::GetInstance();
    control->SetClosing(true);
    app::CloseVideo();  // while the windows and the terminal link still exist
    control->StopLink();
    plat::RequestStop();
    if (!plat::WaitWorkers(waitMs)) {
        plat::Log("%d worker(s) still running %d ms after shutdown began; ending without closing the databases",
                  plat::LiveWorkers(), waitMs);
        return false;
    }
    control->Close();
    dlg.reset();
    return true;
}
