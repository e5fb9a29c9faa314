#pragma once
// The video player library: decodes the JPEG frames of stream blocks and draws them into windows.
// A port is a small number the program picks (0 playback, 1 to 4 the live windows). The calls
// mirror the player's numbered entry points:
//
//   PlayerInit(main window)                   1   once at start-up
//   PlayerOpenPort(port, window, mode)        64  then at once PlayerPlay
//   PlayerPlay(port)                          24
//   PlayerInputData(port, block, len, a, b)   48  any thread, once per stream block
//   PlayerStop(port)                          26  then at once PlayerClosePort
//   PlayerClosePort(port)                     4
//
// Threads. InputData runs on the threads that feed it (the live channels' readers, the terminal
// library's callback thread): it checks the block, decodes the frame there and keeps it as the
// port's newest frame. A newer frame replaces one the window has not shown yet, and only a frame
// that finds the slot empty posts a repaint to the window's thread, so a slow UI drops frames and
// never queues them. Open, stop and close belong to the UI thread; Stop and ClosePort bump the
// port's generation, so a frame still being decoded or waiting for the window is dropped, and
// ClosePort empties the window. The window must stay alive until its port is closed.
#include <cstdint>

class QObject;

namespace video {

class ImageSink;

constexpr int kPlayerPorts = 5;            // ports 0..4
constexpr uint32_t kPlayerMaxPayload = 4u * 1024 * 1024;

int PlayerInit(QObject* mainWindow);
int PlayerOpenPort(int port, ImageSink* window, int mode);
int PlayerPlay(int port);
// block: a 12-byte _stStreamBlock header and its payload; length must be payload length + 12.
int PlayerInputData(int port, const void* block, uint32_t length, int a, int b);
int PlayerStop(int port);
int PlayerClosePort(int port);
// Stops and closes every open port (shutdown).
void PlayerCloseAll();

bool PlayerInitialised();
bool PlayerPortOpen(int port);

// Per port, since it was last opened.
struct PortStats {
    uint64_t in = 0;        // blocks handed to InputData while playing
    uint64_t decoded = 0;   // frames decoded
    uint64_t dropped = 0;   // frames replaced before the window showed them, and blocks refused
    uint64_t corrupt = 0;   // payloads that did not decode
    uint64_t shown = 0;     // frames handed to the window
};
PortStats PlayerGetStats(int port);

}  // namespace video
