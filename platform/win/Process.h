#pragma once
// Process-wide services: the single-instance lock and the display size.
#include <QLockFile>
#include <QSize>
#include <QString>

#include <memory>

namespace plat {

// A lock held for the life of the object (the program keeps it until it ends). The lock file is
// "<runtime folder>/<name>-<uid>.lock" (XDG_RUNTIME_DIR, else the temporary folder). A lock left by a
// process that no longer runs is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    bool TryLock();  // false when another live process holds the lock, or the lock cannot be made
    // After a failed TryLock: true when another live process holds it (false: the lock file could not
    // be written at all, and the program runs on without a guard).
    bool HeldByAnother() const;
    static QString LockPath(const QString& name);

private:
    std::unique_ptr<QLockFile> lock_;
};

// Size of the primary screen in pixels (the display mode); 1920x1080 when there is no screen.
QSize DisplaySize();

}  // namespace plat
