#pragma once
// Process-wide services: the single-instance lock, the end of the process by a signal and the display
// size.
#include <QLockFile>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace plat {

// A lock held for the life of the object (the program keeps it until it ends): one running program per
// user's logon session. The lock file is "<runtime folder>/<name>.lock", the runtime folder being
// XDG_RUNTIME_DIR, else the user's private fallback /tmp/runtime-<user>. A lock left by a process that
// no longer runs is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    bool TryLock();  // false when another live process holds the lock, or the lock cannot be made
    // After a failed TryLock: true when another live process holds it (false: the lock file could not
    // be written at all, and the program runs on without a guard).
    bool HeldByAnother() const;
    // Gives the lock up (a program that starts itself again).
    void Unlock();
    static QString LockPath(const QString& name);

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// Calls onSignal on the UI thread, after the running handler returns, when the process receives SIGTERM
// (the session ends) or SIGINT (Ctrl+C in the terminal that started it), instead of ending the process
// on the spot. A later call replaces the function. Call from the UI thread once a QApplication exists.
void OnTerminationSignal(std::function<void()> onSignal);

// Size of the primary screen in pixels (the display mode); 1920x1080 when there is no screen.
QSize DisplaySize();

// Whether Qt has a window system to open: a platform chosen by QT_QPA_PLATFORM or -platform, else a
// display named by WAYLAND_DISPLAY or DISPLAY. Asked before the QApplication is made, since Qt ends
// the process when it finds none.
bool HasDisplay(int argc, char** argv);

}  // namespace plat
