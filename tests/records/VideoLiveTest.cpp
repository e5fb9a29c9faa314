// The live-video page and its controller against simulated terminals' live stream servers on this
// process's loopback block: a terminal row opens its stream in the selected window,
// reusing and closing a window are logged in order and leave nothing behind, a refused account
// says so, the selected window is framed and chosen by clicks, a double-click enlarges it, and
// more than fifteen terminals are paged thirteen at a time.
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

#include "VideoPageFixture.h"
#include "app/VideoLinks.h"
#include "common/TestNet.h"
#include "platform/video/LiveChannel.h"
#include "platform/win/IniFile.h"
#include "platform/video/Player.h"
#include "records/VideoRealTimeMngControl.h"
#include "records/VideoRealTimeMngDlg.h"
#include "tests/platform/VideoFixture.h"
#include "tools/terminal-sim/VideoLive.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/PngButton.h"

namespace {

CVideoRealTimeMngControl* Control() { return TSingleton<CVideoRealTimeMngControl>::GetInstance(); }
using Page = CVideoRealTimeMngDlg;

bool Near(QRgb px, sim::Rgb c, int tol = 30)
{
    return std::abs(qRed(px) - c.r) <= tol && std::abs(qGreen(px) - c.g) <= tol && std::abs(qBlue(px) - c.b) <= tol;
}

_stDeviceInfo Entry(int k, const std::string& ip)
{
    _stDeviceInfo d{};
    std::snprintf(d.szDeviceName, sizeof d.szDeviceName, "Gate %d", k);
    std::snprintf(d.szIPAddr, sizeof d.szIPAddr, "%s", ip.c_str());
    std::snprintf(d.szUserName, sizeof d.szUserName, "kelvo");  // no password: terminals report none
    d.dwDeviceID = 1000 + k;
    d.hHandle = reinterpret_cast<void*>(uintptr_t(0x500 + k));
    return d;
}

class LivePage : public VideoPageFixture {
protected:
    void SetUp() override
    {
        VideoPageFixture::SetUp();
        video::SetLiveTimeouts(videotest::PatientLiveTimeouts());
        // Streams open with the platform's terminal account.
        ASSERT_TRUE(plat::MakeDirs(plat::ProgramPath("Config")));
        ASSERT_TRUE(plat::WriteProfileString(plat::ProgramPath("Config/Platform.ini"), "TERMINAL ACCOUNT", "Password", "secret"));
        page = TSingleton<Page>::GetInstance();
        if (!page->IsInitialised()) {
            page->Create(nullptr);
            page->resize(1756, 906);
            page->show();
        }
        for (int k = 1; k <= 4; ++k) {
            auto s = std::make_unique<sim::LiveServer>(
                k, [](std::string* u, std::string* p) { *u = "kelvo", *p = "secret"; },
                [](const std::string&, const std::string&) {});
            ASSERT_TRUE(s->Start(Ip(k), kLiveVideoPort));
            s->Command({"video", std::to_string(k), "size=320x180", "fps=25"});
            servers.push_back(std::move(s));
        }
    }
    void TearDown() override
    {
        Control()->CloseAllStreams();
        while (!online.empty()) Offline(online.back());
        QCoreApplication::processEvents();
        if (page->m_bSingle) Double(page->m_nSelected);
        page->m_nSelected = 1;
        page->m_pager.currentPage = 1;
        page->resize(1756, 906);
        servers.clear();
        video::SetLiveTimeouts({});
        VideoPageFixture::TearDown();
    }
    static std::string Ip(int k) { return testnet::Get().Ip(10 + k); }
    void Online(int k)
    {
        Control()->OnDeviceStatus(1, Entry(k, Ip(k)));
        online.push_back(k);
        QCoreApplication::processEvents();  // the rows are redrawn on the UI thread
    }
    void Offline(int k)
    {
        Control()->OnDeviceStatus(0, Entry(k, Ip(k)));
        std::erase(online, k);
        QCoreApplication::processEvents();
    }
    void Select(int n)
    {
        plat::PostMsg(page, Page::WM_LBUTTONDOWN, n, 0);
        QCoreApplication::processEvents();
    }
    void Double(int n)
    {
        plat::PostMsg(page, Page::WM_LBUTTONDBLCLK, n, 0);
        QCoreApplication::processEvents();
    }
    void ClickRow(int r) { QTest::mouseClick(page->Row(r), Qt::LeftButton); }
    // Whether window n comes to show terminal k's colour in its middle (the first frame of a cold
    // process also waits for the picture decoder to load).
    bool Shows(int n, int k)
    {
        CImageWnd* w = page->PictureWindow(n);
        return PumpUntil([&] { return Near(w->grab().toImage().pixel(w->width() / 2, w->height() / 2), sim::LiveColour(k)); });
    }
    // Terminals 1..n online, terminal k opened in window k.
    void OpenWindows(int n)
    {
        for (int k = 1; k <= n; ++k) Online(k);
        for (int k = 1; k <= n; ++k) {
            Select(k);
            ClickRow(k - 1);
            ASSERT_TRUE(Shows(k, k));
        }
    }
    std::vector<QString> RowTexts()
    {
        std::vector<QString> out;
        for (int r = 0; r < Page::kRows; ++r) out.push_back(page->Row(r)->isVisible() ? page->Row(r)->text() : QString());
        return out;
    }

