// The terminal library's recorded-video calls against a simulated terminal: one playback at a
// time, so the frames of a stopped playback, still under way, never reach the frame callback; and a
// recording list that comes after its search gave up is not delivered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/SimTerminals.h"
#include "common/TestNet.h"
#include "platform/orvantis/OrvantisApi.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

std::atomic<void*> gTerminal{nullptr};
std::atomic<int> gFrames{0};
std::atomic<int> gLists{0};
std::atomic<int> gFrameMs{0};  // how long the frame callback takes

int OnStatus(int status, void* handle, const char*)
{
    gTerminal = status == 1 ? handle : nullptr;
    return 0;
}
int OnEvent(void*, const void*, const char*) { return 1; }
int OnFrame(void*, const void*)
{
    if (gFrameMs) std::this_thread::sleep_for(std::chrono::milliseconds(gFrameMs));
    ++gFrames;
    return 1;
}
int OnList(void*, const char*, int)
{
    ++gLists;
    return 1;
}

class RecordedVideo : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string centre = testnet::Get().Ip(1);
        const int port = testnet::Get().Port(centre);
        ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
        ORVANTIS_SetRecFilehDataCallbak(&OnFrame);
        ORVANTIS_SetRecFilehSeacrhCallbak(&OnList);
        ASSERT_EQ(ORVANTIS_ext_SetCentreAccount("kelvo", "kelvo"), 1);  // the simulated terminal's account
        ASSERT_EQ(ORVANTIS_Init(port, &OnStatus, &OnEvent, centre.c_str()), 1);
        sim::Config c = LoopbackTerminals(1, testnet::Get().Ip(60), centre, port);
        c.logonPort = testnet::Get().Port(c.baseIp);
        simulator = std::make_unique<sim::Simulator>(c, [](const std::string&) {});
        ASSERT_TRUE(simulator->Start());
        ASSERT_TRUE(WaitFor([] { return gTerminal.load() != nullptr; }));
    }
    void TearDown() override
    {
        ORVANTIS_UnInit();
        simulator.reset();
        ORVANTIS_SetRecFilehDataCallbak(nullptr);
        ORVANTIS_SetRecFilehSeacrhCallbak(nullptr);
    }
    static _stPlayBackRequest Request()
    {
        _stPlayBackRequest r{};
        r.dwValue = 6021;
        r.stBeginTime = {2024, 5, 2, 0, 8, 0, 0};
        r.stEndTime = {2024, 5, 2, 0, 9, 0, 0};
        return r;
    }
    std::unique_ptr<sim::Simulator> simulator;
};

}  // namespace

TEST_F(RecordedVideo, NoFrameOfAStoppedPlaybackReachesTheCallback)
{
    const _stPlayBackRequest request = Request();
    ASSERT_EQ(ORVANTIS_PlayBackByTime(gTerminal, &request, 0), 1);
    ASSERT_EQ(ORVANTIS_PlayBackControl(gTerminal, 3, 16), 1);
    gFrameMs = 20;  // a slow viewer: frames queue up behind the callback
    ASSERT_TRUE(WaitFor([] { return gFrames > 10; }));
    ASSERT_EQ(ORVANTIS_PlayBackStop(gTerminal), 1);
    const int atStop = gFrames;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(gFrames, atStop + 1) << "frames queued before the stop were delivered";
    gFrameMs = 0;
    // The next playback is delivered again.
    ASSERT_EQ(ORVANTIS_PlayBackByTime(gTerminal, &request, 0), 1);
    EXPECT_TRUE(WaitFor([&] { return gFrames > atStop; }));
    ORVANTIS_PlayBackStop(gTerminal);
}

TEST_F(RecordedVideo, AListThatArrivesAfterItsSearchGaveUpIsNotDelivered)
{
    _stRecFileQuery query{};
    query.stBeginTime = {2024, 5, 2, 0, 0, 0, 0};
    query.stEndTime = {2024, 5, 2, 0, 23, 59, 59};
    simulator->Command("delay 1 recsearch 900");
    gLists = 0;
    ASSERT_EQ(ORVANTIS_ext_SetOptions("recsearch_ms=500"), 1);  // given up before the answer
    EXPECT_EQ(ORVANTIS_SearchRecFile(gTerminal, &query, 0), 500);
    ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(gLists, 0) << "the late answer was delivered";
    simulator->Command("clear 1");
    EXPECT_EQ(ORVANTIS_SearchRecFile(gTerminal, &query, 0), 1);
    EXPECT_EQ(gLists, 1);
}
