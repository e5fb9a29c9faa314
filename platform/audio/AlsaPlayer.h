#pragma once
// Playback of a wave on the ALSA output device, blocking until the sound has been played.
//
// Fails soft: with no sound device (or a device that refuses the format) nothing is played, the
// call returns at once and the failure is written to the diagnostic log once per process and kind.
// The device is "default", or the one named by the environment variable ORVANTIS_ALSA_DEVICE.
// Any thread may play; each call opens and closes its own device handle.
#include <atomic>
#include <string>

#include "platform/audio/WaveFile.h"

namespace audio {

enum PlayResult {
    kPlayed = 1,
    kNoFile = 2,     // missing or unplayable file
    kNoDevice = 3,   // the device could not be opened or set up
    kStopped = 4,    // *stop became true while playing
    kWriteFailed = 5,
};

// Plays the whole data of the wave, tail included. Stops early (kStopped) when *stop becomes true.
int PlayWave(const Wave& wave, const std::atomic<bool>* stop = nullptr);
// Reads, parses and plays a wave file.
int PlayWaveFile(const std::string& path, const std::atomic<bool>* stop = nullptr);

// The name of the output device used.
std::string OutputDeviceName();

}  // namespace audio
