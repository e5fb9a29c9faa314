// The home page over the statistics controller: the second text and the abnormal-temperature marker
// of a pass panel, a pass without picture, the minimalistic style's newest pass, the department page
// marks, a burst of passes from another thread shown in few updates, the timers of each style, the
// expand button and the temperature heading after a settings save, pictures that a terminal sends to
// cost the page much (decoded off the UI thread, at the size shown). Pictures of both styles go to
// build/shots/.
#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <thread>

#include "common/CraftedPictures.h"
#include "common/QtApp.h"
#include "platform/win/MainFrame.h"
#include "platform/win/Workers.h"
#include "records/FirstPageInfoDlg.h"
#include "tests/records/RecordsFixture.h"
#include "tests/ui/UiTestEnv.h"
#include "ui/ShowInfo.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/PngButton.h"

namespace {

void* Entrance() { return reinterpret_cast<void*>(uintptr_t(0x201)); }
void* Exit() { return reinterpret_cast<void*>(uintptr_t(0x202)); }

// A face-sized JPEG in a colour of its own.
std::string Photo(int shade)
{
    QImage img(120, 150, QImage::Format_RGB32);
    img.fill(QColor(40 + shade % 180, 90, 140));
    QPainter p(&img);
    p.setBrush(QColor(230, 200, 170));
    p.drawEllipse(30, 25, 60, 75);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 80);
    return bytes.toStdString();
}

// A grey progressive JPEG of side x side whose AC scan (coefficient 1 of every block, all empty) comes
// as often as `bytes` hold: each pass over its blocks is cheap to send and costs a decoder that
// follows them all.
std::string RepeatedScans(int side, size_t bytes)
{
    const std::string one = crafted::FlatProgressive(side, side, 1, 1);
    const size_t scan = one.find("\xFF\xDA", one.find("\xFF\xDA") + 2);
    const std::string ac = one.substr(scan, one.size() - 2 - scan);
    std::string jpeg = one.substr(0, scan);
    while (jpeg.size() + ac.size() + 2 <= bytes) jpeg += ac;
    return jpeg + "\xFF\xD9";
}

class RecordingFrame : public CMainFrame {
public:
    void GetFrameMetrics(QRect*, int*, int*) const override {}
    void ExpandHomePage(bool expand) override { calls.push_back(expand); }
    QWidget* FrameWidget() override { return nullptr; }
    std::vector<bool> calls;
};

class HomePage : public RecordsFixture {
protected:
    void SetUp() override
    {
        TestApp();
        RecordsFixture::SetUp();
        SetTime(2024, 5, 6, 9, 5, 7);
    }
    void TearDown() override
    {
        page.reset();
        plat::WaitWorkers(testwait::kBoundMs);
        RecordsFixture::TearDown();
    }
    // A page of the style (settings row stored first), shown, its statistics loaded, with an entrance
    // and an exit terminal online.
    void Open(int style, int temperature = 1)
    {
        ASSERT_EQ(Db()->SaveSysParam(_stSysParam{0, 0, temperature, style}), 1);
        ASSERT_EQ(Db()->SaveFPUpdate(_stFPUpdate{1, 1, 1, 0, 0, 0}), 1);
        page = std::make_unique<CFirstPageInfoDlg>();
        page->Create(nullptr);
        page->resize(1600, 900);
        page->show();
        ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        for (auto [handle, access] : {std::pair{Entrance(), 1}, std::pair{Exit(), 2}}) {
            _stDeviceInfo d{};
            d.hHandle = handle;
            d.nAccessType = access;
            Control()->OnDeviceStatus(1, d);
        }
        Settle();
    }
    static CFirstPageInfoControl* Control() { return CFirstPageInfoControl::GetInstance(); }
    // Until the page has shown everything handed to it: the controller's workers have handed it over
    // and the page's flush of it has run.
    void Settle()
    {
        ASSERT_TRUE(PumpUntilSettled([] { return plat::LiveWorkers() == 0; }));
        ASSERT_TRUE(PumpUntil([&] { return !page->ViewPending(); }));
    }
    void PassOf(const char* name, int temperature, bool picture, int gender = 0, void* terminal = Entrance(),
                unsigned id = 5, int kind = 0, const char* dept = "Front desk")
    {
        PassWith(picture ? Photo(int(id) * 37) : std::string(), name, temperature, gender, terminal, id, kind, dept);
    }
    // A pass whose picture is the bytes given, as the terminal link hands it over.
    void PassWith(const std::string& bytes, const char* name = "Ada", int temperature = 36500, int gender = 0,
                  void* terminal = Entrance(), unsigned id = 5, int kind = 0, const char* dept = "Front desk")
    {
        _stRecordItem r = Pass(id, DT(2024, 5, 6, 9, 5, 7), temperature, kind, dept);
        CopyToField(r.stPersonItem.szName, sizeof r.stPersonItem.szName, name);
        r.stPersonItem.dwGender = gender;
        r.dwImageSize1 = uint32_t(bytes.size());
        Control()->OnPassRecord(&r, terminal, bytes.empty() ? nullptr : bytes.data());
    }
    std::string Cell(int slot, int cell) const { return page->Panel(slot)->CellText(cell).toStdString(); }
    CImageWnd* PanelPicture(int slot) const { return qobject_cast<CImageWnd*>(page->Panel(slot)->MainPicture()); }

