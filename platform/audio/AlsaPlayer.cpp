/*
 * Plays a parsed wave by opening a fresh device handle, setting the wave's format on it and
 * writing the frames in blocking slices, with a look at the stop flag before each slice. The file
 * variant parses first and then takes the same path, so a file that fails to parse never opens the
 * device. Calls share the once-per-run log flags and the one-time error handler.
 */
#include "platform/audio/AlsaPlayer.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "platform/win/Log.h"

namespace audio {
namespace {

// ALSA reports its own configuration problems on stderr; a missing card is ours to report, once.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void InstallQuietHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsa); });
}

// One log line per kind of failure in the whole run.
void LogOnce(std::atomic<bool>& logged, const char* what, const std::string& detail)
{
    // The exchange sets the flag and yields its old value in one step, so two threads failing
    // together still write one line.
    if (!logged.exchange(true)) plat::Log("alarm sound: %s (%s); further failures of this kind are not logged", what,
                                          detail.c_str());
}

// A failed open and a refused format share this flag, so whichever comes first silences the other.
std::atomic<bool> g_loggedDevice{false};
std::atomic<bool> g_loggedFile{false};
std::atomic<bool> g_loggedWrite{false};

}  // namespace

std::string OutputDeviceName()
{
    const char* name = std::getenv("ORVANTIS_ALSA_DEVICE");
    return name && *name ? name : "default";
}

int PlayWave(const Wave& wave, const std::atomic<bool>* stop)
{
    InstallQuietHandler();
    const std::string device = OutputDeviceName();
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (rc < 0) {
        LogOnce(g_loggedDevice, "no sound device", device + ": " + snd_strerror(rc));
        return kNoDevice;
    }
    const snd_pcm_format_t format = wave.format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // Lets ALSA resample in software and asks for a latency of 200000 microseconds, 0.2 s.
    rc = snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, wave.format.channels, wave.format.sampleRate,
                            1, 200000);
    if (rc < 0) {
        LogOnce(g_loggedDevice, "the sound device refused the format", device + ": " + snd_strerror(rc));
        snd_pcm_close(pcm);
        return kNoDevice;
    }
    const size_t frameBytes = wave.format.BlockAlign();
    const size_t frames = wave.data.size() / frameBytes;
    const size_t chunk = wave.format.sampleRate / 20;  // 50 ms per write, so a stop is seen quickly
    size_t done = 0;
    int result = kPlayed;
    while (done < frames) {
        if (stop && stop->load()) {
            result = kStopped;
            break;
        }
        // At 44100 Hz a slice is 2205 frames, so 5000 frames are asked for as 2205, 2205 and the
        // remaining 590.
        const size_t want = frames - done < chunk ? frames - done : chunk;
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, wave.data.data() + done * frameBytes, want);
        // A successful recovery gives 0, so done stays put and the loop offers the same frames
        // again; a failed one stays negative.
        if (n < 0) n = snd_pcm_recover(pcm, int(n), 1);
        if (n < 0) {
            LogOnce(g_loggedWrite, "writing to the sound device failed", snd_strerror(int(n)));
            result = kWriteFailed;
            break;
        }
        done += size_t(n);
    }
    if (result == kPlayed)
        snd_pcm_drain(pcm);  // the tail is played too
    else
        snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    return result;
}

int PlayWaveFile(const std::string& path, const std::atomic<bool>* stop)
{
    Wave wave;
    std::string error;
    if (!ReadWaveFile(path, wave, &error)) {
        LogOnce(g_loggedFile, "the sound file cannot be played", path + ": " + error);
        return kNoFile;
    }
    return PlayWave(wave, stop);
}

}  // namespace audio
