#include "app/OrvantisMngPlatformDlg.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <optional>
#include <utility>

#include "app/AboutDlg.h"
#include "app/LinkWiring.h"
#include "app/LogonPageDlg.h"
#include "app/MainControlPanelDlg.h"
#include "app/MainLayout.h"
#include "app/PageTable.h"
#include "app/PersonnelLinks.h"
#include "app/SettingsLinks.h"
#include "app/VideoLinks.h"
#include "attendance/db/AttDate.h"
#include "attendance/db/VXAttendanceDB.h"
#include "device/LocalAddress.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/ExportControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/VisitorInfoMngControl.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Files.h"
#include "platform/win/Fonts.h"
#include "platform/win/Log.h"
#include "platform/win/Pictures.h"
#include "platform/win/Process.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/WholeFile.h"
#include "platform/win/Workers.h"
#include "records/core/FirstPageInfoControl.h"
#include "records/FirstPageInfoDlg.h"
#include "records/core/RecordInfoMngControl.h"
#include "records/core/SnapInfoMngControl.h"
#include "records/VideoPlayBackMngDlg.h"
#include "records/VideoRealTimeMngDlg.h"
#include "records/core/VisitorRecordMngControl.h"
#include "store/DataBaseOperation.h"
#include "store/OpenLeftovers.h"
#include "store/FileProblem.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/MessageBoxes.h"
#include "ui/MyDialog.h"
#include "ui/widgets/PngButton.h"

namespace {
constexpr int WM_STARTUP_PROBLEMS = plat::WM_USER + 200;
const QColor kBody(19, 60, 91);
const QColor kTitleText(112, 181, 223);

CMainControlPanelDlg* Panel() { return TSingleton<CMainControlPanelDlg>::GetInstance(); }
CFirstPageInfoDlg* Home() { return TSingleton<CFirstPageInfoDlg>::GetInstance(); }
COrvantisMngPlateformControl* MainControl() { return TSingleton<COrvantisMngPlateformControl>::GetInstance(); }

// The language files the settings can choose (taken at the next start) that cannot be read, other
// than the one in use.
std::vector<std::string> OtherUnreadableLanguageFiles(const std::string& inUse)
{
    std::vector<std::string> out;
    for (const char* name : COrvantisMngPlatformDlg::kLanguageFiles) {
        const std::string path = plat::ProgramPath("Config") + "/" + name;
        const QFileInfo file(QFile::decodeName(path.c_str()));
        if (path != inUse && !(file.isFile() && file.isReadable())) out.push_back(name);
    }
    return out;
}
}  // namespace

COrvantisMngPlatformDlg::COrvantisMngPlatformDlg()
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_icon = QIcon(QPixmap::fromImage(plat::Png(128)));

    // Paths stay the file system's bytes; they are converted only to be shown.
    m_strDataFolder = DataFolder();
    if (!plat::MakePrivateDirs(m_strDataFolder)) {
        plat::Log("the data folder %s could not be created", m_strDataFolder.c_str());
        m_bFolderFailed = true;
    }
    m_strAttendanceDb = AttendanceDbPath();
    KeepPlatformIniPrivate();
}

namespace {
// The attendance database's folder as it was before its open began (store::OpenLeftovers). Never
// destroyed: nothing of the program ends with the process's exit.
std::optional<store::OpenLeftovers>& AttendanceLeftovers()
{
    static auto* leftovers = new std::optional<store::OpenLeftovers>;
    return *leftovers;
}
}  // namespace

