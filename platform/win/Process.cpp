#include "platform/win/Process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <new>
#include <system_error>
#include <thread>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/post/Post.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramOutput.h"
#include "platform/win/Singleton.h"
#include "platform/win/Workers.h"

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

SingleInstance::SingleInstance(const QString& name, const QString& folder)
    : path_(QStringLiteral("%1/%2.lock").arg(folder, name)), lock_(std::make_unique<QLockFile>(path_))
{
    lock_->setStaleLockTime(0);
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

void EndOnTerminationSignal()
{
    g_onSignal = {};
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    char byte;
    if (g_signalPipe[0] >= 0 && ::read(g_signalPipe[0], &byte, 1) > 0) ::raise(SIGTERM);
}

void EndProcess(int code)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;) ::pause();  // another thread ends the process
    code = OutputStatus(code);  // what the program wrote to stdout, named when it was not written whole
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
int g_closeBoundMs = kClosePathBoundMs;
thread_local bool t_inClosePath = false;
std::atomic<const char*> g_closeWait{nullptr};  // what the close path waits for now
std::mutex g_closeMu;  // with g_closeCv: the close path began or ended
std::condition_variable g_closeCv;

void CloseStateChanged(int state)
{
    {
        std::lock_guard<std::mutex> lock(g_closeMu);
        g_closeState = state;
    }
    g_closeCv.notify_all();
}

// Ends the process when the close path has not ended boundMs after it began.
class ClosePathBound {
public:
    explicit ClosePathBound(int boundMs)
    {
        try {
            thread_ = Thread([boundMs] {
                std::unique_lock<std::mutex> lock(g_closeMu);
                if (g_closeCv.wait_for(lock, std::chrono::milliseconds(boundMs), [] { return g_closeState == kDone; }))
                    return;
                lock.unlock();
                const char* wait = g_closeWait.load();
                const char* held = LockHeldByParkedThread();
                Log("the close path did not end within %d ms: it still waited for %s%s%s; the program ends without "
                    "it (status %d)",
                    boundMs, wait ? wait : "a step it did not name",
                    held ? ", and a thread parked in exit() holds " : "", held ? held : "", kCloseOverBound);
                EndProcess(kCloseOverBound);
            });
        } catch (const std::system_error& e) {
            Log("the close path runs without its bound: no thread to keep it (%s)", e.what());
        }
    }
    ~ClosePathBound()
    {
        if (thread_.joinable()) thread_.join();  // told by the state kDone
    }

private:
    std::thread thread_;
};

int RunClosePath(bool byExit)
{
    int armed = kArmed;
    {
        std::lock_guard<std::mutex> lock(g_closeMu);
        if (!g_closeState.compare_exchange_strong(armed, kRunning)) return g_closeCode;
    }
    g_closeCv.notify_all();
    const std::function<int(bool)> closePath = std::move(g_closePath);
    {
        ClosePathBound bound(g_closeBoundMs);
        t_inClosePath = true;
        g_closeCode = closePath(byExit);
        t_inClosePath = false;
        CloseStateChanged(kDone);
    }
    return g_closeCode;
}

[[noreturn]] void Park()
{
    for (;;) ::pause();
}

// The handler among the C library's exit handlers: while the close path is set, exit() takes it (on the
// UI thread) in place of the exit-time destructors, and never returns.
void OnExit(int status, void*)
{
    switch (g_closeState) {
    case kUnarmed:
        return;  // the C library's exit goes on
    case kDone:
        EndProcess(g_closeCode);
    case kRunning:
        if (!t_inClosePath) {
            ParkedByExit();  // the close path may be waiting for this thread right now
            Park();          // the close path's thread ends the process, within its bound
        }
        Log("exit(%d) was called during the program's close path: the program ends at once with %d", status, status);
        EndProcess(status);
    default:
        break;
    }
    if (IsUiThread()) {
        Log("exit(%d) was called while the program ran (Qt calls exit(1) when the connection to the display "
            "breaks): the program closes in order instead, and ends as a close by its close button does",
            status);
        EndProcess(RunClosePath(true));
    }
    Log("exit(%d) was called on a thread other than the UI thread while the program ran: the UI thread closes "
        "the program in order, and it ends as a close by its close button does",
        status);
    // This thread stays here: the close path must not wait for it (a worker's join, the terminal
    // link's wait for its callbacks).
    ParkedByExit();
    RunOnUi(nullptr, [] {
        if (g_closeState == kArmed) EndProcess(RunClosePath(true));
    });
    std::unique_lock<std::mutex> lock(g_closeMu);
    if (g_closeCv.wait_for(lock, std::chrono::milliseconds(kUiTakeMs), [] { return g_closeState != kArmed; })) {
        if (g_closeState == kUnarmed) return;  // disarmed meanwhile
        lock.unlock();
        Park();  // the UI thread ends the process, within the close path's bound
    }
    lock.unlock();
    Log("the UI thread did not begin the close path within %d ms of exit(%d): the program ends without it "
        "(status %d)",
        kUiTakeMs, status, kCloseNotTaken);
    EndProcess(kCloseNotTaken);
}

