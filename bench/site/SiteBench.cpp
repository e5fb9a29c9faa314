// bench_site: a large site's program folder, and the platform's start and pages on one.
//   bench_site build DIR [--persons N] [--staff N] [--departments N] [--records N] [--snapshots N] [--days N]
//                        [--users 0]
//       fills the program folder DIR (it must hold Config/ with the language files, and no Data/):
//       100 000 persons (50 000 staff with attendance users and a month of schedules, the rest
//       visitors), 1 000 departments, a million pass records, 100 000 snapshots and four punches on
//       every working day of the month for each user, and for each user one leave, one overtime, one
//       replenishment and one temporary schedule in the month's last 15 days, unless told other sizes
//       (bench/site/SiteStore.h); with --users 0 the staff have no attendance users yet (the platform's
//       next start makes them).
//   bench_site walk DIR --centre IP:PORT [--export FILE] [--attendance] [--display]
//       starts the platform on DIR in this process (Qt's offscreen platform, or with --display the X
//       server of DISPLAY, e.g. under xvfb-run; as the program starts: the same allocator settings,
//       the same start), then shows every page the navigation panel
//       reaches, one after the other, and with --export exports the whole staff list from the staff
//       page (pictures included, beside FILE) and then the whole pass-record list (without pictures) to
//       FILE. Prints "SITE | name | value" lines: the time from the
//       start to the window's first picture and to every page built, the start's peak and steady
//       resident memory, and for each page the time to its first view (its queries answered and its
//       pictures shown), to a search and to the next page where it has a list, the resident memory
//       it added and the peak while it was shown (the kernel's VmHWM, reset before each page).
//       With --attendance, after the start's figures, the walk of every attendance page, pop-up and
//       action instead (bench/site/AttWalk.h; the report's export to FILE, removed after).
//   bench_site close DIR --centre IP:PORT --job JOB [--after MS] [--export FILE] [--display]
//       starts the platform on DIR as walk does, starts one long job once the start's workers have
//       ended, and ends the platform with SIGTERM (its close button's path) MS milliseconds (3000)
//       after the job's worker began, or at once when it ends first. JOB: report, counts, assign,
//       temporary, leave-add (bench/site/AttWalk.h), export (the whole staff list with pictures to
//       FILE), remake (the start's own: the attendance database, removed from DIR before, made again).
//       Prints "CLOSE | sent | <ms since the epoch>" as it sends the signal, and how long the job's
//       worker had run; the process then ends as the close path decides (its status is the close's).
// Not a test and no baseline of its own: bench/probes/run BUILD site runs it on an empty program
// folder and on a large one, and prints each figure against the empty folder's.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/OrvantisMngPlatformApp.h"
#include "app/PageTable.h"
#include "bench/site/AttWalk.h"
#include "bench/site/SiteStore.h"
#include "bench/site/SiteWalk.h"
#include "personnel/ExportDlg.h"
#include "personnel/PersonInfoMngDlg.h"
#include "records/RecordInfoMngDlg.h"
#include "platform/win/Allocator.h"
#include "platform/win/MainFrame.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Window.h"
#include "platform/win/Workers.h"
#include "ui/FileDialog.h"
#include "ui/ListPage.h"
#include "ui/widgets/ImageWnd.h"