void COrvantisMngPlatformDlg::OpenAttendanceDatabase()
{
    // A missing attendance database is made here, at the first start; an existing one is kept.
    if (!AttendanceLeftovers()) AttendanceLeftovers().emplace(DataFolder());
    const int rc = CVXAttendanceDB::GetInstance()->Open(m_strAttendanceDb.c_str());
    const std::optional<store::OpenLeftovers> leftovers = std::exchange(AttendanceLeftovers(), std::nullopt);
    if (rc != 0) {
        const store::FileProblem problem = CVXAttendanceDB::ProblemOf(m_strAttendanceDb, rc);
        leftovers->Remove(m_strAttendanceDb, problem);
        plat::Log("the attendance database %s could not be opened: %s", m_strAttendanceDb.c_str(),
                  store::AttendanceUnusableText(problem, CVXAttendanceDB::GetLastErrorText(), m_strAttendanceDb).c_str());
        m_bAttendanceDbFailed = true;
        m_nAttendanceProblem = int(problem);
        m_strAttendanceDetail = CVXAttendanceDB::GetLastErrorText();
    } else if (CVXAttendanceDB::GetInstance()->MadeAnew()) {
        m_madeAnew.push_back(m_strAttendanceDb);
    }
}

std::string COrvantisMngPlatformDlg::DataFolder() { return plat::ProgramPath("Data/data"); }

std::string COrvantisMngPlatformDlg::AttendanceDbPath() { return DataFolder() + "/vxattendance.db"; }

void COrvantisMngPlatformDlg::BeginOpeningDatabases()
{
    CDataBaseOperation::GetInstance()->BeginOpenDataBase();  // the longer of the two first
    AttendanceLeftovers().emplace(DataFolder());
    CVXAttendanceDB::GetInstance()->BeginOpen(AttendanceDbPath().c_str());
}

void COrvantisMngPlatformDlg::PreloadFirstPictures()
{
    // The larger pictures of the first screen: the title band, the panel's and the home page's
    // backgrounds (either style), the icon and the title buttons.
    plat::PreloadPictures({530, 613, 617, 618}, {128, 622, 623, 624, 625, 626, 627});
}

COrvantisMngPlatformDlg::~COrvantisMngPlatformDlg()
{
    KillTimer(TIMER_JOBS);
    CloseStores();
    SetBeforeNavigate({});
    // The pages are singletons of the whole run: they outlive the window that shows them.
    for (size_t i = 0; i < CreatedPages(); ++i) {
        plat::Window* page = PageTable()[i].instance();
        if (page->parentWidget() == this) {
            page->hide();
            page->setParent(nullptr);
        }
    }
    if (g_pMainDlg == this) g_pMainDlg = nullptr;
}

void COrvantisMngPlatformDlg::CloseStores()
{
    CVXAttendanceDB::GetInstance()->Close();
    SaveAttDateRange(g_AttStartDate, g_AttEndDate);
}

