#pragma once
// The live stream server of one simulated terminal: it listens on the terminal's own address
// (port 5000 by default), checks the terminal's account by the live-video protocol's challenge
// (platform/video/LiveProtocol.h) and streams synthetic JPEG frames: a solid colour that tells the
// terminal apart (LiveColour), with the frame number and the time drawn on it.
//
// Threads: one accept thread and one thread per stream; Stop ends and joins them all. Settings
// may change at any time and apply from the next frame.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct Rgb {
    int r, g, b;
};
// The colour of terminal k's live frames.
Rgb LiveColour(int k);

struct LiveSettings {
    int width = 640;
    int height = 360;
    int fps = 10;
    int disconnectAfter = 0;  // hang up after this many frames (0: never)
    int corruptEvery = 0;     // every n-th frame is not a picture (0: none)
    int oversizeAt = 0;       // frame n announces a payload past the cap and the stream ends (0: none)
    std::string password;     // checked in place of the terminal's password when not empty
};

class LiveServer {
public:
    // account: the terminal's user and password now. log: one simulator log line's fields.
    using Account = std::function<void(std::string* user, std::string* password)>;
    using LogFn = std::function<void(const std::string& result, const std::string& extra)>;
    LiveServer(int k, Account account, LogFn log);
    ~LiveServer();
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    // Listens on ip:port; false when the port cannot be bound.
    bool Start(const std::string& ip, int port);
    void Stop();

    void Configure(const LiveSettings& settings);
    LiveSettings Settings() const;
    // "video k [size=WxH] [fps=N] [drop=N] [corrupt=N] [oversize=N] [password=TEXT|password=]":
    // args[0] = "video", args[1] = k. Returns the settings now, or "error: ...".
    std::string Command(const std::vector<std::string>& args);
    // Streams now running.
    int Streams() const;

private:
    struct Stream;
    void AcceptLoop();
    void Serve(const std::shared_ptr<Stream>& s);
    void ServeStream(Stream& s);
    bool Opening(int fd);

    int k_;
    Account account_;
    LogFn log_;
    mutable std::mutex mu_;
    LiveSettings settings_;
    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    std::vector<std::shared_ptr<Stream>> streams_;
};

// One live frame of terminal k (a JPEG), numbered n.
std::vector<uint8_t> LiveFrame(int k, int width, int height, uint32_t n);

}  // namespace sim
