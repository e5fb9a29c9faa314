/*
 * Serves a simulated terminal's live video: Start opens the listening socket, AcceptLoop gives
 * each connection a Stream with its own thread, and that thread runs Opening, a
 * challenge-and-proof login, before it sends numbered JPEG frames. Command edits a copy of the
 * settings and stores it through Configure, and running streams take a fresh copy for each frame.
 * mu_ guards the settings and the list of streams, while stop_ and a stream's done flag are
 * atomics read across threads. The threads use the server itself, so they must be joined before it
 * goes; the destructor does this through Stop.
 */
#include "tools/terminal-sim/VideoLive.h"

#include <sys/socket.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/orvantis/Protocol.h"
#include "platform/video/LiveProtocol.h"
#include "tools/terminal-sim/Simulator.h"

namespace sim {

using namespace video::live;

namespace {

// Given to each of Opening's two reads on its own, not to the handshake as a whole.
constexpr int kOpeningMs = 5000;

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "key=value" arguments from position `from` on.
std::map<std::string, std::string> KeyValues(const std::vector<std::string>& args, size_t from)
{
    std::map<std::string, std::string> o;
    for (size_t i = from; i < args.size(); ++i) {
        const size_t eq = args[i].find('=');
        // Without an '=' the whole word is the key and its value is "1". A repeated key keeps its
        // last value.
        o[args[i].substr(0, eq)] = eq == std::string::npos ? "1" : args[i].substr(eq + 1);
    }
    return o;
}

bool ToInt(const std::string& s, int lo, int hi, int* out)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // *end refuses trailing text such as "12x". A number too large for long comes back as the
    // type's limit and fails the range check, and *out is written only on success.
    if (s.empty() || *end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

}  // namespace

Rgb LiveColour(int k)
{
    // Well apart from each other and from the page's blues, so a pixel tells the terminal.
    static const Rgb kColours[] = {{220, 40, 40}, {40, 200, 60}, {240, 200, 30}, {200, 60, 220},
                                   {250, 130, 20}, {30, 210, 210}, {240, 240, 240}, {130, 80, 30}};
    // Adding 512, a multiple of 8, keeps the index from going negative for k of zero or somewhat
    // below without changing the colour. Terminals 1 and 9 both get entry 0.
    return kColours[(k - 1 + 8 * 64) % 8];
}

std::vector<uint8_t> LiveFrame(int k, int width, int height, uint32_t n)
{
    const Rgb c = LiveColour(k);
    // OpenCV keeps pixels as blue, green, red, hence the reversed order.
    cv::Mat img(height, width, CV_8UC3, cv::Scalar(c.b, c.g, c.r));
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    tm lt{};
    ::localtime_r(&now, &lt);
    char text[64];
    std::snprintf(text, sizeof text, "T%d #%u %02d:%02d:%02d", k, n, lt.tm_hour, lt.tm_min, lt.tm_sec);
    const double scale = std::max(0.4, height / 360.0);
    cv::putText(img, text, {8, height - 10}, cv::FONT_HERSHEY_SIMPLEX, scale * 0.6, cv::Scalar(20, 20, 20),
                std::max(1, int(scale * 1.5)));
    std::vector<uint8_t> out;
    cv::imencode(".jpg", img, out, {cv::IMWRITE_JPEG_QUALITY, 80});
    return out;
}

// Both streams_ and the stream's own thread hold a reference, and the descriptor is closed when
// the last one goes. Its number therefore cannot be reused while Serve or Stop still works on it.
struct LiveServer::Stream {
    ~Stream()
    {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};

LiveServer::LiveServer(int k, Account account, LogFn log) : k_(k), account_(std::move(account)), log_(std::move(log))
{
}

LiveServer::~LiveServer() { Stop(); }

bool LiveServer::Start(const std::string& ip, int port)
{
    listenFd_ = orv::proto::Listen(ip, port, nullptr);
    if (listenFd_ < 0) return false;
    // Must be cleared before the thread starts: after an earlier Stop it is still true, and
    // AcceptLoop would end at once.
    stop_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void LiveServer::Stop()
{
    stop_ = true;
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    // The accept thread is joined by now, so no stream can be added after the swap. The joins
    // below run without mu_, because a serving thread takes it in Settings and would otherwise
    // never finish.
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard<std::mutex> lock(mu_);
        streams.swap(streams_);
    }
    for (auto& s : streams) ::shutdown(s->fd, SHUT_RDWR);
    for (auto& s : streams)
        if (s->thread.joinable()) s->thread.join();
}

void LiveServer::AcceptLoop()
{
    while (!stop_) {
        const int fd = orv::proto::Accept(listenFd_, 200);
        if (fd < 0) continue;
        auto s = std::make_shared<Stream>();
        s->fd = fd;
        std::lock_guard<std::mutex> lock(mu_);
        // Streams that have ended are joined here, so their threads do not wait for Stop.
        std::erase_if(streams_, [](const std::shared_ptr<Stream>& e) {
            // done is set as the last act of the thread's body, after its final use of mu_, so
            // joining here with the lock held cannot deadlock.
            if (!e->done) return false;
            e->thread.join();
            return true;
        });
        // Stop may have begun since the loop test. Leaving now drops s, which has no thread yet,
        // and its destructor closes the connection.
        if (stop_) break;
        s->thread = std::thread([this, s] {
            Serve(s);
            s->done = true;
        });
        streams_.push_back(s);
    }
}

bool LiveServer::Opening(int fd)
{
    uint8_t hello[kHelloSize];
    if (ReadExact(fd, hello, sizeof hello, kOpeningMs) != ReadStatus::Ok) return false;
    std::string user;
    uint8_t nonce[kNonceSize];
    if (!ParseHello(hello, &user) || !RandomNonce(nonce)) {
        log_("85", "reason=not-a-live-hello");
        return false;
    }
    const std::vector<uint8_t> challenge = Challenge(nonce);
    if (!WriteAll(fd, challenge.data(), challenge.size())) return false;
    uint8_t auth[kAuthSize];
    const uint8_t* proof = nullptr;
    if (ReadExact(fd, auth, sizeof auth, kOpeningMs) != ReadStatus::Ok || !ParseAuth(auth, &proof)) return false;
    std::string wantUser, password;
    // Called before mu_ is taken, so the callback never runs under this server's lock.
    account_(&wantUser, &password);
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!settings_.password.empty()) password = settings_.password;
    }
    // The proof covers the hello's bytes as received together with this connection's nonce, so a
    // proof made for another nonce does not match.
    const std::vector<uint8_t> expected =
        Proof(password, nonce, std::vector<uint8_t>(hello, hello + sizeof hello));
    const bool ok = user == wantUser && SameProof(proof, expected.data());
    const std::vector<uint8_t> result = Result(ok ? LIVE_OK : LIVE_WRONG_ACCOUNT);
    WriteAll(fd, result.data(), result.size());
    log_(ok ? "0" : "106", "user=" + user);
    return ok;
}

void LiveServer::Serve(const std::shared_ptr<Stream>& s)
{
    Stream& stream = *s;
    // The socket is only shut down after this; the descriptor stays open until the entry leaves
    // streams_, at the next accepted connection or in Stop.
    ServeStream(stream);
    ::shutdown(stream.fd, SHUT_RDWR);  // the viewer sees the hang-up at once
}

void LiveServer::ServeStream(Stream& s)
{
    if (!Opening(s.fd)) return;
    uint32_t n = 0;
    for (; !stop_; ++n) {
        const int64_t started = SteadyMs();
        const LiveSettings set = Settings();
        // n is the number of frames already sent: with a limit of 3, frames 1 to 3 go out and the
        // pass with n = 3 ends the stream. The >= also ends a stream whose limit is lowered below
        // its count.
        if (set.disconnectAfter > 0 && n >= uint32_t(set.disconnectAfter)) break;
        std::vector<uint8_t> jpg = LiveFrame(k_, set.width, set.height, n + 1);
        // Only the contents are overwritten; the length stays, so the viewer can still find the
        // next block. With 5, frames 5, 10, 15 and so on are spoiled.
        if (set.corruptEvery > 0 && (n + 1) % uint32_t(set.corruptEvery) == 0) std::fill(jpg.begin(), jpg.end(), 'X');
        const bool oversize = set.oversizeAt > 0 && n + 1 == uint32_t(set.oversizeAt);
        // The unread word carries the millisecond of the frame's making (latency measurements).
        uint8_t header[kBlockHeaderSize];
        PutBlockHeader(header, 0, 1, 11, oversize ? kMaxPayload + 1 : uint32_t(jpg.size()), uint32_t(started));
        // An oversize header goes out alone and ends the stream before n advances, so oversizeAt =
        // 4 is logged as frames=3.
        if (!WriteAll(s.fd, header, sizeof header) || oversize || !WriteAll(s.fd, jpg.data(), jpg.size())) break;
        // Configure takes any value, so the clamp also keeps a zero fps from dividing by zero.
        const int64_t period = 1000 / std::clamp(set.fps, 1, 100);
        // Making and sending the frame count towards the period: at 10 fps, 30 ms of work leaves
        // 70 ms to wait, and a late frame is followed at once. Sleeps of at most 20 ms let Stop be
        // noticed soon.
        for (int64_t left = period - (SteadyMs() - started); left > 0 && !stop_; left = period - (SteadyMs() - started))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 20)));
    }
    log_("0", "frames=" + std::to_string(n) + " end=1");
}

