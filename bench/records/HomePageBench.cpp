// The home page under a stream of passes from a terminal-link thread: UI-thread CPU time per pass
// and the longest wait of a call posted to the UI thread meanwhile, at 50 and at 200 passes a second.
// Baseline, in the same run: the same passes shown by a plain view that posts every callback of the
// statistics controller to the UI thread and applies each at once (four pass panels, six counters).
// Prints both sides and their ratio (page / baseline) for each rate.
// Usage: bench_home_page [seconds] (default 3)
#include <QApplication>
#include <QBuffer>
#include <QPainter>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/TempDir.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "records/FirstPageInfoDlg.h"
#include "ui/ShowInfo.h"
#include "ui/core/ShowInfoModel.h"
#include "ui/widgets/ColorEdit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts only the calling thread, so the link thread's and the workers' time stays out; two
// readings can be subtracted only when taken on the same thread.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string Photo(int shade)
{
    QImage img(240, 300, QImage::Format_RGB32);
    // Only the red part varies, between 40 and 219: shade 161 gives 201.
    img.fill(QColor(40 + shade % 180, 90, 140));
    QPainter p(&img);
    p.setBrush(QColor(230, 200, 170));
    p.drawEllipse(60, 50, 120, 150);
    // Painting has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 85);
    return bytes.toStdString();
}

// An opaque handle, never dereferenced here. The device status and each pass carry the same value,
// which ties the passes to the one announced terminal.
void* Terminal() { return reinterpret_cast<void*>(uintptr_t(0x301)); }

// The plain view: every callback posted and applied on its own.
class PlainView : public QWidget {
public:
    PlainView()
    {
        for (int i = 0; i < 4; ++i) {
            rows[i] = new CShowInfo(i, ROW_PASS_PANEL_A);
            rows[i]->Create(this);
            rows[i]->setGeometry(800, 100 + 150 * i, 700, 110);
        }
        for (int i = 0; i < 6; ++i) labels[i] = new CColorStatic(this);
        CFirstPageInfoControl* c = CFirstPageInfoControl::GetInstance();
        c->SetFPStaInfoCallback([this](const _stFPStaInfo& s) {
            // The figures are captured by value because the posted call runs later, when the
            // callback's reference may no longer hold.
            plat::RunOnUi(this, [this, s] {
                const uint32_t v[6] = {s.dwIPAP, s.dwIPEP, s.dwIPLP, s.dwVAP, s.dwVEP, s.dwVLP};
                for (int i = 0; i < 6; ++i) labels[i]->setText(QString::number(v[i]));
            });
        });
        c->SetFPPassPanelCallback([this](int slot, const _stRecordItem& r, const char* picture, int access, const char*) {
            // There are four panels, slots 0 to 3; a higher slot would index past rows.
            if (slot > 3) return;
            // The picture is copied here, on the calling thread, so that the posted call owns its
            // bytes. Its length comes from the record, as the pointer carries none.
            std::string bytes(picture, r.dwImageSize1);
            plat::RunOnUi(this, [this, slot, r, bytes, access] {
                _stPassPanel panel{};
                CopyToField(panel.szName, sizeof panel.szName, FieldText(r.stPersonItem.szName, 32));
                panel.nAccessType = access;
                panel.stTime = r.stCreateTime;
                panel.nPicLen = int(bytes.size());
                rows[slot]->ShowPassPanel(&panel, bytes.data());
            });
        });
    }
    // Both callbacks capture this, so they are taken off the shared controller before the view
    // goes. Run has joined the link thread by then.
    ~PlainView() override
    {
        CFirstPageInfoControl* c = CFirstPageInfoControl::GetInstance();
        c->SetFPStaInfoCallback(nullptr);
        c->SetFPPassPanelCallback(nullptr);
    }
    CShowInfo* rows[4];
    CColorStatic* labels[6];
};

struct Result {
    double cpuPerPassMs, longestWaitMs;
};