    std::unique_ptr<CFirstPageInfoDlg> page;
};

TEST_F(HomePage, TemperatureTextAndMarkerOfThePanel)
{
    ASSERT_EQ(Db()->InsertGroupItem("Front desk"), 1);
    Open(0);
    struct Case {
        int word;
        const char* text;
        bool marker;
    };
    // In order: the zero word comes after an abnormal pass shown in the same slot.
    const Case cases[] = {
        {36500, "36.5°C", false},
        {99501, "99.5°F", false},
        {37610, "37.6°C", true},
        {0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        PassOf("Ada", c.word, true);
        Settle();
        EXPECT_EQ(Cell(0, 1045), c.text);
        EXPECT_EQ(page->Marker(0)->isVisible(), c.marker);
        EXPECT_TRUE(page->Panel(0)->isVisible());
    }
    // The abnormal pass moved down a slot with its marker.
    EXPECT_TRUE(page->Marker(1)->isVisible());
    // Display off: the department instead, no marker.
    page->ApplySysParam(_stSysParam{0, 0, 0, 0});
    Settle();
    EXPECT_EQ(Cell(1, 1045), "Front desk");
    EXPECT_FALSE(page->Marker(1)->isVisible());
}

TEST_F(HomePage, APassWithoutPictureHidesItsPanelOnly)
{
    Open(0);
    PassOf("Ada", 36500, true);
    PassOf("Bob", 36500, false);
    Settle();
    EXPECT_FALSE(page->Panel(0)->isVisible());
    EXPECT_TRUE(page->Panel(1)->isVisible());
    EXPECT_EQ(Cell(1, 1044), "Ada");
    EXPECT_FALSE(page->Marker(0)->isVisible());
}

TEST_F(HomePage, MinimalisticStyleShowsTheNewestPassAndItsPicture)
{
    ASSERT_EQ(Db()->InsertGroupItem("Front desk"), 1);
    Open(1);
    EXPECT_EQ(page->PanelCount(), 5);
    EXPECT_EQ(page->Marker(0), nullptr);
    PassOf("Eve", 36500, true, 1);
    Settle();
    EXPECT_EQ(page->Text(1047), "Eve");
    EXPECT_EQ(page->Text(1048), "Female");
    EXPECT_EQ(page->Text(1049), "Front desk");
    ASSERT_TRUE(page->LargePicture()->isVisible());
    const int shown = page->LargePicture()->PictureLength();
    EXPECT_GT(shown, 0);
    // A newest pass without picture keeps the picture; the older slots never reach it.
    PassOf("Sam", 0, false, 0, Entrance(), 6);
    Settle();
    EXPECT_EQ(page->Text(1048), "Male");
    EXPECT_EQ(page->LargePicture()->PictureLength(), shown);
    // Every pass counts as staff in this style.
    EXPECT_EQ(page->Text(1045), "2");
}

// A pass picture whose one AC scan comes some 13 000 times (a 4 096 x 4 096 grey progressive JPEG of
// half a megabyte) kept the UI thread for half a minute a window. The page goes on answering: the UI
// thread runs its events while the picture is being decoded (a small picture asked for after it is
// decoded after it, by the one decoder), however long a busy machine takes; and the panel and the
// large picture show the background.
TEST_F(HomePage, APictureThatCostsMuchToDecodeNeverStopsThePage)
{
    Open(1);
    const std::string bytes = RepeatedScans(4096, CImageWnd::kMaxPicture);
    CImageWnd after;
    after.resize(60, 75);
    after.show();
    int turns = 0, turnsWhileDecoding = 0;
    QTimer tick;  // fires at every turn of the UI thread's event loop
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++turns;
        turnsWhileDecoding += !after.HasDecodedPicture();
    });
    PassWith(bytes);
    ASSERT_TRUE(PumpUntil([&] {
        return PanelPicture(0)->PictureLength() == int(bytes.size()) &&
               page->LargePicture()->PictureLength() == int(bytes.size());
    }));
    const std::string face = Photo(7);
    after.SetPicture(face.data(), int(face.size()));
    tick.start(0);
    ASSERT_TRUE(PumpUntil([&] { return after.HasDecodedPicture(); }));
    tick.stop();
    EXPECT_GT(turnsWhileDecoding, 0) << "the UI thread waited for the decode (" << turns << " turns)";
    Settle();
    ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
    for (CImageWnd* w : {PanelPicture(0), page->LargePicture()}) {
        EXPECT_EQ(w->PictureLength(), int(bytes.size()));
        EXPECT_FALSE(w->HasDecodedPicture());
        const QImage shot = w->grab().toImage();
        EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2), qRgb(25, 78, 113));
    }
}

