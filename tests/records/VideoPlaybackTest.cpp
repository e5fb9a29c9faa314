// The playback page on the real terminal link: simulated terminals come online through the main
// controller and fill the terminal chooser; a search lists the segments of the terminal's
// recordings six to a page; a refused search keeps the last one; a terminal that does not answer
// ends in "No Data"; a segment plays on player port 0 with pause, resume and the speed table
// reaching the terminal, its control bar shows on hover and hides two seconds later, and Stop goes
// back to the list.
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "common/QtApp.h"
#include "common/SimTerminals.h"
#include "common/TempDir.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"
#include "platform/video/Player.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "records/VideoPlayBackMngControl.h"
#include "records/VideoPlayBackMngDlg.h"
#include "tools/terminal-sim/Simulator.h"
#include "ui/EditorFrame.h"
#include "ui/MessageBoxes.h"
#include "ui/UiTestEnv.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/PngButton.h"

namespace {

using Page = CVideoPlayBackMngDlg;
// The page under test and the terminal link share this one instance, because SetUpTestSuite hands
// it to the controller's services. Counters read from it, such as m_nDroppedBlocks, therefore
// reflect the real link.
CVideoPlayBackMngControl* Control() { return TSingleton<CVideoPlayBackMngControl>::GetInstance(); }

// The simulator's log lines.
struct SimLog {
    // Guards lines, since the simulator may log through Add while a test is polling Matching or
    // calling Clear.
    std::mutex mu;
    std::vector<std::string> lines;
    void Add(const std::string& l)
    {
        std::lock_guard<std::mutex> lock(mu);
        lines.push_back(l);
    }
    // The lines holding every part, in order.
    std::vector<std::string> Matching(const std::vector<std::string>& parts)
    {
        std::lock_guard<std::mutex> lock(mu);
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            // Parts are plain substrings and may stand anywhere in the line. With no parts given,
            // every line matches.
            bool all = true;
            for (const std::string& p : parts) all = all && l.find(p) != std::string::npos;
            if (all) out.push_back(l);
        }
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu);
        lines.clear();
    }
};

// Formats the local date of the moment of the call with the given clock time. The hour is printed
// as passed and not normalised, so Today(24, 0) gives "24:00" on the same date, which is how a
// segment reaching midnight is labelled.
std::string Today(int hour, int minute)
{
    const time_t now = std::time(nullptr);
    tm t{};
    ::localtime_r(&now, &t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, hour, minute);
    return buf;
}

