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
    bool TryLock();  // false when another live process holds the lock
    static QString LockPath(const QString& name);

private:
    std::unique_ptr<QLockFile> lock_;
};

// Size of the primary screen in pixels (the display mode); 1920x1080 when there is no screen.
QSize DisplaySize();

}  // namespace plat
