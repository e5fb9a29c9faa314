#include "platform/win/Process.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <unistd.h>

namespace plat {

QString SingleInstance::LockPath(const QString& name)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
    return QStringLiteral("%1/%2-%3.lock").arg(folder, name).arg(::getuid());
}

SingleInstance::SingleInstance(const QString& name) : lock_(std::make_unique<QLockFile>(LockPath(name)))
{
    lock_->setStaleLockTime(0);  // never stale by age; only a lock of a dead process is taken over
}

bool SingleInstance::TryLock() { return lock_->isLocked() || lock_->tryLock(0); }

bool SingleInstance::HeldByAnother() const { return lock_->error() == QLockFile::LockFailedError; }

QSize DisplaySize()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QSize s = screen->geometry().size();
        if (!s.isEmpty()) return s;
    }
    return QSize(1920, 1080);
}

}  // namespace plat
