// The person editor's photo sources, run modally over the platform's databases: the camera (frames
// from made-up sources and from image files through OpenCV, since this machine has no camera), the
// picture file upload, and the ID card read through our reader stand-ins from a simulated reader
// folder, call for call. Screenshots of the camera preview and of the editor filled from a card.
// The person records are packed: a field checked is copied first (+p.dwField), since the checks bind
// references, which a packed field cannot take.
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

namespace {
using Dlg = CPersonInfoWndDlg;
constexpr int kStaysOpen = 99;

// A head and shoulders in front of an office wall, as a camera or a card photo shows a person.
QImage Portrait(int w, int h, QColor shirt = QColor(40, 70, 120))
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

cv::Mat ToMat(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

std::string Encode(const cv::Mat& m, const char* ext, const std::vector<int>& params = {})
{
    std::vector<uchar> buf;
    EXPECT_TRUE(cv::imencode(ext, m, buf, params));
    return std::string(buf.begin(), buf.end());
}

// A camera frame as the frame sources hand it out.
plat::imaging::Image ToFrame(const cv::Mat& bgr)
{
    plat::imaging::Image frame;
    frame.width = bgr.cols, frame.height = bgr.rows;
    frame.bgr.resize(plat::imaging::Image::Bytes(bgr.cols, bgr.rows));
    bgr.copyTo(cv::Mat(bgr.rows, bgr.cols, CV_8UC3, frame.bgr.data()));
    return frame;
}

cv::Mat Decode(const std::string& bytes)
{
    return cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data())), cv::IMREAD_COLOR);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> Listing(const std::string& folder)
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
const std::string& ManyScans()
{
    static const std::string jpeg = crafted::FlatProgressive(1024, 768, 3, 14800);
    return jpeg;
}
const std::string& CmykPhoto()
{
    static const std::string jpeg = crafted::WrittenPhoto(640, 480, {.space = JCS_CMYK});
    return jpeg;
}
const char* const kTooCostly = "The picture is too costly to decode";
const char* const kNotAPicture = "The picture is not a JPEG, PNG or BMP image";
const char* const kOverTheSize = "Picture over 524 287 bytes (512 KB or more)";

// The components of a JPEG that passes the check, 0 for bytes that do not.
int Components(const std::string& jpeg)
{
    plat::imaging::PictureInfo info;
    if (plat::imaging::Check(jpeg, plat::imaging::PersonPictureLimits(), info) != plat::imaging::CheckResult::Whole) return 0;
    return info.components;
}

const std::string kBefore = Encode(ToMat(Portrait(106, 138, QColor(120, 40, 40))), ".jpg");

}  // namespace

// The program's stop ends the camera preview's worker while its pop-up is open and the camera sends
// frames without end: the close waits for no camera.
TEST_F(Photos, TheProgramsStopEndsTheCameraPreviewsWorker)
{
    const cv::Mat face = ToMat(Portrait(640, 480));
    int opened = -1;
    personnel::SetFrameSourceFactory(
        [&] { return std::make_unique<ListedFrames>(std::vector<cv::Mat>{face}, true, &opened); });
    const auto previewRuns = [] {
        const std::vector<std::string> names = plat::LiveWorkerNames();
        return std::find(names.begin(), names.end(), "camera preview") != names.end();
    };
    Dlg editor(Dlg::MODE_ADD_STAFF);
    bool ended = false;
    Run(
        editor,
        [&](Dlg& e) {
            Press(e, Dlg::IDC_RETAKE);
            Press(e, Dlg::IDC_LIVE_IMAGE);
        },
        [&](CCameraPreviewDlg& p) {
            EXPECT_TRUE(PumpUntil([&] { return p.FramesShown() >= 2 && previewRuns(); }));
            plat::RequestStop();
            ended = PumpUntil([&] { return !previewRuns(); });
            plat::ResetStopForTests();
            return int(plat::IDCANCEL);
        });
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(ended) << "the preview's worker ended at the stop, its pop-up open";
}

