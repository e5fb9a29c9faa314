// The person editor's ID card read through our reader stand-ins from a simulated reader folder, call
// for call; the gender radio as the screen shows it; screenshots of the camera preview and of the editor
// filled from a card; a snapshot made a person.
#include <cstring>
#include <sstream>

#include "tests/personnel/PhotosFixture.h"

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
    // Whether lines shown are those of a text, each whole or with its middle elided ("…").
    static bool ShownAs(const std::string& shown, const std::string& text)
    {
        std::istringstream a(shown), b(text);
        std::string s, t;
        while (std::getline(b, t)) {
            if (!std::getline(a, s)) return false;
            const size_t cut = s.find("…");
            if (cut == std::string::npos ? s != t
                                         : t.rfind(s.substr(0, cut), 0) != 0 ||
                                               !t.ends_with(s.substr(cut + std::strlen("…"))))
                return false;
        }
        return !std::getline(a, s);
    }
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
            // Each line whole where it fits, else with the middle of its path left out (its end kept); all
            // of it in the tool tip, in whatever folder the libraries are.
            EXPECT_EQ(e.FieldLabel(Dlg::IDC_READER_STATUS)->toolTip().toStdString(), told);
            EXPECT_TRUE(ShownAs(ReaderStatus(e), told)) << ReaderStatus(e);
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