// What a pass picture costs is bounded by the panel it is shown on and by the limits of a picture only
// shown: a face photo and a 4:4:4 progressive 2 048 x 2 048 picture are decoded at no more than the
// panel's picture (the large one too); a 4:4:4 progressive 4 096 x 4 096 one, whose coefficients alone
// take 96 MB, twice what a picture only shown may keep, is not decoded at all.
TEST_F(HomePage, PassPicturesAreDecodedAtTheSizeTheyAreShown)
{
    Open(1);
    const struct {
        const char* what;
        std::string bytes;
        bool decoded;
    } cases[] = {
        {"a face photo", Photo(90), true},
        {"4:4:4 progressive 2 048 x 2 048", crafted::FlatProgressive(2048, 2048, 3, 3), true},
        {"4:4:4 progressive 4 096 x 4 096", crafted::FlatProgressive(4096, 4096, 3, 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.bytes.size(), size_t(CImageWnd::kMaxPicture));
        PassWith(c.bytes);
        ASSERT_TRUE(PumpUntil([&] { return PanelPicture(0)->PictureLength() == int(c.bytes.size()); }));
        Settle();
        ASSERT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
        for (CImageWnd* w : {PanelPicture(0), page->LargePicture()}) {
            EXPECT_EQ(w->HasDecodedPicture(), c.decoded);
            EXPECT_LE(w->DecodedSize().width(), w->width());
            EXPECT_LE(w->DecodedSize().height(), w->height());
        }
    }
}

TEST_F(HomePage, DepartmentPageMarksStopAtTen)
{
    Open(0);
    struct Case {
        int departments, turns, marks, current;
    };
    const Case cases[] = {{80, 0, 10, 0}, {80, 10, 10, 9}, {90, 12, 10, 9}, {1000, 40, 10, 9}};
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.departments) + " after " + std::to_string(c.turns));
        for (; stored < c.departments; ++stored)
            ASSERT_EQ(Db()->InsertGroupItem(("Dept " + std::to_string(stored)).c_str()), 1);
        Control()->ReloadGroups();
        for (int i = 0; i < c.turns; ++i) Control()->NextGroupPage();
        Settle();
        EXPECT_EQ(page->PageMarks(), c.marks);
        EXPECT_EQ(page->CurrentMark(), c.current);
    }
}

TEST_F(HomePage, ABurstOfPassesFromAnotherThreadIsShownInFewUpdates)
{
    Open(0);
    const int before = page->m_nViewUpdates;
    std::thread link([] {
        for (int i = 0; i < 200; ++i) {
            _stRecordItem r = Pass(100 + unsigned(i % 50), DT(2024, 5, 6, 9, 5, 7), 36500, i % 3 == 0 ? 1 : 0);
            CFirstPageInfoControl::GetInstance()->OnPassRecord(&r, i % 4 == 3 ? Exit() : Entrance(), nullptr);
        }
    });
    link.join();
    Settle();
    const _stFPStaInfo s = Control()->GetStaInfo();
    const std::vector<std::string> shown = {page->Text(1044), page->Text(1045), page->Text(1046),
                                            page->Text(1047), page->Text(1048), page->Text(1049)};
    const std::vector<std::string> counted = {std::to_string(s.dwIPAP), std::to_string(s.dwIPEP), std::to_string(s.dwIPLP),
                                              std::to_string(s.dwVAP),  std::to_string(s.dwVEP),  std::to_string(s.dwVLP)};
    EXPECT_EQ(shown, counted);
    EXPECT_EQ(s.dwIPEP + s.dwIPLP + s.dwVEP + s.dwVLP, 200u);
    EXPECT_LE(page->m_nViewUpdates - before, 5);
}