// A wait of the UI thread let go of a thread parked by exit(), which asked for the close: taken now.
// Inside the close path, a wait for a lock the parked thread keeps would last until the close path's
// bound: the close ends at once, naming the lock.
void CloseInPlaceOfWait(const char* keptLock)
{
    if (!IsUiThread()) return;
    if (g_closeState == kArmed) EndProcess(RunClosePath(true));
    if (!keptLock || !t_inClosePath) return;
    SayLockKeptByExit(keptLock);
    EndProcess(kCloseLockHeldByExit);
}

// on_exit: the C library's exit handler that is told exit's status. The handlers run in the reverse
// order of their registration, mixed with the destructors of static objects.
void RegisterExitHandler()
{
    if (::on_exit(OnExit, nullptr) != 0) Log("no exit handler could be registered: exit() would not take the close path");
}

}  // namespace

void SetClosePath(std::function<int(bool byExit)> closePath, int boundMs)
{
    static const bool registered = [] {
        RegisterExitHandler();
        // An exit() on a thread of the program's own (the UI thread's body is the whole run) registers
        // the handler again first (ThreadBody); one on another thread (a library's) finds it renewed
        // after each singleton made later.
        OnExitInThreadBody(&RenewExitHandler);
        OnTakeCloseAskedByExit(&CloseInPlaceOfWait);
        LookForParkedHolders();  // this thread's waits for a lock end in the close, never for good
        // The UI thread's body, never ended: made in storage of its own that no destructor or leak
        // check sees go.
        alignas(ThreadBody) static unsigned char uiBody[sizeof(ThreadBody)];
        new (uiBody) ThreadBody;
        OnStaticObjectMade(&RenewExitHandler);
        return true;
    }();
    (void)registered;
    g_closePath = std::move(closePath);
    g_closeBoundMs = boundMs;
    CloseStateChanged(g_closePath ? kArmed : kUnarmed);
}

int TakeClosePath() { return RunClosePath(false); }

void SayLockKeptByExit(const char* lock)
{
    Log("a thread parked in exit() holds %s, which the close needs to stop the terminal link, end the workers and "
        "close the databases; ending without them (status %d)",
        lock, kCloseLockHeldByExit);
    ClosePathWaitsFor(nullptr);
}

void ClosePathWaitsFor(const char* what) { g_closeWait = what; }

void RenewExitHandler()
{
    if (g_closeState != kUnarmed) RegisterExitHandler();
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

std::string DeadDisplay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return {};
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    if (platform && *platform ? std::strcmp(platform, "xcb") != 0 : wayland && *wayland) return {};
    if (!display || !*display) return {};
    // The library Qt's X platform opens the display with, asked the same question first. Without it
    // Qt's X platform cannot load either, and says so itself.
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return {};
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool dead = false;
    if (connect && hasError && disconnect) {
        void* connection = connect(display, nullptr);
        dead = !connection || hasError(connection) != 0;
        if (!dead) {
            // Kept open for the run: as the server's only client, its close would make an X server that
            // starts over when its last client leaves (Xvfb, as xvfb-run starts it) refuse the connection
            // Qt opens right after.
            static std::mutex keptLock;
            static auto* kept = new std::vector<void*>;
            std::lock_guard<std::mutex> keeping(keptLock);
            kept->push_back(connection);
            return {};  // the library stays loaded with it
        }
        if (connection) disconnect(connection);
    }
    ::dlclose(xcb);
    return dead ? std::string(display) : std::string();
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
