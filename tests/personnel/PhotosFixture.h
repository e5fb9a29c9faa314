#pragma once
// The person editor's photo sources under test: the editor run modally over the platform's databases
// (Photos), made-up and file-backed camera frames, and the pictures every source may bring.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>
#include <thread>
#include <utility>

#include "common/CraftedPictures.h"
#include "common/ProcessUsage.h"
#include "common/QtApp.h"
#include "personnel/CameraPreviewDlg.h"
#include "personnel/Cameras.h"
#include "personnel/IdCardRead.h"
#include "personnel/PersonInfoWndDlg.h"
#include "personnel/core/PictureFile.h"
#include "platform/cv/PersonPictureLimits.h"
#include "records/SnapshotPerson.h"
#include "platform/idcard/ReaderLibraries.h"
#include "tools/picgen/Portrait.h"
#include "tests/personnel/PersonnelFixture.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/PngButton.h"


namespace fs = std::filesystem;

// Named, so that a fixture is one class in every file of its tests.
namespace photostest {
using Dlg = CPersonInfoWndDlg;
constexpr int kStaysOpen = 99;

// A head and shoulders in front of an office wall, as a camera or a card photo shows a person.
inline QImage Portrait(int w, int h, QColor shirt = QColor(40, 70, 120))
{
    QImage img(w, h, QImage::Format_RGB888);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wall(0, 0, 0, h);
    wall.setColorAt(0, QColor(214, 220, 226));
    wall.setColorAt(1, QColor(168, 176, 186));
    p.fillRect(img.rect(), wall);
    const double s = std::min(w / 640.0, h / 480.0) * (double(h) / w > 1 ? 1.6 : 1.0);
    const QPointF c(w / 2.0, h * 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(shirt);
    p.drawEllipse(QPointF(c.x(), h + 60 * s), 210 * s, 190 * s);
    p.setBrush(QColor(40, 30, 28));
    p.drawEllipse(QPointF(c.x(), c.y() - 18 * s), 104 * s, 118 * s);  // hair
    p.setBrush(QColor(226, 188, 160));
    p.drawRect(QRectF(c.x() - 35 * s, c.y() + 80 * s, 70 * s, 70 * s));
    p.drawEllipse(QPointF(c.x(), c.y() + 8 * s), 92 * s, 112 * s);
    p.setBrush(QColor(40, 30, 28));
    p.drawChord(QRectF(c.x() - 96 * s, c.y() - 125 * s, 192 * s, 130 * s), 10 * 16, 160 * 16);  // fringe
    p.setBrush(QColor(50, 40, 40));
    p.drawEllipse(QPointF(c.x() - 35 * s, c.y() + 5 * s), 9 * s, 6 * s);
    p.drawEllipse(QPointF(c.x() + 35 * s, c.y() + 5 * s), 9 * s, 6 * s);
    p.setPen(QPen(QColor(160, 90, 80), 4 * s));
    p.drawArc(QRectF(c.x() - 30 * s, c.y() + 40 * s, 60 * s, 30 * s), 200 * 16, 140 * 16);
    return img;
}

inline cv::Mat ToMat(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

inline std::string Encode(const cv::Mat& m, const char* ext, const std::vector<int>& params = {})
{
    std::vector<uchar> buf;
    EXPECT_TRUE(cv::imencode(ext, m, buf, params));
    return std::string(buf.begin(), buf.end());
}

// A camera frame as the frame sources hand it out.
inline plat::imaging::Image ToFrame(const cv::Mat& bgr)
{
    plat::imaging::Image frame;
    frame.width = bgr.cols, frame.height = bgr.rows;
    frame.bgr.resize(plat::imaging::Image::Bytes(bgr.cols, bgr.rows));
    bgr.copyTo(cv::Mat(bgr.rows, bgr.cols, CV_8UC3, frame.bgr.data()));
    return frame;
}

inline cv::Mat Decode(const std::string& bytes)
{
    return cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data())), cv::IMREAD_COLOR);
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A camera that hands out the frames it was given, then repeats the last one (a live camera) or
// stops (a camera that was unplugged).
struct ListedFrames : personnel::FrameSource {
    ListedFrames(std::vector<cv::Mat> f, bool hold, int* opened) : frames(std::move(f)), holdLast(hold), openedIndex(opened) {}
    bool Open(int index) override
    {
        *openedIndex = index;
        return true;
    }
    bool Read(plat::imaging::Image& frame) override
    {
        if (next >= frames.size() && !(holdLast && !frames.empty())) return false;
        frame = ToFrame(frames[std::min(next++, frames.size() - 1)]);
        return true;
    }
    void Close() override {}
    std::vector<cv::Mat> frames;
    bool holdLast;
    int* openedIndex;
    size_t next = 0;
};

// Image files as a camera, through OpenCV's image-sequence backend ("frame_%03d.png").
struct FileFrames : personnel::FrameSource {
    explicit FileFrames(std::string p) : pattern(std::move(p)) {}
    bool Open(int) override { return capture.open(pattern, cv::CAP_IMAGES) && capture.isOpened(); }
    bool Read(plat::imaging::Image& frame) override
    {
        cv::Mat m;
        if (!capture.read(m) || m.empty()) return false;
        frame = ToFrame(m);
        return true;
    }
    void Close() override { capture.release(); }
    std::string pattern;
    cv::VideoCapture capture;
};

class Photos : public PersonnelFixture {
protected:
    virtual int Terminals() const { return 0; }
    void SetUp() override
    {
        TestApp();
        Start(Terminals());
        personnel::SetCameraEnumerator([] { return std::vector<personnel::CameraDevice>{{0, "Cam A"}, {2, "Cam B"}}; });
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        ui::SetFileDialogResponder({});
        personnel::SetCameraEnumerator(nullptr);
        personnel::SetFrameSourceFactory(nullptr);
        personnel::SetIdCardReader(nullptr);
        plat::SetTimerScale(1);
        ::unsetenv("ORV_IDCARD_SIM");
        PersonnelFixture::TearDown();
    }
    // Runs the editor: message boxes are read and closed, the camera preview is handed to `preview`,
    // and `fill` plays the user's part once the lists are loaded. Returns the editor's end.
    int Run(Dlg& editor, const std::function<void(Dlg&)>& fill,
            const std::function<int(CCameraPreviewDlg&)>& preview = {})
    {
        boxes.clear();
        previews = 0;
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
                boxes.push_back(ToUtf8(box->GetText()));
                if (boxShot) {
                    EXPECT_TRUE(SaveShot(box, std::exchange(boxShot, nullptr)));
                }
                return plat::IDOK;
            }
            if (auto* p = dynamic_cast<CCameraPreviewDlg*>(w)) {
                ++previews;
                return preview ? preview(*p) : int(plat::IDCANCEL);
            }
            EXPECT_TRUE(PumpUntil([&] { return editor.ListsLoaded() && !editor.PictureCheckRunning(); }));
            fill(editor);
            return kStaysOpen;
        });
        return plat::DoModal(&editor);
    }
    static void Press(Dlg& e, int id) { e.OnCommand(id, plat::BN_CLICKED); }
    // The gender radio the window shows chosen as the screen gets it (the window's backing store, not
    // a fresh rendering of its widgets): 0 male, 1 female, -1 neither, 2 both. A chosen radio has a
    // light dot in its middle.
    static int GenderOnScreen(Dlg& e)
    {
        QCoreApplication::processEvents();  // the repaints asked for
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(e.winId()).toImage();
        bool chosen[2];
        for (int g : {0, 1})
            chosen[g] = qGray(screen.pixel(e.Control(g ? Dlg::IDC_FEMALE : Dlg::IDC_MALE)->geometry().center())) > 90;
        return chosen[0] && chosen[1] ? 2 : chosen[0] ? 0 : chosen[1] ? 1 : -1;
    }
    // Until the picture offered last has been checked and taken or refused.
    static void Checked(Dlg& e) { EXPECT_TRUE(PumpUntil([&] { return !e.PictureCheckRunning(); }, 120000)); }
    static void WithPicture(Dlg& e, const std::string& picture)
    {
        _stPersonItem p{};
        p.dwPicSize = int32_t(picture.size());
        e.SetPersonData("", &p, nullptr, picture.data());
    }
    static std::string Status(Dlg& e) { return e.FieldLabel(Dlg::IDC_CAMERA_STATUS)->text().toStdString(); }
    std::vector<std::string> boxes;
    const char* boxShot = nullptr;  // the name of a screenshot of the next box
    int previews = 0;
};

// Pictures every source may bring: a flat picture of 14 800 scans within 512 KB, which asks for far
// more decoding than a face picture may, and a CMYK photo, which terminals do not show.
inline const std::string& ManyScans()
{
    static const std::string jpeg = crafted::FlatProgressive(1024, 768, 3, 14800);
    return jpeg;
}
inline const std::string& CmykPhoto()
{
    static const std::string jpeg = crafted::WrittenPhoto(640, 480, {.space = JCS_CMYK});
    return jpeg;
}
const char* const kTooCostly = "The picture is too costly to decode";
const char* const kNotAPicture = "The picture is not a JPEG, PNG or BMP image";
const char* const kOverTheSize = "Picture over 524 287 bytes (512 KB or more)";

// The components of a JPEG that passes the check, 0 for bytes that do not.
inline int Components(const std::string& jpeg)
{
    plat::imaging::PictureInfo info;
    if (plat::imaging::Check(jpeg, plat::imaging::PersonPictureLimits(), info) != plat::imaging::CheckResult::Whole) return 0;
    return info.components;
}

const std::string kBefore = Encode(ToMat(Portrait(106, 138, QColor(120, 40, 40))), ".jpg");

}  // namespace photostest

using namespace photostest;  // NOLINT: the tests use its names as their own