// One controller, page and simulator serve the whole suite, as bringing the terminals online is a
// set-up of its own. What a test changes in them would reach the next one, so SetUp and TearDown
// put back dates, speed step, log, faults, recordings and timer scale.
class PlaybackPage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TestApp();
        dir = new TempDir;
        plat::SetProgramFolder(dir->Path());
        // The link options and the playback service are in place before Init and StartSdk, so the
        // link runs with them from its first connection.
        ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
        control = new COrvantisMngPlateformControl;
        control->Services().SetPlayback(Control());
        ASSERT_EQ(control->Init(), 1);
        UseEnglishTexts();  // the controller chose the language of the test's program folder
        plat::SetProgramFolder(dir->Path());
        // Address and port are taken once and given to both sides: the controller uses them as its
        // centre address and the simulated terminals are pointed at the same pair.
        const std::string centre = testnet::Get().Ip(1);
        const int port = testnet::Get().Port(centre);
        _stCenterLink address{};
        std::strcpy(address.szIPAddr, centre.c_str());
        address.dwPort = port;
        control->UseCentreAddress(address);
        control->StartSdk();

        page = TSingleton<Page>::GetInstance();
        page->Create(nullptr);
        // The mouse test moves up to 310 pixels right of the control band's centre, so the page
        // has to be wide enough for that point to lie inside the band.
        page->resize(1756, 906);
        page->show();

        simulator = new sim::Simulator(LoopbackTerminals(2, testnet::Get().Ip(30), centre, port), [](const std::string& l) { log.Add(l); });
        ASSERT_TRUE(simulator->Start());
        // The terminals come online asynchronously. Tests rely on both rows being in the chooser,
        // so a test that takes a terminal offline must bring it back.
        ASSERT_TRUE(PumpUntil([] { return page->Combo()->GetCount() == 2; }));
    }
    static void TearDownTestSuite()
    {
        // The order matters: the controller is told that it is closing and closed first, then the
        // workers are waited for, and only then are simulator and controller deleted. The folder
        // goes last, after the program folder no longer points at it.
        control->SetClosing(true);
        control->Close();
        plat::WaitWorkers(testwait::kBoundMs);
        delete simulator;
        delete control;
        plat::SetProgramFolder("");
        delete dir;
    }
    void SetUp() override
    {
        // The responder captures this fixture object, which lives for one test only, so TearDown
        // has to replace it before the object is gone.
        plat::SetModalResponder([this](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(ToUtf8(box->GetText()));
            return plat::IDOK;
        });
        // Stopping a playback leaves the speed step as it was. Without this reset, the codes
        // expected by the speed test would depend on which tests ran before it.
        page->m_nSpeed = 0;
        Dates(Today(0, 0), Today(0, 0));
        log.Clear();
    }
    void TearDown() override
    {
        // A test may end, or fail an ASSERT, while a segment is still playing. Stop brings the
        // page back to its list, so the next test does not start behind the picture window.
        if (page->PictureWindow()->isVisible()) Press(Page::IDC_STOP);
        simulator->Command("clear all");
        simulator->Command("recordings 1 default");
        plat::SetModalResponder({});
        plat::SetTimerScale(1);
        // Workers are waited for first and the event queue is emptied afterwards, so that what
        // they queued for the page is delivered here and not in the middle of the next test.
        plat::WaitWorkers(testwait::kBoundMs);
        QCoreApplication::processEvents();
    }
    // Reads only the three leading numbers, so both "2001/01/01" and a Today() text with a clock
    // time behind the date are accepted.
    static void Dates(const std::string& begin, const std::string& end)
    {
        int y, m, d;
        std::sscanf(begin.c_str(), "%d/%d/%d", &y, &m, &d);
        page->BeginBox()->SetDate(y, m, d);
        std::sscanf(end.c_str(), "%d/%d/%d", &y, &m, &d);
        page->EndBox()->SetDate(y, m, d);
    }
    // Sends the click straight to the command handler. The button need not be visible, which lets
    // the speed test press pause and speed buttons without first hovering over the control bar.
    void Press(int id) { page->OnCommand(id, plat::BN_CLICKED); }
    // Searches and waits until the first segment button shows (or, with wantSegments false, until
    // the worker ended).
    bool Search(bool wantSegments = true)
    {
        Press(Page::IDC_SEARCH);
        // A search that finds nothing never shows a segment button, so the end of the worker is
        // the only thing to wait for here.
        if (!wantSegments) return PumpUntilSettled([] { return plat::LiveWorkers() == 0; });
        return PumpUntil([] { return page->Button(Page::IDC_SEGMENT_FIRST)->isVisible(); });
    }
    int VisibleSegments()
    {
        int n = 0;
        // The segment buttons have consecutive ids, and each visible one adds 1, giving 0 to 6.
        for (int k = 0; k < kSegmentsPerPage; ++k) n += page->Button(Page::IDC_SEGMENT_FIRST + k)->isVisible();
        return n;
    }
    // Turns the control requests the terminals received into (code, value) pairs in the order they
    // were logged. A number that cannot be read stays -1 and so fails the comparison.
    std::vector<std::pair<int, int>> Controls()
    {
        std::vector<std::pair<int, int>> out;
        for (const std::string& l : log.Matching({"type=PLAYBACK_CONTROL", "dir=in"})) {
            int code = -1, value = -1;
            std::sscanf(l.substr(l.find("code=")).c_str(), "code=%d value=%d", &code, &value);
            out.emplace_back(code, value);
        }
        return out;
    }

    static inline TempDir* dir = nullptr;
    static inline COrvantisMngPlateformControl* control = nullptr;
    static inline sim::Simulator* simulator = nullptr;
    static inline Page* page = nullptr;
    // Static, so the simulator's callback can write to it for the whole suite and the captureless
    // lambdas of the tests can read it. SetUp empties it for each test.
    static inline SimLog log;
    std::vector<std::string> messages;
};

}  // namespace

