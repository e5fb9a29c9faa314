// Writes the alarm sound: three short two-tone chimes in the alarm format (2 channels, 44 100 Hz,
// 16 bits), about 1.8 seconds in all.
#include <cstdio>
#include <fstream>

#include "platform/audio/WaveFile.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wavgen <output.wav>\n");
        return 2;
    }
    const audio::WaveFormat format;  // the alarm format
    std::string data;
    for (int i = 0; i < 3; ++i) {
        data += audio::MakeTone(format, 1046.5, 250, 0.45);
        data += audio::MakeTone(format, 784.0, 250, 0.45);
        data += audio::MakeTone(format, 0.0, 100, 0.0);
    }
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    const std::string file = audio::MakeWaveFile(format, data);
    f.write(file.data(), std::streamsize(file.size()));
    if (!f) {
        std::fprintf(stderr, "wavgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
