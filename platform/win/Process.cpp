#include "platform/win/Process.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/win/Log.h"

namespace plat {

QString SingleInstance::LockPath(const QString& name)
{
    // The user's runtime folder: XDG_RUNTIME_DIR of the logon session, else Qt's private per-user
    // folder (/tmp/runtime-<user>, mode 0700), so no other user can take or block the lock.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QStringLiteral("%1/runtime-%2").arg(QDir::tempPath()).arg(::getuid());
    return QStringLiteral("%1/%2.lock").arg(folder, name);
}

SingleInstance::SingleInstance(const QString& name) : lock_(std::make_unique<QLockFile>(LockPath(name)))
{
    lock_->setStaleLockTime(0);  // never stale by age; only a lock of a dead process is taken over
}

bool SingleInstance::TryLock() { return lock_->isLocked() || lock_->tryLock(0); }

void SingleInstance::Unlock()
{
    if (lock_->isLocked()) lock_->unlock();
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

QSize DisplaySize()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QSize s = screen->geometry().size();
        if (!s.isEmpty()) return s;
    }
    return QSize(1920, 1080);
}

}  // namespace plat
