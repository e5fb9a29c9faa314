/*
 * Turns wave file bytes into a format plus whole sound frames, and builds such files and test
 * tones in the other direction. Reading loads the file within a size limit and hands the bytes to
 * the parser, which either takes them as raw sound or walks the RIFF chunks until it has the data
 * chunk. The format has to be known before the data is cut, because the frame size comes from it.
 * Failures travel back as false with a fixed reason.
 */
#include "platform/audio/WaveFile.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace audio {
namespace {

// Little-endian, and the caller must have checked that at + 3 is inside b. The uint8_t casts keep
// a byte of 0x80 or more from being sign-extended over the others: 44 AC 00 00 gives 0xAC44,
// 44100.
uint32_t Get32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Get16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
void Put32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& b, uint16_t v)
{
    b.push_back(char(v & 0xFF));
    b.push_back(char(v >> 8));
}
bool Fail(std::string* error, const char* why)
{
    if (error) *error = why;
    return false;
}

}  // namespace

bool ParseWave(const std::string& bytes, Wave& out, std::string* error)
{
    out = Wave{};
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        if (bytes.size() >= 4 && bytes.compare(0, 4, "RIFF") == 0) return Fail(error, "truncated RIFF header");
        // No header: raw sound in the alarm format.
        out.raw = true;
        // The default format has 4-byte frames, so 7 bytes keep 4, and fewer than 4 leave nothing
        // and are refused as empty.
        out.data = bytes.substr(0, bytes.size() - bytes.size() % out.format.BlockAlign());
        if (out.data.empty()) return Fail(error, "empty file");
        return true;
    }
    bool haveFormat = false, haveData = false;
    size_t at = 12;
    while (at + 8 <= bytes.size() && !haveData) {
        const uint32_t size = Get32(bytes, at + 4);
        const size_t body = at + 8;
        const size_t present = bytes.size() - body;
        if (bytes.compare(at, 4, "fmt ") == 0) {
            // Both the claimed length and the bytes present must cover the 16 bytes read below,
            // the last of them at body + 14 and 15.
            if (size < 16 || present < 16) return Fail(error, "truncated format chunk");
            if (Get16(bytes, body) != 1) return Fail(error, "not PCM");
            out.format.channels = Get16(bytes, body + 2);
            out.format.sampleRate = Get32(bytes, body + 4);
            out.format.bitsPerSample = Get16(bytes, body + 14);
            if (out.format.channels < 1 || out.format.channels > 2) return Fail(error, "unsupported channel count");
            if (out.format.bitsPerSample != 8 && out.format.bitsPerSample != 16)
                return Fail(error, "unsupported sample size");
            if (out.format.sampleRate < 8000 || out.format.sampleRate > 192000)
                return Fail(error, "unsupported sample rate");
            haveFormat = true;
        } else if (bytes.compare(at, 4, "data") == 0) {
            if (!haveFormat) return Fail(error, "data before format");
            const size_t take = size < present ? size : present;  // a short file keeps what it has
            // A partial last frame is dropped: 1003 bytes of 16-bit stereo keep 1000.
            out.data = bytes.substr(body, take - take % out.format.BlockAlign());
            haveData = true;
        }
        // Nothing can follow a chunk that claims to run past the end; stopping here also keeps the
        // next position from being computed out of an unchecked size.
        if (size > present) break;
        at = body + size + (size & 1);  // chunks are padded to even lengths
    }
    if (!haveFormat) return Fail(error, "no format chunk");
    if (!haveData) return Fail(error, "no data chunk");
    if (out.data.empty()) return Fail(error, "no sound data");
    return true;
}

bool ReadWaveFile(const std::string& path, Wave& out, std::string* error)
{
    // Opened at the end so that tellg gives the size before anything is read.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return Fail(error, "cannot open the file");
    // An alarm is a few seconds long; a file far beyond that is not read into memory.
    if (f.tellg() > std::streamoff(kMaxWaveFileBytes)) return Fail(error, "file too large");
    f.seekg(0);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return Fail(error, "cannot read the file");
    return ParseWave(bytes, out, error);
}

std::string MakeWaveFile(const WaveFormat& format, const std::string& data)
{
    std::string b;
    b.reserve(44 + data.size() + 1);
    b += "RIFF";
    // The RIFF size leaves out its own 8-byte header but counts the pad byte, while the data size
    // further down does not: 5 data bytes give 42 here, 5 there and a file of 50 bytes.
    Put32(b, uint32_t(36 + data.size() + (data.size() & 1)));
    b += "WAVEfmt ";
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, uint16_t(format.channels));
    Put32(b, format.sampleRate);
    Put32(b, format.BytesPerSecond());
    Put16(b, uint16_t(format.BlockAlign()));
    Put16(b, uint16_t(format.bitsPerSample));
    b += "data";
    Put32(b, uint32_t(data.size()));
    b += data;
    if (data.size() & 1) b.push_back('\0');
    return b;
}

std::string MakeTone(const WaveFormat& format, double frequency, int milliseconds, double amplitude)
{
    // 250 ms at 44100 Hz make 11025 frames; a negative length makes none.
    const size_t frames = size_t(format.sampleRate) * size_t(milliseconds > 0 ? milliseconds : 0) / 1000;
    const size_t fade = format.sampleRate / 100;  // 10 ms
    std::string out;
    out.reserve(frames * format.BlockAlign());
    for (size_t i = 0; i < frames; ++i) {
        double gain = amplitude;
        if (i < fade) gain *= double(i) / double(fade);
        // Both fades apply to the same frame when the tone is shorter than two of them.
        if (frames - i < fade) gain *= double(frames - i) / double(fade);
        const double v = gain * std::sin(2.0 * M_PI * frequency * double(i) / double(format.sampleRate));
        for (unsigned c = 0; c < format.channels; ++c) {
            if (format.bitsPerSample == 8) {
                // 8-bit samples are unsigned around 128, so amplitudes up to 1 stay within 1 to
                // 255; 16-bit ones are signed around 0.
                out.push_back(char(uint8_t(std::lround(128.0 + 127.0 * v))));
            } else {
                const int16_t s = int16_t(std::lround(32767.0 * v));
                out.push_back(char(uint16_t(s) & 0xFF));
                out.push_back(char(uint16_t(s) >> 8));
            }
        }
    }
    return out;
}

}  // namespace audio
