// The person editor's live sources.
//  1. Camera preview: frames per second shown by the preview dialog from a 640 x 480 source that
//     never makes it wait, and the longest the UI thread went without running a 10 ms timer meanwhile.
//     Baseline in the same run: the same reads and colour conversions in a plain loop paced like
//     the preview, without a dialog. Goal: at least 15 frames a second, the UI never held up.
//  2. ID-card polling with no reader attached: CPU time per second of an open editor that polls the
//     reader stand-ins once a second. Baseline in the same run: the same editor without reader
//     libraries (nothing polled). Goal: about 0.
// Prints min and median of each over the runs.
// Usage: bench_photo_sources [runs]   (default 5)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <ctime>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "bench/BenchStats.h"
#include "common/EnglishTexts.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/CameraPreviewDlg.h"
#include "personnel/Cameras.h"
#include "personnel/PersonInfoWndDlg.h"
#include "platform/idcard/ReaderLibraries.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Window.h"

namespace {

// 640 x 480 frames with a moving bar, handed out as fast as they are asked for.
struct FastFrames : personnel::FrameSource {
    FastFrames()
    {
        for (int i = 0; i < 30; ++i) {
            cv::Mat m(480, 640, CV_8UC3, cv::Scalar(180, 170, 160));
            cv::rectangle(m, cv::Rect(i * 20, 0, 40, 480), cv::Scalar(60, 90, 200), cv::FILLED);
            plat::imaging::Image frame;
            frame.width = m.cols, frame.height = m.rows;
            frame.bgr.assign(m.data, m.data + plat::imaging::Image::Bytes(m.cols, m.rows));
            frames.push_back(std::move(frame));
        }
    }
    bool Open(int) override { return true; }
    bool Read(plat::imaging::Image& frame) override
    {
        frame = frames[next++ % frames.size()];
        return true;
    }
    void Close() override {}
    std::vector<plat::imaging::Image> frames;
    size_t next = 0;
};

// Runs the event loop for ms milliseconds without spinning.
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Preview for `ms`: frames shown per second and the longest stall of a 10 ms UI timer.
void Preview(int ms, double& fps, double& stallMs)
{
    CCameraPreviewDlg dlg(std::make_unique<FastFrames>(), nullptr);
    plat::SetModalResponder([&](QWidget*) {
        QElapsedTimer t, gap;
        t.start();
        gap.start();
        double worst = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        tick.start(10);
        Idle(ms);
        fps = dlg.FramesShown() * 1000.0 / double(t.elapsed());
        stallMs = worst;
        return plat::IDCANCEL;
    });
    plat::DoModal(&dlg);
    plat::SetModalResponder({});
}

// The same reads and conversions, paced the same way, on a plain thread.
double PlainLoop(int ms)
{
    FastFrames source;
    QElapsedTimer t;
    t.start();
    int frames = 0;
    auto due = std::chrono::steady_clock::now();
    while (t.elapsed() < ms) {
        plat::imaging::Image frame;
        source.Read(frame);
        QImage image = QImage(frame.bgr.data(), frame.width, frame.height, frame.width * 3, QImage::Format_BGR888)
                           .convertToFormat(QImage::Format_RGB888);
        frames += image.isNull() ? 0 : 1;
        due += std::chrono::milliseconds(CCameraPreviewDlg::kMinFrameMs);
        std::this_thread::sleep_until(due);
    }
    return frames * 1000.0 / double(t.elapsed());
}

// CPU milliseconds per second of an open editor over `ms`.
double EditorCpu(int ms)
{
    CPersonInfoWndDlg editor(CPersonInfoWndDlg::MODE_ADD_STAFF);
    double perSecond = 0;
    plat::SetModalResponder([&](QWidget*) {
        Idle(300);  // the opening's own work
        const double start = CpuMs();
        QElapsedTimer t;
        t.start();
        Idle(ms);
        perSecond = (CpuMs() - start) * 1000.0 / double(t.elapsed());
        return plat::IDCANCEL;
    });
    plat::DoModal(&editor);
    plat::SetModalResponder({});
    return perSecond;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("ORV_IDCARD_SIM");  // no reader attached
    TestApp();
    const std::string bin = (QCoreApplication::applicationDirPath() + "/../bin").toStdString();
    if (!std::getenv("ORV_BIN_DIR")) setenv("ORV_BIN_DIR", bin.c_str(), 1);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    COrvantisMngPlateformControl control;
    if (control.Init() != 1) return 1;
    UseEnglishTexts();
    plat::SetProgramFolder(dir.Path());
    personnel::SetCameraEnumerator([] { return std::vector<personnel::CameraDevice>{}; });

    bench::Series previewFps, plainFps, stall;
    for (int i = 0; i < runs; ++i) {
        double fps = 0, worst = 0;
        Preview(2000, fps, worst);
        previewFps.ms.push_back(fps);
        stall.ms.push_back(worst);
        plainFps.ms.push_back(PlainLoop(2000));
    }
    std::printf("camera preview, 640 x 480 source, %d runs of 2 s\n", runs);
    std::printf("baseline: the same reads and conversions paced alike in a plain loop\n");
    std::printf("%-28s min %6.1f median %6.1f fps | baseline min %6.1f median %6.1f fps | ratio %.2f | goal >= 15 fps\n",
                "preview frames", previewFps.Min(), previewFps.Median(), plainFps.Min(), plainFps.Median(),
                previewFps.Median() / plainFps.Median());
    std::printf("%-28s min %6.1f median %6.1f ms (a 10 ms timer's longest gap)\n", "UI thread while previewing", stall.Min(),
                stall.Median());
    bench::Verdict("photo sources: camera preview",
                   bench::Text("%.1f fps (median), %.2fx the plain loop", previewFps.Median(),
                               previewFps.Median() / plainFps.Median()),
                   ">= 15 fps", previewFps.Median() >= 15);

    bench::Series polling, quiet;
    idcard::SetReaderFolders({dir.Path()});  // the editor looks where the libraries come and go
    for (int i = 0; i < runs; ++i) {
        for (const char* name : {"SDTAPI.DLL", "termb.dll", "HXReadIDCardAPI.dll", "DLL_File.dll"})
            std::filesystem::copy_file(std::filesystem::path(std::getenv("ORV_BIN_DIR")) / idcard::LibraryFileName(name),
                                       dir.File(idcard::LibraryFileName(name)),
                                       std::filesystem::copy_options::overwrite_existing);
        polling.ms.push_back(EditorCpu(5000));
        for (const char* name : {"SDTAPI.DLL", "termb.dll", "HXReadIDCardAPI.dll", "DLL_File.dll"})
            std::filesystem::remove(dir.File(idcard::LibraryFileName(name)));
        quiet.ms.push_back(EditorCpu(5000));
    }
    std::printf("ID-card polling, reader kind 0, no reader attached, %d runs of 5 s\n", runs);
    std::printf("baseline: the same editor without reader libraries (nothing polled)\n");
    std::printf("%-28s min %6.2f median %6.2f CPU ms/s | baseline min %6.2f median %6.2f CPU ms/s | difference %.2f ms/s\n",
                "editor open, polling", polling.Min(), polling.Median(), quiet.Min(), quiet.Median(),
                polling.Median() - quiet.Median());
    control.SetClosing(true);
    control.Close();
    return 0;
}