TEST_F(PlaybackPage, ASearchListsTheSegmentsOfTheTerminalsRecordingsSixToAPage)
{
    ASSERT_TRUE(Search());
    // The terminal records 08:00-11:59 and 13:00-17:59: nine hours, nine segments.
    EXPECT_EQ(VisibleSegments(), 6);
    EXPECT_EQ(page->SegmentLabel(0)->text().toStdString(), Today(8, 0) + "--" + Today(9, 0));
    // The first page holds the hours 8, 9, 10, 11, 13 and 14. Place 4 is therefore 13:00, the
    // first segment after the noon gap, and 15, 16 and 17 are left for page two.
    EXPECT_EQ(page->SegmentLabel(4)->text().toStdString(), Today(13, 0) + "--" + Today(14, 0));
    EXPECT_EQ(page->m_pager.pageCount, 2);
    EXPECT_TRUE(page->Ctrl<QWidget>(1016)->isVisible());
    page->TurnPage(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(VisibleSegments(), 3);
    EXPECT_EQ(page->SegmentLabel(0)->text().toStdString(), Today(15, 0) + "--" + Today(16, 0));
    EXPECT_TRUE(page->SegmentLabel(3)->text().isEmpty());
    // Still a single request after turning the page: the second page is built from the answer
    // already received.
    EXPECT_EQ(log.Matching({"type=SEARCH_REC_FILE"}).size(), 1u);
}

TEST_F(PlaybackPage, ARefusedSearchSearchesNothingAndKeepsTheLastOne)
{
    ASSERT_TRUE(Search());
    log.Clear();
    // Begin stays today while the end lies years earlier, which is the order the page must refuse.
    Dates(Today(0, 0), "2001/01/01");
    Press(Page::IDC_SEARCH);
    EXPECT_EQ(messages, std::vector<std::string>{"The start date cannot be after the end date"});
    EXPECT_TRUE(log.Matching({"type=SEARCH_REC_FILE"}).empty());
    EXPECT_EQ(VisibleSegments(), 6);
    Press(Page::IDC_SEGMENT_FIRST + 1);  // the last search still plays
    EXPECT_TRUE(PumpUntil([] { return !log.Matching({"type=PLAYBACK_BY_TIME"}).empty(); }));

    // The chosen terminal went offline: its index is past the end of the list; refused, nothing sent.
    messages.clear();
    Press(Page::IDC_STOP);
    ASSERT_TRUE(page->Combo()->SetCurSel(1));
    // With row 1 selected and one row left, only index 0 would be valid. The chooser keeps index
    // 1, and the page has to notice that itself.
    simulator->Command("offline 2");
    ASSERT_TRUE(PumpUntil([] { return page->Combo()->GetCount() == 1; }));
    EXPECT_EQ(page->Combo()->GetCurSel(), 1);
    log.Clear();
    Dates(Today(0, 0), Today(0, 0));
    Press(Page::IDC_SEARCH);
    EXPECT_EQ(messages, std::vector<std::string>{"Please select a device first"});
    EXPECT_EQ(VisibleSegments(), 6) << "the last search is kept";
    // Later tests and the suite's set-up expect two terminals in the chooser.
    simulator->Command("online 2");
    ASSERT_TRUE(PumpUntil([] { return page->Combo()->GetCount() == 2; }));
    page->Combo()->SetCurSel(0);
    EXPECT_TRUE(log.Matching({"type=SEARCH_REC_FILE"}).empty());
}

TEST_F(PlaybackPage, ATerminalThatDoesNotAnswerOrHasNothingRecordedEndsTheSearchWithNoData)
{
    for (const char* fault : {"silent 1 recsearch", "recordings 1 none"}) {
        SCOPED_TRACE(fault);
        simulator->Command(fault);
        // The silent terminal's search given up after a short time; the other's answered.
        ASSERT_EQ(ORVANTIS_ext_SetOptions(fault[0] == 's' ? "recsearch_ms=1500" : LinkOptions().c_str()), 1);
        // Clears a tip left by the previous round or test, so that the tip seen below belongs to
        // this search.
        page->HideTip(TIP_NO_DATA);
        ASSERT_TRUE(Search(false));
        EXPECT_TRUE(PumpUntil([] { return page->IsTipShown(TIP_NO_DATA); }));
        EXPECT_EQ(VisibleSegments(), 0);
        EXPECT_FALSE(page->m_pager.pageCount >= 1);
        simulator->Command("clear 1");
    }
    ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
}

TEST_F(PlaybackPage, ASegmentPlaysWithPauseResumeSpeedAndStopReachingTheTerminal)
{
    ASSERT_TRUE(Search());
    Press(Page::IDC_SEGMENT_FIRST);
    EXPECT_TRUE(page->PictureWindow()->isVisible());
    EXPECT_EQ(VisibleSegments(), 0);
    // A frame that is not null shows that video travelled from the terminal through the player to
    // the window, beyond the request having been sent.
    ASSERT_TRUE(PumpUntil([] { return !page->PictureWindow()->Frame().isNull(); }));
    const std::vector<std::string> play = log.Matching({"type=PLAYBACK_BY_TIME"});
    ASSERT_EQ(play.size(), 1u);

    Press(Page::IDC_PAUSE);
    Press(Page::IDC_RESUME);
    for (int id : {Page::IDC_FASTER, Page::IDC_FASTER, Page::IDC_SLOWER, Page::IDC_SLOWER, Page::IDC_SLOWER})
        Press(id);
    EXPECT_EQ(page->m_nSpeed, -2);
    EXPECT_TRUE(PumpUntil([&] { return Controls().size() >= 7; }));  // the terminal logs after it answered
    // Pause is {1, 0} and resume {0, 0}. The speed presses then walk the step from 0 through 2, 4,
    // 2 and 0 to -2, sending {3, 2}, {3, 4}, {3, 2}, {4, 0} and {4, 2}.
    EXPECT_EQ(Controls(), (std::vector<std::pair<int, int>>{{1, 0}, {0, 0}, {3, 2}, {3, 4}, {3, 2}, {4, 0}, {4, 2}}));

    Press(Page::IDC_STOP);
    EXPECT_FALSE(page->PictureWindow()->isVisible());
    EXPECT_EQ(VisibleSegments(), 6);
    EXPECT_TRUE(PumpUntil([] { return !log.Matching({"type=PLAYBACK_STOP"}).empty(); }));
    EXPECT_EQ(page->m_nSpeed, -2) << "the speed step outlives the playback";
}

TEST_F(PlaybackPage, TheControlBarShowsWhileTheMouseIsOverItsBandAndHidesTwoSecondsLater)
{
    // Counts the visible ones of five buttons. Pause and resume take turns, so a fully shown bar
    // counts 4.
    auto shown = [] {
        int n = 0;
        for (int id : {Page::IDC_PAUSE, Page::IDC_RESUME, Page::IDC_STOP, Page::IDC_SLOWER, Page::IDC_FASTER})
            n += page->Button(id)->isVisible();
        return n;
    };
    const QRect band = page->ControlBand();
    ASSERT_TRUE(Search());
    QTest::mouseMove(page, band.center() + QPoint(200, 0));
    EXPECT_EQ(shown(), 0) << "nothing plays: no bar";
    Press(Page::IDC_SEGMENT_FIRST);
    QTest::mouseMove(page, QPoint(band.center().x(), band.top() - 5));
    EXPECT_EQ(shown(), 0) << "above the band";
    QTest::mouseMove(page, band.center() + QPoint(300, 0));
    EXPECT_EQ(shown(), 4) << "pause, stop, slower, faster";
    EXPECT_TRUE(page->Button(Page::IDC_PAUSE)->isVisible());
    EXPECT_EQ(page->TimerPeriod(Page::TIMER_PLAYBACK), 2000);
    Press(Page::IDC_PAUSE);
    EXPECT_TRUE(page->Button(Page::IDC_RESUME)->isVisible());
    EXPECT_FALSE(page->Button(Page::IDC_PAUSE)->isVisible());
    // Fires the timer by hand instead of waiting two seconds. The handler must also end the timer,
    // as the check below shows.
    page->OnTimer(Page::TIMER_PLAYBACK);
    EXPECT_EQ(shown(), 0);
    EXPECT_FALSE(page->HasTimer(Page::TIMER_PLAYBACK));
    // Shortens the page's timers so that the bar's own timer can be awaited this time. TearDown
    // sets the scale back to 1.
    plat::SetTimerScale(0.01);
    QTest::mouseMove(page, band.center() + QPoint(310, 0));
    EXPECT_TRUE(page->Button(Page::IDC_RESUME)->isVisible()) << "paused: the bar offers resume";
    EXPECT_TRUE(PumpUntil([&] { return shown() == 0; }));
}

TEST_F(PlaybackPage, ARecordingThatReachesMidnightPlaysToTheLastSecondOfTheDayWithoutItsSoundBlocks)
{
    char day[16];
    const time_t now = std::time(nullptr);
    tm t{};
    ::localtime_r(&now, &t);
    std::strftime(day, sizeof day, "%Y-%m-%d", &t);
    const std::string fixture = dir->File("recordings.txt");
    FILE* f = std::fopen(fixture.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // After the date come hour, first slot, last slot and slot value, with two minutes to a slot.
    // Slots 10 to 12 of hour 22 with value 16 start one minute into slot 10 and run to the end of
    // slot 12, hence 22:21 to 22:26.
    std::fprintf(f, "# a short recording at 22:21 and the last hour of the day\n%s 22 10 12 16\n%s 23 0 29 17\n", day, day);
    std::fclose(f);
    ASSERT_EQ(simulator->Command("recordings 1 " + fixture), "recordings " + fixture);
    ASSERT_TRUE(Search());
    EXPECT_EQ(VisibleSegments(), 2);
    EXPECT_EQ(page->SegmentLabel(0)->text().toStdString(), Today(22, 21) + "--" + Today(22, 26));
    EXPECT_EQ(page->SegmentLabel(1)->text().toStdString(), Today(23, 0) + "--" + Today(24, 0));

    // The counter runs on across tests, so only its growth from this point says anything about
    // this playback.
    const uint64_t dropped = Control()->m_nDroppedBlocks;
    Press(Page::IDC_SEGMENT_FIRST + 1);
    ASSERT_TRUE(PumpUntil([] { return !log.Matching({"type=PLAYBACK_BY_TIME"}).empty(); }));
    tm last = t;
    // The label says 24:00, but the request must end at 23:59:59 of the same day. The -1 lets
    // mktime work out daylight saving time for that moment itself.
    last.tm_hour = 23, last.tm_min = 59, last.tm_sec = 59, last.tm_isdst = -1;
    tm first = last;
    first.tm_min = 0, first.tm_sec = 0;
    EXPECT_EQ(log.Matching({"type=PLAYBACK_BY_TIME", "begin=" + std::to_string(std::mktime(&first)),
                            "end=" + std::to_string(std::mktime(&last))})
                  .size(),
              1u);
    // Video blocks (kinds 11, 13, 14) reach port 0; the terminal's other blocks do not.
    EXPECT_TRUE(PumpUntil([&] { return video::PlayerGetStats(kPlaybackPort).decoded >= 10 && Control()->m_nDroppedBlocks > dropped; }));
    EXPECT_EQ(video::PlayerGetStats(kPlaybackPort).corrupt, 0u);
}

TEST_F(PlaybackPage, Screenshots)
{
    // Tips left by earlier tests would otherwise appear in the saved pictures.
    for (int kind : {TIP_SUCCESS, TIP_FAILED, TIP_NO_DATA, TIP_PLEASE_WAIT, TIP_FINISH}) page->HideTip(kind);
    ASSERT_TRUE(Search());
    EXPECT_TRUE(SaveShot(page, "records-video-playback"));
    Press(Page::IDC_SEGMENT_FIRST + 2);
    ASSERT_TRUE(PumpUntil([] { return !page->PictureWindow()->Frame().isNull(); }));
    // The control bar appears only under the mouse, so the pointer is moved into its band before
    // the second picture is taken.
    QTest::mouseMove(page, page->ControlBand().center());
    EXPECT_TRUE(SaveShot(page, "records-video-playback-playing"));
}
