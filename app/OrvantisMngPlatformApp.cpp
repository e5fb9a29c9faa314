#include "app/OrvantisMngPlatformApp.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cctype>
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
#include "platform/text/Counted.h"
#include "platform/win/Fonts.h"
#include "platform/win/Log.h"
#include "platform/win/Process.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "system/DataClearanceDlg.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#include "ui/widgets/SkinScrollBar.h"

const char* COrvantisMngPlatformApp::Usage()
{
    return "usage: OrvantisMngPlatform [--centre IP:PORT] [--quit-after MS] [--screenshot FILE] [--help]\n"
           "  --centre IP:PORT     listen for terminals on this IPv4 address and port, and store it as the\n"
           "                       platform's centre address (later starts keep it), e.g. 127.0.0.1:6666\n"
           "  --quit-after MS      close the platform, as its close button does, MS milliseconds after start\n"
           "  --screenshot FILE    save a picture of the main window to FILE (PNG) when the platform closes\n"
           "  --help, -h           show this text\n"
           "The program folder (Config/, Data/, 10219.wav) is the folder of the executable, or the folder\n"
           "named by the environment variable ORVANTIS_HOME. SIGTERM and SIGINT, and the end of the display,\n"
           "close the platform as its close button does.\n";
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
            m_error = name.startsWith('-') ? QStringLiteral("unknown switch %1").arg(name)
                                           : QStringLiteral("%1 is no switch: the program takes only the switches below").arg(name);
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

namespace {

// A path as one word of a shell command.
std::string ShellWord(const std::string& path)
{
    const std::string shown = plat::PrintablePath(path);
    if (shown.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:@%,=") ==
        std::string::npos)
        return shown;
    std::string word = "'";
    for (char c : shown) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsReadableFile(const std::string& path)
{
    if (!IsFile(path)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

// Where the program folder refuses this user, as "<path>: <the system's reason>": the folder, its
// Config/ or a language file, whichever is the first one the system will not let this user look into
// or read (another user's folder, permissions that leave this user out); empty when nothing is
// refused, only missing. A look-up refused names the folder above what was looked up.
std::string Refused(const std::string& folder)
{
    const std::string config = folder + "/Config";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return Missing(errno) ? std::string() : folder + ": " + std::strerror(errno);
    if (::stat(config.c_str(), &st) != 0) return Missing(errno) ? std::string() : folder + ": " + std::strerror(errno);
    for (const char* file : COrvantisMngPlatformDlg::kLanguageFiles) {
        const std::string path = config + "/" + file;
        if (::stat(path.c_str(), &st) != 0) {
            if (Missing(errno)) continue;
            return config + ": " + std::strerror(errno);
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return path + ": " + std::strerror(errno);
        ::close(fd);
    }
    return {};
}

// Where the system refuses this user the build's files that make a program folder (its language files
// and alarm sound), as "<path>: <the system's reason>"; empty when she may read every one there is.
std::string UnreadableBuildFile(const std::string& build)
{
    std::vector<std::string> files;
    for (const char* file : COrvantisMngPlatformDlg::kLanguageFiles) files.push_back(build + "/Config/" + file);
    files.push_back(build + "/10219.wav");
    for (const std::string& path : files) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && !Missing(errno)) return path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
    }
    return {};
}

// Whether this program is another user's build: its executable is neither this user's nor root's. The
// program loads its picture and camera modules and the reader libraries beside it only when they are
// the user's own or root's, so such a build runs for her without pictures.
bool AnotherUsersBuild()
{
    struct stat st {};
    return ::stat("/proc/self/exe", &st) == 0 && st.st_uid != ::geteuid() && st.st_uid != 0;
}

// Why the program folder is none, empty when it holds a language file it can read (one that is
// missing besides is then reported by the window): the system refuses this user a look into it
// (another user's folder), or it does not exist or holds none of the language files (a mistyped
// ORVANTIS_HOME, a folder never made one), the latter with the commands that make it one from the
// build's files, where she may read them and run the build whole.
std::string NotAProgramFolder()
{
    const std::string folder = plat::ProgramFolder();
    std::string names;
    for (const char* file : COrvantisMngPlatformDlg::kLanguageFiles) {
        if (IsReadableFile(folder + "/Config/" + file)) return {};
        names += (names.empty() ? "Config/" : ", Config/") + std::string(file);
    }
    if (const std::string refused = Refused(folder); !refused.empty())
        return COrvantisMngPlatformApp::UnreadableFolderText(folder, refused);
    struct stat st {};
    const bool found = ::stat(folder.c_str(), &st) == 0;
    const std::string text = "The program folder " + plat::PrintablePath(folder) +
                             (!found                  ? " does not exist"
                              : !S_ISDIR(st.st_mode) ? " is not a folder"
                                                     : " holds none of the language files (" + names + ")");
    const std::string build = plat::ExecutableFolder();
    if (build.empty() || build == folder) return text + ": build the program again, which puts them there.";
    if (AnotherUsersBuild() || !UnreadableBuildFile(build).empty())
        return text + ": name the platform's folder in ORVANTIS_HOME, or " + COrvantisMngPlatformApp::OwnFolderAdvice() + ".";
    const std::string to = ShellWord(folder), from = ShellWord(build);
    std::string copy = "cp";
    for (const char* file : COrvantisMngPlatformDlg::kLanguageFiles) copy += " " + from + "/Config/" + file;
    return text + ": name the platform's folder in ORVANTIS_HOME, or make this one a program folder:\n  mkdir -p " + to +
           "/Config\n  " + copy + " " + to + "/Config/\n  cp " + from + "/10219.wav " + to + "/";
}

}  // namespace

std::string COrvantisMngPlatformApp::OwnFolderAdvice()
{
    const std::string build = plat::ExecutableFolder();
    if (AnotherUsersBuild())
        return "build the program in a clone of your own (scripts/run), whose build/bin is a program folder of your "
               "own: this build is another user's, and it would run for you without its picture and camera modules";
    if (const std::string unread = build.empty() ? std::string() : UnreadableBuildFile(build); !unread.empty())
        return "build the program in a clone of your own (scripts/run), whose build/bin is a program folder of your "
               "own: this build's files are not open to you (" + plat::PrintablePath(unread) + ")";
    return "use a program folder of your own: name it in ORVANTIS_HOME, made as \"A second platform\" in the README "
           "shows";
}

namespace {
// "it is nobody's folder" for a folder of another user (by name, else by number); empty for one of this
// user's, or one that cannot be looked at.
std::string WhoseFolder(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || st.st_uid == ::geteuid()) return {};
    const passwd* owner = ::getpwuid(st.st_uid);
    return "it is " + (owner ? std::string(owner->pw_name) : "user " + std::to_string(st.st_uid)) + "'s folder";
}
}  // namespace

std::string COrvantisMngPlatformApp::UnreadableFolderText(const std::string& folder, const std::string& where)
{
    std::string advice = OwnFolderAdvice();
    advice[0] = char(std::toupper(static_cast<unsigned char>(advice[0])));
    const std::string whose = WhoseFolder(folder);
    return "The program folder " + plat::PrintablePath(folder) + " cannot be read (" + plat::PrintablePath(where) +
           ")" + (whose.empty() ? "" : ": " + whose) + ". " + advice + ".";
}

std::string COrvantisMngPlatformApp::UnwritableFolderText(const std::string& folder, const std::string& where)
{
    const std::string whose = WhoseFolder(folder);
    return "The program folder " + plat::PrintablePath(folder) + " cannot be written (" + plat::PrintablePath(where) +
           "): " + (whose.empty() ? "" : whose + ", and ") + "the platform would store nothing. Make it writable, or " +
           OwnFolderAdvice() + ".";
}

std::unique_ptr<QMessageBox> COrvantisMngPlatformApp::RefusalBox(QMessageBox::Icon icon, const std::string& text)
{
    auto box = std::make_unique<QMessageBox>(icon, QStringLiteral("TIPS"), QString::fromUtf8(text.c_str()),
                                             QMessageBox::Ok);
    QTimer::singleShot(kRefusalBoxMs, box.get(), [b = box.get()] { b->done(QMessageBox::Ok); });
    return box;
}

int COrvantisMngPlatformApp::Refuse(QMessageBox::Icon icon, const std::string& text, int exitCode) const
{
    plat::Log("%s", text.c_str());
    if (m_quitAfterMs >= 0 || !plat::ShowsWindows()) return exitCode;
    plat::DoModal(RefusalBox(icon, text).get());
    return exitCode;
}

int COrvantisMngPlatformApp::Run()
{
    // A program folder whose name the platform cannot speak of, one this user may not look into, or one
    // without the language files, is refused before anything is made in it, each with what to do (fixed
    // texts: the language files live in that folder).
    if (const std::string why = plat::ProgramFolderProblem(); !why.empty())
        return Refuse(QMessageBox::Critical,
                      "The program folder " + plat::PrintablePath(plat::ProgramFolder()) + " cannot be used: " + why +
                          ". Rename it, or name a folder whose name is valid UTF-8 in ORVANTIS_HOME.",
                      2);
    if (const std::string why = NotAProgramFolder(); !why.empty()) return Refuse(QMessageBox::Critical, why, 2);
    // One it cannot write would leave a window that stores nothing: refused as one that does not exist.
    if (const std::string where = plat::ProgramFolderUnwritable(); !where.empty())
        return Refuse(QMessageBox::Critical, UnwritableFolderText(plat::ProgramFolder(), where), 2);
    // A session that ends, or Ctrl+C in the terminal that started the program: the close button's path,
    // taken by the event loop. Caught before the lock is taken, so that whoever finds the lock can end
    // this platform in order; a signal that comes before the main window exists closes it once it does.
    std::unique_ptr<COrvantisMngPlatformDlg> dlg;
    bool restart = false, closeAsked = false;
    plat::OnTerminationSignal([&dlg, &closeAsked] {
        if (dlg) dlg->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0);
        else closeAsked = true;
    });
    // One platform per logon session (the lock in the runtime folder), and one per program folder
    // whatever the runtime folders of its starts (the lock in its data folder): two on one folder
    // would share its databases, each with its own memory of ids and departments.
    m_instance = std::make_unique<plat::SingleInstance>(QString::fromLatin1(kInstanceName));
    m_folderInstance = std::make_unique<plat::SingleInstance>(QString::fromLatin1(kInstanceName),
                                                              QFile::decodeName(plat::ProgramPath("Data").c_str()));
    for (plat::SingleInstance* lock : {m_instance.get(), m_folderInstance.get()}) {
        if (lock->TryLock()) continue;
        // Fixed texts: the language is chosen only later. The start ends with 0: the platform asked
        // for runs, and this start has told so and changed nothing.
        if (lock->HeldByAnother()) {
            plat::EndOnTerminationSignal();
            const qint64 pid = lock->HolderPid();
            return Refuse(QMessageBox::Information,
                          "The program is already running" +
                              (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                              ". Close it first, or start a second platform beside it with a runtime folder and a "
                              "program folder of its own (XDG_RUNTIME_DIR and ORVANTIS_HOME; see \"A second "
                              "platform\" in the README).",
                          0);
        }
        plat::Log("the single-instance lock %s could not be made; running without it", qPrintable(lock->Path()));
    }
    if (const std::string sound = plat::ProgramPath("10219.wav"); !IsFile(sound))
        plat::Log("the alarm sound %s is missing: an abnormal temperature rings no alarm",
                  plat::PrintablePath(sound).c_str());

    // One close path for every end from here on: the event loop's (below), or a library's exit()
    // during the run (Qt's, when the connection to the display breaks).
    plat::SetClosePath([this, &dlg, &restart](bool byExit) { return Close(dlg, restart, byExit); });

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
    // After a data clearance the stores are closed for good: the program closes as its close button
    // does and starts again, which makes the deleted tables anew.
    CDataClearanceDlg::SetRestartHandler([&dlg, &restart] {
        restart = true;
        if (dlg) dlg->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0);
    });
    widgets::InstallScrollBarHooks();  // skinned bars are attached per view; kept for the start-up order
    dlg = std::make_unique<COrvantisMngPlatformDlg>();
    dlg->EnsureInitialised();
    if (closeAsked) dlg->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0);
    if (m_quitAfterMs >= 0) {
        QTimer::singleShot(m_quitAfterMs, dlg.get(),
                           [w = dlg.get()] { w->OnCommand(COrvantisMngPlatformDlg::IDC_CLOSE, 0); });
    }
    QApplication::exec();
    return plat::TakeClosePath();
}