// Passes at rate a second for seconds from a link thread; the UI thread runs its loop meanwhile and a
// probe posted every 10 ms measures how long a call waits.
Result Run(int rate, double seconds, const std::vector<std::string>& photos)
{
    std::atomic<bool> done{false};
    // A fraction is dropped: 50 a second for 3 seconds makes 150 passes.
    const int passes = int(rate * seconds);
    std::thread link([&] {
        const auto start = Clock::now();
        for (int i = 0; i < passes; ++i) {
            // Each pass is due at a time counted from the start, not from the pass before, so a
            // slow call does not lower the rate: at 200 a second pass 3 is due at 15 ms, and late
            // passes follow at once.
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(1e6 * i / rate)));
            const std::string& photo = photos[size_t(i) % photos.size()];
            _stRecordItem r{};
            // The record's clock moves one second a pass whatever the rate: pass 125 is stamped 2
            // minutes 5 seconds past the hour.
            r.stCreateTime = {2024, 5, 6, 1, 9, uint8_t(i / 60 % 60), uint8_t(i % 60)};
            // Identity and name both repeat after 300 passes, so they stay matched.
            r.stPersonItem.dwCustomizeID = uint32_t(1000 + i % 300);
            r.stPersonItem.bUserValidList = i % 4 == 0 ? 1 : 0;
            CopyToField(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "Person " + std::to_string(i % 300));
            r.dwImageSize1 = uint32_t(photo.size());
            r.dwTemperature = 36500;
            CFirstPageInfoControl::GetInstance()->OnPassRecord(&r, Terminal(), photo.data());
        }
        done = true;
    });
    // Needs no lock: the probe runs on the UI thread, which is also the thread running this
    // function.
    double longest = 0;
    std::atomic<int> inFlight{0};
    const double cpu0 = ThreadCpuMs();
    auto nextProbe = Clock::now();
    while (!done) {
        // At most one probe is outstanding, so a single long stall gives one sample rather than a
        // queue of them.
        if (Clock::now() >= nextProbe && inFlight == 0) {
            nextProbe = Clock::now() + std::chrono::milliseconds(10);
            const auto posted = Clock::now();
            ++inFlight;
            // The probe holds longest and inFlight by reference, so it must run before Run
            // returns; its posting time is copied.
            plat::RunOnUi(nullptr, [&, posted] {
                longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
                --inFlight;
            });
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A short rest keeps the loop from spinning while it waits for passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    link.join();
    // Calls still queued or delayed after the last pass run in this time, so their cost is counted
    // too.
    const auto end = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return {(ThreadCpuMs() - cpu0) / passes, longest};
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3;
    // Qt picks its platform when the application object is constructed, so this has to come first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempDir dir;
    // Set before the database is opened, so that its files are made in the temporary folder.
    plat::SetProgramFolder(dir.Path());
    CDataBaseOperation* db = CDataBaseOperation::GetInstance();
    if (db->OpenDataBase() != 1 || db->SaveSysParam(_stSysParam{0, 0, 1, 0}) != 1) {
        std::fprintf(stderr, "the platform database could not be made\n");
        return 1;
    }
    std::vector<std::string> photos;
    // Encoded before any run, so that making the JPEGs is not measured. The eight shades run from
    // 0 to 161.
    for (int i = 0; i < 8; ++i) photos.push_back(Photo(i * 23));
    _stDeviceInfo terminal{};
    terminal.hHandle = Terminal();
    terminal.nAccessType = 1;
    CFirstPageInfoControl::GetInstance()->OnDeviceStatus(1, terminal);

    std::printf("home page under passes (%.0f s a run, pictures of %zu bytes)\n", seconds, photos[0].size());
    for (int rate : {50, 200}) {
        Result page{}, plain{};
        {
            // The page lives in its own block: it is gone before the plain view sets its callbacks
            // on the same controller.
            CFirstPageInfoDlg dlg;
            dlg.Create(nullptr);
            dlg.resize(1600, 900);
            dlg.show();
            // Lets background work begun by opening the page end first, so that it does not fall
            // into the measured run.
            plat::WaitWorkers(5000);
            page = Run(rate, seconds, photos);
        }
        {
            PlainView view;
            view.resize(1600, 900);
            view.show();
            plain = Run(rate, seconds, photos);
        }
        // A ratio below 1 means the page spends less UI-thread time than the baseline: 1.5 ms
        // against 3 ms prints 0.50.
        std::printf("%3d passes/s: UI CPU per pass page %.3f ms, baseline %.3f ms, ratio %.2f; "
                    "longest wait of a posted call page %.1f ms, baseline %.1f ms\n",
                    rate, page.cpuPerPassMs, plain.cpuPerPassMs, page.cpuPerPassMs / plain.cpuPerPassMs,
                    page.longestWaitMs, plain.longestWaitMs);
    }
    // Workers are waited for before the database closes, and the temporary folder is removed last,
    // when dir goes out of scope.
    plat::WaitWorkers(5000);
    db->CloseDataBase();
    plat::SetProgramFolder("");
    return 0;
}
