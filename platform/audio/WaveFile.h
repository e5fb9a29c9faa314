#pragma once
// RIFF/WAVE files: reading the format and the sound data of a PCM wave file, and writing one.
//
// A file that does not begin with "RIFF....WAVE" is taken as raw sound in the alarm format (2 channels,
// 44 100 Hz, 16 bits), the way such files have always been played. A RIFF file must carry a "fmt "
// chunk of PCM (format tag 1) with 1 or 2 channels, 8 or 16 bits and a rate of 8 000-192 000 Hz, and
// a "data" chunk; a data chunk that claims more bytes than the file holds is cut to what is there.
// Every length is checked against the bytes present before it is used.
#include <cstddef>
#include <cstdint>
#include <string>

namespace audio {

struct WaveFormat {
    unsigned channels = 2;
    unsigned sampleRate = 44100;
    unsigned bitsPerSample = 16;
    unsigned BlockAlign() const { return channels * bitsPerSample / 8; }
    unsigned BytesPerSecond() const { return sampleRate * BlockAlign(); }
};

struct Wave {
    WaveFormat format;
    std::string data;  // the sound bytes, whole frames only
    bool raw = false;  // the file had no RIFF header
};

// Parses a whole file's bytes. False with a reason in *error when the file is not playable.
bool ParseWave(const std::string& bytes, Wave& out, std::string* error = nullptr);
constexpr size_t kMaxWaveFileBytes = 32u << 20;
// Reads and parses a file (at most kMaxWaveFileBytes). False (reason in *error) when it cannot be read or is not playable.
bool ReadWaveFile(const std::string& path, Wave& out, std::string* error = nullptr);

// A RIFF/WAVE file of PCM data in the given format.
std::string MakeWaveFile(const WaveFormat& format, const std::string& data);
// PCM data of a sine tone (frequency in Hz, length in ms, amplitude 0..1) in the given format, with
// short fades at both ends so that it starts and stops without a click.
std::string MakeTone(const WaveFormat& format, double frequency, int milliseconds, double amplitude = 0.5);

}  // namespace audio