void COrvantisMngPlatformDlg::OnInitDialog()
{
    setWindowIcon(m_icon);
    g_pMainDlg = this;
    LoadAttDateRange();

    struct TitleButton {
        PNGButton** button;
        int id, x, normal, hover;
    };
    const TitleButton buttons[] = {
        {&m_btnClose, IDC_CLOSE, 1325, 622, 623},
        {&m_btnMaximise, IDC_MAXIMISE, 1283, 624, 625},
        {&m_btnMinimise, IDC_MINIMISE, 1241, 626, 627},
    };
    for (const TitleButton& b : buttons) {
        auto* button = new PNGButton;
        if (button->Create(b.x, 21, this, b.id, b.normal, b.hover, b.normal, b.hover)) {
            Bind(b.id, button);
            button->show();
            *b.button = button;
        } else {
            plat::Log("title button %d: its pictures are missing", b.id);
            delete button;
        }
    }

    // Made while the databases are still opening on their own threads (Init waits for them): the
    // title band and the panel's background for the size the window takes.
    m_band = plat::Bitmap(530);
    const QSize display = plat::DisplaySize();
    const QRect panel = ComputeMainLayout(display.width(), display.height()).panel;
    Panel()->PrepareBackground(panel.width(), panel.height());

    InstallLinkServices(*MainControl());
    MainControl()->Init();  // chooses the language: every text is read after this
    CExportControl::StartRemovingLeftStaging();
    plat::StartRemovingLeftFiles();
    // Taken after the window's first parts are made, when the open begun at the start has mostly ended.
    OpenAttendanceDatabase();
    // The first font is made once the font list read at the start has mostly been read.
    m_titleFont = plat::MakeFont("Arial", 28, 700);
    m_titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    app::InstallAttendanceMirror();
    // A change that ended between its commits in the two databases is put right, a group at a time,
    // while the pages and the terminal link start (a save that comes meanwhile waits for the group).
    if (!m_bAttendanceDbFailed && MainControl()->DatabaseOpenResult() == 1) app::StartAttendanceMend();
    // The first picture needs the home page and the navigation panel; the other pages are built right
    // after it is painted, or before a page is shown by its code, whichever comes first.
    CreatePages(this, kFirstPicturePages);
    SetBeforeNavigate([this] { FinishStartup(); });
    TSingleton<CLogonPageDlg>::GetInstance()->SetLogonSucceededHandler([this] {
        FinishStartup();
        ShowMainUI();
    });
    ShowMainUI();

    m_szTitle = GetLangText("Title", "Main Interface");
    m_displayMode = plat::DisplaySize();
    MoveWindow(0, 0, m_displayMode.width(), m_displayMode.height());
    show();
    plat::CentreOn(this, nullptr);

    plat::FilterEnterEscape(this, true);
    plat::DragBand(this, 0);
    m_bPlatformDbFailed = MainControl()->DatabaseOpenResult() != 1;
    const std::vector<std::string> platformMadeAnew = CDataBaseOperation::GetInstance()->MadeAnew();
    m_madeAnew.insert(m_madeAnew.begin(), platformMadeAnew.begin(), platformMadeAnew.end());
    const char* language = CLanguage::GetInstance()->GetFile().GetFileName();
    m_szLanguageFile = language ? language : plat::ProgramPath("Config");
    const QFileInfo languageFile(QFile::decodeName(m_szLanguageFile.c_str()));
    m_bLanguageMissing = !language || !languageFile.isFile() || !languageFile.isReadable();
    if (m_bLanguageMissing) plat::Log("the language file %s could not be read: no texts are shown", m_szLanguageFile.c_str());
    if (!m_bLanguageMissing) m_otherLanguagesMissing = OtherUnreadableLanguageFiles(m_szLanguageFile);
    for (const std::string& name : m_otherLanguagesMissing)
        plat::Log("the language file %s could not be read: its language cannot be chosen", name.c_str());
    if (m_bFolderFailed || m_bAttendanceDbFailed || m_bPlatformDbFailed || m_bLanguageMissing ||
        !m_otherLanguagesMissing.empty() || !m_madeAnew.empty())
        plat::PostMsg(this, WM_STARTUP_PROBLEMS);
    app::StartVideoPlayer(this);
}

void COrvantisMngPlatformDlg::ShowMainUI()
{
    Panel()->show();
    HideAllPages();
    Home()->show();
    m_bMainUIShown = true;
    StartLink();
}

void COrvantisMngPlatformDlg::FinishStartup()
{
    if (m_bStartupFinished || !IsInitialised()) return;
    m_bStartupFinished = true;
    CreatePages(this, PageTable().size());
    OnSize(width(), height());
    app::LinkDepartmentPage();
    app::LinkSettingsPages();
    app::InstallRecordExport();
    app::InstallRecordSearchLinks();
    // Its objects made: an exit() on a thread of a library's own (the terminal link's, started next)
    // closes before they go.
    plat::RenewExitHandler();
    StartLink();
    plat::Log("start-up finished: every page is built");
}

// The terminal link starts once, when every page can take what it reports, and its timer lives on
// this window.
void COrvantisMngPlatformDlg::StartLink()
{
    if (m_bLinkStarted || !m_bStartupFinished || !m_bMainUIShown) return;
    m_bLinkStarted = true;
    plat::StartWorker("terminal library start-up",
                      [] {
                          plat::ExitPointForTests("link start");
                          COrvantisMngPlateformControl::InitSdkThreadProc(MainControl());
                      });
    SetTimer(TIMER_JOBS, kTimerJobsPeriodMs);
}

