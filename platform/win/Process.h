#pragma once
// Process-wide services: the single-instance lock, the end of the process (by a signal, by a library's
// exit(), after the close path) and the display size.
#include <QLockFile>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace plat {

// A lock held for the life of the object (the program keeps it until it ends): one running program per
// user's logon session. The lock file is "<runtime folder>/<name>.lock", the runtime folder being
// XDG_RUNTIME_DIR, else the user's private fallback /tmp/runtime-<user>. A lock left by a process that
// no longer runs is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    // The same lock in a folder of the caller's ("<folder>/<name>.lock"): one program per folder,
    // whatever the runtime folders of its starts.
    SingleInstance(const QString& name, const QString& folder);
    bool TryLock();  // false when another live process holds the lock, or the lock cannot be made
    // After a failed TryLock: true when another live process holds it (false: the lock file could not
    // be written at all, and the program runs on without a guard).
    bool HeldByAnother() const;
    // After a failed TryLock: the process id of the holder, 0 when it cannot be read.
    qint64 HolderPid() const;
    // Gives the lock up (a program that starts itself again, or one that ends).
    void Unlock();
    static QString LockPath(const QString& name);
    const QString& Path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// Calls onSignal on the UI thread, after the running handler returns, when the process receives SIGTERM
// (the session ends) or SIGINT (Ctrl+C in the terminal that started it), instead of ending the process
// on the spot. A later call replaces the function. Call from the UI thread once a QApplication exists.
void OnTerminationSignal(std::function<void()> onSignal);
// SIGTERM and SIGINT end the process again as they do by default (a start that gives up); one that came
// since OnTerminationSignal and was not yet handled ends it now.
void EndOnTerminationSignal();

// The end of the process once its close path has run: standard streams flushed (a standard output not
// written whole turns a 0 into 1: plat::OutputStatus, platform/win/ProgramOutput.h), in a sanitizer build
// the leak check made, then _exit(code). No exit-time destructor runs: threads that Qt and the system
// libraries start, and workers parked for a next job, may outlive the close path and still use what
// those destructors would free. Of two threads that call it, the first ends the process.
[[noreturn]] void EndProcess(int code);

// The program's close path, taken once, by whichever route comes first: the end of the event loop (the
// close button, --quit-after, SIGTERM/SIGINT) calls TakeClosePath; a library that calls exit() while
// the close path is set reaches it through a handler that SetClosePath adds to the C library's exit
// handlers. Qt's X11 layer calls exit(1) from inside the event loop when the connection to the X server
// breaks; exit() alone would run the exit-time destructors under live workers, an open terminal link
// and open databases.
//
// closePath runs on the UI thread and returns the exit code; byExit tells it that exit() ended the run
// (the window system may be gone, so it touches no window it need not). Every route is bounded:
// - a close path that has not returned boundMs after it began (a wait in it that does not end) is left,
//   and the process ends with kCloseOverBound, naming the wait it was in (ClosePathWaitsFor);
// - exit() on another thread hands the close path to the UI thread and stays in exit() until the
//   process ends: the thread is parked (plat::ParkedByExit, platform/win/Workers.h), so that the close
//   path waits for it nowhere; when the UI thread has not begun the close path within kUiTakeMs, the
//   process ends with kCloseNotTaken without it;
// - a wait of the UI thread that finds the thread it waits for parked so (plat::TakeCloseAskedByExit)
//   takes the close path in its place;
// - exit() inside the close path, on its thread, ends the process at once with exit's status; on
//   another thread it parks as above and waits for the close path's end; after the close path, it ends
//   the process with the close path's code.
// On the UI thread and on every thread of the program's own (a worker, any plat::Thread: ThreadBody,
// platform/win/Workers.h) the close path is taken before any exit handler or static destructor runs,
// whatever was made since the handler was set (a library's static objects made during the start, Qt's
// font database among them). On another thread (a library's own) the exit handlers and static
// destructors registered after the handler run before it: the program registers it again
// (RenewExitHandler) once its start-up has made the objects it keeps, and again after each singleton
// made later (TSingleton, platform/win/Singleton.h); any other static object it makes once it runs is
// never destroyed (allocated and kept), so that whatever the order of the handlers, nothing its threads
// still read is freed under them (a test reads the program's code for it). An empty function disarms
// the route (exit() is the C library's again). Call from the UI thread once a QApplication exists.
constexpr int kClosePathBoundMs = 60000;
constexpr int kUiTakeMs = 10000;
void SetClosePath(std::function<int(bool byExit)> closePath, int boundMs = kClosePathBoundMs);

// The status the program ends with: 0 after a clean close, another after a close that gave up on a
// wait (each with a log line naming what it waited for), so that a script tells one from the other.
enum CloseStatus {
    kClosedInOrder = 0,
    kCloseLeftWorkers = 3,       // workers still ran when the close's wait for them ended
    kCloseLeftLinkCallback = 4,  // a callback of the terminal link had not returned when the link stopped
    kCloseOverBound = 5,         // the close path did not end within its bound
    kCloseNotTaken = 6,          // exit() on another thread, and the UI thread did not begin the close path
    kCloseLockHeldByExit = 7,    // a thread parked in exit() holds a lock the close needs (the line names it)
};

// The line of a close that ends because a thread parked in exit() keeps lock (a static text, "the
// store's lock"), which it needs: the close ends with kCloseLockHeldByExit, databases unclosed.
void SayLockKeptByExit(const char* lock);

// What the close path waits for from now on (a static text, "the terminal link to stop"): the line
// of a close path that outlives its bound names it. Any thread; null: nothing named.
void ClosePathWaitsFor(const char* what);

// Runs the close path, when none has run yet, and returns its exit code; the caller ends the process
// with it (EndProcess).
int TakeClosePath();

// Registers the handler of SetClosePath again, so that it runs before the destructors of the static
// objects made until now when exit() is called on a thread other than the UI thread.
void RenewExitHandler();

// Size of the primary screen in pixels (the display mode); 1920x1080 when there is no screen.
QSize DisplaySize();

// Whether the windows are shown on a screen: false on Qt's offscreen and minimal platforms, where no
// one sees a window or answers a box. Call once a QGuiApplication exists.
bool ShowsWindows();

// Whether Qt has a window system to open: a platform chosen by QT_QPA_PLATFORM or -platform, else a
// display named by WAYLAND_DISPLAY or DISPLAY. Asked before the QApplication is made, since Qt ends
// the process when it finds none.
bool HasDisplay(int argc, char** argv);
// The X display Qt would open (DISPLAY, with neither a platform named nor a Wayland display beside it)
// when no X server there takes this program's connection: its name, for the program to say so before
// Qt would end the process with an abort. Empty when Qt opens another platform or the display answers.
std::string DeadDisplay(int argc, char** argv);

}  // namespace plat
