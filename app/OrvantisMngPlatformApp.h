#pragma once
// The program's start-up and shutdown: single instance, the main window run by the event loop, and an
// orderly end (closing flag, terminal link stopped, workers asked to stop and awaited with a bound,
// databases closed, date range saved), exit code 0.
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class COrvantisMngPlatformDlg;

class COrvantisMngPlatformApp {
public:
    // Reads the program's switches (Usage()); a switch it cannot read leaves ArgumentError() set.
    explicit COrvantisMngPlatformApp(const QStringList& arguments);
    // Runs the program inside an existing QApplication and returns the exit code.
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
    // database closed, date range saved). False when a worker was still running after the wait: then
    // nothing is closed and the window is left alone, since the late worker may still be using them;
    // the caller ends the process, and SQLite's journals keep what was written.
    static bool Shutdown(std::unique_ptr<COrvantisMngPlatformDlg>& dlg, int waitMs);

    static constexpr const char* kInstanceName = "OrvantisMngPlatform";
    static constexpr int kWorkerWaitMs = 5000;

private:
    // A start refused before the window: the reason on stderr, then the system's box and exitCode; under
    // --quit-after no box, and 1.
    int Refuse(QMessageBox::Icon icon, const std::string& text, int exitCode) const;

    std::string m_centreIp;    // --centre: empty when not given
    int m_centrePort = 0;
    int m_quitAfterMs = -1;    // --quit-after
    QString m_screenshot;      // --screenshot
    QString m_error;
};