void COrvantisMngPlatformDlg::OnSize(int w, int h)
{
    if (!m_btnClose) return;
    const MainLayout l = ComputeMainLayout(w, h);
    m_btnClose->move(l.closeButton.topLeft());
    if (m_btnMaximise) m_btnMaximise->move(l.maximiseButton.topLeft());
    if (m_btnMinimise) m_btnMinimise->move(l.minimiseButton.topLeft());
    Panel()->MoveWindow(l.panel);
    for (size_t i = 0; i < CreatedPages(); ++i)
        if (plat::Window* page = PageTable()[i].instance(); IsModulePage(page)) page->MoveWindow(l.page);
    CLogonPageDlg* logon = TSingleton<CLogonPageDlg>::GetInstance();
    if (logon->IsInitialised()) logon->MoveWindow(l.logonPage);
}

void COrvantisMngPlatformDlg::OnPaint(QPainter& p)
{
    if (!m_bFinishPosted) {  // the first picture is on its way: the rest of the start follows it
        m_bFinishPosted = true;
        QTimer::singleShot(0, this, [this] {
            if (!m_bCloseRequested) FinishStartup();
        });
    }
    const int w = width(), h = height();
    const MainLayout l = ComputeMainLayout(w, h);
    p.fillRect(rect(), kBody);
    if (!m_band.isNull()) p.drawImage(QRect(0, 0, w, l.titleHeight), m_band);
    p.setFont(m_titleFont);
    p.setPen(kTitleText);
    p.drawText(QRect(l.titleText, QSize(w, 64)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               AnsiToQString(m_szTitle));
}

void COrvantisMngPlatformDlg::OnCommand(int id, int)
{
    switch (id) {
    case IDC_CLOSE:
        CloseMainWindow();
        break;
    case IDC_MAXIMISE:
        ToggleFullScreen();
        break;
    case IDC_MINIMISE:
        // Posted, like the system command: the press handler returns first.
        QMetaObject::invokeMethod(this, [this] { showMinimized(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

void COrvantisMngPlatformDlg::CloseMainWindow()
{
    MainControl()->SetClosing(true);
    CFirstPageInfoDlg* home = Home();
    home->KillTimer(CFirstPageInfoDlg::TIMER_CLOCK);
    home->KillTimer(CFirstPageInfoDlg::TIMER_HOURLY_RESET);
    if (home->m_dwFPInterface == 0) home->KillTimer(CFirstPageInfoDlg::TIMER_PANEL_PAGING);
    if (m_bStartupFinished)
        TSingleton<CVideoPlayBackMngDlg>::GetInstance()->KillTimer(CVideoPlayBackMngDlg::TIMER_PLAYBACK);
    m_bCloseRequested = true;
    // A closing window paints nothing more on the screen (a close that comes before the first
    // picture skips it); SaveScreenshot turns painting on again for itself.
    setUpdatesEnabled(false);
    QCoreApplication::exit(0);  // the shutdown sequence runs after the event loop
}

QString COrvantisMngPlatformDlg::SaveScreenshot(const QString& file)
{
    setUpdatesEnabled(true);  // the grab paints the children only with updates on
    CImageWnd::WaitForPictures(2000);  // the pictures shown are decoded on a worker
    return plat::SavePng(grab().toImage(), file);  // whole or not at all
}

void COrvantisMngPlatformDlg::ToggleFullScreen()
{
    FinishStartup();
    m_bFullScreen = !m_bFullScreen;
    if (m_bFullScreen) {
        m_displayMode = plat::DisplaySize();
        MoveWindow(0, 0, m_displayMode.width(), m_displayMode.height());
        show();
        if (m_btnMaximise) m_btnMaximise->SetImages(624, 625, 624, 625);
    } else {
        MoveWindow(0, 0, kWindowedWidth, kWindowedHeight);
        show();
        plat::CentreOn(this, nullptr);
        if (m_btnMaximise) m_btnMaximise->SetImages(620, 621, 620, 621);
    }
    ExpandHomePage(Home()->m_bExpanded);
    RefreshAfterRestore();
    update();
}

void COrvantisMngPlatformDlg::ExpandHomePage(bool expand)
{
    Home()->MoveWindow(HomePageRect(width(), height(), expand));
    Panel()->setVisible(!expand);
}

void COrvantisMngPlatformDlg::RefreshAfterRestore()
{
    FinishStartup();
    TSingleton<CFirstPageInfoControl>::GetInstance()->RefreshPassPanels();
    TSingleton<CPersonInfoMngControl>::GetInstance()->RefreshPageCards();
    TSingleton<CVisitorInfoMngControl>::GetInstance()->RefreshPageCards();
    TSingleton<CRecordInfoMngControl>::GetInstance()->RefreshPageCards();
    TSingleton<CVisitorRecordMngControl>::GetInstance()->RefreshPageCards();
    TSingleton<CSnapInfoMngControl>::GetInstance()->RefreshPageTiles();
    TSingleton<CVideoRealTimeMngDlg>::GetInstance()->RelayoutLargeWindow();
}

void COrvantisMngPlatformDlg::GetFrameMetrics(QRect* windowRect, int* width, int* height) const
{
    if (windowRect) *windowRect = geometry();
    const QSize nominal = m_bFullScreen ? m_displayMode : QSize(kWindowedWidth, kWindowedHeight);
    if (width) *width = nominal.width();
    if (height) *height = nominal.height();
}

void COrvantisMngPlatformDlg::OnTimer(int id) { MainControl()->HandleTimer(id); }

void COrvantisMngPlatformDlg::OnMessage(int msg, intptr_t, intptr_t)
{
    if (msg == WM_STARTUP_PROBLEMS) ReportStartupProblems();
}

namespace {
// "Unavailable: persons, pass records, ...." in one message box (127 bytes): the items that fit, and
// "and more" for the rest (the diagnostic log names them all).
std::string UnavailableText(const std::vector<LangKey>& held)
{
    constexpr size_t kBoxBytes = CMessageInfoBox::kMessageBytes;
    const LangKey sentence = LANG_KEY("Unavailable", "DATA HELD"), pair = LANG_KEY("List of two", "DATA HELD");
    const std::string more = GetLangText(LANG_KEY("and more", "DATA HELD"));
    std::string list;
    for (size_t i = 0; i < held.size(); ++i) {
        const std::string longer = list.empty() ? GetLangText(held[i]) : GetLangText(pair, {list, GetLangText(held[i])});
        // Room for "and more" after it unless it is the last.
        const std::string shown = i + 1 == held.size() ? longer : GetLangText(pair, {longer, more});
        if (GetLangText(sentence, {shown}).size() > kBoxBytes) return GetLangText(sentence, {GetLangText(pair, {list, more})});
        list = longer;
    }
    return GetLangText(sentence, {list});
}

// What to do for a database on a full disk (or past the file-size limit), naming its folder: the end of
// a long one is kept in the box, a byte short of its room (a message that fills it reads as one cut).
std::string RoomBoxText(store::FileProblem problem, const std::string& path)
{
    const std::string folder = ToAnsi(plat::PrintablePath(plat::FolderOf(path)));
    return FitFolderText(GetLangText(store::RoomAdviceKey(problem), {folder}), folder, CMessageInfoBox::kMessageBytes - 1);
}
}  // namespace

std::vector<std::string> COrvantisMngPlatformDlg::StartupProblems() const
{
    // One line each, "<what> <file>: <why>.", short enough for one message box; the full path is
    // in the diagnostic log. A data folder that cannot be made is the whole story.
    auto line = [](LangKey what, const std::string& file, store::FileProblem problem, const std::string& detail = {}) {
        std::string text = GetLangText(what) + " " + ToAnsi(file);
        if (const char* why = store::FileProblemKey(problem, detail)) text += ": " + GetLangText(why, "Main Interface") + ".";
        return text;
    };
    auto name = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
    if (m_bFolderFailed)
        return {line(LANG_KEY("The data folder could not be created", "Main Interface"), "Data/data", store::FileProblem::None)};
    std::vector<std::string> out;
    for (const std::string& file : m_otherLanguagesMissing)
        out.push_back(GetLangText(LANG_KEY("A language file could not be read", "Main Interface")) + " " + file);
    // A damaged file: then what goes unavailable with it, and what to do, a box each.
    auto damaged = [&out, &name](LangKey advice, const std::string& path, std::string unavailable) {
        out.push_back(std::move(unavailable));
        out.push_back(GetLangText(advice, {ToAnsi(name(path))}));
    };
    if (m_bPlatformDbFailed) {
        const CDataBaseOperation* db = CDataBaseOperation::GetInstance();
        const CDataBaseOperation::OpenFailure failure = db->LastOpenFailure();
        out.push_back(line(LANG_KEY("The platform database could not be opened", "Main Interface"), name(failure.path),
                           failure.problem, failure.detail));
        if (store::TakesRestoring(failure.problem))
            damaged(store::DamagedAdviceKey(store::Database::Platform), failure.path, UnavailableText(db->Unavailable()));
        else if (store::WantsRoom(failure.problem))
            out.push_back(RoomBoxText(failure.problem, failure.path));
    }
    if (m_bAttendanceDbFailed) {
        // A damaged or read-only file, or something else in its place, is told with what to do about it.
        const store::FileProblem problem = store::FileProblem(m_nAttendanceProblem);
        out.push_back(line(LANG_KEY("The attendance database could not be opened", "Main Interface"),
                           name(m_strAttendanceDb), problem, m_strAttendanceDetail));
        if (store::WantsRoom(problem)) {
            out.push_back(GetLangText(LANG_KEY("Without the attendance database", "Main Interface")));
            out.push_back(RoomBoxText(problem, m_strAttendanceDb));
        } else if (store::TakesRestoring(problem) || problem == store::FileProblem::ReadOnly || problem == store::FileProblem::Other) {
            damaged(store::AttendanceAdviceKey(problem), m_strAttendanceDb,
                    GetLangText(LANG_KEY("Without the attendance database", "Main Interface")));
        }
    }
    for (const std::string& path : m_madeAnew)
        out.push_back(line(LANG_KEY("An empty database was made anew", "Main Interface"), name(path),
                           store::FileProblem::None));
    return out;
}

void COrvantisMngPlatformDlg::ReportStartupProblems()
{
    if (m_bLanguageMissing) {
        // Without its language file the program has no words of its own: one fixed English message in
        // the system's box, as for a second start, naming the file and any other problem.
        QString text = QStringLiteral("The language file %1 could not be read, so the program shows no texts. "
                                      "The program folder's Config folder must hold English.ini, Chinese.ini and "
                                      "Big5_Chinese.ini.")
                           .arg(QFile::decodeName(m_szLanguageFile.c_str()));
        if (m_bFolderFailed) text += QStringLiteral(" The data folder could not be created.");
        if (m_bPlatformDbFailed) text += QStringLiteral(" The platform database could not be opened.");
        if (m_bAttendanceDbFailed) text += QStringLiteral(" The attendance database could not be opened.");
        for (const std::string& path : m_madeAnew)
            text += QStringLiteral(" The empty database %1 was made anew; its rows are gone.")
                        .arg(QFile::decodeName(path.substr(path.find_last_of('/') + 1).c_str()));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("TIPS"), text, QMessageBox::Ok, this);
        plat::DoModal(&box);
        return;
    }
    for (const std::string& text : StartupProblems()) {
        CMessageInfoBox box;
        box.setParent(this, Qt::Dialog | Qt::FramelessWindowHint);
        box.SetText(text.c_str());
        plat::DoModal(&box);
    }
}

void COrvantisMngPlatformDlg::OnSysCommand(int command)
{
    if (command < kAboutCommand || command > 31) return;
    CAboutDlg about(this);
    plat::DoModal(&about);
}

void COrvantisMngPlatformDlg::changeEvent(QEvent* e)
{
    plat::Window::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    auto* change = static_cast<QWindowStateChangeEvent*>(e);
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
        RefreshAfterRestore();
}

void COrvantisMngPlatformDlg::contextMenuEvent(QContextMenuEvent* e)
{
    if (e->pos().y() >= ComputeMainLayout(width(), height()).titleHeight) return;
    QMenu menu(this);
    QAction* about = menu.addAction(AnsiToQString(GetLangText("About", "Main Interface")));
    if (menu.exec(e->globalPos()) == about) OnSysCommand(kAboutCommand);
}