namespace {

using namespace site;
const Clock::time_point g_start = Clock::now();

std::vector<ui::ListPageFrame*> ListsOf(QWidget* page)
{
    std::vector<ui::ListPageFrame*> out;
    if (auto* frame = dynamic_cast<ui::ListPageFrame*>(page)) out.push_back(frame);
    for (QWidget* child : page->findChildren<QWidget*>())
        if (auto* frame = dynamic_cast<ui::ListPageFrame*>(child)) out.push_back(frame);
    return out;
}

// Runs the event loop until no worker runs, no visible list waits for an answer and every picture
// shown is decoded, twice in a row (a worker's answer may start the next); false after timeoutMs.
bool Settle(QWidget* page, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    int quiet = 0;
    while (t.elapsed() < timeoutMs) {
        Run(1);
        bool busy = plat::LiveWorkers() > 0;
        if (page)
            for (ui::ListPageFrame* frame : ListsOf(page)) busy = busy || (frame->isVisible() && frame->QueryPending());
        quiet = busy ? 0 : quiet + 1;
        if (quiet >= 2 && CImageWnd::WaitForPictures(int(timeoutMs - t.elapsed()))) return true;
    }
    return false;
}

struct PageFigures {
    double view = 0, search = -1, turn = -1;
    long addedKb = 0, peakKb = 0;
    bool settled = true;
};

PageFigures ShowPage(const PageEntry& entry)
{
    PageFigures f;
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    auto t = Clock::now();
    NavigatePage(entry.code);
    QWidget* page = entry.instance();
    f.settled = Settle(page);
    f.view = MsSince(t);
    // The first list of the page that has a search: a search, then the next page.
    for (ui::ListPageFrame* frame : ListsOf(page)) {
        if (!frame->isVisible()) continue;
        t = Clock::now();
        frame->Search();
        f.settled = Settle(page) && f.settled;
        f.search = MsSince(t);
        t = Clock::now();
        if (frame->TurnPage(7)) {
            f.settled = Settle(page) && f.settled;
            f.turn = MsSince(t);
        }
        break;
    }
    Run(200);
    f.addedKb = StatusKb("VmRSS:") - before;
    f.peakKb = StatusKb("VmHWM:") - before;
    return f;
}

// The first list of a page shown, its search for everything settled, and `file` the answer of the file
// dialog an export asks; null when the page has no list.
ui::ListPageFrame* SearchedList(int code, const std::string& file)
{
    NavigatePage(code);
    QWidget* page = PageOfCode(code);
    std::vector<ui::ListPageFrame*> lists = ListsOf(page);
    if (lists.empty()) return nullptr;
    lists.front()->Search();
    Settle(page);
    ui::SetFileDialogResponder([file](const ui::FileDialogRequest&) { return file; });
    return lists.front();
}

// The export of a whole list from its page: a search for everything, Export, the file answered, the
// job waited for; the figures are named after `what`.
void ExportList(const std::string& what, int code, int button, bool pictures, const std::string& file)
{
    ui::ListPageFrame* list = SearchedList(code, file);
    if (!list) return;
    Run(500);
    double ms = -1;
    long before = 0;
    plat::SetModalResponder([&](QWidget* dialog) {
        auto* exporter = dynamic_cast<CExportDlg*>(dialog);
        if (!exporter) return int(plat::IDCANCEL);
        exporter->m_nFinishHoldMs = 0;
        if (exporter->CheckBox(CExportDlg::IDC_PICTURES)) exporter->SetChecked(CExportDlg::IDC_PICTURES, pictures);
        ResetPeak();
        before = StatusKb("VmRSS:");
        const auto t = Clock::now();
        exporter->OnCommand(CExportDlg::IDC_EXPORT, 0);
        Settle(nullptr, 1800000);
        ms = MsSince(t);
        return int(plat::IDCANCEL);
    });
    list->OnCommand(button, 0);
    plat::SetModalResponder({});
    ui::SetFileDialogResponder({});
    Figure("export " + what + ": rows", "%.0f", double(CExportControl::GetInstance()->LastOutcome().rows));
    Figure("export " + what + " (ms)", "%.0f", ms);
    Figure("export " + what + ": peak above its start (MB)", "%.1f", Mb(StatusKb("VmHWM:") - before));
    std::ifstream written(file, std::ios::binary | std::ios::ate);
    Figure("export " + what + ": workbook (MB)", "%.1f", written ? double(written.tellg()) / 1048576.0 : 0.0);
}

// The staff list's export with pictures to `file`, started from its page; returns once its worker runs
// (the pop-up is left at once: the export goes on without it).
void StartStaffExport(const std::string& file)
{
    ui::ListPageFrame* list = SearchedList(PAGE_PERSONNEL, file);
    if (!list) return;
    plat::SetModalResponder([](QWidget* dialog) {
        if (auto* exporter = dynamic_cast<CExportDlg*>(dialog)) {
            if (exporter->CheckBox(CExportDlg::IDC_PICTURES)) exporter->SetChecked(CExportDlg::IDC_PICTURES, true);
            exporter->OnCommand(CExportDlg::IDC_EXPORT, 0);
        }
        return int(plat::IDCANCEL);
    });
    list->OnCommand(CPersonInfoMngDlg::IDC_EXPORT, 0);
}

// Sends SIGTERM afterMs after a worker named `worker` is first seen live, or as soon as it is seen
// ended (or after two minutes without it); polled from the event loop every 5 ms.
class CloseDuring : public QObject {
public:
    CloseDuring(std::string worker, int afterMs) : worker_(std::move(worker)), afterMs_(afterMs)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start();
    }

private:
    void Look()
    {
        const std::vector<std::string> names = plat::LiveWorkerNames();
        const bool live = std::find(names.begin(), names.end(), worker_) != names.end();
        if (live && !seen_) {
            seen_ = true;
            since_ = Clock::now();
        }
        const bool ended = seen_ && !live;
        if (!ended && !(seen_ && MsSince(since_) >= afterMs_) && !(!seen_ && MsSince(start_) > 120000)) return;
        timer_.stop();
        if (!seen_) std::printf("CLOSE | the job's worker (%s) was never seen\n", worker_.c_str());
        else std::printf("CLOSE | the job's worker (%s) ran for | %.0f ms%s\n", worker_.c_str(), MsSince(since_),
                         ended ? " and had ended: the stop came after the job" : "");
        const auto epoch = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
        std::printf("CLOSE | sent | %lld\n", static_cast<long long>(epoch.count()));
        std::fflush(stdout);
        ::raise(SIGTERM);  // the close button's path
    }

