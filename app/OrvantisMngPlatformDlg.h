#pragma once
// The main window: a frameless window that normally fills the screen, with the painted title band and
// its three title buttons, the navigation panel down the left and the page area beside it, where one
// page at a time is shown. It creates every page once (the home page and the panel first, the others
// right after the first picture), starts the main controller, keeps the layout in
// step with its size, hands its timers to the main controller and starts the orderly shutdown.
// UI thread only.
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QSize>

#include <string>
#include <vector>

#include "platform/win/MainFrame.h"
#include "platform/win/Window.h"

class PNGButton;

class COrvantisMngPlatformDlg : public plat::Window, public CMainFrame {
public:
    enum { IDD = 102 };
    enum { IDC_CLOSE = 9001, IDC_MAXIMISE = 9002, IDC_MINIMISE = 9003 };
    enum { TIMER_JOBS = 12000 };
    static constexpr int kTimerJobsPeriodMs = 21600000;  // six hours
    static constexpr int kAboutCommand = 16;

    // The language files the settings can choose, in Config/ of the program folder.
    static constexpr const char* kLanguageFiles[] = {"English.ini", "Chinese.ini", "Big5_Chinese.ini"};

    // The data folder (the file system's bytes) and the attendance database in it.
    static std::string DataFolder();
    static std::string AttendanceDbPath();
    // Starts opening the attendance and platform databases on threads of their own; the window
    // made next takes their results (the first use of each waits for its open).
    static void BeginOpeningDatabases();
    // Starts reading the first screen's pictures on a worker.
    static void PreloadFirstPictures();
    // Makes the data folders and keeps Config/Platform.ini private; OnInitDialog opens the attendance
    // database (or takes the result of the open begun by BeginOpeningDatabases).
    COrvantisMngPlatformDlg();
    // Closes the attendance database and writes the attendance date range back (CloseStores).
    ~COrvantisMngPlatformDlg() override;
    // Closes the attendance database and writes the attendance date range back, leaving the window as
    // it is (a close path taken while the window system may be gone); a later call repeats it.
    void CloseStores();

    // The start-up messages in the language in use, a box each: what could not be opened, its file and
    // why (of a damaged one also what goes unavailable with it and what to do), and each empty database
    // that was made anew.
    std::vector<std::string> StartupProblems() const;

    // Saves a picture of the whole window (PNG), also once it is closing and paints nothing more.
    // Empty when it was written, else why not (the system's reason where the file could not be made).
    QString SaveScreenshot(const QString& file);

    void OnInitDialog() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;
    void OnTimer(int id) override;
    void OnMessage(int msg, intptr_t wParam, intptr_t lParam) override;

    // Navigation panel and home page shown; once the start is finished also the terminal-library
    // start-up started and timer 12000 armed (a later call, after a sign-in, starts nothing twice).
    void ShowMainUI();
    // The rest of the start, after the first picture (OnInitDialog builds only the home page and the
    // navigation panel): every other page created in table order and laid out, the links between
    // pages installed, the terminal link started. Runs once; posted by the first paint, and run
    // before a page is shown by its code, before a sign-in's main UI and before a restore or resize.
    void FinishStartup();
    bool StartupFinished() const { return m_bStartupFinished; }
    // The pages whose content is drawn from controller data draw it again.
    void RefreshAfterRestore();
    // System commands: 16..31 show the about box.
    void OnSysCommand(int command);

    // CMainFrame
    void GetFrameMetrics(QRect* windowRect, int* width, int* height) const override;
    void ExpandHomePage(bool expand) override;
    QWidget* FrameWidget() override { return this; }

    bool IsFullScreen() const { return m_bFullScreen; }
    bool CloseRequested() const { return m_bCloseRequested; }
    const std::string& Title() const { return m_szTitle; }  // ANSI

protected:
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void ToggleFullScreen();
    void StartLink();
    void CloseMainWindow();
    void OpenAttendanceDatabase();
    void ReportStartupProblems();

    PNGButton* m_btnClose = nullptr;
    PNGButton* m_btnMaximise = nullptr;
    PNGButton* m_btnMinimise = nullptr;
    QIcon m_icon;
    // The title band's picture and font, made before the databases are waited for.
    QImage m_band;
    QFont m_titleFont;
    bool m_bFullScreen = true;
    QSize m_displayMode;
    std::string m_szTitle;
    bool m_bCloseRequested = false;
    bool m_bMainUIShown = false;
    bool m_bStartupFinished = false;
    bool m_bFinishPosted = false;
    bool m_bLinkStarted = false;
    bool m_bFolderFailed = false;
    bool m_bAttendanceDbFailed = false;
    bool m_bPlatformDbFailed = false;  // a platform table file could not be opened
    std::string m_strDataFolder;                 // the file system's bytes
    std::string m_strAttendanceDb;
    int m_nAttendanceProblem = 0;                // store::FileProblem
    std::string m_strAttendanceDetail;           // what the open said of it
    std::vector<std::string> m_madeAnew;         // databases found empty among data and made anew
    bool m_bLanguageMissing = false;   // the chosen language file could not be read
    std::string m_szLanguageFile;      // its path (file system bytes)
    std::vector<std::string> m_otherLanguagesMissing;  // the other files the settings can choose, unreadable
};
