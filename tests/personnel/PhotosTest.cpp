// The person editor's photo sources, run modally over the platform's databases: the camera (frames
// from made-up sources and from image files through OpenCV, since this machine has no camera), the
// picture file upload, and the checks of picture files (the ID card read: IdCardsTest.cpp).
// The person records are packed: a field checked is copied first (+p.dwField), since the checks bind
// references, which a packed field cannot take.
#include "tests/personnel/PhotosFixture.h"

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