int COrvantisMngPlatformApp::Close(std::unique_ptr<COrvantisMngPlatformDlg>& dlg, bool restart, bool byExit)
{
    plat::OnTerminationSignal({});
    CDataClearanceDlg::SetRestartHandler({});
    widgets::RemoveScrollBarHooks();
    // A picture asked for and not written fails the run, after a close in order.
    bool shotFailed = false;
    if (!byExit && dlg && !m_screenshot.isEmpty()) {
        const QString why = dlg->SaveScreenshot(m_screenshot);
        shotFailed = !why.isEmpty();
        if (shotFailed)
            plat::Log("the screenshot %s could not be written: %s; the program ends with status %d",
                      QFile::encodeName(m_screenshot).constData(), why.toUtf8().constData(), kScreenshotNotWritten);
    }

    const int status = Shutdown(dlg, kWorkerWaitMs, byExit);
    if (restart && !byExit) {
        std::vector<std::string> args;
        for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Unlock();
        std::fflush(nullptr);
        ::execv("/proc/self/exe", argv.data());
        plat::Log("the program could not start itself again: %s", std::strerror(errno));
    }
    Unlock();
    if (status != plat::kClosedInOrder) {
        // A worker or a callback still runs: end without closing the databases or running exit-time
        // destructors it could still be using. The attendance date range is a file of its own: it is kept.
        SaveAttDateRange(g_AttStartDate, g_AttEndDate);
        plat::EndProcess(status);
    }
    return shotFailed ? kScreenshotNotWritten : plat::kClosedInOrder;
}

