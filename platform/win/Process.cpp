#include "platform/win/Process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/post/Post.h"
#include "platform/win/Log.h"

// The sanitizers' leak check, present when the program runs under their runtime.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

namespace plat {

QString SingleInstance::LockPath(const QString& name)
{
    // The user's runtime folder: XDG_RUNTIME_DIR of the logon session, else Qt's private per-user
    // folder (/tmp/runtime-<user>, mode 0700), so no other user can take or block the lock.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QStringLiteral("%1/runtime-%2").arg(QDir::tempPath()).arg(::getuid());
    return QStringLiteral("%1/%2.lock").arg(folder, name);
}

SingleInstance::SingleInstance(const QString& name) : path_(LockPath(name)), lock_(std::make_unique<QLockFile>(path_))
{
    lock_->setStaleLockTime(0);  // never stale by age; only a lock of a dead process is taken over
}

namespace {

// What became of a lock file that Qt would not take over.
enum class Left { Held, Gone, EmptyAndFree };

// A start killed between making the lock file and writing its process id leaves it empty. Such a
// file is free once nobody holds its native lock and it has stayed empty for a second since it was
// made (a live start locks and writes its file at once); a younger one is looked at again when it
// is a second old.
Left LookAtLeftLock(const QLockFile& lock, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    for (int look = 0; look < 2; ++look) {
        qint64 pid = 0;
        QString host, app;
        if (lock.getLockInfo(&pid, &host, &app)) return Left::Held;
        struct stat st {};
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return errno == ENOENT ? Left::Gone : Left::Held;
        const bool free = ::fstat(fd, &st) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (!free) return Left::Held;
        const int64_t ageMs = QDateTime::currentMSecsSinceEpoch() - (int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        if (ageMs >= 1000) return Left::EmptyAndFree;
        if (look == 0) ::usleep(useconds_t(std::max<int64_t>(ageMs < 0 ? 1000 : 1000 - ageMs, 1) * 1000));
    }
    return Left::Held;
}

}  // namespace

bool SingleInstance::TryLock()
{
    if (lock_->isLocked() || lock_->tryLock(0)) return true;
    // Qt takes over the file of a dead holder only when it can read whose it was.
    if (lock_->error() != QLockFile::LockFailedError) return false;
    const Left left = LookAtLeftLock(*lock_, path_);
    if (left == Left::Gone) return lock_->tryLock(0);  // its holder ended meanwhile
    if (left != Left::EmptyAndFree) return false;
    Log("the single-instance lock %s was left empty by a start that did not finish; taken over", qPrintable(path_));
    lock_->removeStaleLockFile();
    return lock_->tryLock(0);
}

void SingleInstance::Unlock()
{
    if (lock_->isLocked()) lock_->unlock();
}

qint64 SingleInstance::HolderPid() const
{
    qint64 pid = 0;
    QString host, app;
    return lock_->getLockInfo(&pid, &host, &app) ? pid : 0;
}

bool SingleInstance::HeldByAnother() const { return lock_->error() == QLockFile::LockFailedError; }

namespace {
int g_signalPipe[2] = {-1, -1};
std::function<void()> g_onSignal;

// Runs in the signal's context: only a write to the pipe.
void SignalHandler(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}
}  // namespace

void OnTerminationSignal(std::function<void()> onSignal)
{
    g_onSignal = std::move(onSignal);
    if (g_signalPipe[0] >= 0) return;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Log("termination signals cannot be caught: no pipe");
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        Log("ending on a termination signal");
        if (g_onSignal) g_onSignal();
    });
    struct sigaction action {};
    action.sa_handler = SignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void EndProcess(int code)
{
    std::fflush(nullptr);
    // The check the runtime would have made at exit(); it ends the process itself when it finds a leak.
    if (__lsan_do_leak_check) __lsan_do_leak_check();
    ::_exit(code);
}

namespace {
enum ClosePathState { kUnarmed, kArmed, kRunning, kDone };
std::atomic<int> g_closeState{kUnarmed};
std::atomic<int> g_closeCode{0};
std::function<int(bool)> g_closePath;  // UI thread only

int RunClosePath(bool byExit)
{
    int armed = kArmed;
    if (!g_closeState.compare_exchange_strong(armed, kRunning)) return g_closeCode;
    const std::function<int(bool)> closePath = std::move(g_closePath);
    g_closeCode = closePath(byExit);
    g_closeState = kDone;
    return g_closeCode;
}

[[noreturn]] void LibraryExit(int status)
{
    using ExitFunction = void (*)(int);
    if (auto next = reinterpret_cast<ExitFunction>(::dlsym(RTLD_NEXT, "exit"))) next(status);
    EndProcess(status);
}
}  // namespace

void SetClosePath(std::function<int(bool byExit)> closePath)
{
    g_closePath = std::move(closePath);
    g_closeState = g_closePath ? kArmed : kUnarmed;
}

int TakeClosePath() { return RunClosePath(false); }

void ProgramExit(int status)
{
    switch (g_closeState) {
    case kUnarmed:
        LibraryExit(status);
    case kRunning:
        Log("the program was ended (status %d) during its close path: ending at once", status);
        EndProcess(status);
    case kDone:
        EndProcess(g_closeCode);
    default:
        break;
    }
    if (!IsUiThread()) {
        Log("the program was ended (status %d) on another thread: closing on the UI thread", status);
        RunOnUi(nullptr, [] {
            if (g_closeState == kArmed) EndProcess(RunClosePath(true));
        });
        for (;;) ::pause();  // the UI thread ends the process
    }
    Log("the program was ended (status %d) while it ran: closing in order first", status);
    EndProcess(RunClosePath(true));
}

bool HasDisplay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

bool ShowsWindows()
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

QSize DisplaySize()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QSize s = screen->geometry().size();
        if (!s.isEmpty()) return s;
    }
    return QSize(1920, 1080);
}

}  // namespace plat