TEST_F(HomePage, TimersOfEachStyleAndTheClock)
{
    struct Case {
        int style;  // 5: unknown, built as neutral
        int rotation;
        int panels;
    };
    for (const Case& c : {Case{0, 3000, 4}, Case{1, -1, 5}, Case{5, 3000, 4}}) {
        SCOPED_TRACE(c.style);
        Open(c.style);
        EXPECT_EQ(page->TimerPeriod(CFirstPageInfoDlg::TIMER_CLOCK), 1000);
        EXPECT_EQ(page->TimerPeriod(CFirstPageInfoDlg::TIMER_HOURLY_RESET), 3600000);
        EXPECT_EQ(page->TimerPeriod(CFirstPageInfoDlg::TIMER_PANEL_PAGING), c.rotation);
        EXPECT_EQ(page->PanelCount(), c.panels);
        SetTime(2024, 5, 7, 23, 59, 58);
        page->OnTimer(CFirstPageInfoDlg::TIMER_CLOCK);
        EXPECT_EQ(page->Text(1028), "23:59:58");
        EXPECT_EQ(page->Text(1029), "2024/05/07");
        SetTime(2024, 5, 6, 9, 5, 7);
        page.reset();
    }
}

TEST_F(HomePage, ExpandButtonTogglesTheLayoutAndRefreshesThePanels)
{
    Open(0);
    RecordingFrame frame;
    g_pMainDlg = &frame;
    const int refreshes = Control()->m_nRefreshCalls;
    auto* expand = page->Ctrl<PNGButton>(CFirstPageInfoDlg::IDC_EXPAND);
    ASSERT_NE(expand, nullptr);
    page->OnCommand(CFirstPageInfoDlg::IDC_EXPAND, 0);
    page->OnCommand(CFirstPageInfoDlg::IDC_EXPAND, 0);
    g_pMainDlg = nullptr;
    EXPECT_EQ(frame.calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(page->m_bExpanded);
    EXPECT_EQ(Control()->m_nRefreshCalls, refreshes + 2);
}

TEST_F(HomePage, TheThirdHeadingFollowsTheTemperatureSwitchInBothStyles)
{
    for (const auto& [style, id] : {std::pair{0, 1066}, std::pair{1, 1038}}) {
        SCOPED_TRACE(style);
        Open(style, 0);
        EXPECT_EQ(page->Text(id), "Department");
        page->ApplySysParam(_stSysParam{0, 0, 1, 1 - style});
        EXPECT_EQ(page->Text(id), "Temperature");
        EXPECT_EQ(page->m_dwFPInterface, unsigned(style));  // the style stays
        page->ApplySysParam(_stSysParam{0, 0, 0, style});
        EXPECT_EQ(page->Text(id), "Department");
        page.reset();
    }
}

TEST_F(HomePage, ShotsOfBothStyles)
{
    const char* names[] = {"Ada Li", "Grace Wu", "Alan Ma", "Tom Chen", "Lin Yu"};
    const char* depts[] = {"Front desk", "Engineering", "Finance", "Logistics", "Security", "Sales", "Legal",
                           "Research", "Support", "Facilities", "Purchasing"};
    for (const char* d : depts) ASSERT_EQ(Db()->InsertGroupItem(d), 1);
    for (int style : {0, 1}) {
        Open(style);
        Control()->ReloadGroups();
        for (int i = 0; i < 60; ++i) {
            _stRecordItem r = Pass(200 + unsigned(i % 37), DT(2024, 5, 6, 8, 10 + i % 50, i % 60), 36400 + i % 7 * 100,
                                   i % 5 == 0 ? 1 : 0, depts[i % 11]);
            Control()->OnPassRecord(&r, i % 6 == 5 ? Exit() : Entrance(), nullptr);
        }
        for (int i = 0; i < 5; ++i)
            PassOf(names[i], i == 2 ? 37610 : 36500 + i * 100, true, i % 2, i == 3 ? Exit() : Entrance(), 10 + unsigned(i),
                   0, depts[i]);
        Settle();
        EXPECT_TRUE(SaveShot(page.get(), style == 0 ? "records-home-neutral" : "records-home-minimal"));
        page.reset();
    }
}

}  // namespace