TEST_F(Photos, CameraCaptureTakesTheFrameShownAndFailsInTheStatusText)
{
    const cv::Mat face = ToMat(Portrait(640, 480));
    cv::Mat noise(3000, 4000, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
    TempDir files;
    for (int i = 0; i < 3; ++i) cv::imwrite(files.File("frame_00" + std::to_string(i) + ".png"), face);

    enum Outcome { Taken, Kept, Failed };
    struct Case {
        const char* what;
        int pick;  // camera list position, -1 none
        std::function<std::unique_ptr<personnel::FrameSource>(int*)> source;
        int key;  // 0: none, wait for the frames to stop
        Outcome outcome;
        int device = -1;      // the index the camera was opened with
        QSize size{640, 480};  // of the picture taken
    } cases[] = {
        {"the second camera, a live camera and Enter", 1,
         [&](int* opened) { return std::make_unique<ListedFrames>(std::vector<cv::Mat>(5, face), true, opened); }, Qt::Key_Return,
         Taken, 2},
        {"no camera chosen opens the first", -1,
         [&](int* opened) { return std::make_unique<ListedFrames>(std::vector<cv::Mat>{face}, true, opened); }, Qt::Key_Escape,
         Kept, 0},
        {"three frames from files, then none", 0,
         [&](int*) { return std::make_unique<FileFrames>(files.File("frame_%03d.png")); }, 0, Failed},
        {"a 4000 x 3000 frame of noise", 0,
         [&](int* opened) { return std::make_unique<ListedFrames>(std::vector<cv::Mat>{noise}, true, opened); }, Qt::Key_Return,
         Taken, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir.File(personnel::kCameraPictureFile));
        int opened = -1;
        personnel::SetFrameSourceFactory([&] { return c.source(&opened); });
        Dlg editor(Dlg::MODE_ADD_STAFF);
        WithPicture(editor, kBefore);
        bool shown = false;
        Run(
            editor,
            [&](Dlg& e) {
                Press(e, Dlg::IDC_RETAKE);
                if (c.pick >= 0) e.Combo(Dlg::IDC_CAMERA)->SetCurSel(c.pick);
                Press(e, Dlg::IDC_LIVE_IMAGE);
                Checked(e);
                shown = e.PictureWindow()->isVisible();
            },
            [&](CCameraPreviewDlg& p) {
                if (c.key == 0) {
                    EXPECT_TRUE(PumpUntil([&] { return p.Failed(); }));
                    EXPECT_EQ(p.FramesShown() >= 1, true);
                    return int(plat::IDCANCEL);
                }
                EXPECT_TRUE(PumpUntil([&] { return p.FramesShown() >= 2; }));
                EXPECT_EQ(p.Shown().size(), QSize(c.size.isEmpty() ? QSize(4000, 3000) : c.size));
                QTest::keyClick(&p, Qt::Key(c.key));
                return kStaysOpen;
            });
        EXPECT_EQ(previews, 1);
        if (c.device >= 0) {
            EXPECT_EQ(opened, c.device);
        }
        const std::string file = ReadAll(dir.File(personnel::kCameraPictureFile));
        if (c.outcome == Taken) {
            EXPECT_TRUE(shown);
            EXPECT_EQ(Status(editor), "");
            ASSERT_TRUE(personnel::PictureSizeValid(editor.Person().dwPicSize)) << +editor.Person().dwPicSize;
            EXPECT_EQ(+editor.Person().dwPicSize, int(file.size()));
            EXPECT_TRUE(editor.Picture() == file);
            const cv::Mat taken = Decode(file);
            ASSERT_FALSE(taken.empty());
            if (!c.size.isEmpty()) {
                EXPECT_EQ(QSize(taken.cols, taken.rows), c.size);
            } else {  // a frame too large for one picture is made smaller, never dropped
                EXPECT_NEAR(double(taken.cols) / taken.rows, 4.0 / 3.0, 0.01);
            }
        } else {
            EXPECT_FALSE(fs::exists(dir.File(personnel::kCameraPictureFile)));
            EXPECT_TRUE(editor.Picture() == kBefore);
            EXPECT_EQ(Status(editor), c.outcome == Failed ? "Cannot open camera" : "");
        }
    }

    // No camera to open: the status text at once, no preview, the picture kept. The default camera
    // of V4L2 is asked for a node that does not exist.
    personnel::SetFrameSourceFactory(nullptr);
    personnel::SetCameraEnumerator([] { return std::vector<personnel::CameraDevice>{{63, "Unplugged"}}; });
    Dlg editor(Dlg::MODE_ADD_STAFF);
    WithPicture(editor, kBefore);
    QElapsedTimer t;
    Run(editor, [&](Dlg& e) {
        t.start();
        Press(e, Dlg::IDC_LIVE_IMAGE);
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_EQ(Status(e), "Cannot open camera");
        EXPECT_TRUE(SaveShot(&e, "personnel-editor-no-camera"));
        Press(e, Dlg::IDC_OK);
        EXPECT_EQ(boxes, std::vector<std::string>{"Enter a name of at most 31 letters or 10 Chinese characters"});
    });
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(editor.Picture() == kBefore);
}

TEST_F(Photos, UploadTakesPicturesInMemoryAndNeverWritesBesideTheFile)
{
    TempDir uploads, elsewhere;
    const cv::Mat face = ToMat(Portrait(200, 240));
    const std::string png = Encode(face, ".png");
    const std::string jpeg = Encode(face, ".jpg");
    std::string large = jpeg, exact = jpeg, largest = jpeg;
    large.resize(600 * 1024, '\0');
    exact.resize(512 * 1024, '\0');      // 524 288 bytes: one more than a picture may have
    largest.resize(512 * 1024 - 1, '\0');  // the bytes after its end are left out
    const QString twentyChinese = QString::fromUtf8("一二三四五六七八九十一二三四五六七八九十");

    struct Case {
        const char* what;
        std::string file;  // UTF-8; empty: the dialog is cancelled
        std::string bytes;
        std::vector<std::string> boxes;  // after the upload and OK
        std::string name;                // the name box after the upload (UTF-8)
        std::function<void(const std::string& picture)> check = {};
        // a FIFO, a link to a file of these bytes or to a FIFO, a file gone once picked
        enum { kFile, kFifo, kLink, kLinkToFifo, kGone } kind = kFile;
        const char* shot = nullptr;  // a screenshot of its first box
    } cases[] = {
        {"a png is converted to JPEG", "Zhang San.png", png, {}, "Zhang San",
         [&](const std::string& p) {
             EXPECT_EQ(p.substr(0, 2), "\xFF\xD8");
             const cv::Mat m = Decode(p);
             EXPECT_EQ(m.cols, 200);
             EXPECT_EQ(m.rows, 240);
         }},
        {"a png in capitals is converted too", "x.PNG", png, {}, "x",
         [&](const std::string& p) { EXPECT_EQ(p.substr(0, 2), "\xFF\xD8"); }},
        {"600 KB", "big.jpg", large, {kOverTheSize, "A photo is needed"}, ""},
        {"512 KB", "exact.jpg", exact, {kOverTheSize, "A photo is needed"}, "", {}, Case::kFile, "personnel-editor-picture-over-size"},
        {"one byte under 512 KB", "largest.jpg", largest, {}, "largest", [&](const std::string& p) { EXPECT_TRUE(p == jpeg); }},
        {"a file gone once picked", "gone.jpg", "", {"No such picture file, or it cannot be opened", "A photo is needed"}, "", {},
         Case::kGone},
        {"no dot keeps the name", "portrait", jpeg, {}, "Kept", [&](const std::string& p) { EXPECT_TRUE(p == jpeg); }},
        {"a name of 40 bytes", twentyChinese.toStdString() + ".jpg", jpeg,
         {"Enter a name of at most 31 letters or 10 Chinese characters"}, twentyChinese.toStdString()},
        {"a corrupt png", "broken.png", png.substr(0, 40) + std::string(200, 'x'), {kNotAPicture, "A photo is needed"}, ""},
        {"a file that is no picture", "notes.txt", "Zhang San, 1985", {kNotAPicture, "A photo is needed"}, ""},
        {"cancelled", "", "", {}, "Kept", [&](const std::string& p) { EXPECT_TRUE(p == kBefore); }},
        // Never waited for; a link the operator picked is followed to a regular file only.
        {"a FIFO", "pipe.jpg", "", {"The picture cannot be read", "A photo is needed"}, "", {}, Case::kFifo},
        {"a link to a picture", "link.jpg", jpeg, {}, "link", [&](const std::string& p) { EXPECT_TRUE(p == jpeg); }, Case::kLink},
        {"a link to a FIFO", "piped.jpg", "", {"The picture cannot be read", "A photo is needed"}, "", {}, Case::kLinkToFifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path;
        if (c.kind == Case::kFifo) {
            path = uploads.File(c.file);
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (c.kind == Case::kLink) {
            path = uploads.File(c.file);
            ASSERT_EQ(::symlink(elsewhere.Write("target.jpg", c.bytes).c_str(), path.c_str()), 0);
        } else if (c.kind == Case::kLinkToFifo) {
            path = uploads.File(c.file);
            ASSERT_EQ(::mkfifo(elsewhere.File("fifo").c_str(), 0600), 0);
            ASSERT_EQ(::symlink(elsewhere.File("fifo").c_str(), path.c_str()), 0);
        } else if (c.kind == Case::kGone) {
            path = uploads.File(c.file);
        } else if (!c.file.empty()) {
            path = uploads.Write(c.file, c.bytes);
        }
        // The user's folder is read-only and holds a JPEG of the png's name already.
        uploads.Write("Zhang San.jpg", "keep");
        ::chmod(uploads.Path().c_str(), 0555);
        const std::vector<std::string> before = Listing(uploads.Path());
        ui::FileDialogRequest asked;
        ui::SetFileDialogResponder([&](const ui::FileDialogRequest& r) {
            asked = r;
            return path;
        });
        Dlg editor(Dlg::MODE_ADD_STAFF);
        if (c.file.empty()) WithPicture(editor, kBefore);
        boxShot = c.shot;
        const int end = Run(editor, [&](Dlg& e) {
            e.SetText(Dlg::IDC_NAME, "Kept");
            Press(e, Dlg::IDC_UPLOAD_IMAGE);
            Checked(e);
            EXPECT_EQ(ToUtf8(e.Text(Dlg::IDC_NAME)), c.name);
            // Retake shows the sources again and keeps the picture taken.
            if (editor.Person().dwPicSize > 0) Press(e, Dlg::IDC_RETAKE);
            Press(e, Dlg::IDC_OK);
        });
        ::chmod(uploads.Path().c_str(), 0755);
        EXPECT_TRUE(asked.filter.contains("*.jpg") && asked.filter.contains("*.png") && asked.filter.contains("*.bmp"));
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(end, c.check ? plat::IDOK : kStaysOpen);
        if (c.check) c.check(editor.Picture());
        EXPECT_EQ(Listing(uploads.Path()), before);
        EXPECT_EQ(ReadAll(uploads.File("Zhang San.jpg")), "keep");
        if (!path.empty()) fs::remove(path);
    }
}

// A picture file and an ID card's photo are checked and converted before the editor holds them: a
// CMYK photo is held as the colour JPEG made of it, and one of 14 800 scans is refused in words, leaves
// no picture and keeps OK from saving; a card left on the reader with such a photo is told once.
TEST_F(Photos, FileAndCardPicturesAreCheckedAndConvertedBeforeTheyAreHeld)
{
    TempDir files;
    enum Source { File, Card };
    struct Case {
        const char* what;
        Source source;
        std::string picture;
        bool taken;
    } cases[] = {
        {"a CMYK file", File, CmykPhoto(), true},
        {"a file of 14 800 scans", File, ManyScans(), false},
        {"a card with a CMYK photo", Card, CmykPhoto(), true},
        {"a card whose photo has 14 800 scans", Card, ManyScans(), false},
    };
    plat::SetTimerScale(1000);  // no card tick comes by itself: the test gives each one
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files.Write("photo.jpg", c.picture);
        ui::SetFileDialogResponder([&](const ui::FileDialogRequest&) { return path; });
        personnel::IdCardData card;
        card.name = "Card Holder";
        card.idNumber = "110101199001010011";
        card.photo = c.picture;
        personnel::SetIdCardReader([card](int) { return std::optional<personnel::IdCardData>(card); });
        Dlg editor(Dlg::MODE_ADD_STAFF);
        Run(editor, [&](Dlg& e) {
            if (c.source == File) {
                Press(e, Dlg::IDC_UPLOAD_IMAGE);
            } else {
                e.OnTimer(Dlg::TIMER_ID_CARD);
            }
            EXPECT_TRUE(PumpUntil([&] { return !e.CardReadRunning(); }));
            Checked(e);
            EXPECT_EQ(e.PictureWindow()->isVisible(), c.taken);
            if (c.taken) {
                EXPECT_EQ(Components(editor.Picture()), 3) << "made a colour JPEG";
                EXPECT_EQ(QSize(Decode(editor.Picture()).cols, Decode(editor.Picture()).rows), QSize(640, 480));
                return;
            }
            EXPECT_EQ(boxes, std::vector<std::string>{kTooCostly});
            EXPECT_EQ(+e.Person().dwPicSize, 0);
            if (c.source == Card) {  // read again a second later: nothing more is said
                e.OnTimer(Dlg::TIMER_ID_CARD);
                EXPECT_TRUE(PumpUntil([&] { return !e.CardReadRunning(); }));
                Checked(e);
                e.SetText(Dlg::IDC_NAME, "Card Holder");
            } else {
                e.SetText(Dlg::IDC_NAME, "File");
            }
            Press(e, Dlg::IDC_OK);
            EXPECT_EQ(boxes, (std::vector<std::string>{kTooCostly, "A photo is needed"}));
            EXPECT_TRUE(e.isVisible());
            Press(e, Dlg::IDC_CANCEL);
        });
        personnel::SetIdCardReader(nullptr);
        EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    }
}

// The editor never waits for a picture's check: a file picked while four pictures that each need
// more than the checks' whole memory budget are being checked (each runs alone, and the rest wait in
// turn) leaves the window answering, its timers firing while they still run, and the picture is
// shown once its own check has ended. OK meanwhile says so; a check that ends after the editor was
// cancelled is dropped.
TEST_F(Photos, APicturePickedBehindLargeChecksLeavesTheEditorAnswering)
{
    // 4:4:4 progressive at 4 096 x 4 096: 96 MB of coefficients kept whole in each check.
    const std::string large = crafted::WrittenPhoto(4096, 4096, {.progressive = true, .fullColour = true});
    const std::string face = Encode(ToMat(Portrait(640, 480)), ".jpg");
    TempDir files;
    const std::string path = files.Write("Zhang San.jpg", face);
    ui::SetFileDialogResponder([&](const ui::FileDialogRequest&) { return path; });

    std::atomic<int> started{0}, ended{0};
    std::vector<std::thread> checks;
    // Four large checks, one of which is known to hold its memory (the process has grown by most of
    // it) before the editor's picture is picked.
    const auto startLarge = [&] {
        started = 0, ended = 0;
        const long long before = usage::ProcFigure("/proc/self/status", "VmRSS:");
        for (int i = 0; i < 4; ++i)
            checks.emplace_back([&] {
                ++started;
                plat::imaging::PictureInfo info;
                EXPECT_EQ(plat::imaging::Check(large, plat::imaging::PersonPictureLimits(), info),
                          plat::imaging::CheckResult::Whole);
                ++ended;
            });
        ASSERT_TRUE(PumpUntil([&] {
            return ended > 0 || (started == 4 && usage::ProcFigure("/proc/self/status", "VmRSS:") - before > (64 << 10));
        }, 60000));
    };
    const auto joinLarge = [&] {
        for (std::thread& t : checks) t.join();
        checks.clear();
    };
    int ticks = 0, ticksWhileLarge = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ended < 4) ++ticksWhileLarge;
    });

    {
        Dlg editor(Dlg::MODE_ADD_STAFF);
        Run(editor, [&](Dlg& e) {
            startLarge();
            timer.start();
            Press(e, Dlg::IDC_UPLOAD_IMAGE);
            EXPECT_TRUE(PumpUntil([&] { return ticks > 0; }));
            EXPECT_GT(ticksWhileLarge, 0) << "the window answered while the large checks ran";
            if (ended < 4) {
                Press(e, Dlg::IDC_OK);
                EXPECT_EQ(boxes, std::vector<std::string>{"The picture is still being checked, try again in a moment"});
                EXPECT_TRUE(e.isVisible());
            }
            boxes.clear();
            Checked(e);
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(e.PictureWindow()->isVisible());
            EXPECT_TRUE(e.Picture() == face);
            EXPECT_EQ(ToUtf8(e.Text(Dlg::IDC_NAME)), "Zhang San");
            Press(e, Dlg::IDC_OK);
        });
        timer.stop();
        joinLarge();
        EXPECT_TRUE(editor.Picture() == face);
    }

    // Picked and cancelled: the check that ends afterwards changes nothing and says nothing.
    Dlg editor(Dlg::MODE_ADD_STAFF);
    EXPECT_EQ(Run(editor, [&](Dlg& e) {
        startLarge();
        Press(e, Dlg::IDC_UPLOAD_IMAGE);
        Press(e, Dlg::IDC_CANCEL);
    }), plat::IDCANCEL);
    joinLarge();
    EXPECT_TRUE(plat::WaitWorkers(60000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(+editor.Person().dwPicSize, 0);
    EXPECT_FALSE(editor.PictureWindow()->isVisible());
}

// ---- picture files -------------------------------------------------------------------------------

namespace {

std::string QtEncoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

// A phone photo saved within 512 KB: 12 megapixels progressive as many phones and editors save it,
// 16 megapixels baseline as cameras save it.
std::string PhonePhoto(int width, int height, bool progressive)
{
    const cv::Mat photo = ToMat(Portrait(width, height));
    std::string jpeg;
    for (int quality = 90; quality > 10; quality -= 10) {
        jpeg = Encode(photo, ".jpg", {cv::IMWRITE_JPEG_QUALITY, quality, cv::IMWRITE_JPEG_PROGRESSIVE, progressive});
        if (personnel::PictureSizeValid(static_cast<long long>(jpeg.size()))) break;
    }
    return jpeg;
}

}  // namespace

// Every picture taken from a file: only a whole picture is taken (every byte of its data decodes), its
// declared size is held to what a face picture needs before it is decoded, and a PNG or a JPEG of inks
// (CMYK, YCCK) becomes a colour JPEG whatever its name. Honest pictures of every source pass: picgen's
// face as JPEG, PNG and BMP, a camera frame, an ID card's BMP, large phone photos (a progressive one
// with its colour at every pixel too), a JPEG whose writer left out its end marker (or half of it),
// which is taken with the marker the check read in its place, as every decoder then reads it.
TEST(PictureFiles, OnlyWholePicturesAreTakenAndAPngBecomesAJpeg)
{
    TempDir files, elsewhere;
    const QImage face = picgen::Portrait();
    const std::string faceJpg = QtEncoded(face, "JPG"), facePng = QtEncoded(face, "PNG");
    // 6 300 x 6 300 pixels (39.7 million, under the 40 million taken before) in 13 KB.
    const std::string bomb = Encode(cv::Mat::zeros(6300, 6300, CV_8UC1), ".png", {cv::IMWRITE_PNG_BILEVEL, 1});
    ASSERT_LT(bomb.size(), 20000u);
    const std::string lost = faceJpg.substr(0, faceJpg.size() / 2) + faceJpg.substr(faceJpg.size() / 2 + 64);

    enum Outcome { Unchanged, Ended, Jpeg, Refused };  // Ended: with the end marker the check read in its place
    struct Case {
        const char* what;
        std::string file, bytes;
        Outcome outcome;
        QSize size = {};  // of a picture taken
        enum { kFile, kLink, kLinkToFifo } kind = kFile;
    } cases[] = {
        {"picgen's face as JPEG", "face.jpg", faceJpg, Unchanged, {240, 320}},
        {"picgen's face as PNG", "face.png", facePng, Jpeg, {240, 320}},
        {"picgen's face as BMP", "face.bmp", QtEncoded(face, "BMP"), Unchanged, {240, 320}},
        {"a PNG named .jpg", "face2.jpg", facePng, Jpeg, {240, 320}},
        {"a PNG named .PNG", "face3.PNG", facePng, Jpeg, {240, 320}},
        {"a camera frame", "Picture_0.jpg", Encode(ToMat(Portrait(640, 480)), ".jpg"), Unchanged, {640, 480}},
        {"an ID card's photo", "zp.bmp", Encode(ToMat(Portrait(102, 126)), ".bmp"), Unchanged, {102, 126}},
        {"a 12-megapixel phone photo", "phone.jpg", PhonePhoto(4032, 3024, true), Unchanged, {4032, 3024}},
        {"a 16-megapixel phone photo", "phone16.jpg", PhonePhoto(4608, 3456, false), Unchanged, {4608, 3456}},
        {"a 12-megapixel progressive photo in full colour", "full.jpg",
         crafted::WrittenPhoto(4096, 3072, {.progressive = true, .fullColour = true}), Unchanged, {4096, 3072}},
        {"a CMYK photo", "cmyk.jpg", crafted::WrittenPhoto(640, 480, {.space = JCS_CMYK}), Jpeg, {640, 480}},
        {"a YCCK photo", "ycck.jpg", crafted::WrittenPhoto(640, 480, {.progressive = true, .space = JCS_YCCK}), Jpeg, {640, 480}},
        {"a JPEG without its end marker", "end.jpg", faceJpg.substr(0, faceJpg.size() - 2), Ended, {240, 320}},
        {"a JPEG with half its end marker", "halfend.jpg", faceJpg.substr(0, faceJpg.size() - 1), Ended, {240, 320}},
        {"half a JPEG", "half.jpg", faceJpg.substr(0, faceJpg.size() / 2), Refused},
        {"a JPEG that lost 64 bytes of its middle", "lost.jpg", lost, Refused},
        {"half a PNG", "half.png", facePng.substr(0, facePng.size() / 2), Refused},
        {"a PNG without its end chunk", "end.png", facePng.substr(0, facePng.size() - 12), Refused},
        {"a bomb named .jpg", "bomb.jpg", bomb, Refused},
        {"a bomb named .png", "bomb.png", bomb, Refused},
        // A file the operator picks may be a link; what it leads to must be a regular file.
        {"a link to a picture", "link.jpg", faceJpg, Unchanged, {240, 320}, Case::kLink},
        {"a link to a FIFO", "fifo.jpg", "", Refused, {}, Case::kLinkToFifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files.File(c.file);
        if (c.kind == Case::kFile) {
            files.Write(c.file, c.bytes);
        } else if (c.kind == Case::kLink) {
            ASSERT_EQ(::symlink(elsewhere.Write(c.file, c.bytes).c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(::mkfifo(elsewhere.File(c.file).c_str(), 0600), 0);
            ASSERT_EQ(::symlink(elsewhere.File(c.file).c_str(), path.c_str()), 0);
        }
        std::string picture = "left";
        const personnel::PictureRead read = personnel::ReadPictureFile(path, plat::Links::Followed, picture);
        if (c.outcome == Refused) {
            EXPECT_EQ(read, personnel::PictureRead::Unreadable);
            EXPECT_EQ(picture, "");
            continue;
        }
        ASSERT_EQ(read, personnel::PictureRead::Ok);
        if (c.outcome == Unchanged) {
            EXPECT_TRUE(picture == c.bytes);
        } else if (c.outcome == Ended) {
            EXPECT_TRUE(picture == c.bytes + "\xFF\xD9");
            plat::imaging::PictureInfo info;
            EXPECT_EQ(plat::imaging::Check(picture, {personnel::kMaxPicturePixels, personnel::kMaxJpegPixels}, info),
                      plat::imaging::CheckResult::Whole);
            EXPECT_FALSE(info.endAdded);
        } else {  // made a colour JPEG
            EXPECT_EQ(picture.substr(0, 3), "\xFF\xD8\xFF");
            plat::imaging::PictureInfo info;
            EXPECT_EQ(plat::imaging::Check(picture, {personnel::kMaxPicturePixels, personnel::kMaxJpegPixels}, info),
                      plat::imaging::CheckResult::Whole);
            EXPECT_EQ(info.components, 3);
        }
        const cv::Mat taken = Decode(picture);
        EXPECT_EQ(QSize(taken.cols, taken.rows), c.size);
    }
}

// Pictures made to cost a reader memory (tests/common/CraftedPictures.h) cost no more than the
// coefficients a progressive JPEG may keep on the path every picture file takes (the editor's upload,
// platform-data, the import): a PNG's sixty texts of 7.9 MB each and its profile of 7.9 MB are read
// over, JPEGs that ask for 75 to 250 MB (ten components, a progressive 4 096 x 3 072 frame without its
// data) are refused before it is spent, and ones whose scans go over their 19 and 72 MB of
// coefficients 34 times are refused after 16.
TEST(PictureFiles, PicturesMadeToCostMemoryCostNoMoreThanTheirCheckMayKeep)
{
    TempDir files;
    const std::string png = QtEncoded(picgen::Portrait(), "PNG"), end = "\xFF\xD9";
    const struct {
        const char* what;
        std::string bytes;
        bool taken;
    } cases[] = {
        {"sixty texts of 7.9 MB", crafted::WithChunks(png, crafted::TextChunks(60, 7'900'000)), true},
        {"a profile of 7.9 MB", crafted::WithChunks(png, crafted::ProfileChunk(7'900'000)), true},
        {"ten components", crafted::ProgressiveHeader(4096, 3072, 10) + end, false},
        {"a progressive frame without data", crafted::ProgressiveHeader(4096, 3072, 3) + end, false},
        {"99 scans of 4 096 x 3 072", crafted::FlatProgressive(4096, 3072, 3, 98), false},
        {"99 scans of 2 048 x 1 536", crafted::FlatProgressive(2048, 1536, 3, 98), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files.Write("crafted", c.bytes);
        std::string picture;
        personnel::PictureRead read = personnel::PictureRead::Unreadable;
        const auto readIt = [&] { read = personnel::ReadPictureFile(path, plat::Links::Followed, picture); };
        EXPECT_LT(usage::PeakGrowthMb(readIt), (plat::imaging::JpegCoefficientBytes(personnel::kMaxJpegPixels) >> 20) + 8);
        EXPECT_EQ(read == personnel::PictureRead::Ok, c.taken);
    }
}

// A file over its limit is refused by its size before it is read, but for the first bytes that tell a
// PNG: a JPEG or a BMP over 512 KB, a PNG over 8 MB (16 times what the JPEG it becomes may have).
TEST(PictureFiles, FilesOverTheirLimitAreRefusedUnread)
{
    TempDir files;
    const QImage face = picgen::Portrait();
    const struct {
        const char* file;
        std::string start;
        uintmax_t size;
    } cases[] = {
        {"big.jpg", QtEncoded(face, "JPG"), 20u << 20},
        {"big.bmp", QtEncoded(face, "BMP"), 600u << 10},
        {"big.png", QtEncoded(face, "PNG"), 9u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = files.Write(c.file, c.start);
        fs::resize_file(path, c.size);  // the rest a hole
        std::string picture;
        personnel::PictureRead read = personnel::PictureRead::Ok;
        EXPECT_LT(usage::BytesRead([&] { read = personnel::ReadPictureFile(path, plat::Links::Followed, picture); }), 4096);
        EXPECT_EQ(read, personnel::PictureRead::TooLarge);
    }
}

// ---- ID cards ------------------------------------------------------------------------------------

namespace {

const char* const kLibraries[] = {"SDTAPI.DLL", "termb.dll", "HXReadIDCardAPI.dll", "DLL_File.dll"};

class IdCards : public Photos {
protected:
    // The reader stand-ins in the program folder, where the editor is made to look for them (termb
    // from `termbFolder` when given; a library once loaded stays known by its path, so each build of
    // it goes to a folder of its own), the reader kind in the settings and the simulated reader
    // attached.
    void Readers(int kind, const char* termbFolder = nullptr)
    {
        const fs::path bin = std::getenv("ORV_BIN_DIR");
        for (const char* name : kLibraries) {
            const fs::path from = (termbFolder && std::string(name) == "termb.dll" ? fs::path(termbFolder) : bin) /
                                  idcard::LibraryFileName(name);
            fs::copy_file(from, plat::ProgramPath(idcard::LibraryFileName(name)), fs::copy_options::overwrite_existing);
        }
        idcard::SetReaderFolders({plat::ProgramFolder()});
        SetKind(kind);
        ::setenv("ORV_IDCARD_SIM", reader.Path().c_str(), 1);
    }
    void SetKind(int kind)
    {
        _stSysParam param{};
        Db()->QuerySysParam(param);
        param.dwIDCardReader = kind;
        ASSERT_EQ(Db()->SaveSysParam(param), 1);
    }
    void LayCard(const std::string& fields) { LayCard(fields, Photo()); }
    void LayCard(const std::string& fields, const std::string& photo)
    {
        reader.Write("face.bmp", photo);
        reader.Write("card.ini", "[card]\nphoto=face.bmp\n" + fields);
    }
    static std::string Photo(QColor shirt = QColor(40, 70, 120)) { return Encode(ToMat(Portrait(102, 126, shirt)), ".bmp"); }
    void SetReader(const std::string& settings) { reader.Write("reader.ini", "[reader]\n" + settings + "\n"); }
    // The reader calls so far, one list per attempt (an attempt starts with its kind's first call).
    std::vector<std::vector<std::string>> Attempts()
    {
        std::vector<std::vector<std::string>> attempts;
        std::istringstream in(ReadAll(reader.File("calls.log")));
        fs::remove(reader.File("calls.log"));
        for (std::string line; std::getline(in, line);) {
            if (attempts.empty() || line.rfind("InitComm 1001", 0) == 0 || line.rfind("CVR_InitComm 1001", 0) == 0 ||
                line.rfind("HX_CarderOpen", 0) == 0)
                attempts.emplace_back();
            attempts.back().push_back(line);
        }
        return attempts;
    }
    // One tick of the card timer, waited for.
    static void Tick(Dlg& e)
    {
        e.OnTimer(Dlg::TIMER_ID_CARD);
        EXPECT_TRUE(PumpUntil([&] { return !e.CardReadRunning() && !e.PictureCheckRunning(); }));
    }
    static std::string ReaderStatus(Dlg& e) { return e.FieldLabel(Dlg::IDC_READER_STATUS)->text().toStdString(); }
    // Replaces the libraries by a reader whose attempts wait until ReleaseReads, then give a card of
    // that name (nullptr: no card): a read that runs for as long as the test wants.
    void HoldReads(const char* name)
    {
        {
            std::lock_guard<std::mutex> lock(holdMutex);
            holding = true;
        }
        std::optional<personnel::IdCardData> card;
        if (name) card.emplace().name = name;
        personnel::SetIdCardReader([this, card](int) {
            std::unique_lock<std::mutex> lock(holdMutex);
            held.wait(lock, [this] { return !holding; });
            return card;
        });
    }
    void ReleaseReads()
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        holding = false;
        held.notify_all();
    }
    void TearDown() override
    {
        ReleaseReads();
        EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        idcard::SetReaderFolders({});
        Photos::TearDown();
    }

    TempDir reader;
    std::mutex holdMutex;
    std::condition_variable held;
    bool holding = false;
};

}  // namespace

TEST_F(IdCards, EachReaderKindMakesItsCallsAndFillsTheEditor)
{
    const std::string photo = Photo();
    const std::vector<std::string> termb = {"CVR_InitComm 1001 0", "CVR_InitComm 1002 0", "CVR_InitComm 1003 1",
                                            "CVR_Authenticate - 1", "CVR_Read_FPContent - 1", "GetPeopleName - 1",
                                            "GetPeopleSex - 1", "GetPeopleNation - 1", "GetPeopleBirthday - 1",
                                            "GetPeopleAddress - 1", "GetPeopleIDCode - 1", "GetBMPData - 1",
                                            "CVR_CloseComm - 1"};
    const std::vector<std::string> hx = {"HX_CarderOpen 1001 0", "HX_SDT_OpenPort 1001 144", "HX_SDT_StartFindIDCard 1001 159",
                                         "HX_SDT_SelectIDCard 1001 144", "SDT_ReadBaseMsg 1001 144", "unpack - 1"};
    const char* const noauth = std::getenv("ORV_IDCARD_NOAUTH_DIR");
    ASSERT_TRUE(noauth);
    enum Picture { CardPhoto, NoPicture, Before, ZpBmp };
    // The reader libraries: copied into the program folder, where the editor is made to look; looked
    // for there with none copied; or where the program finds them itself, beside it (the program
    // folder, as ORVANTIS_HOME names one, holding none).
    enum Libraries { InProgramFolder, NoneThere, BesideTheProgram };
    struct Case {
        const char* what;
        int kind;
        std::string readerIni, card;
        std::vector<std::string> calls;  // of every attempt; empty: no attempt at all
        bool taken;
        int gender = 0;
        int nation = 5;  // the position chosen before the read: unchanged
        Picture picture = CardPhoto;
        const char* termb = nullptr;
        Libraries libraries = InProgramFolder;
        std::string told = {};  // under the editor's body ("<program>": the program folder)
    } cases[] = {
        {"kind 1 answering on port 1003 only", 1, "port=1003", "gender=女\nnation=Hui\nbirth=19850307\n", termb, true, 1, 2},
        {"kind 0, a stale photo.bmp, a card whose photo is not written, an unknown nation", 0, "no_photo=1",
         "gender=男\nnation=Martian\nbirth=19900615\n", {"InitComm 1001 1", "Authenticate - 1", "ReadBaseMsgPhoto - 1"}, true, 0, 5,
         NoPicture},
        {"kind 2: no nation, the photo from zp.bmp, the port left open", 2, "", "gender=女\nnation=Hui\nbirth=19850307\n", hx, true,
         1, 5, ZpBmp},
        {"kind 2, a card of type I", 2, "", "gender=女\nbirth=19850307\ntype=I\n", hx, false, 0, 5, Before},
        {"kind 1 without CVR_Authenticate", 1, "", "gender=女\n", {}, false, 0, 5, Before, noauth, InProgramFolder,
         "ID-card reader not loaded: termb.dll lacks CVR_Authenticate\n<program>/libtermb.so"},
        {"no reader library at all", 0, "", "gender=女\n", {}, false, 0, 5, Before, nullptr, NoneThere,
         "ID-card reader not loaded: SDTAPI.DLL (libsdtapi.so)\nlooked for in <program>"},
        {"kind 1 beside the program, none in the program folder", 1, "port=1003", "gender=女\nnation=Hui\nbirth=19850307\n",
         termb, true, 1, 2, CardPhoto, nullptr, BesideTheProgram},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir program;  // the program folder of this case; the databases stay open where they are
        plat::SetProgramFolder(program.Path());
        if (c.libraries == InProgramFolder) {
            Readers(c.kind, c.termb);
        } else {
            idcard::SetReaderFolders(c.libraries == NoneThere ? std::vector<std::string>{program.Path()}
                                                              : std::vector<std::string>{});
            SetKind(c.kind);
            ::setenv("ORV_IDCARD_SIM", reader.Path().c_str(), 1);
        }
        std::string told = c.told;
        if (const size_t at = told.find("<program>"); at != std::string::npos) told.replace(at, 9, program.Path());
        SetReader(c.readerIni);
        LayCard("name=张三\naddress=北京市海淀区\nid=11010519850307002X\n" + c.card, photo);
        const std::string stale = Photo(QColor(150, 30, 30));
        personnel::WritePictureFile(program.File("photo.bmp"), stale);
        personnel::WritePictureFile(program.File("zp.bmp"), stale);
        fs::remove(reader.File("calls.log"));

        Dlg editor(Dlg::MODE_ADD_STAFF);
        WithPicture(editor, kBefore);
        Run(editor, [&](Dlg& e) {
            e.SetText(Dlg::IDC_NAME, "Typed");
            e.Combo(Dlg::IDC_NATION)->SetCurSel(5);
            Tick(e);
            Tick(e);
            EXPECT_EQ(ToUtf8(e.Text(Dlg::IDC_NAME)), c.taken ? "张三" : "Typed");
            EXPECT_EQ(e.Combo(Dlg::IDC_NATION)->GetCurSel(), c.nation);
            if (c.taken) {
                EXPECT_EQ(ToUtf8(e.Text(Dlg::IDC_ADDRESS)), "北京市海淀区");
                EXPECT_EQ(e.Text(Dlg::IDC_ID_NUMBER), "11010519850307002X");
                const char* birth = c.kind == 0 ? "1990-06-15" : "1985-03-07";
                EXPECT_EQ(store::DateText(e.Date(Dlg::IDC_BIRTHDAY)->Year(), e.Date(Dlg::IDC_BIRTHDAY)->Month(),
                                          e.Date(Dlg::IDC_BIRTHDAY)->Day()),
                          birth);
            }
            EXPECT_EQ(e.PictureWindow()->isVisible(), c.picture != NoPicture);
            EXPECT_EQ(ReaderStatus(e), told);
            if (!told.empty()) {
                EXPECT_TRUE(SaveShot(&e, c.libraries == NoneThere ? "personnel-editor-idcard-reader-missing"
                                                                   : "personnel-editor-idcard-reader-lacking"));
            }
            Press(e, Dlg::IDC_CANCEL);
        });
        const std::vector<std::vector<std::string>> attempts = Attempts();
        if (c.calls.empty()) {
            EXPECT_TRUE(attempts.empty());
        } else {
            EXPECT_GE(attempts.size(), 2u);
            for (const auto& a : attempts) EXPECT_EQ(a, c.calls);
        }
        EXPECT_EQ(+editor.Person().dwGender, c.gender);
        switch (c.picture) {
        case CardPhoto: EXPECT_TRUE(editor.Picture() == photo); break;
        case ZpBmp:
            EXPECT_TRUE(editor.Picture() == ReadAll(program.File("zp.bmp")));
            EXPECT_TRUE(Decode(editor.Picture()).size() == cv::Size(102, 126));
            break;
        case Before: EXPECT_TRUE(editor.Picture() == kBefore); break;
        case NoPicture:
            // The stale photo of the previous card is gone, and so is the picture.
            EXPECT_EQ(+editor.Person().dwPicSize, 0);
            EXPECT_FALSE(fs::exists(program.File("photo.bmp")));
            break;
        }
        plat::SetProgramFolder(dir.Path());
    }
}

// The operator clicks a gender radio with the mouse and leaves the pointer on it: the radio clicked is
// drawn chosen and the other not, at once and once the hover look has come, and the editor keeps it.
TEST_F(Photos, AClickedGenderRadioIsDrawnChosenWhileThePointerStaysOnIt)
{
    Dlg editor(Dlg::MODE_ADD_STAFF);
    const int end = Run(editor, [&](Dlg& e) {
        for (const int g : {1, 0, 1}) {
            SCOPED_TRACE(g);
            auto* radio = dynamic_cast<PNGButton*>(e.Control(g ? Dlg::IDC_FEMALE : Dlg::IDC_MALE));
            ASSERT_TRUE(radio);
            const QPoint centre = radio->rect().center();
            QTest::mouseMove(radio, centre);
            QTest::mouseClick(radio, Qt::LeftButton, {}, centre);
            ASSERT_TRUE(radio->IsPressed()) << "the pointer stays on it, with the pressed face";
            EXPECT_EQ(e.Gender(), g);
            EXPECT_EQ(GenderOnScreen(e), g);
            EXPECT_TRUE(PumpUntil([&] { return radio->IsHover(); }));
            EXPECT_EQ(GenderOnScreen(e), g);
        }
        EXPECT_TRUE(SaveShot(&e, "personnel-editor-gender-clicked"));
        Press(e, Dlg::IDC_CANCEL);
    });
    EXPECT_EQ(end, plat::IDCANCEL);
}

// The gender a card gives is the one the radios show, on the screen itself, and the one OK saves, in
// each language; a card whose gender is neither leaves the radios as they were and says so, until the
// operator chooses one.
TEST_F(IdCards, TheCardsGenderIsTheOneShownAndSaved)
{
    Readers(1);
    plat::SetTimerScale(1000);  // no tick comes by itself: the test gives each one
    struct Case {
        const char* what;
        const char* gender;
        int before;  // chosen before the read
        int shown;   // after it
    } cases[] = {{"male", "男", 1, 0}, {"female", "女", 0, 1}, {"neither, female before", "未", 1, 1},
                 {"neither, male before", "未", 0, 0}};
    for (int language : {LANGUAGE_ENGLISH, LANGUAGE_CHINESE, LANGUAGE_BIG5}) {
        plat::SetProgramFolder(testhome::LanguageFolder());
        TSingleton<CLanguage>::GetInstance()->SetLanguage(language);
        plat::SetProgramFolder(dir.Path());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in language " + std::to_string(language));
            const bool unknown = std::string(c.gender) == "未";
            LayCard(std::string("name=张三\nid=11010519850307002X\ngender=") + c.gender + "\n");
            Dlg editor(Dlg::MODE_ADD_STAFF);
            const int end = Run(editor, [&](Dlg& e) {
                Press(e, c.before ? Dlg::IDC_FEMALE : Dlg::IDC_MALE);
                EXPECT_EQ(GenderOnScreen(e), c.before);
                Tick(e);
                EXPECT_EQ(e.Gender(), c.shown);
                EXPECT_EQ(GenderOnScreen(e), c.shown);
                EXPECT_EQ(e.FieldLabel(Dlg::IDC_GENDER_UNKNOWN)->isVisible(), unknown);
                if (unknown && c.before == 1 && language == LANGUAGE_ENGLISH) {
                    EXPECT_TRUE(SaveShot(&e, "personnel-editor-idcard-gender-unknown"));
                }
                if (unknown) {
                    // The operator's choice takes the notice away.
                    Press(e, c.shown ? Dlg::IDC_FEMALE : Dlg::IDC_MALE);
                    EXPECT_FALSE(e.FieldLabel(Dlg::IDC_GENDER_UNKNOWN)->isVisible());
                }
                Press(e, Dlg::IDC_OK);
            });
            EXPECT_EQ(end, plat::IDOK);
            EXPECT_EQ(+editor.Person().dwGender, c.shown);
        }
    }
    UseEnglishTexts();
    plat::SetProgramFolder(dir.Path());
}

TEST_F(IdCards, ACardLeftOnTheReaderIsReadEverySecondAndAReadHoldsTheEditor)
{
    Readers(1);
    LayCard("name=李四\ngender=男\nbirth=19700101\n");
    plat::SetTimerScale(1000);  // no tick comes by itself: the test gives each one
    Dlg editor(Dlg::MODE_ADD_STAFF);
    const int end = Run(editor, [&](Dlg& e) {
        EXPECT_EQ(e.TimerPeriod(Dlg::TIMER_ID_CARD), 1000);
        for (const char* typed : {"", "Changed"}) {
            SCOPED_TRACE(typed);
            if (*typed) e.SetText(Dlg::IDC_NAME, typed);
            Tick(e);
            EXPECT_EQ(ToUtf8(e.Text(Dlg::IDC_NAME)), "李四");
            EXPECT_EQ(e.TimerPeriod(Dlg::TIMER_ID_CARD), 1000) << "the next read a second after this one";
        }

        // A read that has not ended: OK and Cancel wait for it, a press afterwards ends the editor.
        HoldReads(nullptr);
        e.OnTimer(Dlg::TIMER_ID_CARD);
        ASSERT_TRUE(e.CardReadRunning());
        Press(e, Dlg::IDC_CANCEL);
        Press(e, Dlg::IDC_OK);
        EXPECT_TRUE(e.isVisible());
        EXPECT_TRUE(boxes.empty());
        ReleaseReads();
        ASSERT_TRUE(PumpUntil([&] { return !e.CardReadRunning(); }));
        Press(e, Dlg::IDC_OK);
    });
    EXPECT_EQ(end, plat::IDOK);
    EXPECT_EQ(+editor.Person().dwGender, 0);

    // The editor goes while a read runs (the program closes): the read ends in the library it started
    // in, and its result goes nowhere.
    personnel::SetIdCardReader(nullptr);
    SetReader("delay_ms=400");
    {
        Dlg closing(Dlg::MODE_ADD_STAFF);
        Run(closing, [&](Dlg& e) {
            e.OnTimer(Dlg::TIMER_ID_CARD);
            EXPECT_TRUE(e.CardReadRunning());
        });
    }
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Attempts().empty());
}

// A reader call that does not return: after the watchdog's ten seconds OK and Cancel work again, and
// the card that comes late fills nothing and starts no reading in the closed editor.
TEST_F(IdCards, AReaderCallThatHangsNoLongerHoldsTheEditor)
{
    HoldReads("Late");
    plat::SetTimerScale(0.02);  // the watchdog's ten seconds pass in 200 ms
    Dlg editor(Dlg::MODE_ADD_STAFF);
    const int end = Run(editor, [&](Dlg& e) {
        ASSERT_TRUE(PumpUntil([&] { return e.CardReadRunning(); }));
        EXPECT_EQ(e.TimerPeriod(Dlg::TIMER_CARD_WATCHDOG), 10000);
        e.SetText(Dlg::IDC_NAME, "Typed");
        // The call is held until released below: only the watchdog can free the editor.
        ASSERT_TRUE(PumpUntil([&] { return !e.CardReadRunning(); }));
        Press(e, Dlg::IDC_CANCEL);
    });
    EXPECT_EQ(end, plat::IDCANCEL);
    ReleaseReads();
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(ToUtf8(editor.Text(Dlg::IDC_NAME)), "Typed");
    EXPECT_EQ(editor.TimerPeriod(Dlg::TIMER_ID_CARD), -1);
}

// With terminals online, as the editor is used.
class PhotoShots : public IdCards {
protected:
    int Terminals() const override { return 3; }
};

TEST_F(PhotoShots, Screenshots)
{
    // The camera preview with a frame.
    int opened = -1;
    personnel::SetFrameSourceFactory(
        [&] { return std::make_unique<ListedFrames>(std::vector<cv::Mat>{ToMat(Portrait(640, 480))}, true, &opened); });
    Dlg camera(Dlg::MODE_ADD_STAFF);
    Run(
        camera, [&](Dlg& e) { Press(e, Dlg::IDC_LIVE_IMAGE); },
        [&](CCameraPreviewDlg& p) {
            EXPECT_TRUE(PumpUntil([&] { return p.FramesShown() >= 1; }));
            EXPECT_TRUE(SaveShot(&p, "personnel-camera-preview"));
            return int(plat::IDCANCEL);
        });

    // The editor filled from a card, in Chinese as such a card reads.
    plat::SetProgramFolder(testhome::LanguageFolder());
    TSingleton<CLanguage>::GetInstance()->SetLanguage(LANGUAGE_CHINESE);
    plat::SetProgramFolder(dir.Path());
    for (const char* d : {"研发部", "生产部", "前台"}) AddDepartment(d);
    Readers(1);
    LayCard("name=张芳\ngender=女\nnation=汉\nbirth=19900615\naddress=北京市海淀区中关村大街1号\nid=110101199006150026\n");
    Dlg editor(Dlg::MODE_ADD_STAFF);
    Run(editor, [&](Dlg& e) {
        Tick(e);
        EXPECT_EQ(GenderOnScreen(e), 1);
        e.Combo(Dlg::IDC_DEPARTMENT)->SetCurSel(0);
        e.SetText(Dlg::IDC_TELEPHONE, "13800138000");
        EXPECT_EQ(e.Combo(Dlg::IDC_NATION)->GetCurSel(), 0);
        EXPECT_TRUE(SaveShot(&e, "personnel-editor-idcard"));
        Press(e, Dlg::IDC_CANCEL);
    });
    UseEnglishTexts();
    plat::SetProgramFolder(dir.Path());
}

// With a terminal, as a snapshot is made a person.
class SnapshotPersons : public Photos {
protected:
    int Terminals() const override { return 1; }
    // The editor with a message box over it, as the operator sees them.
    static void ShotWithBox(CMessageInfoBox& box, const char* name)
    {
        QWidget* editor = box.parentWidget() ? box.parentWidget()->window() : nullptr;
        ASSERT_TRUE(editor);
        EXPECT_TRUE(CImageWnd::WaitForPictures());
        QPixmap shot = editor->grab();
        QPainter(&shot).drawPixmap(box.frameGeometry().topLeft() - editor->frameGeometry().topLeft(), box.grab());
        if (const char* dir = std::getenv("ORV_SHOTS_DIR")) {
            EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + "/" + name + ".png"));
        }
    }
};

// A snapshot made a person on the snapshot page passes the check and the conversion every picture of
// a person passes: one of 14 800 scans is refused in words, and the person is neither saved nor sent
// with it; a CMYK one is saved and sent as the colour JPEG made of it; an honest one as it came.
TEST_F(SnapshotPersons, ASnapshotMadeAPersonIsCheckedAsEveryPictureIs)
{
    AddDepartment("Sales");
    app::InstallRecordSearchLinks();
    static std::atomic<int> result;
    const std::string face = Encode(ToMat(Portrait(640, 480)), ".jpg");
    enum Outcome { AsItCame, Converted, Refused };
    struct Case {
        const char* what;
        const char* name;
        std::string picture;
        Outcome outcome;
    } cases[] = {
        {"an honest JPEG", "Ann", face, AsItCame},
        {"a CMYK JPEG", "Cy", CmykPhoto(), Converted},
        {"14 800 scans", "Scan", ManyScans(), Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        result = 0;
        bool shown = false;
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
                boxes.push_back(ToUtf8(box->GetText()));
                if (boxes.size() == 1 && c.outcome == Refused) ShotWithBox(*box, "personnel-editor-picture-refused");
                return plat::IDOK;
            }
            auto* e = dynamic_cast<Dlg*>(w);
            if (!e) return plat::IDCANCEL;
            EXPECT_TRUE(PumpUntil([&] { return e->ListsLoaded(); }));
            Checked(*e);
            shown = e->PictureWindow()->isVisible();
            e->SetText(Dlg::IDC_NAME, c.name);
            e->Combo(Dlg::IDC_DEPARTMENT)->SetCurSel(0);
            Press(*e, Dlg::IDC_OK);
            return kStaysOpen;  // what remains when OK was refused
        });
        const bool saving = records::RunSnapshotPersonEditor(nullptr, c.picture, [](int r) { result = r; });
        const std::string row = std::string("FROM PersonItemTable WHERE szName = '") + c.name + "'";
        if (c.outcome == Refused) {
            EXPECT_FALSE(saving);
            EXPECT_FALSE(shown);
            EXPECT_EQ(boxes, (std::vector<std::string>{kTooCostly, "A photo is needed"}));
            EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) " + row), "0");
            EXPECT_EQ(Cmd("dump 1 persons").find(std::string("name=") + c.name), std::string::npos);
            continue;
        }
        ASSERT_TRUE(saving);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(boxes.empty());
        ASSERT_TRUE(PumpUntil([&] { return result != 0; }, 30000));
        EXPECT_EQ(result, 1);
        std::vector<char> stored(blob::kPictureBufferSize);
        int length = 0;
        ASSERT_EQ(CRedundance::ReadPicture(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT szPicPath " + row).c_str(),
                                           blob::kPersonPicture, stored.data(), length),
                  1);
        const std::string picture(stored.data(), size_t(length));
        if (c.outcome == AsItCame) {
            EXPECT_TRUE(picture == c.picture);
        } else {
            EXPECT_EQ(Components(picture), 3) << "made a colour JPEG";
            EXPECT_EQ(QSize(Decode(picture).cols, Decode(picture).rows), QSize(640, 480));
        }
        // The terminal holds the picture stored.
        EXPECT_NE(Cmd("dump 1 persons").find(std::string("name=") + c.name + " photo=" + std::to_string(length)),
                  std::string::npos)
            << Cmd("dump 1 persons");
    }
}
