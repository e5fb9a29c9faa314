#pragma once
// The program's start-up and shutdown: the program folder checked, single instance, the main window run
// by the event loop, and an orderly end (closing flag, terminal link stopped, workers asked to stop and
// awaited, each wait bounded, databases closed, date range saved), exit code 0; a wait that gave up
// ends the program with the status that names it (plat::CloseStatus). The end is the same whether the
// close button, --quit-after, SIGTERM/SIGINT or a library's exit() on any thread (Qt's, when the
// display is lost) asks for it (plat::SetClosePath); the process then ends without exit-time
// destructors (plat::EndProcess).
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include "platform/win/Process.h"

class COrvantisMngPlatformDlg;

class COrvantisMngPlatformApp {
public:
    // Reads the program's switches (Usage()); a switch it cannot read leaves ArgumentError() set.
    explicit COrvantisMngPlatformApp(const QStringList& arguments);
    // Runs the program inside an existing QApplication and returns the exit code once the close path has
    // run; the caller ends the process with it (plat::EndProcess) when the QApplication is gone.
    int Run();

    // What the program takes, for --help and for a switch it could not read.
    static const char* Usage();
    // True when the arguments ask for the usage (read before the window system is opened, so that
    // --help works without a display).
    static bool WantsHelp(int argc, char** argv);
    // The switch that could not be read and why; empty when every switch was read.
    const QString& ArgumentError() const { return m_error; }

    // The orderly end after the event loop: closing flag, terminal link stopped, workers asked to stop
    // and awaited at most waitMs, platform databases closed, then the main window destroyed (attendance
    // database closed, date range saved), and the line "closed in order" in the log: kClosedInOrder.
    // With keepWindow (the window system may be gone) the window only closes its stores and stays.
    // kCloseLeftWorkers when a worker was still running after the wait (the line names the workers):
    // then nothing is closed and the window is left alone, since the late worker may still be using
    // them; the caller ends the process, and SQLite's journals keep what was written. So too, with
    // kCloseLeftLinkCallback, when a callback of the terminal link had not returned within the link's
    // bound (it may still use them). A thread parked in exit() is waited for by neither wait; one that
    // holds the store's lock keeps it for good, and the close then ends before its next step that would
    // take it, with kCloseLockHeldByExit and a line naming the lock.
    static int Shutdown(std::unique_ptr<COrvantisMngPlatformDlg>& dlg, int waitMs, bool keepWindow = false);

    // What a user refused a program folder does to have one of her own, as a clause: name one in
    // ORVANTIS_HOME made as the README shows, from this build's files; or, where this build is another
    // user's (it would run for her without its modules) or its files are not open to her, build the
    // program in a clone of her own.
    static std::string OwnFolderAdvice();
    // Why a start is refused on a program folder it cannot write; where: "<path>: <the system's reason>"
    // (plat::ProgramFolderUnwritable). Whose folder it is (another user's) comes before what to do.
    static std::string UnwritableFolderText(const std::string& folder, const std::string& where);
    // Why a start is refused on a program folder the system will not let this user look into (another
    // user's, named); where: "<path>: <the system's reason>".
    static std::string UnreadableFolderText(const std::string& folder, const std::string& where);
    // The box of a start refused before the window (the system's, in fixed English: the language is
    // chosen later), which closes itself after kRefusalBoxMs.
    static std::unique_ptr<QMessageBox> RefusalBox(QMessageBox::Icon icon, const std::string& text);

    static constexpr const char* kInstanceName = "OrvantisMngPlatform";
    static constexpr int kWorkerWaitMs = 5000;
    // The status of a run that closed in order but could not write the picture --screenshot asked for.
    static constexpr int kScreenshotNotWritten = 8;
    // A refusal's box closes itself after this long: on a display nobody watches (a virtual one) no
    // one would close it.
    static constexpr int kRefusalBoxMs = 20000;

private:
    // A start refused before the window: the reason on stderr, then the system's box, closed by the
    // user or by itself after kRefusalBoxMs, and exitCode. No box where nobody can answer it (under
    // --quit-after, or on a platform that shows no windows).
    int Refuse(QMessageBox::Icon icon, const std::string& text, int exitCode) const;
    // The close path (plat::SetClosePath): the screenshot, Shutdown, the restart after a data
    // clearance, the lock given up. byExit: taken inside a library's exit() (the display gone), so no
    // screenshot, no restart, and the window kept. Returns the exit code (kClosedInOrder, or
    // kScreenshotNotWritten); ends the
    // process itself, with Shutdown's status, when a wait gave up.
    int Close(std::unique_ptr<COrvantisMngPlatformDlg>& dlg, bool restart, bool byExit);

    // Gives both single-instance locks up (a restart, the end).
    void Unlock();

    std::unique_ptr<plat::SingleInstance> m_instance;        // the logon session's, held until the end
    std::unique_ptr<plat::SingleInstance> m_folderInstance;  // the program folder's, the same
    std::string m_centreIp;    // --centre: empty when not given
    int m_centrePort = 0;
    int m_quitAfterMs = -1;    // --quit-after
    QString m_screenshot;      // --screenshot
    QString m_error;
};