    Page* page = nullptr;
    std::vector<std::unique_ptr<sim::LiveServer>> servers;
    std::vector<int> online;
};

}  // namespace

TEST_F(LivePage, ATerminalRowOpensItsStreamInTheSelectedWindow)
{
    for (int k = 1; k <= 4; ++k) Online(k);
    EXPECT_EQ(RowTexts()[3], "Gate 4");
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        Select(n);
        ClickRow(n - 1);  // terminal n into window n
        EXPECT_TRUE(Shows(n, n));
        EXPECT_EQ(page->Title(n)->text(), QString("Gate %1").arg(n));
        EXPECT_NE(Control()->StreamHandle(n), 0u);
    }
    // Every opening writes its line, then closes what the window showed (nothing here) with its own.
    EXPECT_EQ(LogTypes(), (std::vector<unsigned>{145, 146, 145, 146, 145, 146, 145, 146}));
    EXPECT_EQ(LogTypes(1003), std::vector<unsigned>{145}) << "the opening names its terminal";
    EXPECT_TRUE(messages.empty());
}

TEST_F(LivePage, ReusingAWindowClosesItsStreamFirstAndTheCloseButtonLeavesNothingBehind)
{
    for (int k = 1; k <= 2; ++k) Online(k);
    const size_t before = LogTypes().size();
    ClickRow(0);
    ASSERT_TRUE(Shows(1, 1));
    ClickRow(1);  // terminal 2 into the same window
    ASSERT_TRUE(Shows(1, 2));
    std::vector<unsigned> lines = LogTypes();
    lines.erase(lines.begin(), lines.begin() + before);
    // Each opening: its own line, then the close of whatever the window showed, then the stream.
    EXPECT_EQ(lines, (std::vector<unsigned>{145, 146, 145, 146}));
    EXPECT_EQ(video::OpenChannels(), 1);

    QTest::mouseClick(page->CloseButton(1), Qt::LeftButton);
    EXPECT_EQ(LogTypes().back(), 146u);
    EXPECT_EQ(Control()->StreamHandle(1), 0u);
    EXPECT_EQ(video::OpenChannels(), 0);
    EXPECT_FALSE(video::PlayerPortOpen(1));
    EXPECT_TRUE(page->Title(1)->text().isEmpty());
    EXPECT_TRUE(page->PictureWindow(1)->Frame().isNull());
    const video::PortStats atClose = video::PlayerGetStats(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->PictureWindow(1)->Frame().isNull()) << "a frame arrived after the close";
    EXPECT_EQ(video::PlayerGetStats(1).in, atClose.in);

    // A window without a stream closes all the same, with its log line.
    const size_t lines2 = LogTypes().size();
    QTest::mouseClick(page->CloseButton(3), Qt::LeftButton);
    EXPECT_EQ(LogTypes().size(), lines2 + 1);
    EXPECT_EQ(LogTypes().back(), 146u);
}

TEST_F(LivePage, OpeningsThatCannotWorkSayTheStreamFailedAndLeaveThePortClosed)
{
    Online(1);
    Online(2);
    servers[1]->Command({"video", "2", "password=other"});  // terminal 2 expects another password
    ClickRow(1);
    EXPECT_EQ(messages, std::vector<std::string>{"The video stream could not be opened"});
    EXPECT_TRUE(page->Title(1)->text().isEmpty());
    EXPECT_EQ(Control()->StreamHandle(1), 0u);
    EXPECT_FALSE(video::PlayerPortOpen(1)) << "the port opened for the failed stream is closed again";

    // A position the list no longer reaches, and a terminal without an address, connect nowhere.
    const size_t before = LogTypes().size();
    EXPECT_NE(Control()->OpenVideoStream(page->PictureWindow(1), 5, 1), 0);
    _stDeviceInfo blank = Entry(9, "");
    Control()->OnDeviceStatus(1, blank);
    EXPECT_NE(Control()->OpenVideoStream(page->PictureWindow(1), 2, 1), 0);
    Control()->OnDeviceStatus(0, blank);
    EXPECT_EQ(LogTypes().size(), before);
    EXPECT_EQ(video::OpenChannels(), 0);
}

