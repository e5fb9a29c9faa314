// The alarm's wave files and their playback through ALSA ("null" device: played without a sound
// card; a device that does not exist: nothing played, one log line).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "common/TempDir.h"
#include "platform/audio/AlsaPlayer.h"
#include "platform/audio/WaveFile.h"

namespace {

using audio::Wave;
using audio::WaveFormat;

// Builds wave bytes in memory, runs them through the parser, the file reader and the player, and
// judges the answers by result code, format fields and captured log text. MakeTone and
// MakeWaveFile supply a good file, which the parser test then damages at fixed byte positions,
// with Le32 giving the low-byte-first lengths a RIFF file uses. The shipped file is found through
// ORV_BIN_DIR, which has to be set. The playback test steers the player through
// ORVANTIS_ALSA_DEVICE, which is state of the whole process.
std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST(WaveFile, ParsesTheFilesOwnFormatAndRefusesDamagedHeaders)
{
    const WaveFormat mono8{1, 8000, 8};
    const std::string tone = audio::MakeTone(mono8, 440, 100);
    const std::string good = audio::MakeWaveFile(mono8, tone);
    // A file with a chunk of its own before "fmt " (odd length, padded) and a data chunk claiming
    // more bytes than the file holds.
    std::string listed = "RIFF" + Le32(0) + "WAVE" + "LIST" + Le32(3) + "abc" + '\0' + good.substr(12);
    // Offset 40 is the data chunk's length: 12 bytes of RIFF and WAVE, 24 of "fmt " and 4 of
    // "data" come before it. The new length claims 1 GiB, and the parser must settle for the
    // tone.size() bytes present.
    std::string overlong = good;
    overlong.replace(40, 4, Le32(1u << 30));
    // Byte 20 is the low byte of the format tag, where 1 means PCM and 3 means floating point.
    std::string floatFormat = good;
    floatFormat[20] = 3;

    // In the raw row 4003 bytes become 4000, because a frame of two 16-bit channels takes 4 bytes
    // and the last 3 make no whole frame.
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        unsigned channels, rate, bits;
        size_t dataBytes;
        bool raw;
    } cases[] = {
        {"8-bit mono", good, true, 1, 8000, 8, tone.size(), false},
        {"chunk before fmt", listed, true, 1, 8000, 8, tone.size(), false},
        {"data longer than the file", overlong, true, 1, 8000, 8, tone.size(), false},
        {"no header: raw in the alarm format", std::string(4003, 'x'), true, 2, 44100, 16, 4000, true},
        {"truncated RIFF header", good.substr(0, 10), false, 0, 0, 0, 0, false},
        {"format chunk cut short", good.substr(0, 30), false, 0, 0, 0, 0, false},
        {"no data chunk", good.substr(0, 36), false, 0, 0, 0, 0, false},
        {"not PCM", floatFormat, false, 0, 0, 0, 0, false},
        {"empty", "", false, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Wave w;
        std::string error;
        EXPECT_EQ(audio::ParseWave(c.bytes, w, &error), c.ok) << c.name << ": " << error;
        if (!c.ok) {
            // A refusal must give its reason. The format fields are not compared then, so the
            // refused rows carry zeros.
            EXPECT_FALSE(error.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(w.format.channels, c.channels) << c.name;
        EXPECT_EQ(w.format.sampleRate, c.rate) << c.name;
        EXPECT_EQ(w.format.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(w.data.size(), c.dataBytes) << c.name;
        EXPECT_EQ(w.raw, c.raw) << c.name;
    }
}

TEST(WaveFile, TheShippedAlarmIsAWaveInTheAlarmFormat)
{
    Wave w;
    std::string error;
    ASSERT_TRUE(audio::ReadWaveFile(std::string(std::getenv("ORV_BIN_DIR")) + "/10219.wav", w, &error)) << error;
    EXPECT_FALSE(w.raw);
    EXPECT_EQ(w.format.channels, 2u);
    EXPECT_EQ(w.format.sampleRate, 44100u);
    EXPECT_EQ(w.format.bitsPerSample, 16u);
    // In the format just checked a second takes 2 * 2 * 44100 = 176400 bytes, so the bounds admit
    // between 88200 and 882000 bytes of samples.
    const double seconds = double(w.data.size()) / w.format.BytesPerSecond();
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 5.0);
}

TEST(AlsaPlayer, PlaysWithoutACardOnTheNullDeviceAndFailsSoftAndOnceWithoutADevice)
{
    TempDir dir;
    const WaveFormat mono8{1, 8000, 8};
    const std::string file = dir.Write("a.wav", audio::MakeWaveFile(mono8, audio::MakeTone(mono8, 440, 200)));

    setenv("ORVANTIS_ALSA_DEVICE", "null", 1);
    EXPECT_EQ(audio::PlayWaveFile(file), audio::kPlayed);
    // The flag is already set before the call, so the same file that just played to its end must
    // now answer kStopped.
    std::atomic<bool> stop{true};
    EXPECT_EQ(audio::PlayWaveFile(file, &stop), audio::kStopped);

    setenv("ORVANTIS_ALSA_DEVICE", "orvantis_no_such_device", 1);
    // The capture spans four failing calls: two without a device must leave one line between them,
    // and so must the two without a usable file.
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(audio::PlayWaveFile(file), audio::kNoDevice);
    EXPECT_EQ(audio::PlayWaveFile(file), audio::kNoDevice);
    EXPECT_EQ(audio::PlayWaveFile(dir.File("missing.wav")), audio::kNoFile);
    EXPECT_EQ(audio::PlayWaveFile(dir.Write("bad.wav", "RIFF\x10")), audio::kNoFile);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    unsetenv("ORVANTIS_ALSA_DEVICE");
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("no sound device"), 1u) << log;
    EXPECT_EQ(count("cannot be played"), 1u) << log;
}

}  // namespace
