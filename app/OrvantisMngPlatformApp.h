#pragma once
// The program's start-up and shutdown: single instance, the main window run by the event loop, and an
// orderly end (closing flag, terminal link stopped, workers asked to stop and awaited with a bound,
// databases closed, date range saved), exit code 0.
#include <QStringList>

#include <memory>

class COrvantisMngPlatformDlg;

class COrvantisMngPlatformApp {
public:
    // Options for review and tests: "--quit-after MS" presses the close button after MS milliseconds;
    // "--screenshot FILE" saves the main window to FILE just before that.
    explicit COrvantisMngPlatformApp(const QStringList& arguments);
    // Runs the program inside an existing QApplication and returns the exit code.
    int Run();

    // The orderly end after the event loop: closing flag, terminal link stopped, workers asked to stop
    // and awaited at most waitMs, platform databases closed, then the main window destroyed (attendance
    // database closed, date range saved). False when a worker was still running after the wait.
    static bool Shutdown(std::unique_ptr<COrvantisMngPlatformDlg> dlg, int waitMs);

    static constexpr const char* kInstanceName = "OrvantisMngPlatform";
    static constexpr int kWorkerWaitMs = 5000;

private:
    int m_quitAfterMs = -1;
    QString m_screenshot;
};