TEST_F(LivePage, TheSelectedWindowIsFramedRedAndClicksOnThePageChooseWindowOne)
{
    auto framed = [&](int n) {
        const QImage shot = page->grab().toImage();
        const QRect r = page->GridRect(n);
        return shot.pixel(r.left() - 1, r.center().y()) == qRgb(255, 0, 0) &&
               shot.pixel(r.center().x(), r.top() - 1) == qRgb(255, 0, 0);
    };
    EXPECT_TRUE(framed(1));
    QTest::mouseClick(page->PictureWindow(3), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->m_nSelected, 3);
    EXPECT_TRUE(framed(3));
    EXPECT_FALSE(framed(1));
    QTest::mouseClick(page, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
    QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->m_nSelected, 3) << "Shift or Ctrl held: no window";
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->m_nSelected, 1) << "a plain click on the page selects window 1";
}

TEST_F(LivePage, ADoubleClickShowsTheWindowAloneAndAResizeKeepsItEnlarged)
{
    Select(2);
    auto large = [&] {
        const int W = page->width(), H = page->height();
        return QRect(int(0.208 * W) - 1, int(0.069 * H) - 1, int(0.714 * W) + 2, int(0.822 * H) + 2);
    };
    plat::PostMsg(page, Page::WM_LBUTTONDBLCLK, 1, (40 << 16) | 30);  // not from a window
    QCoreApplication::processEvents();
    EXPECT_EQ(page->m_bSingle, 0);
    QTest::mouseDClick(page->PictureWindow(2), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(page->m_bSingle, 1);
    EXPECT_EQ(page->PictureWindow(2)->geometry(), large());
    for (int n : {1, 3, 4}) EXPECT_FALSE(page->PictureWindow(n)->isVisible()) << n;
    EXPECT_FALSE(page->CloseButton(2)->isVisible());
    page->resize(1400, 800);
    EXPECT_EQ(page->PictureWindow(2)->geometry(), large());
    EXPECT_FALSE(page->PictureWindow(1)->isVisible());
    Double(2);
    EXPECT_EQ(page->m_bSingle, 0);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(page->PictureWindow(n)->geometry(), page->GridRect(n)) << n;
    EXPECT_TRUE(page->CloseButton(4)->isVisible());
}

TEST_F(LivePage, MoreThanFifteenTerminalsArePagedThirteenAtATimeAndOfflineRowsGoWhileTheirStreamsStay)
{
    EXPECT_EQ(RowTexts(), std::vector<QString>(15)) << "no terminal, no row";
    for (int k = 1; k <= 20; ++k) Online(k);
    std::vector<QString> rows = RowTexts();
    EXPECT_EQ(rows[0], "Previous page");
    EXPECT_EQ(rows[1], "Gate 1");
    EXPECT_EQ(rows[13], "Gate 13");
    EXPECT_EQ(rows[14], "Next page");
    ClickRow(0);  // already on the first page
    EXPECT_EQ(RowTexts(), rows);
    ClickRow(14);
    rows = RowTexts();
    EXPECT_EQ(rows[1], "Gate 14");
    EXPECT_EQ(rows[7], "Gate 20");
    EXPECT_TRUE(rows[8].isEmpty());
    ClickRow(14);  // already on the last page
    EXPECT_EQ(RowTexts(), rows);
    ClickRow(2);   // terminal 15, whose server is not running: refused
    EXPECT_EQ(messages.size(), 1u);
    ClickRow(0);
    ClickRow(3);   // terminal 3 on the first page
    EXPECT_TRUE(Shows(1, 3));

    for (int k = 20; k >= 5; --k)
        if (k != 3) Offline(k);
    rows = RowTexts();
    EXPECT_EQ(rows[0], "Gate 1");
    EXPECT_EQ(rows[3], "Gate 4");
    EXPECT_TRUE(rows[4].isEmpty());
    Offline(3);
    EXPECT_EQ(RowTexts()[2], "Gate 4");
    EXPECT_NE(Control()->StreamHandle(1), 0u) << "the stream of a terminal gone offline stays open";
    const uint64_t shown = video::PlayerGetStats(1).shown;
    EXPECT_TRUE(PumpUntil([&] { return video::PlayerGetStats(1).shown > shown + 2; }));
}

TEST_F(LivePage, ShutdownClosesEveryStreamAndPlayerPortBeforeTheWindowsGo)
{
    OpenWindows(2);
    const size_t lines = LogTypes().size();
    app::CloseVideo();
    EXPECT_EQ(video::OpenChannels(), 0);
    for (int port = 0; port < video::kPlayerPorts; ++port) EXPECT_FALSE(video::PlayerPortOpen(port)) << port;
    for (int n = 1; n <= 2; ++n) EXPECT_EQ(Control()->StreamHandle(n), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->PictureWindow(1)->Frame().isNull());
    EXPECT_EQ(LogTypes().size(), lines) << "no log lines while shutting down";
}

TEST_F(LivePage, Screenshot)
{
    OpenWindows(4);
    Select(2);
    EXPECT_TRUE(SaveShot(page, "records-video-live"));
}