void COrvantisMngPlatformApp::Unlock()
{
    for (const auto& lock : {m_instance.get(), m_folderInstance.get()})
        if (lock) lock->Unlock();
}

namespace {

// Whether a thread parked in exit() holds a lock that every next step of the close takes (the store's:
// the video's and the link's log rows, the offline reports, the workers' last steps, the databases'
// close), which it never gives back: the close then ends here, with one line naming the lock.
bool LockLeftInExit()
{
    const char* lock = plat::LockHeldByParkedThread();
    if (!lock) return false;
    plat::SayLockKeptByExit(lock);
    return true;
}

}  // namespace

int COrvantisMngPlatformApp::Shutdown(std::unique_ptr<COrvantisMngPlatformDlg>& dlg, int waitMs, bool keepWindow)
{
    COrvantisMngPlateformControl* control = COrvantisMngPlateformControl::GetInstance();
    control->SetClosing(true);
    if (LockLeftInExit()) return plat::kCloseLockHeldByExit;
    plat::ClosePathWaitsFor("the video to close");
    app::CloseVideo();  // while the windows and the terminal link still exist
    if (LockLeftInExit()) return plat::kCloseLockHeldByExit;
    plat::ClosePathWaitsFor("the terminal link to stop and its callbacks to return");
    const bool linkEnded = control->StopLink();
    plat::RequestStop();
    if (LockLeftInExit()) return plat::kCloseLockHeldByExit;
    plat::ClosePathWaitsFor("the workers to end");
    if (!plat::WaitWorkers(waitMs)) {
        std::string names;
        for (const std::string& name : plat::LiveWorkerNames()) names += (names.empty() ? "" : ", ") + name;
        plat::Log("%s still running %d ms after shutdown began (%s); ending without closing the databases (status %d)",
                  Counted(plat::LiveWorkers(), "worker", "workers").c_str(), waitMs, names.c_str(),
                  plat::kCloseLeftWorkers);
        plat::ClosePathWaitsFor(nullptr);
        return plat::kCloseLeftWorkers;
    }
    if (!linkEnded) {
        plat::Log("a callback of the terminal link had not returned when the link stopped; ending without closing "
                  "the databases (status %d)",
                  plat::kCloseLeftLinkCallback);
        plat::ClosePathWaitsFor(nullptr);
        return plat::kCloseLeftLinkCallback;
    }
    if (LockLeftInExit()) return plat::kCloseLockHeldByExit;
    plat::ClosePathWaitsFor("the databases to close");
    control->Close();
    if (!keepWindow) dlg.reset();
    else if (dlg) dlg->CloseStores();
    plat::ClosePathWaitsFor(nullptr);
    plat::Log("closed in order: terminal link stopped, workers ended, databases closed");
    return plat::kClosedInOrder;
}