void LiveServer::Configure(const LiveSettings& settings)
{
    std::lock_guard<std::mutex> lock(mu_);
    settings_ = settings;
}

LiveSettings LiveServer::Settings() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return settings_;
}

int LiveServer::Streams() const
{
    std::lock_guard<std::mutex> lock(mu_);
    // Connections still in Opening count too; ended ones not yet joined do not.
    return int(std::count_if(streams_.begin(), streams_.end(), [](const auto& s) { return !s->done; }));
}

std::string LiveServer::Command(const std::vector<std::string>& args)
{
    // Changes gather in this copy, so one bad value rejects the whole command, and keys not named
    // keep their settings. With no keys it simply reports.
    LiveSettings set = Settings();
    for (const auto& [key, value] : KeyValues(args, 2)) {
        bool ok = true;
        if (key == "size") {
            int w = 0, h = 0;
            const size_t x = value.find('x');
            ok = x != std::string::npos && ToInt(value.substr(0, x), 16, 3840, &w) &&
                 ToInt(value.substr(x + 1), 16, 2160, &h);
            if (ok) set.width = w, set.height = h;
        } else if (key == "fps") {
            ok = ToInt(value, 1, 100, &set.fps);
        } else if (key == "drop") {
            ok = ToInt(value, 0, 1 << 30, &set.disconnectAfter);
        } else if (key == "corrupt") {
            ok = ToInt(value, 0, 1 << 30, &set.corruptEvery);
        } else if (key == "oversize") {
            ok = ToInt(value, 0, 1 << 30, &set.oversizeAt);
        } else if (key == "password") {
            set.password = value == "1" ? std::string() : value;
        } else {
            ok = false;
        }
        if (!ok) return "error: video " + key + "=" + value;
    }
    Configure(set);
    return "video size=" + std::to_string(set.width) + "x" + std::to_string(set.height) +
           " fps=" + std::to_string(set.fps) + " drop=" + std::to_string(set.disconnectAfter) +
           " corrupt=" + std::to_string(set.corruptEvery) + " oversize=" + std::to_string(set.oversizeAt) +
           " streams=" + std::to_string(Streams());
}

}  // namespace sim