    std::string worker_;
    int afterMs_;
    QTimer timer_;
    bool seen_ = false;
    Clock::time_point since_{}, start_ = Clock::now();
};

int Walk(const std::string& folder, const std::string& centre, const std::string& exportFile, bool attendance, bool display,
         const std::string& closeJob, int closeAfterMs, int argc, char** argv)
{
    plat::SetProgramFolder(folder);
    std::vector<char*> args{argv[0]};
    char platformSwitch[] = "-platform", offscreen[] = "offscreen", xcb[] = "xcb";
    args.insert(args.end(), {platformSwitch, display ? xcb : offscreen});
    int count = int(args.size());
    args.push_back(nullptr);
    QApplication app(count, args.data());
    QStringList platformArgs{QApplication::arguments().value(0), "--centre", QString::fromStdString(centre)};
    COrvantisMngPlatformApp platform(platformArgs);
    if (!platform.ArgumentError().isEmpty()) {
        std::fprintf(stderr, "bench_site: %s\n", qPrintable(platform.ArgumentError()));
        return 2;
    }
    (void)argc;

    // The window's first picture and every page built, seen from the event loop.
    double windowMs = -1, builtMs = -1;
    struct PaintWatch : QObject {
        double* ms;
        explicit PaintWatch(double* ms) : ms(ms) {}
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (*ms < 0 && e->type() == QEvent::Paint && g_pMainDlg && o == g_pMainDlg->FrameWidget())
                *ms = MsSince(g_start);
            return false;
        }
    } watch(&windowMs);
    app.installEventFilter(&watch);
    QTimer built;
    std::unique_ptr<CloseDuring> closing;
    QObject::connect(&built, &QTimer::timeout, [&] {
        if (builtMs < 0 && CreatedPages() == PageTable().size()) {
            builtMs = MsSince(g_start);
            built.stop();
            if (!closeJob.empty()) {
                QTimer::singleShot(0, [&] {
                    Figure("start: every page built (ms)", "%.0f", builtMs);
                    std::string worker = "attendance mend";  // the remake is the start's own
                    if (closeJob != "remake") {
                        Settle(nullptr);  // the start's own workers end first
                        Run(1000);
                        if (closeJob == "export") {
                            worker = "staff list export";
                            StartStaffExport(exportFile);
                        } else {
                            worker = StartAttendanceJob(closeJob);
                        }
                    }
                    if (worker.empty()) {
                        std::fprintf(stderr, "bench_site: no job %s\n", closeJob.c_str());
                        std::exit(2);
                    }
                    closing = std::make_unique<CloseDuring>(worker, closeAfterMs);
                });
                return;
            }
            QTimer::singleShot(0, [&] {
                Figure("start: window's first picture (ms)", "%.0f", windowMs);
                Figure("start: every page built (ms)", "%.0f", builtMs);
                // The start's own workers (the attendance mend, indexes) end, then the memory settles.
                Settle(nullptr);
                Figure("start: workers ended (ms)", "%.0f", MsSince(g_start));
                Run(3000);
                Figure("start: peak resident (MB)", "%.1f", Mb(StatusKb("VmHWM:")));
                Figure("start: steady resident (MB)", "%.1f", Mb(StatusKb("VmRSS:")));
                if (attendance) {
                    WalkAttendance(exportFile);
                    Figure("att walk: resident at its end (MB)", "%.1f", Mb(StatusKb("VmRSS:")));
                    ::raise(SIGTERM);
                    return;
                }
                for (const PageEntry& entry : PageTable()) {
                    if (entry.code == 0 || entry.code == PAGE_VIDEO_REALTIME || entry.code == PAGE_VIDEO_PLAYBACK)
                        continue;  // the panel, the login page, and the pages no way leads to
                    const PageFigures f = ShowPage(entry);
                    const std::string name = std::string("page ") + entry.className;
                    Figure(name + ": first view (ms)", f.settled ? "%.0f" : "%.0f (not settled)", f.view);
                    if (f.search >= 0) Figure(name + ": search (ms)", "%.0f", f.search);
                    if (f.turn >= 0) Figure(name + ": next page (ms)", "%.0f", f.turn);
                    Figure(name + ": resident added (MB)", "%.1f", Mb(f.addedKb));
                    Figure(name + ": peak above its start (MB)", "%.1f", Mb(f.peakKb));
                }
                if (!exportFile.empty()) {
                    ExportList("of the staff list with pictures", PAGE_PERSONNEL, CPersonInfoMngDlg::IDC_EXPORT, true,
                               exportFile);
                    ExportList("of the pass records", PAGE_OPEN_RECORD, CRecordInfoMngDlg::IDC_EXPORT,
                               false, exportFile);
                }
                Figure("end: resident (MB)", "%.1f", Mb(StatusKb("VmRSS:")));
                ::raise(SIGTERM);  // the close button's path
            });
        }
    });
    built.start(2);
    return platform.Run();
}

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "bench_site: %s\nusage: bench_site build DIR [--persons N] [--staff N] [--departments N] [--records N] "
                 "[--snapshots N] [--days N] [--users 0]\n       bench_site walk DIR --centre IP:PORT [--export FILE] "
                 "[--attendance] [--display]\n       bench_site close DIR --centre IP:PORT --job JOB [--after MS] [--export FILE] "
                 "[--display]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    plat::SetProgramAllocator();
    if (argc < 3) return Usage("a command and a folder are needed");
    const std::string command = argv[1], folder = argv[2];
    if (command == "build") {
        site::Size size;
        int users = 1;
        for (int i = 3; i + 1 < argc; i += 2) {
            const std::string name = argv[i];
            int* field = name == "--persons" ? &size.persons
                         : name == "--staff" ? &size.staff
                         : name == "--departments" ? &size.departments
                         : name == "--records" ? &size.records
                         : name == "--snapshots" ? &size.snapshots
                         : name == "--days" ? &size.days
                         : name == "--users" ? &users
                                             : nullptr;
            if (!field) return Usage(("unknown switch " + name).c_str());
            *field = std::atoi(argv[i + 1]);
        }
        size.users = users != 0;
        // The face picture is drawn and encoded by Qt, without a screen.
        int qtArgc = 3;
        char platformSwitch[] = "-platform", offscreen[] = "offscreen";
        char* qtArgv[] = {argv[0], platformSwitch, offscreen, nullptr};
        QGuiApplication app(qtArgc, qtArgv);
        site::Made made;
        std::string why;
        if (!site::Build(folder, size, made, why)) {
            std::fprintf(stderr, "bench_site: the site was not built: %s\n", why.c_str());
            return 1;
        }
        std::printf("SITE | built: %d persons (%d staff), %d departments, %d records, %d snapshots, %lld punches "
                    "from %s to %s | %.1f s\n",
                    size.persons, size.staff, size.departments, size.records, size.snapshots, made.punches,
                    made.firstDay.c_str(), made.lastDay.c_str(), made.seconds);
        return 0;
    }
    if (command == "walk" || command == "close") {
        // No centre of its own: two walks (or a walk beside a platform) would listen on one address.
        std::string centre, exportFile, job;
        bool attendance = false, display = false;
        int afterMs = 3000;
        for (int i = 3; i < argc; ++i) {
            const std::string name = argv[i];
            if (name == "--attendance" && command == "walk") attendance = true;
            else if (name == "--display") display = true;
            else if (i + 1 >= argc) return Usage(("a value is needed after " + name).c_str());
            else if (name == "--centre") centre = argv[++i];
            else if (name == "--export") exportFile = argv[++i];
            else if (name == "--job" && command == "close") job = argv[++i];
            else if (name == "--after" && command == "close") afterMs = std::atoi(argv[++i]);
            else return Usage(("unknown switch " + name).c_str());
        }
        if (centre.empty()) return Usage((command + " needs --centre IP:PORT (a loopback address of its own)").c_str());
        if (attendance && exportFile.empty()) return Usage("walk --attendance needs --export FILE (the report's export)");
        if (command == "close" && job.empty()) return Usage("close needs --job JOB");
        if (job == "export" && exportFile.empty()) return Usage("close --job export needs --export FILE");
        return Walk(folder, centre, exportFile, attendance, display, job, afterMs, argc, argv);
    }
    return Usage(("unknown command " + command).c_str());
}
