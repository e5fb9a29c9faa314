/*
 * Plays one terminal: it serves clients on its logon port, keeps a link of its own to the centre,
 * and holds events until the centre confirms them. ServeConn reads the frames of both kinds of
 * connection and passes requests to Handle; AcceptLoop starts it on a thread per client, while
 * CentreLoop runs it itself once its HELLO is accepted. Events pass through outbox_: SendEvent
 * adds them, ClaimDue picks what the window allows, and Confirmed removes them or puts them back.
 * Console commands arrive on other threads and meet the rest under mu_, with cv_ waking the centre
 * and heartbeat loops and ackCv_ those who wait on events. Sends that may block and joins of
 * threads that need mu_ are done outside that lock.
 */
#include "tools/terminal-sim/Terminal.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/OrvantisCodec.h"
#include "platform/orvantis/Options.h"
#include "tools/terminal-sim/Line.h"
#include "tools/terminal-sim/NamedFile.h"
#include "tools/terminal-sim/PersonFile.h"
#include "tools/terminal-sim/TricklePace.h"

namespace sim {

using namespace orv::proto;
using orv::ProofLimits;
namespace le = orv::le;
namespace codec = orv::codec;

namespace {

// The size and the offsets below let the handlers read or patch single fields in a record's raw
// bytes without decoding it.
constexpr size_t kPerson = sizeof(_stPersonItem);
constexpr size_t kPicSizeAt = offsetof(_stPersonItem, dwPicSize);
constexpr size_t kCustomizeIdAt = offsetof(_stPersonItem, dwCustomizeID);
// Serves two waits: how long a sent event may go unanswered before it is sent again, and how long
// SendEvent holds its caller back.
constexpr int kAckWaitMs = 5000;
// The sentMs of an event while it goes out: its answer is not awaited yet.
constexpr int64_t kSending = INT64_MAX / 2;

std::string Hex(const std::vector<uint8_t>& b)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        // Two digits per byte, zero padded, so {0x0A, 0xFF} becomes "0aff"; the buffer also has
        // room for the end mark.
        std::snprintf(buf, sizeof buf, "%02x", b[i]);
        out += buf;
    }
    return out;
}

bool IsPicture(const uint8_t* p, uint32_t n)
{
    // Looks at the two leading bytes only, FF D8 for JPEG or BM for BMP, so a damaged picture with
    // a good start passes. The length is tested first, which keeps an empty picture from being
    // read.
    return n >= 2 && ((p[0] == 0xFF && p[1] == 0xD8) || (p[0] == 'B' && p[1] == 'M'));
}

std::string NextIp(const std::string& base, int add)
{
    in_addr a{};
    if (::inet_pton(AF_INET, base.c_str(), &a) != 1) return base;
    a.s_addr = htonl(ntohl(a.s_addr) + uint32_t(add));
    char buf[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

// "key=value" arguments from position `from` on; bare words map to "1".
std::map<std::string, std::string> Options(const std::vector<std::string>& args, size_t from)
{
    std::map<std::string, std::string> o;
    for (size_t i = from; i < args.size(); ++i) {
        // Splits at the first '=', so a value may contain more of them: "temp=36510 mask" gives
        // temp -> 36510 and mask -> 1. A name given twice keeps its last value.
        size_t eq = args[i].find('=');
        if (eq == std::string::npos) o[args[i]] = "1";
        else o[args[i].substr(0, eq)] = args[i].substr(eq + 1);
    }
    return o;
}

// The first of the named options that is not a whole number, said as an error; empty when each is one.
std::string NotAWholeNumber(const std::map<std::string, std::string>& options, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const auto it = options.find(name);
        if (it == options.end()) continue;
        const std::string& v = it->second;
        // Nine digits at most keeps the value under 1,000,000,000, so the later conversions to int
        // or unsigned long cannot overflow. Names that are absent are not errors.
        if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
            return "error: " + it->first + "=" + v + " is not a whole number";
    }
    return {};
}

// The largest picture of a pass or a snapshot: what an EVENT carries beside its type, the record's length,
// the record and the picture's length.
size_t MaxEventPicture(size_t record) { return MaxPayload(EVENT) - 12 - record; }
// The largest photo of a person a terminal reports: what her page (a SEARCH_DATA of one) carries beside
// its head and her record.
const size_t kMaxReportedPhoto = MaxPayload(SEARCH_DATA) - kSearchDataHead - codec::WireSize<_stPersonItem>();

// The picture of a pass or snapshot when the command names one (pic=FILE): empty with *pic set (null
// without pic=), or the error that names the file.
std::string PictureOption(std::map<std::string, std::string>& options, size_t record,
                          std::shared_ptr<const std::vector<uint8_t>>* pic)
{
    const auto it = options.find("pic");
    if (it == options.end()) return {};
    std::string bytes;
    // The limit is what fits in one EVENT beside this record, so an oversized file is refused here
    // and not when it is sent.
    if (std::string why = ReadNamedFile(it->second, MaxEventPicture(record), &bytes); !why.empty())
        return "error: pic=" + it->second + ": " + why;
    *pic = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    return {};
}

void PutText(uint8_t* field, size_t n, const std::string& s)
{
    // Clearing the field first removes the tail of a longer old text, and copying at most n - 1
    // bytes keeps a zero at the end: "Kelvo" in a field of 4 becomes "Kel". The field must be at
    // least one byte long.
    std::memset(field, 0, n);
    std::memcpy(field, s.data(), std::min(s.size(), n - 1));
}

std::string GetText(const uint8_t* field, size_t n)
{
    // Stops at the first zero or at the end of the field, so a text that fills its field without
    // an end mark is read whole and not past it.
    size_t len = 0;
    while (len < n && field[len]) ++len;
    return std::string(reinterpret_cast<const char*>(field), len);
}

// A missing picture counts as size 0, which lets records without one go through the same code.
size_t BlobSize(const std::shared_ptr<const std::vector<uint8_t>>& b) { return b ? b->size() : 0; }

void Append(std::vector<uint8_t>& out, const std::shared_ptr<const std::vector<uint8_t>>& b)
{
    if (b) out.insert(out.end(), b->begin(), b->end());
}

// Taken from the steady clock, so differences between two stamps are not disturbed when the wall
// clock is set.
int64_t MonoUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Opens nothing: ports are bound by Bind and the centre link begins with Start. The two callbacks
// give the live port the current account and this terminal's log.
Terminal::Terminal(Simulator& sim, const Config& config, int k)
    : sim_(sim), config_(config), k_(k),
      live_(k,
            [this](std::string* user, std::string* password) {
                // Copied under the lock because SET_CONFIG can replace the account while the live
                // port asks for it.
                std::lock_guard<std::mutex> lock(mu_);
                *user = user_;
                *password = password_;
            },
            [this](const std::string& result, const std::string& extra) { Log("in", "LIVE", 0, result, extra); })
{
    ip_ = NextIp(config.baseIp, k - 1);
    char name[32];
    std::snprintf(name, sizeof name, "Terminal-%02d", k);
    name_ = name;
    user_ = config.user;
    password_ = config.password;
    deviceId_ = 1000 + k;
    // The last two bytes carry the terminal number, high byte first, so terminals of one simulator
    // differ: number 300 ends in 01 2C.
    const uint8_t mac[6] = {0x02, 0x4F, 0x56, 0x00, uint8_t(k >> 8), uint8_t(k)};
    std::memcpy(mac_, mac, 6);
    capacity_ = config.capacity;
    // Has to come last, since the blocks copy the name, address, account and device id set above.
    InitBlocks();
}

Terminal::~Terminal() { Stop(); }

// Fills the parameter blocks with their defaults, in encoded form and under their GET codes.
// HandleSet runs it again for a factory reset, so it must depend on nothing but the configuration
// and the terminal's current identity.
void Terminal::InitBlocks()
{
    _stVerifyParam v{};
    v.dwListThreshold = 80, v.dwIDThreshold = 70, v.dwDoorMode = 1, v.dwControlInterface = 1;
    v.dwOpenDuration = 3000, v.dwResetTime = 3;
    blocks_[SCC_GET_VERIFY_PARAM] = codec::Encode(v);
    _stSoundParam s{};
    s.dwSuccessSound = s.dwFailedSound = s.dwSuccessTips = s.dwFailedTips = s.dwUnregisteredTips = 1;
    s.dwRemoteSound = 1, s.dwVolume = 80, s.dwDisplayBits = 0xF;
    blocks_[SCC_GET_SOUND_PARAM] = codec::Encode(s);
    _stDeviceSystemParam d{};
    d.dwLanguage = 1, d.dwRecordSwitch = 1, d.dbHumanThreshold = 50.0, d.dwHumanFrames = 3;
    d.dwDaySwitch = 25200, d.dwNightSwitch = 68400, d.dwLedBrightness = 50, d.dwFaceFrame = 1;
    d.dwScreenOffDelay = 60, d.dwLightOffDelay = 30, d.dwHumanDetectStart = 25200, d.dwHumanDetectEnd = 68400;
    blocks_[SCC_GET_SYSTEM_PARAM] = codec::Encode(d);
    _stAutoMaintainParam m{};
    m.dwRebootHour = 3;
    blocks_[SCC_GET_AUTO_MAINTAIN] = codec::Encode(m);
    _stUserParam u{};
    PutText(reinterpret_cast<uint8_t*>(u.szUserName), 32, user_);
    PutText(reinterpret_cast<uint8_t*>(u.szPassword), 64, password_);
    blocks_[SCC_GET_USER_PARAM] = codec::Encode(u);
    _stNetParam n{};
    PutText(reinterpret_cast<uint8_t*>(n.szDeviceName), 64, name_);
    PutText(reinterpret_cast<uint8_t*>(n.szIPAddr), 64, ip_);
    PutText(reinterpret_cast<uint8_t*>(n.szNetMask), 32, "255.0.0.0");
    PutText(reinterpret_cast<uint8_t*>(n.szGateway), 36, "127.0.0.1");
    PutText(reinterpret_cast<uint8_t*>(n.szVersion), 64, "SIM-1.0");
    n.dwWebPort = 80, n.dwDeviceID = deviceId_;
    blocks_[SCC_GET_NET_PARAM] = codec::Encode(n);
    _stNtpParam t{};
    t.dwNtpPort = 123, t.nTimeZone = 28800, t.dwInterval = 24;
    blocks_[SCC_GET_NTP_PARAM] = codec::Encode(t);
    _stCenterParam c{};
    // From here on this block, not the configuration, decides where CentreLoop connects, so a new
    // centre address takes effect without touching config_.
    c.dwbEnable = config_.centreEnabled ? 1 : 0;
    PutText(reinterpret_cast<uint8_t*>(c.szServerIP), 64, config_.centreIp);
    c.dwPort = config_.centrePort;
    PutText(reinterpret_cast<uint8_t*>(c.szUserName), 32, user_);
    PutText(reinterpret_cast<uint8_t*>(c.szPassword), 32, password_);
    c.dwbUploadSnap = 1, c.dwbUploadVerify = 1;
    blocks_[SCC_GET_CENTER_PARAM] = codec::Encode(c);
}

// ---- logging and faults ---------------------------------------------------------------------------

void Terminal::Log(const std::string& dir, uint16_t type, uint32_t seq, const std::string& result,
                   const std::string& extra)
{
    Log(dir, TypeName(type), seq, result, extra);
}

// May be called with mu_ held, as several callers do: it takes no lock but the simulator's log
// lock. The log sink must therefore not call back into a terminal.
void Terminal::Log(const std::string& dir, const std::string& type, uint32_t seq, const std::string& result,
                   const std::string& extra)
{
    std::string line = LogPrefix(k_) + "dir=" + dir + " type=" + type + " seq=" + std::to_string(seq) +
                       " result=" + result;
    if (!extra.empty()) line += " " + extra;
    sim_.Log(line);
}

// Gives the word under which a fault is kept for a request. Configuration requests add their
// command code, so GET_CONFIG with code 12 is "get12"; a request without a name cannot be given a
// fault.
std::string Terminal::OpName(const Frame& f) const
{
    switch (f.type) {
    case ADD_PERSON: return "add";
    case EDIT_PERSON: return "edit";
    case DEL_PERSON: return "del";
    case BATCH_DEL_PERSON: return "batchdel";
    case IMPORT_REQ_COUNT: return "reqcount";
    case IMPORT_BATCH: return "import";
    case IMPORT_END: return "importend";
    case SEARCH_ALL: return "searchall";
    case READ_DATA_ITEM: return "read";
    case LOGON: return "logon";
    case LOGOFF: return "logoff";
    case UPGRADE_BEGIN: return "upgrade";
    case SEARCH_REC_FILE: return "recsearch";
    case PLAYBACK_BY_TIME: return "playback";
    case GET_CONFIG:
    case SET_CONFIG:
        // A payload too short to hold a command code gets no name, and the normal handler then
        // refuses it.
        if (f.payload.size() >= 4)
            return (f.type == GET_CONFIG ? "get" : "set") + std::to_string(le::GetI32(f.payload.data()));
        return {};
    default: return {};
    }
}

bool Terminal::TakeFault(const std::string& op, Fault& out)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = faults_.find(op);
    if (it == faults_.end()) return false;
    // Copied out before the count goes down, since the entry may be erased on the next line. "fail
    // 1 add 2 3" thus spoils three adds and serves the fourth; a count of -1 lasts until it is
    // cleared or overwritten.
    out = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return true;
}

// ---- start and stop -------------------------------------------------------------------------------

bool Terminal::OpenListeners(int* port, int* error)
{
    // Takes errno at once, before clean-up can overwrite it, and names the port that failed.
    // Whatever was opened before the failure stays open for the caller to close.
    auto fail = [port, error](int failed) {
        *error = errno;
        *port = failed;
        return false;
    };
    logonFd_ = Listen(ip_, config_.logonPort, nullptr, LineReady());
    if (logonFd_ < 0) return fail(config_.logonPort);
    // A live port of 0 leaves the terminal without a live stream, and that is no error.
    if (config_.livePort > 0 && !live_.Start(ip_, config_.livePort)) return fail(config_.livePort);
    // The thread gets the descriptor by value, because CloseListeners resets logonFd_ while the
    // thread may still be using it.
    int lf = logonFd_;
    logonThread_ = std::thread([this, lf] { AcceptLoop(lf); });
    return true;
}

// The order matters: logonFd_ is cleared so that AcceptLoop knows its descriptor is done with, the
// shutdown wakes it, and the close waits for the join, or the number could be given to another
// socket while the thread still uses it. Must not be called with mu_ held, which the joined thread
// needs.
void Terminal::CloseListeners()
{
    int lf = logonFd_;
    logonFd_ = -1;
    if (lf >= 0) ::shutdown(lf, SHUT_RDWR);
    if (logonThread_.joinable()) logonThread_.join();
    if (lf >= 0) ::close(lf);
    live_.Stop();
}

namespace {

// A first address of a block after the simulator's own (count addresses from base), in tens, on
// loopback: what to suggest when one of its own is taken.
std::string AddressesPast(const std::string& base, int count)
{
    in_addr a{};
    if (::inet_pton(AF_INET, base.c_str(), &a) != 1) return "127.0.1.10";
    const uint32_t step = uint32_t(std::max(1, (count + 9) / 10)) * 10;
    const uint64_t next = uint64_t(ntohl(a.s_addr)) + step;
    // Falls back to a fixed suggestion when the sum leaves 127.x.x.x or ends in 0 or 255.
    if (next >> 24 != 127 || (next & 0xff) == 0 || (next & 0xff) == 255) return "127.0.1.10";
    a.s_addr = htonl(uint32_t(next));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

bool Terminal::Bind()
{
    // The state is read before a port is opened, so a refused file leaves nothing to undo.
    if (std::string why = LoadState(); !why.empty()) {
        sim_.Log(LogPrefix(k_) + "error=state-refused file=" + StatePath() + " reason=" + why);
        return false;
    }
    int port = 0, error = 0;
    if (!OpenListeners(&port, &error)) {
        // Most often another simulator (another user's, or one left running) on these addresses.
        sim_.Log(LogPrefix(k_) + "error=cannot-bind ip=" + ip_ + " port=" + std::to_string(port) + " -- " +
                 std::strerror(error) + (error == EADDRINUSE ? ": another program holds this address and port" : "") +
                 "; give this simulator addresses of its own with --base-ip (e.g. --base-ip " +
                 AddressesPast(sim_.GetConfig().baseIp, sim_.GetConfig().count) + ")");
        // One of the two ports may already be open; this closes it and ends its thread. The error
        // number was copied before, so the message keeps the real cause.
        CloseListeners();
        return false;
    }
    return true;
}

// The logon port has been served since Bind; this adds the link to the centre and the heartbeats.
void Terminal::Start()
{
    centreThread_ = std::thread([this] { CentreLoop(); });
    heartbeatThread_ = std::thread([this] { HeartbeatLoop(); });
}

void Terminal::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A second call returns here once the centre thread has been joined. A terminal that was
        // bound but not started still goes through on the first call, as stopping_ is not set yet.
        if (stopping_ && !centreThread_.joinable()) return;
        stopping_ = true;
        cv_.notify_all();
        ackCv_.notify_all();
        // Shutting the links ends reads and sends that would otherwise keep their threads from
        // seeing stopping_.
        for (auto& w : links_)
            if (auto l = w.lock()) l->Shutdown();
    }
    // Joined without the lock, since both loops take mu_ before they can end.
    if (centreThread_.joinable()) centreThread_.join();
    if (heartbeatThread_.joinable()) heartbeatThread_.join();
    // After this no connection can be accepted, so the second pass over links_ below also reaches
    // those that came in after the first.
    CloseListeners();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto& w : links_)
            if (auto l = w.lock()) l->Shutdown();
        // The threads are moved out under the lock and joined after it is released, as a worker
        // may need mu_ to finish.
        for (auto& w : connThreads_) threads.push_back(std::move(w.thread));
        connThreads_.clear();
        for (auto& t : bursts_) threads.push_back(std::move(t));
        bursts_.clear();
        if (trickle_.joinable()) threads.push_back(std::move(trickle_));
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
    // Saved last, when no worker, burst or trickle is left to change the persons or the history.
    SaveState();
}

void Terminal::AcceptLoop(int fd)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stopping_) return;
        }
        std::string peer;
        int cfd = Accept(fd, 200, &peer);
        // Nothing was accepted. The loop ends when the terminal stops or when CloseListeners has
        // taken this descriptor out of use, as it does for a new address; otherwise it waits
        // again.
        if (cfd < 0) {
            std::lock_guard<std::mutex> lock(mu_);
            if (stopping_ || logonFd_ != fd) return;
            continue;
        }
        // With a line speed configured this gives back another descriptor to use in place of the
        // accepted one. It takes mu_ itself, so it runs before the lock below.
        cfd = Connection(cfd);
        if (cfd < 0) continue;
        auto link = NewLink(cfd);
        std::lock_guard<std::mutex> lock(mu_);
        if (stopping_ || mode_ == Mode::Shutdown) continue;  // link closes with its last owner
        // An address locked out for its failed LOGONs gets no challenge.
        if (proofGate_.Locked(peer, NowMs())) continue;
        // The list keeps weak references for shutting links down and for heartbeats; the
        // connection record holds the link alive.
        links_.push_back(link);
        auto c = std::make_shared<Conn>();
        c->link = link;
        c->peer = peer;
        c->id = nextConn_++;
        // Called with mu_ held, which StartWorker expects because it changes connThreads_ and
        // links_.
        StartWorker([this, c] { ServeConn(c); });
    }
}

// Runs fn on a thread that Stop will join. The caller must hold mu_.
void Terminal::StartWorker(std::function<void()> fn)
{
    // A finished connection's thread is joined here, so its stack does not wait for Stop.
    for (auto it = connThreads_.begin(); it != connThreads_.end();) {
        // The flag is set after fn has returned, so a thread joined here no longer needs mu_, and
        // joining under the lock cannot hang.
        if (*it->done) {
            it->thread.join();
            it = connThreads_.erase(it);
        } else {
            ++it;
        }
    }
    // Links whose connections are gone are swept out here, so the list does not grow with every
    // connection made.
    std::erase_if(links_, [](const std::weak_ptr<Link>& w) { return w.expired(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // When the system gives no further thread, the job is dropped with a log line and the terminal
    // goes on; what the job held, such as its connection, is released with it.
    try {
        std::thread t([fn = std::move(fn), done] {
            fn();
            *done = true;
        });
        connThreads_.push_back({std::move(t), done});
    } catch (const std::system_error&) {
        sim_.Log(LogPrefix(k_) + "error=no-thread");
    }
}

// Gives the socket preparation that Listen and Connect run when connections go over a slowed line,
// or an empty function without one. The speed is copied, so the function does not depend on the
// terminal.
std::function<void(int)> Terminal::LineReady() const
{
    if (config_.lineKbit <= 0) return {};
    return [kbit = config_.lineKbit](int fd) { ReadyForLine(fd, kbit); };
}

int Terminal::Connection(int fd)
{
    if (config_.lineKbit <= 0) return fd;
    // Held for StartWorker, which OverLine calls to run the line's own work. Callers must
    // therefore come here without the lock.
    std::lock_guard<std::mutex> lock(mu_);
    return OverLine(fd, config_.lineKbit, [this](std::function<void()> fn) { StartWorker(std::move(fn)); });
}

std::shared_ptr<Link> Terminal::NewLink(int fd) const
{
    auto link = std::make_shared<Link>(fd);
    // The deadline applies to accepted and outgoing links alike and makes a read end as Late in
    // ServeConn when a begun frame stops coming.
    link->SetFrameDeadline(config_.frameMs, true);
    return link;
}

void Terminal::HeartbeatLoop()
{
    // Looks at the links five times per heartbeat interval, within 20 to 1000 ms: 5000 gives 1000,
    // 200 gives 40, and 50 gives 20. A heartbeat is late by about one such period at worst.
    const int period = std::clamp(config_.heartbeatMs / 5, 20, 1000);
    std::unique_lock<std::mutex> lock(mu_);
    while (!stopping_) {
        // Strong references are collected under the lock and used after it is released, so a slow
        // send does not hold up the rest of the terminal.
        std::vector<std::shared_ptr<Link>> open;
        for (auto& w : links_)
            if (auto l = w.lock()) open.push_back(std::move(l));
        lock.unlock();
        // A connection opens with a frame of its own (the challenge, the HELLO): no heartbeat goes
        // before it. A send under way shows the other end that the terminal is there: no heartbeat
        // waits for it.
        for (const auto& l : open)
            if (l->LastSendMs() > 0 && NowMs() - l->LastSendMs() >= config_.heartbeatMs) l->SendHeartbeat();
        // Let go before the wait, or a finished connection would stay open until the next round;
        // done before the lock is taken, so a link that closes here does so outside it.
        open.clear();
        lock.lock();
        cv_.wait_for(lock, std::chrono::milliseconds(period), [this] { return stopping_; });
    }
}

bool Terminal::Silent(const Conn& c, int64_t resumed)
{
    // Four missed heartbeats: with the default of 5000 ms a connection counts as silent after 20
    // seconds.
    const int limit = 4 * config_.heartbeatMs;
    // Counts from the later of the last receipt and the end of a pause of this thread, so time
    // when the terminal itself stood still is not held against the other end.
    const int64_t quiet = NowMs() - std::max(c.link->LastRecvMs(), resumed);
    if (quiet <= limit) return false;
    bool awaited = false;
    if (c.centre) {
        std::lock_guard<std::mutex> lock(mu_);
        // Events in flight mean the centre may be busy taking or storing one, which is no reason
        // by itself to give up the link.
        awaited = centre_ == c.link && inFlight_ > 0;
    }
    // The link is then kept as long as Acknowledges says the other end still responds within the
    // limit.
    if (awaited && c.link->Acknowledges(limit)) return false;
    NoteSilent(c, quiet, limit);
    return true;
}

void Terminal::NoteSilent(const Conn& c, int64_t quietMs, int limitMs)
{
    // The other end closed it first: that end tells it, not this one.
    if (c.link->PeerGone()) return;
    Log("ev", "SILENT", 0, "closed",
        "silent_ms=" + std::to_string(quietMs) + " limit_ms=" + std::to_string(limitMs) +
            (c.centre ? std::string(" link=centre") : " link=logon from=" + c.peer));
}

// Reads the name, address and account without locking; CentreLoop calls it with mu_ held.
std::vector<uint8_t> Terminal::Description()
{
    _stDeviceDesc d{};
    PutText(reinterpret_cast<uint8_t*>(d.szDeviceName), 64, name_);
    PutText(reinterpret_cast<uint8_t*>(d.szIPAddr), 60, ip_);
    d.dwPort = uint32_t(config_.logonPort);
    PutText(reinterpret_cast<uint8_t*>(d.szUserName), 32, user_);
    d.dwDeviceID = deviceId_;  // the password stays home: the HELLO proves it
    d.nType = 1;
    d.nDatabaseType = 1;
    return codec::Encode(d);
}

// ---- the centre link ------------------------------------------------------------------------------

void Terminal::CentreLoop()
{
    // Doubles after each failed attempt up to the limit and falls back once a HELLO is accepted:
    // 1000, 2000, 4000, 5000, 5000 ms with the defaults.
    int backoff = config_.backoffMs;
    for (;;) {
        std::string centreIp, source, centreUser, centrePassword;
        int port = 0;
        std::vector<uint8_t> hello;
        {
            std::unique_lock<std::mutex> lock(mu_);
            // Waits here until there is somewhere to connect to. Offline and Shutdown have no time
            // limit and last until the mode is changed; Away ends by the clock.
            for (;;) {
                if (stopping_) return;
                int64_t now = NowMs();
                if (mode_ == Mode::Away && now >= awayUntil_) mode_ = Mode::Online;
                if (mode_ == Mode::Online) {
                    // Decoded anew on each round, so a centre address set meanwhile is the one
                    // used next.
                    _stCenterParam c = codec::Decode<_stCenterParam>(blocks_[SCC_GET_CENTER_PARAM].data());
                    if (c.dwbEnable && c.szServerIP[0] && c.dwPort > 0) {
                        centreIp = GetText(reinterpret_cast<uint8_t*>(c.szServerIP), 64);
                        port = c.dwPort;
                        break;
                    }
                    linkState_ = LinkState::NoCentre;
                }
                // During a reboot it sleeps exactly until the end of the away time, otherwise a
                // second at a time; cv_ cuts either short.
                int64_t wait = mode_ == Mode::Away ? std::max<int64_t>(1, awayUntil_ - now) : 1000;
                cv_.wait_for(lock, std::chrono::milliseconds(wait));
            }
            // Cleared under the same lock as the values below are read. A change made after this
            // sets it again, so the new settings are not missed.
            relink_ = false;
            source = config_.sourceIp.empty() ? ip_ : config_.sourceIp;
            Builder b;
            // The body of the HELLO so far; the proof is added once the challenge has come.
            // Description is called here because mu_ is held.
            b.Bytes(Description().data(), kDeviceDescSize).U32(kProtocolVersion).Bytes(mac_, 6).U16(0);
            _stCenterParam c = codec::Decode<_stCenterParam>(blocks_[SCC_GET_CENTER_PARAM].data());
            b.Bytes(c.szUserName, 32);
            hello = b.Take();
            // The account shown to the centre comes from the centre block and may differ from
            // user_ and password_, which clients log on with.
            centreUser = GetText(reinterpret_cast<uint8_t*>(c.szUserName), 32);
            centrePassword = GetText(reinterpret_cast<uint8_t*>(c.szPassword), 32);
        }
        const std::string centre = centreIp + ":" + std::to_string(port);
        int fd = Connect(centreIp, port, 3000, source, {}, LineReady());
        if (fd >= 0) fd = Connection(fd);
        // Ends early on a stop or a relink, so new settings do not wait for a delay that belonged
        // to the old ones.
        auto waitFor = [&](int ms) {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_ || relink_; });
        };
        if (fd < 0) {
            SetLinkState(LinkState::Unreachable, centre, centreUser);
            waitFor(backoff);
            backoff = std::min(backoff * 2, config_.backoffMaxMs);
            continue;
        }
        auto link = NewLink(fd);
        uint32_t seq = nextSeq_++;
        Frame f;
        bool accepted = false, refused = false;
        HelloRefusal why = kRefusedAccount;
        std::string words;  // the centre's, for a refusal
        std::vector<Frame> early;  // requests the centre sent before its answer reached us
        // The centre speaks first: its challenge, which the HELLO answers with the account's proof.
        bool challenged = link->Read(f, 10000) == Link::ReadResult::Ok && f.type == CHALLENGE &&
                          f.payload.size() >= kChallengeSize;
        if (challenged) {
            // The challenge holds a 4-byte version before the nonce, hence the + 4. The proof
            // covers the HELLO as built so far, so nothing may be added to the body between this
            // and the append.
            auto proof = HelloProof(centrePassword, f.payload.data() + 4, hello.data(), hello.size());
            hello.insert(hello.end(), proof.begin(), proof.end());
        }
        if (challenged && link->Send(HELLO, 0, seq, hello)) {
            int64_t deadline = NowMs() + 10000;
            // The ten seconds are for the whole wait: other frames arriving do not extend them.
            while (NowMs() < deadline) {
                if (link->Read(f, int(deadline - NowMs())) != Link::ReadResult::Ok) break;
                if (f.type != HELLO || !(f.flags & kFlagResponse)) {
                    // The centre may send requests before its answer is read. Up to 64 are kept
                    // and handed to ServeConn, which serves them first and so keeps their order;
                    // further ones are dropped.
                    if (early.size() < 64) early.push_back(std::move(f));
                    continue;
                }
                int32_t r = -1;
                // An answer that cannot be parsed counts as a refusal.
                if (!ParseHelloAnswer(f.payload.data(), f.payload.size(), &r, &why, &words)) r = -1;
                (r == 0 ? accepted : refused) = true;
                break;
            }
        }
        Log("out", HELLO, seq, accepted ? "0" : refused ? "-1" : "none");
        if (!accepted) {
            SetLinkState(refused ? LinkState::Refused : LinkState::NoAnswer, centre, centreUser, why, words);
            // After a refusal the wait is fixed and the backoff stays as it was; it grows only
            // when the centre could not be reached or did not answer.
            waitFor(refused ? config_.refusedWaitMs : backoff);
            if (!refused) backoff = std::min(backoff * 2, config_.backoffMaxMs);
            continue;
        }
        // The next failure starts again from the shortest delay.
        backoff = config_.backoffMs;
        auto c = std::make_shared<Conn>();
        c->link = link;
        c->centre = true;
        c->loggedOn = true;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // A stop may have come during the handshake, after Stop shut the links it knew; this
            // one was not in the list yet, so it has to be dropped here.
            if (stopping_) return;
            c->id = nextConn_++;
            linkState_ = LinkState::Online;
            // From this moment other threads send their events on this link. The window and the
            // sequence numbers are reset under the same lock, so no thread sees the new link with
            // the old counts.
            centre_ = link;
            inFlight_ = 0;
            // Whatever was sent on an earlier link and not confirmed goes again on this one.
            for (Outgoing& e : outbox_) e.seq = 0;
            // Wakes senders that wait on the former link and a trickle that waits for a new one.
            ackCv_.notify_all();
            links_.push_back(link);
        }
        Log("ev", "ONLINE", 0, "1");
        // Runs on this thread and returns when the link is over, which is what makes the loop
        // connect again.
        ServeConn(c, std::move(early));
        {
            std::lock_guard<std::mutex> lock(mu_);
            // Cleared only while it is still this link, and the waiting senders are told that
            // their link is gone.
            if (centre_ == link) {
                centre_.reset();
                inFlight_ = 0;
                ackCv_.notify_all();
            }
            linkState_ = LinkState::Connecting;
        }
        Log("ev", "OFFLINE", 0, "1");
        bool relink;
        {
            std::lock_guard<std::mutex> lock(mu_);
            relink = relink_;
        }
        // A relink connects again at once. A link lost in the Online mode waits the first backoff;
        // in the other modes the wait at the top of the loop applies.
        if (!relink && mode_ == Mode::Online) waitFor(backoff);
    }
}

void Terminal::SetLinkState(LinkState state, const std::string& centre, const std::string& user, HelloRefusal why,
                            const std::string& told)
{
    // The centre's own words for a refusal that is not about the account, printable ASCII only.
    std::string reason = why == kRefusedOther ? told : std::string();
    // Words from the other end go into a log line, so a line break or control character in them
    // must not split it.
    for (char& ch : reason)
        if (ch < 0x20 || ch > 0x7E) ch = '?';
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Together with the state this is what decides on logging: the same failure on the next
        // attempt writes nothing, while a refusal for another reason is logged again.
        const std::string refusal = state == LinkState::Refused ? std::to_string(why) + reason : std::string();
        if (linkState_ == state && refusal_ == refusal) return;
        linkState_ = state;
        refusal_ = refusal;
    }
    std::string words;
    switch (state) {
    case LinkState::Unreachable:
        words = "cannot connect to the centre " + centre + " (is the platform running, started with --centre " +
                centre + "?)";
        break;
    case LinkState::NoAnswer:
        words = "the centre " + centre + " took the connection but did not answer the terminal's logon (not the "
                "platform, or this address is shut out for a while after failed logons)";
        break;
    case LinkState::Refused:
        if (why == kRefusedOther)
            words = "the centre " + centre + " refused the terminal: " + (reason.empty() ? "no reason given" : reason);
        else
            words = "the centre " + centre + " refused the terminal: its account " + user +
                    " (--account) is not the platform's terminal account (Config/Platform.ini, section TERMINAL "
                    "ACCOUNT, keys User and Password)";
        break;
    default: return;  // online, or on the way: the ONLINE and OFFLINE lines say so
    }
    sim_.Log(LogPrefix(k_) + "dir=ev type=CENTRE seq=0 result=" + StateName(state) + " centre=" + centre + " -- " +
             words + "; trying again");
}

// These words appear in the list command and in the log, so whoever reads either depends on their
// spelling.
const char* Terminal::StateName(LinkState state)
{
    switch (state) {
    case LinkState::Connecting: return "connecting";
    case LinkState::Online: return "online";
    case LinkState::Unreachable: return "unreachable";
    case LinkState::NoAnswer: return "no-answer";
    case LinkState::Refused: return "refused";
    case LinkState::NoCentre: return "no-centre";
    }
    return "";
}

std::string Terminal::Describe()
{
    std::lock_guard<std::mutex> lock(mu_);
    // The mode comes first, because linkState_ still holds the last state of the link while the
    // terminal is offline, shut down or rebooting.
    const char* state = mode_ == Mode::Offline    ? "offline"
                        : mode_ == Mode::Shutdown ? "shut-down"
                        : mode_ == Mode::Away     ? "rebooting"
                                                  : StateName(linkState_);
    return "terminal " + std::to_string(k_) + " " + ip_ + " " + state;
}

bool Terminal::Challenge(Conn& c)
{
    // Without a nonce no challenge goes out, and ServeConn ends the connection before it reads
    // anything. The nonce stays in the connection, where the LOGON case uses it.
    if (!RandomNonce(c.nonce)) return false;
    c.challenged = true;
    return c.link->Send(CHALLENGE, 0, 0, Builder().U32(kProtocolVersion).Bytes(c.nonce, kNonceSize).Take());
}

bool Terminal::Jammed(Conn& c)
{
    if (!c.centre) return false;
    {
        // The jam belongs to the link it was made on: a link made since is served as usual.
        std::lock_guard<std::mutex> lock(mu_);
        // Compares with the link the jam was ordered for, then clears it, so the order is carried
        // out once.
        if (jammed_.lock() != c.link) return false;
        jammed_.reset();
    }
    Log("in", "jam", 0, "stalled");
    // The connection stays here without being served; true then tells ServeConn to end it.
    Hold(c);
    return true;
}

void Terminal::ServeConn(std::shared_ptr<Conn> c, std::vector<Frame> early)
{
    // Serves one connection until it ends. A centre connection arrives with its HELLO accepted and
    // counted as logged on; a client has to answer the challenge first.
    int64_t lastResend = 0;
    // A pause of the thread itself longer than this (the terminal's process held up) is not the other
    // end's silence: the silence counts from the end of such a pause.
    constexpr int64_t kPausedMs = 2000;
    int64_t looked = NowMs(), resumed = 0;
    // A logon connection starts with the terminal's challenge, which the LOGON must answer.
    const bool open = c->centre || Challenge(*c);
    for (size_t next = 0; open;) {
        // Ten times a second at most, this sends events whose retry time has come or whose answer
        // did not arrive, even when the centre itself is quiet.
        if (c->centre && NowMs() - lastResend >= 100) {
            ResendAside(c->link);
            lastResend = NowMs();
        }
        if (Jammed(*c)) break;
        Frame f;
        auto r = Link::ReadResult::Ok;
        // Frames read during the handshake are served before new ones are taken from the link.
        if (next < early.size()) {
            f = std::move(early[next++]);
            // A request that came before the centre's answer is stalled as it is served.
            if (!(f.flags & kFlagResponse) && !ReadsOn(*c, f)) break;
        } else {
            // The shorter wait on the centre link keeps the resend check above running about every
            // 100 ms.
            r = ReadRequest(*c, f, c->centre ? 100 : 500);
        }
        // exchange stores the present time and gives back the one before. With 10000 before and
        // 13500 now, 3500 ms exceed the 2000 allowed, so silence counts from 13500. Time spent in
        // Handle, such as a delay fault, counts as a pause too.
        if (const int64_t now = NowMs(); now - std::exchange(looked, now) > kPausedMs) resumed = now;
        if (r == Link::ReadResult::Timeout) {
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (stopping_) break;
                // Ends the link when new settings ask for another one or when it is no longer the
                // current centre link.
                if (c->centre && (relink_ || centre_ != c->link)) break;
            }
            if (Silent(*c, resumed)) break;
            continue;
        }
        if (r == Link::ReadResult::Late) {
            // None of a frame came for the frame limit: the other end is taken for gone.
            NoteSilent(*c, NowMs() - c->link->LastRecvMs(), config_.frameMs);
            break;
        }
        if (r != Link::ReadResult::Ok) break;
        // A frame read after the jam is not served: the jam takes effect at once.
        if (Jammed(*c)) break;
        if (f.flags & kFlagResponse) {
            if (f.type == EVENT) {
                // An answer too short to hold a result counts as -1.
                const int result = f.payload.size() >= 4 ? le::GetI32(f.payload.data()) : -1;
                // Done before asking for further events, since it is what makes room in the
                // window.
                if (c->centre) Confirmed(c->link, f.seq, result);
                Log("in", EVENT, f.seq, std::to_string(result));
                // The next waiting event takes the room at once, after the answers already here.
                if (c->centre && !c->link->Buffered()) ResendAside(c->link);
            }
            // Answers to other frames the terminal sent need nothing done and must not reach
            // Handle, which would take them for requests.
            continue;
        }
        if (f.type == HEARTBEAT) continue;
        if (f.type == BYE) break;
        if (!Handle(*c, f)) break;
    }
    // The playback thread uses this connection record through a plain pointer, so it has to be
    // joined before the record can go.
    StopPlayback(*c);
    c->link->Shutdown();
    c->importParts.clear();  // an open batch goes with its connection
    std::lock_guard<std::mutex> lock(mu_);
    // Gives up the import if this connection held it, so that another can begin one. Zero means
    // nobody holds it.
    if (importOwner_ == c->id) importOwner_ = 0;
}

// ---- requests -------------------------------------------------------------------------------------

bool Terminal::Handle(Conn& c, Frame& f)
{
    // Faults come before everything else, even the logon check, so a request from a client that is
    // not logged on can use up a fault as well.
    std::string op = OpName(f);
    Fault fault;
    if (!op.empty() && TakeFault(op, fault)) {
        // The sleep holds this connection's thread, so later requests on it wait too. A delay
        // alone then goes on to normal service; together with silent, drop or a code, that effect
        // follows it.
        if (fault.delayMs > 0) {
            Log("in", f.type, f.seq, "delayed", "ms=" + std::to_string(fault.delayMs));  // held from now on
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
        }
        // A batch the terminal takes no further takes its parts along.
        if (f.type == IMPORT_BATCH && (fault.silent || fault.drop || fault.code)) c.importParts.clear();
        if (fault.silent) {
            Log("in", f.type, f.seq, "silent");
            return true;
        }
        if (fault.drop) {
            Log("in", f.type, f.seq, "drop");
            return false;
        }
        if (fault.code) {
            // The result is followed by 36 zero bytes, giving a reader that expects more fields in
            // the reply something to read.
            Builder b;
            b.I32(fault.code).Zeros(36);
            c.link->Send(f.type, kFlagResponse, f.seq, b.Take());
            Log("in", f.type, f.seq, std::to_string(fault.code), "fault=1");
            return true;
        }
    }
    // Refused with an answer, but the connection stays open so that a LOGON can still follow.
    if (!c.centre && !c.loggedOn && f.type != LOGON) {
        c.link->Send(f.type, kFlagResponse, f.seq, Builder().I32(ORV_USER_PASSWORD_ERROR).Zeros(4).Take());
        Log("in", f.type, f.seq, "106", "reason=not-logged-on");
        return true;
    }
    // Sends the result followed by the given body under the request's own type and sequence
    // number, then logs the same result.
    auto reply = [&](int result, Builder b = Builder(), const std::string& extra = {}) {
        Builder out;
        out.I32(result).Bytes(b.Data().data(), b.Size());
        c.link->Send(f.type, kFlagResponse, f.seq, out.Take());
        Log("in", f.type, f.seq, std::to_string(result), extra);
    };
    Parser p(f.payload);
    switch (f.type) {
    case LOGON: {
        // The proof of this connection's challenge, taken once: a refused LOGON ends the connection.
        const std::string u = p.Text(kLogonProvenSize);
        const uint8_t* proof = p.Bytes(kProofSize);
        // The LOGON must fit exactly and answer a challenge that has not been used; bytes left
        // over make it fail.
        const bool whole = c.challenged && p.Ok() && p.Remaining() == 0;
        // Used up even when the check fails, so one challenge serves for one attempt.
        c.challenged = false;
        bool ok = false;
        int64_t lockMs = 0;
        const ProofLimits limits = GetOptions().proofs;
        if (whole) {
            std::lock_guard<std::mutex> lock(mu_);
            // A LOGON under way when its address was locked out is refused unchecked.
            const int64_t now = NowMs();
            if (!proofGate_.Locked(c.peer, now)) {
                // Uses the password as it is now, this connection's nonce and the leading bytes of
                // the payload as they arrived, so account and proof belong together.
                const auto expected = LogonProof(password_, c.nonce, f.payload.data(), kLogonProvenSize);
                const bool proven = SameProof(expected.data(), proof);
                ok = proven && u == user_;
                // A failure is counted against the peer's address; the value is above zero when
                // this one brought on a lockout, and it is logged once mu_ is released.
                if (!ok) lockMs = proofGate_.Failed(c.peer, now, limits);
            }
        }
        if (lockMs > 0) Log("in", "LOCKOUT", 0, std::to_string(lockMs), "from=" + c.peer);
        c.loggedOn = ok;
        Builder out;
        // The heartbeat interval is given in whole seconds: 5000 ms becomes 5.
        out.I32(ok ? ORV_OK : ORV_USER_PASSWORD_ERROR).U32(uint32_t(config_.heartbeatMs / 1000));
        c.link->Send(f.type, kFlagResponse, f.seq, out.Take());
        Log("in", f.type, f.seq, ok ? "1" : "106");
        // False after a refusal, which ends the connection once the answer has been sent.
        return ok;
    }
    case LOGOFF:
        reply(ORV_OK);
        return false;
    case ADD_PERSON:
    case EDIT_PERSON: {
        const uint8_t* rec = p.Bytes(kPerson);
        uint32_t len = p.U32();
        const uint8_t* pic = p.Bytes(len);
        // The picture length has to agree three ways: with the bytes present, with nothing left
        // over, and with the size in the record. Ok is tested first, so the record is not touched
        // when the payload was too short to hold it.
        if (!p.Ok() || p.Remaining() || le::GetI32(rec + kPicSizeAt) != int32_t(len)) {
            reply(ORV_ERROR, Builder(), "reason=length");
            return true;
        }
        // An add does not replace here: an id already present is refused, unlike with the enroll
        // command.
        int r = AddOrEdit(rec, pic, len, f.type == EDIT_PERSON, false);
        reply(r, Builder(), "id=" + std::to_string(le::Get32(rec + kCustomizeIdAt)));
        return true;
    }
    case DEL_PERSON: {
        uint32_t id = p.U32();
        p.I32();
        if (!p.Ok()) return reply(ORV_ERROR), true;
        std::lock_guard<std::mutex> lock(mu_);
        // Deleting an id that is not there is also answered with success.
        persons_.erase(id);
        dirty_ = true;
        c.link->Send(f.type, kFlagResponse, f.seq, Builder().I32(ORV_OK).Take());
        Log("in", f.type, f.seq, "1", "id=" + std::to_string(id));
        return true;
    }
    case BATCH_DEL_PERSON: {
        int32_t count = p.I32();
        p.I32();
        uint32_t len = p.U32();
        const uint8_t* text = p.Bytes(len);
        if (!p.Ok() || count < 0) return reply(ORV_ERROR), true;
        std::string ids(reinterpret_cast<const char*>(text), len);
        int n = 0;
        {
            std::lock_guard<std::mutex> lock(mu_);
            std::stringstream ss(ids);
            std::string item;
            // Empty parts are skipped, so "12,,15" deletes 12 and 15; otherwise an empty part
            // would be read as id 0. The count in the request is logged but not compared with the
            // ids.
            while (std::getline(ss, item, ',')) {
                if (item.empty()) continue;
                persons_.erase(uint32_t(std::strtoul(item.c_str(), nullptr, 10)));
                ++n;
            }
            dirty_ = true;
        }
        reply(ORV_OK, Builder(), "ids=" + ids + " count=" + std::to_string(count));
        return true;
    }
    case IMPORT_REQ_COUNT: {
        uint32_t free;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // Tests before subtracting because the sizes are unsigned: with a capacity lowered to
            // 5 and 8 persons held the answer is 0, not a huge number.
            free = uint32_t(capacity_ > persons_.size() ? capacity_ - persons_.size() : 0);
        }
        Builder b;
        b.U32(free);
        reply(free ? ORV_OK : ORV_PERSON_MAX, std::move(b), "free=" + std::to_string(free));
        return true;
    }
    case IMPORT_PART:
        return HandleImportPart(c, f);
    case IMPORT_BATCH:
        HandleImportBatch(c, f);
        return true;
    case IMPORT_END: {
        c.importParts.clear();
        std::lock_guard<std::mutex> lock(mu_);
        // Ends the import only if this connection holds it; the answer is success either way.
        if (importOwner_ == c.id) importOwner_ = 0;
        c.link->Send(f.type, kFlagResponse, f.seq, Builder().I32(ORV_OK).Take());
        Log("in", f.type, f.seq, "1");
        return true;
    }
    case SEARCH_ALL:
        HandleSearchAll(c, f);
        return true;
    case READ_DATA_ITEM:
        HandleReadData(c, f);
        return true;
    case GET_CONFIG:
        HandleGet(c, f);
        return true;
    case SET_CONFIG:
        HandleSet(c, f);
        return true;
    case UPGRADE_BEGIN:
    case UPGRADE_DATA:
    case UPGRADE_END:
        HandleUpgrade(c, f);
        return true;
    case SEARCH_REC_FILE: {
        const uint8_t* q = p.Bytes(sizeof(_stRecFileQuery));
        p.I32();
        if (!p.Ok()) return reply(ORV_ERROR), true;
        _stRecFileQuery query = codec::Decode<_stRecFileQuery>(q);
        // The request is answered first; the list follows as a frame of its own with the same
        // sequence number, which ties it to the request.
        reply(ORV_OK);
        // One item per day of the range that holds a recording.
        Builder list;
        int32_t n = 0;
        std::vector<uint8_t> items;
        for (const _stRecFileItem& item : recordings_.Items(query.stBeginTime, query.stEndTime)) {
            auto enc = codec::Encode(item);
            items.insert(items.end(), enc.begin(), enc.end());
            ++n;
        }
        list.I32(n).Bytes(items.data(), items.size());
        c.link->Send(REC_FILE_LIST, kFlagAsync, f.seq, list.Take());
        Log("out", REC_FILE_LIST, f.seq, "1", "count=" + std::to_string(n));
        return true;
    }
    case PLAYBACK_BY_TIME: {
        const uint8_t* rq = p.Bytes(sizeof(_stPlayBackRequest));
        p.I32();
        if (!p.Ok()) return reply(ORV_ERROR), true;
        _stPlayBackRequest req = codec::Decode<_stPlayBackRequest>(rq);
        int64_t b = FromDateTime(req.stBeginTime), e = FromDateTime(req.stEndTime);
        // An invalid date gives -1 and is refused, like a range that ends before it begins.
        if (b < 0 || e < b) return reply(ORV_ERROR), true;
        // Answered before the stream starts, so the first frame cannot overtake the answer.
        reply(ORV_OK, Builder(), "begin=" + std::to_string(b) + " end=" + std::to_string(e));
        StartPlayback(c, f.seq, b, e);
        return true;
    }
    case PLAYBACK_CONTROL: {
        int32_t code = p.I32(), value = p.I32();
        if (!p.Ok()) return reply(ORV_ERROR), true;
        // These fields are read by the running playback thread. Code 4 is stored as a negative
        // speed: code 4 with value 2 gives -2.
        if (code == 1) c.pbPause = true;
        else if (code == 0) c.pbPause = false;
        else if (code == 3 || code == 4) c.pbSpeed = code == 3 ? value : -value;  // faster / slower
        else return reply(ORV_ERROR, Builder(), "code=" + std::to_string(code)), true;
        reply(ORV_OK, Builder(), "code=" + std::to_string(code) + " value=" + std::to_string(value));
        return true;
    }
    case PLAYBACK_STOP:
        // Joins the stream before answering, so no recorded frame follows the answer.
        StopPlayback(c);
        reply(ORV_OK);
        return true;
    default:
        // An unknown request gets an error, so its sender does not wait in vain; a frame marked
        // asynchronous expects no answer and is passed over.
        if (!(f.flags & kFlagAsync)) reply(ORV_ERROR, Builder(), "reason=unknown");
        return true;
    }
}

// The one place where a person from a request or from the console is checked and stored. Nothing
// is changed until the checks have passed, so a refusal leaves the list as it was.
int Terminal::AddOrEdit(const uint8_t* rec, const uint8_t* pic, uint32_t picLen, bool edit, bool replaceAllowed)
{
    _stPersonItem person = codec::Decode<_stPersonItem>(rec);
    if (!IsPicture(pic, picLen)) return ORV_NO_FACE;
    std::lock_guard<std::mutex> lock(mu_);
    uint32_t id = person.dwCustomizeID;
    bool exists = persons_.count(id) > 0;
    if (edit && !exists) return ORV_ERROR;
    if (!edit && exists && !replaceAllowed) return ORV_CUSTOMER_ID_EXIST;
    // A person who replaces an existing one needs no room, so a full terminal still takes edits.
    if (!exists && persons_.size() >= capacity_) return ORV_PERSON_MAX;
    // Card numbers are compared only between persons who both have a card source and a number. The
    // person's own old record is skipped, so an edit may keep the card, and the error code follows
    // the new person's source.
    if (person.dwMjCardFrom != 0 && person.dwMjCardNo != 0) {
        for (auto& [other, p] : persons_) {
            if (other == id) continue;
            _stPersonItem o = codec::Decode<_stPersonItem>(p.rec.data());
            if (o.dwMjCardFrom != 0 && o.dwMjCardNo == person.dwMjCardNo)
                return person.dwMjCardFrom == 1 ? ORV_WG_CARD_EXIST : ORV_IC_CARD_EXIST;
        }
    }
    dirty_ = true;
    Person& p = persons_[id];
    p.rec.assign(rec, rec + kPerson);
    // A new shared picture is made and the old one left untouched, so an event or history entry
    // that still refers to the old photo keeps it.
    p.photo = std::make_shared<const std::vector<uint8_t>>(pic, pic + picLen);
    // An edit or replacement keeps the first registration time, by which searches choose persons.
    if (!exists) p.regTime = ClockNow();
    return ORV_OK;
}

void Terminal::HandleSearchAll(Conn& c, Frame& f)
{
    Parser p(f.payload);
    const uint8_t* raw = p.Bytes(sizeof(_stSearchAllCond));
    auto send = [&](int result, const _stSearchAllResult& res, const std::string& extra) {
        Builder b;
        b.I32(result).Bytes(codec::Encode(res).data(), sizeof res);
        c.link->Send(SEARCH_ALL, kFlagResponse, f.seq, b.Take());
        Log("in", SEARCH_ALL, f.seq, std::to_string(result), extra);
    };
    _stSearchAllResult res{};
    if (!raw) return send(ORV_ERROR, res, "reason=length");
    _stSearchAllCond cond = codec::Decode<_stSearchAllCond>(raw);
    int64_t b = FromDateTime(cond.stBeginTime), e = FromDateTime(cond.stEndTime);
    // Type 0 asks for persons, 18 for passes without pictures, 19 for passes with them, and 20 for
    // snapshots.
    if (cond.nType != 0 && cond.nType != 18 && cond.nType != 19 && cond.nType != 20)
        return send(ORV_ERROR, res, "reason=type");
    Search s;
    s.type = cond.nType;
    std::random_device rd;
    // A random word goes out with the search id and must come back with each page request, so an
    // id from another search does not open this one.
    s.word = rd();
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (cond.nType == 0) {
            std::vector<const Person*> sel;
            for (auto& [id, pr] : persons_)
                if (pr.regTime >= b && pr.regTime <= e) sel.push_back(&pr);
            // A stable sort keeps entries with equal times in the order they were held, so pages
            // come out the same way for the same data.
            std::stable_sort(sel.begin(), sel.end(), [](auto* x, auto* y) { return x->regTime < y->regTime; });
            for (auto* pr : sel) {
                std::vector<uint8_t> item = pr->rec;
                // The size in the copied record is set to the photo actually held, 0 without one,
                // because a reader finds the end of the item by it.
                le::Put32(&item[kPicSizeAt], uint32_t(BlobSize(pr->photo)));
                Append(item, pr->photo);
                s.items.push_back(std::move(item));
            }
        } else {
            // Types 18 and 19 both draw on the stored passes; they differ in whether the pictures
            // go along.
            int want = cond.nType == 20 ? 20 : 18;
            std::vector<const Stored*> sel;
            for (auto& h : history_)
                if (h.type == want && h.time >= b && h.time <= e) sel.push_back(&h);
            std::stable_sort(sel.begin(), sel.end(), [](auto* x, auto* y) { return x->time < y->time; });
            for (auto* h : sel) {
                std::vector<uint8_t> item = h->head;
                if (cond.nType == 18) {
                    // Without pictures both sizes must be 0, or a reader would take the next
                    // record for picture bytes.
                    le::Put32(&item[offsetof(_stRecordItem, dwImageSize1)], 0);
                    le::Put32(&item[offsetof(_stRecordItem, dwImageSize2)], 0);
                } else {
                    // The pictures follow the record in the order of their size fields; a missing
                    // one adds nothing.
                    Append(item, h->pic1);
                    Append(item, h->pic2);
                }
                s.items.push_back(std::move(item));
            }
        }
        res.dwSearchID = nextSearch_++;
        res.dwSearchWord = s.word;
        res.nCount = int32_t(s.items.size());
        // The items are copies, so later changes to persons or history do not shift the pages of
        // this search. A search without hits uses up its id but is not kept, and it is answered as
        // an error with count 0.
        if (!s.items.empty()) searches_[res.dwSearchID] = std::move(s);
    }
    send(res.nCount > 0 ? ORV_OK : ORV_ERROR, res,
         "type=" + std::to_string(cond.nType) + " id=" + std::to_string(res.dwSearchID) + " count=" + std::to_string(res.nCount));
}

void Terminal::HandleReadData(Conn& c, Frame& f)
{
    Parser p(f.payload);
    const uint8_t* raw = p.Bytes(sizeof(_stReadDataItemReq));
    auto fail = [&](const std::string& why) {
        c.link->Send(READ_DATA_ITEM, kFlagResponse, f.seq, Builder().I32(ORV_ERROR).Take());
        Log("in", READ_DATA_ITEM, f.seq, "2", "reason=" + why);
    };
    if (!raw) return fail("length");
    _stReadDataItemReq req = codec::Decode<_stReadDataItemReq>(raw);
    Builder page;
    uint32_t n = 0;
    int type;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = searches_.find(req.dwSearchID);
        // The word must match as well as the id. Returning from here with mu_ held is fine, since
        // the failure path takes no terminal lock.
        if (it == searches_.end() || it->second.word != req.dwSearchWord) return fail("search");
        const Search& s = it->second;
        type = s.type;
        // The number of items per page depends on the type, since items with pictures are far
        // larger than bare records.
        uint32_t limit = type == 0 ? kPageLimitPersons : type == 18 ? kPageLimitRecords
                         : type == 19 ? kPageLimitRecordsWithPictures : kPageLimitSnaps;
        if (req.dwCount > limit) return fail("count");
        std::vector<uint8_t> data;
        // Adds in 64 bits, because a first index of 4294967295 plus a count of 2 would wrap in 32.
        // A page that starts past the end holds no items and is still answered with success.
        for (uint64_t i = req.dwFirstIndex; i < uint64_t(req.dwFirstIndex) + req.dwCount && i < s.items.size(); ++i) {
            data.insert(data.end(), s.items[i].begin(), s.items[i].end());
            ++n;
        }
        // The head is type, search id, word, first index, item count and byte length; Enroll
        // writes the same head for a person it reports.
        page.I32(type).U32(req.dwSearchID).U32(req.dwSearchWord).U32(req.dwFirstIndex).U32(n).U32(uint32_t(data.size()));
        page.Bytes(data.data(), data.size());
    }
    // First the bare result, then the page as a frame of its own with the same sequence number.
    c.link->Send(READ_DATA_ITEM, kFlagResponse, f.seq, Builder().I32(ORV_OK).Take());
    Log("in", READ_DATA_ITEM, f.seq, "1", "first=" + std::to_string(req.dwFirstIndex) + " count=" + std::to_string(n));
    c.link->Send(SEARCH_DATA, kFlagAsync, f.seq, page.Take());
    Log("out", SEARCH_DATA, f.seq, "1", "type=" + std::to_string(type) + " items=" + std::to_string(n));
}

// ---- parameters -----------------------------------------------------------------------------------

void Terminal::HandleGet(Conn& c, Frame& f)
{
    Parser p(f.payload);
    int32_t cmd = p.I32();
    p.U32();  // capacity: the terminal always sends its whole block
    std::vector<uint8_t> block;
    bool ok = p.Ok();
    if (ok) {
        std::lock_guard<std::mutex> lock(mu_);
        // The time is worked out on request from the terminal's own clock and has no stored block.
        if (cmd == SCC_GET_TIME) {
            block = codec::Encode(ToDateTime(ClockNow(), true));
        } else if (cmd == SCC_GET_NET_PARAM || cmd == SCC_GET_USER_PARAM || blocks_.count(cmd)) {
            block = blocks_[cmd];
        } else {
            ok = false;
        }
    }
    Builder b;
    // A refusal still carries a length, 0, so both forms of the answer begin alike.
    if (!ok) b.I32(ORV_ERROR).U32(0);
    else b.I32(ORV_OK).U32(uint32_t(block.size())).Bytes(block.data(), block.size());
    c.link->Send(GET_CONFIG, kFlagResponse, f.seq, b.Take());
    Log("in", GET_CONFIG, f.seq, ok ? "1" : "2", "cmd=" + std::to_string(cmd) + " size=" + std::to_string(block.size()));
}

void Terminal::HandleSet(Conn& c, Frame& f)
{
    Parser p(f.payload);
    int32_t cmd = p.I32();
    uint32_t size = p.U32();
    const uint8_t* data = p.Bytes(size);
    int expected = ServerConfigBlockSize(cmd);
    // Set codes are taken to be the odd ones with their get code one below, which is why a block
    // set with code 7 would be kept under 6. The codes named here are the ones that need a
    // decision of their own.
    bool isSet = cmd == SCC_SHUTDOWN || cmd == SCC_REBOOT || cmd == SCC_FACTORY_DEFAULT || (cmd % 2 == 1 && cmd != 5) ||
                 cmd == SCC_SET_SYSTEM_PARAM;
    int result = ORV_OK;
    // The block must have exactly the length its command calls for; this is what allows the cases
    // below to decode it without further checks.
    if (!p.Ok() || p.Remaining() || expected < 0 || !isSet || int(size) != expected) result = ORV_ERROR;
    std::vector<uint8_t> block(data ? data : nullptr, data ? data + size : nullptr);
    // What has to happen besides storing is noted here and done after the answer: it can cut the
    // very connection the answer goes over, and the functions that do it take mu_ themselves.
    enum { None, Reboot, Shutdown, Relink, Readdress } effect = None;
    std::string newIp;
    if (result == ORV_OK) {
        std::lock_guard<std::mutex> lock(mu_);
        // Kept as received for "dump last-set", also when the case below then refuses the value.
        lastSet_[cmd] = block;
        int getCode = cmd - 1;
        switch (cmd) {
        case SCC_SHUTDOWN: effect = Shutdown; break;
        case SCC_REBOOT: effect = Reboot; break;
        case SCC_SET_AUTO_MAINTAIN:
            // Written over the start of the stored block and not put in its place, so that block
            // keeps its own length.
            std::copy(block.begin(), block.end(), blocks_[SCC_GET_AUTO_MAINTAIN].begin());
            break;
        case SCC_SET_TIME: {
            _stDateTime d = codec::Decode<_stDateTime>(block.data());
            int64_t t = FromDateTime(d);
            if (t < 0) result = ORV_ERROR;
            else clockOffset_ = t - std::time(nullptr);
            break;
        }
        case SCC_SET_USER_PARAM: {
            _stUserParam u = codec::Decode<_stUserParam>(block.data());
            password_ = GetText(reinterpret_cast<uint8_t*>(u.szPassword), 64);
            // An empty user name keeps the present one, while the password is replaced in either
            // case.
            if (u.szUserName[0]) user_ = GetText(reinterpret_cast<uint8_t*>(u.szUserName), 32);
            blocks_[SCC_GET_USER_PARAM] = block;
            break;
        }
        case SCC_SET_NET_PARAM: {
            _stNetParam n = codec::Decode<_stNetParam>(block.data());
            _stNetParam old = codec::Decode<_stNetParam>(blocks_[SCC_GET_NET_PARAM].data());
            // The device id and the version belong to the terminal, so what the sender put there
            // is replaced by the old values.
            n.dwDeviceID = old.dwDeviceID;
            std::memcpy(n.szVersion, old.szVersion, 64);
            name_ = GetText(reinterpret_cast<uint8_t*>(n.szDeviceName), 64);
            newIp = GetText(reinterpret_cast<uint8_t*>(n.szIPAddr), 64);
            // A change of address, mask, gateway or web port means opening the ports anew; a
            // change of name, for instance, only needs a new link that tells it to the centre.
            bool readdress = newIp != ip_ || std::memcmp(n.szNetMask, old.szNetMask, 32) ||
                             std::memcmp(n.szGateway, old.szGateway, 36) || n.dwWebPort != old.dwWebPort;
            blocks_[SCC_GET_NET_PARAM] = codec::Encode(n);
            effect = readdress ? Readdress : Relink;
            break;
        }
        case SCC_SET_CENTER_PARAM:
            blocks_[SCC_GET_CENTER_PARAM] = block;
            effect = Relink;
            break;
        case SCC_FACTORY_DEFAULT: {
            const uint8_t* g = block.data();
            // InitBlocks resets the whole set, so the current blocks are put aside, the defaults
            // taken from it, and the old ones put back; restore then copies over just the chosen
            // groups.
            auto saved = blocks_;
            InitBlocks();
            auto fresh = blocks_;
            blocks_ = saved;
            auto restore = [&](int code) { blocks_[code] = fresh[code]; };
            if (g[FD_OPEN_CONDITION]) restore(SCC_GET_VERIFY_PARAM);
            if (g[FD_NOTIFY_SOUND]) restore(SCC_GET_SOUND_PARAM);
            if (g[FD_CENTER_CONNECTION]) restore(SCC_GET_CENTER_PARAM);
            if (g[FD_MAINTENANCE_TIME]) restore(SCC_GET_AUTO_MAINTAIN);
            if (g[FD_SYSTEM_PARAMS]) restore(SCC_GET_SYSTEM_PARAM);
            // Despite the flag's name the address stays as it is: only the name goes back to its
            // default, in name_ and in the network block.
            if (g[FD_TITLE_AND_IP]) {
                char name[32];
                std::snprintf(name, sizeof name, "Terminal-%02d", k_);
                name_ = name;
                _stNetParam n = codec::Decode<_stNetParam>(blocks_[SCC_GET_NET_PARAM].data());
                PutText(reinterpret_cast<uint8_t*>(n.szDeviceName), 64, name_);
                blocks_[SCC_GET_NET_PARAM] = codec::Encode(n);
            }
            if (g[FD_CAPTURE_LOG] || g[FD_LOG] || g[FD_CONTROL_LOG]) history_.clear();
            if (g[FD_LIST_REGISTRATION_LOG]) persons_.clear();
            dirty_ = true;
            // These groups count as a reboot; the others take effect while the terminal stays
            // connected.
            if (g[FD_TITLE_AND_IP] || g[FD_CAPTURE_LOG] || g[FD_LIST_REGISTRATION_LOG] || g[FD_CONTROL_LOG])
                effect = Reboot;
            break;
        }
        default:
            blocks_[getCode] = block;
            break;
        }
    }
    // Sent before the effect, because a reboot, a shutdown or a new address ends the connection.
    c.link->Send(SET_CONFIG, kFlagResponse, f.seq, Builder().I32(result).Take());
    Log("in", SET_CONFIG, f.seq, std::to_string(result), "cmd=" + std::to_string(cmd) + " size=" + std::to_string(size));
    switch (effect) {
    case Reboot: GoAway(Mode::Away, 1); break;
    case Shutdown: GoAway(Mode::Shutdown, 2); break;
    case Relink: DropCentre(true, 1); break;
    case Readdress: SetIp(newIp); break;
    case None: break;
    }
}

// ---- upgrade --------------------------------------------------------------------------------------

void Terminal::HandleUpgrade(Conn& c, Frame& f)
{
    // An upgrade is a sequence kept in the connection: a begin that gives the total length, data
    // in order, then an end with a checksum.
    Parser p(f.payload);
    auto reply = [&](int r) {
        c.link->Send(f.type, kFlagResponse, f.seq, Builder().I32(r).Take());
        Log("in", f.type, f.seq, std::to_string(r));
    };
    if (f.type == UPGRADE_BEGIN) {
        p.U32();
        uint64_t total = p.U64();
        p.Text(64);
        // An empty file and one above 64 MiB are refused before anything is collected.
        if (!p.Ok() || total == 0 || total > 64ull * 1024 * 1024) return reply(ORV_UPGRADE_FILE_LENGTH);
        c.upActive = true;
        c.upTotal = total;
        // The later progress messages carry the sequence number of the begin, not of the end, so
        // the receiver can tie them to the upgrade it started.
        c.upSeq = f.seq;
        c.upData.clear();
        return reply(ORV_OK);
    }
    if (!c.upActive) return reply(ORV_ERROR);
    if (f.type == UPGRADE_DATA) {
        uint64_t off = p.U64();
        size_t n = p.Remaining();
        const uint8_t* d = p.Bytes(n);
        // Each part must start where the last one ended: after 1000 bytes the next offset has to
        // be 1000. A gap, a repeat or bytes beyond the total end the upgrade, and a new begin is
        // needed.
        if (!p.Ok() || off != c.upData.size() || c.upData.size() + n > c.upTotal) {
            c.upActive = false;
            return reply(ORV_UPGRADE_FILE_LENGTH);
        }
        c.upData.insert(c.upData.end(), d, d + n);
        return reply(ORV_OK);
    }
    uint32_t crc = p.U32();
    c.upActive = false;
    // Says only that the end was received; the verdict follows as a separate message.
    reply(ORV_OK);
    // Length and checksum must both fit, and the payload must really have held a checksum.
    bool good = p.Ok() && c.upData.size() == c.upTotal && Crc32(c.upData.data(), c.upData.size()) == crc;
    // Progress is reported three times for a good file and not at all for a bad one.
    for (int i = 0; i < 3 && good; ++i) {
        c.link->Send(UPGRADE_MSG, kFlagAsync, c.upSeq, Builder().I32(ORV_UPGRADE_IN_PROGRESS).Take());
        Log("out", UPGRADE_MSG, c.upSeq, "109");
    }
    int code = good ? ORV_UPGRADE_SUCCESS : ORV_UPGRADE_FILE_LENGTH;
    c.link->Send(UPGRADE_MSG, kFlagAsync, c.upSeq, Builder().I32(code).Take());
    Log("out", UPGRADE_MSG, c.upSeq, std::to_string(code), "bytes=" + std::to_string(c.upData.size()));
    c.upData.clear();
    // The reboot comes after the success message, which needs the connection that the reboot
    // closes.
    if (good) GoAway(Mode::Away, 1);
}

// ---- playback -------------------------------------------------------------------------------------

// The stream runs on its own thread until stopped or done; ServeConn joins it before the
// connection goes away.
void Terminal::StartPlayback(Conn& c, uint32_t seq, int64_t begin, int64_t end)
{
    // Joins an earlier stream first: giving a new thread to a std::thread that is still joinable
    // would end the program, and the flags reset below are shared with the old one.
    StopPlayback(c);
    c.pbStop = false;
    c.pbPause = false;
    c.pbSpeed = 0;
    Conn* conn = &c;
    conn->playback = std::thread([this, conn, seq, begin, end] {
        // The stop, pause and speed fields are passed by reference, so requests handled meanwhile
        // steer the stream as it runs.
        const uint64_t n = StreamRecording(begin, end, conn->pbStop, conn->pbPause, conn->pbSpeed,
                                           [conn, seq](const std::vector<uint8_t>& block) {
                                               return conn->link->Send(REC_FRAME, kFlagAsync, seq, block);
                                           });
        Log("out", REC_FRAME, seq, "1", "frames=" + std::to_string(n));
    });
}

void Terminal::StopPlayback(Conn& c)
{
    c.pbStop = true;
    // Calling it without a stream, or twice, does nothing more. The id test keeps a playback
    // thread from joining itself.
    if (c.playback.joinable() && c.playback.get_id() != std::this_thread::get_id()) c.playback.join();
}

// ---- clock ----------------------------------------------------------------------------------------

int64_t Terminal::ClockNow() { return int64_t(std::time(nullptr)) + clockOffset_; }

_stDateTime Terminal::ToDateTime(int64_t t, bool weekday)
{
    time_t tt = time_t(t);
    tm lt{};
    ::localtime_r(&tt, &lt);
    _stDateTime d{};
    // The C calendar counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    d.wYear = uint16_t(lt.tm_year + 1900);
    d.byMonth = uint8_t(lt.tm_mon + 1);
    d.byDay = uint8_t(lt.tm_mday);
    // The weekday is filled in on request only, as for GET_TIME; elsewhere the field stays 0.
    d.byWeek = weekday ? uint8_t(lt.tm_wday) : 0;
    d.byHour = uint8_t(lt.tm_hour);
    d.byMinute = uint8_t(lt.tm_min);
    d.bySecond = uint8_t(lt.tm_sec);
    return d;
}

int64_t Terminal::FromDateTime(const _stDateTime& d)
{
    // Fields out of range give -1, which callers take as a bad date; the weekday is not looked at.
    if (d.wYear < 1970 || d.byMonth < 1 || d.byMonth > 12 || d.byDay < 1 || d.byDay > 31 || d.byHour > 23 ||
        d.byMinute > 59 || d.bySecond > 59)
        return -1;
    tm lt{};
    lt.tm_year = d.wYear - 1900;
    lt.tm_mon = d.byMonth - 1;
    lt.tm_mday = d.byDay;
    lt.tm_hour = d.byHour;
    lt.tm_min = d.byMinute;
    lt.tm_sec = d.bySecond;
    // Leaves it to mktime to find out whether summer time holds then.
    lt.tm_isdst = -1;
    return int64_t(::mktime(&lt));
}

// ---- coming and going -----------------------------------------------------------------------------

void Terminal::DropCentre(bool bye, int reason)
{
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(mu_);
        link = centre_;
        // Set even without a link, so a CentreLoop that is waiting between attempts tries again at
        // once with the new settings.
        relink_ = true;
        cv_.notify_all();
    }
    if (!link) return;
    if (bye) {
        // The goodbye goes out outside the lock and before the shutdown, after which nothing could
        // be sent any more.
        link->Send(BYE, 0, 0, Builder().I32(reason).Take());
        Log("out", BYE, 0, std::to_string(reason));
    }
    // Ends the read in ServeConn, through which CentreLoop learns that the link is over.
    link->Shutdown();
}

// Cuts the terminal off from everyone without joining a thread, so a connection's own thread may
// call it for a request it is serving.
void Terminal::GoAway(Mode mode, int reason)
{
    std::vector<std::shared_ptr<Link>> others;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Set before the centre link is dropped, so CentreLoop finds the new mode when it comes
        // round and does not connect again at once.
        mode_ = mode;
        awayUntil_ = NowMs() + config_.rebootMs;
        // The centre link is left out because DropCentre says goodbye on it first; the others are
        // shut without one.
        for (auto& w : links_)
            if (auto l = w.lock(); l && l != centre_) others.push_back(l);
    }
    DropCentre(true, reason);
    for (auto& l : others) l->Shutdown();
}

std::string Terminal::SetIp(const std::string& ip)
{
    in_addr a{};
    if (::inet_pton(AF_INET, ip.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127)
        return "error: the simulator only takes 127.x.x.x addresses";
    // The terminal goes away as for a reboot, so CentreLoop does not connect while the address
    // changes.
    GoAway(Mode::Away, 1);
    // Joins the accept thread, which needs mu_, so the lock is taken only afterwards.
    CloseListeners();
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The address lives in ip_ and in the network block; both change under one lock, so a
        // reader finds them equal.
        ip_ = ip;
        _stNetParam n = codec::Decode<_stNetParam>(blocks_[SCC_GET_NET_PARAM].data());
        PutText(reinterpret_cast<uint8_t*>(n.szIPAddr), 64, ip_);
        blocks_[SCC_GET_NET_PARAM] = codec::Encode(n);
    }
    int port = 0, error = 0;
    if (!OpenListeners(&port, &error)) return "error: cannot bind " + ip + ":" + std::to_string(port) + ": " + std::strerror(error);
    return "ip " + ip;
}

// ---- events ---------------------------------------------------------------------------------------

int Terminal::Waiting(int64_t now, int limit) const
{
    // Counts the events that could go out now and stops one past the limit, since callers only ask
    // whether there are more: with a limit of 4 it returns 5 at most. The caller holds mu_.
    int n = 0;
    for (const Outgoing& e : outbox_)
        if (e.seq == 0 && e.notBefore <= now && ++n > limit) break;
    return n;
}

// Returns true when the event was queued with a link up and false when it was merely kept or is
// not to be uploaded; the console words "sent" and "stored" come from this. Must be called without
// mu_.
bool Terminal::SendEvent(int type, const std::vector<uint8_t>& head, const Blob& pic)
{
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(mu_);
        _stCenterParam c = codec::Decode<_stCenterParam>(blocks_[SCC_GET_CENTER_PARAM].data());
        // The centre's settings can switch off the upload of passes and of snapshots separately.
        const bool upload = type == kEventPass ? c.dwbUploadVerify != 0 : c.dwbUploadSnap != 0;
        if (!upload) {
            Log("out", EVENT, 0, "not-uploaded", "event=" + std::to_string(type));
            return false;
        }
        // When the outbox is full the oldest event gives way to the new one.
        if (outbox_.size() >= kMaxOutbox) {
            outbox_.pop_front();
            Log("out", EVENT, 0, "dropped", "reason=outbox-full");
        }
        outbox_.push_back({nextOutgoing_++, type, head, pic});
        link = centre_;
        // The event stays in the outbox and goes out on the next link.
        if (!link) {
            Log("out", EVENT, 0, "offline",
                "event=" + std::to_string(type) + " kept=" + std::to_string(outbox_.size()));
            return false;
        }
    }
    // Out now when the window has room; else the answer that makes room sends it.
    ResendDue(link);
    if (config_.eventWindow <= 0) return true;
    // Like a terminal that keeps its records until the centre confirms them, at most eventWindow
    // events are unconfirmed and twice as many wait their turn (the sender is woken again once
    // half of those have gone); a centre that stops confirming holds further events back for up
    // to the request time-out.
    const int most = 2 * config_.eventWindow;
    std::unique_lock<std::mutex> lock(mu_);
    // The result of the wait is not needed: after a time-out or a lost link the event is still in
    // the outbox and is sent from there.
    ackCv_.wait_for(lock, std::chrono::milliseconds(kAckWaitMs),
                    [&] { return stopping_ || centre_ != link || Waiting(NowMs(), most) <= most; });
    return true;
}

bool Terminal::SendOutgoing(const std::shared_ptr<Link>& link, uint32_t seq, int type, const std::vector<uint8_t>& head,
                            const Blob& pic, const char* how)
{
    // type, record length, record, picture length, then the picture sent in place.
    size_t picSize = BlobSize(pic);
    Builder b;
    b.I32(type).U32(uint32_t(head.size())).Bytes(head.data(), head.size()).U32(uint32_t(picSize));
    // The picture is passed on where it lies, without a copy into the frame; without one the piece
    // has length 0. Called without mu_, as the send may block.
    bool ok = link->SendPieces(EVENT, 0, seq, {{b.Data().data(), b.Size()}, {picSize ? pic->data() : nullptr, picSize}});
    Log("out", EVENT, seq, ok ? how : "failed", "event=" + std::to_string(type) + " pic=" + std::to_string(picSize));
    return ok;
}

void Terminal::Confirmed(const std::shared_ptr<Link>& link, uint32_t seq, int result)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Looks for the sequence number of the latest send, so an answer to an earlier send of the
    // same event finds nothing here.
    auto it = std::find_if(outbox_.begin(), outbox_.end(), [&](const Outgoing& e) { return e.seq == seq; });
    if (it == outbox_.end()) return;  // a late answer to a send that was given up
    // The count belongs to the current link, so an answer from a former one does not lower it.
    if (centre_ == link && inFlight_ > 0) --inFlight_;
    if (result == ORV_EVENT_NOT_STORED) {
        // Kept, and sent again later, like an event the centre never answered.
        it->seq = 0;
        it->notBefore = NowMs() + config_.resendMs;
    } else {
        outbox_.erase(it);  // stored, or refused for good
    }
}

std::vector<Terminal::DueEvent> Terminal::ClaimDue(const std::shared_ptr<Link>& link)
{
    // Chooses what goes out now and marks it as under way, so that two threads cannot send the
    // same event. The caller holds mu_ and sends after releasing it.
    std::vector<DueEvent> due;
    if (centre_ != link || outbox_.empty()) return due;
    const int64_t now = NowMs();
    for (Outgoing& e : outbox_) {
        // While an event is being sent its sentMs lies far in the future, so the difference is
        // negative and it cannot time out half way through.
        if (e.seq != 0 && now - e.sentMs >= kAckWaitMs) {
            e.seq = 0;  // never answered: sent again
            if (inFlight_ > 0) --inFlight_;
        }
    }
    for (Outgoing& e : outbox_) {
        if (e.seq != 0 || e.notBefore > now) continue;
        // Stops at the first event that does not fit the window, which keeps the order in which
        // they were queued. A window of 0 sets no limit.
        if (config_.eventWindow > 0 && inFlight_ >= config_.eventWindow) break;
        // A new number for each send, so a late answer cannot be mistaken for the answer to the
        // resend.
        e.seq = nextSeq_++;
        e.sentMs = kSending;
        ++inFlight_;
        if (e.sends == 0) {
            // The time it first goes out, for latency measurements, in the record's bytes the
            // platform does not read (a resend carries the same bytes).
            const size_t at = e.type == kEventSnap ? offsetof(_stSnapItem, byRes) : offsetof(_stRecordItem, byRes);
            // Written into the kept record itself, so resends carry the first time as well; a
            // record too short for the 8 bytes is left alone.
            if (e.head.size() >= at + 8) le::Put64(e.head.data() + at, uint64_t(MonoUs()));
        }
        // Copied out, because the outbox may change once the lock is released. The count goes up
        // in the same step: the first send gives false for "again", later ones true.
        due.push_back({e.seq, e.type, e.head, e.pic, e.sends++ > 0});
    }
    // Senders are woken when no more than one window's worth still waits: with a window of 2 they
    // stop above 4 and are woken at 2, so they are not woken for each single event.
    if (!due.empty() && Waiting(now, config_.eventWindow) <= config_.eventWindow) ackCv_.notify_all();
    return due;
}

void Terminal::SendDue(const std::shared_ptr<Link>& link, const std::vector<DueEvent>& due)
{
    for (const DueEvent& d : due) {
        SendOutgoing(link, d.seq, d.type, d.head, d.pic, d.again ? "resent" : "sent");
        // Its answer is awaited from when it went whole, however long its line took to carry it.
        std::lock_guard<std::mutex> lock(mu_);
        // Looked up again because the event may have been confirmed, dropped or reset by a new
        // link during the send; the kSending test leaves such changes alone.
        for (Outgoing& e : outbox_)
            if (e.seq == d.seq && e.sentMs == kSending) e.sentMs = NowMs();
    }
}

void Terminal::ResendDue(const std::shared_ptr<Link>& link)
{
    std::vector<DueEvent> due;
    {
        std::lock_guard<std::mutex> lock(mu_);
        due = ClaimDue(link);
    }
    SendDue(link, due);
}

void Terminal::ResendAside(const std::shared_ptr<Link>& link)
{
    // Without a slowed line the send is quick enough for the reading thread. With one, a large
    // picture would keep that thread from reading the centre's answers, so another thread sends
    // it.
    if (config_.lineKbit <= 0) return ResendDue(link);
    std::lock_guard<std::mutex> lock(mu_);
    if (sendingAside_) return;  // that thread sends the rest once it is done
    // Claimed under the lock that also guards the flag, and StartWorker needs the lock held as
    // well.
    std::vector<DueEvent> due = ClaimDue(link);
    if (due.empty()) return;
    sendingAside_ = true;
    StartWorker([this, link, due = std::move(due)] {
        SendDue(link, due);
        std::lock_guard<std::mutex> lock(mu_);
        sendingAside_ = false;
    });
}

std::string Terminal::Pass(const std::vector<std::string>& args)
{
    if (args.size() < 3) return "error: pass i <customizeId|stranger> [temp=W] [status=S] [mode=M] [mask] [pic=FILE] [size=N] [store=0]";
    auto o = Options(args, 3);
    // Checked before the conversions below, which would throw or misread on other text.
    if (std::string why = NotAWholeNumber(o, {"temp", "status", "mode", "size"}); !why.empty()) return why;
    Blob pic1;
    // A named file that cannot be used ends the command before anything is recorded or counted.
    if (std::string why = PictureOption(o, codec::WireSize<_stRecordItem>(), &pic1); !why.empty()) return why;
    if (!pic1) pic1 = Capture(o.count("size") ? std::stoul(o["size"]) : 0);
    _stRecordItem r{};
    Blob pic2;
    bool stranger = args[2] == "stranger";
    {
        std::lock_guard<std::mutex> lock(mu_);
        r.stCreateTime = ToDateTime(ClockNow());
        if (!stranger) {
            auto it = persons_.find(uint32_t(std::strtoul(args[2].c_str(), nullptr, 10)));
            if (it == persons_.end()) return "error: no person " + args[2];
            _stPersonItem p = codec::Decode<_stPersonItem>(it->second.rec.data());
            // For this kind of person each pass uses up one of the allowed passes, stopping at 0:
            // with 2 left the record shows 1. The stored person and the record sent both carry the
            // lowered number.
            if (p.bUserValidList == 3 && p.dwEffectNumber > 0) {
                p.dwEffectNumber--;
                it->second.rec = codec::Encode(p);
                dirty_ = true;
            }
            r.stPersonItem = p;
            pic2 = it->second.photo;
        } else {
            std::strcpy(r.stPersonItem.szName, "Stranger");
        }
    }
    r.fSimilarity1 = stranger ? 0.0f : 0.93f;
    // Without a given status a known person gets 1 and a stranger 2.
    r.dwStatus = o.count("status") ? std::atoi(o["status"].c_str()) : stranger ? 2 : 1;
    // The options add to the mode: the default 1 with mask and temp gives 1 + 256 + 512 = 769.
    int mode = o.count("mode") ? std::atoi(o["mode"].c_str()) : 1;
    if (o.count("mask")) mode += 256;
    if (o.count("temp")) {
        r.dwTemperature = std::atoi(o["temp"].c_str());
        mode += 512;
    }
    r.dwVerfyType = mode;
    r.dwImageSize1 = uint32_t(BlobSize(pic1));
    // With store=0 the event goes out but leaves no trace in the history.
    if (o.count("store") == 0 || o["store"] != "0") {
        Stored s;
        s.type = 18;
        s.time = FromDateTime(r.stCreateTime);
        // The stored pass keeps the person's photo as a second picture, so its size has to be set
        // before the record is encoded.
        r.dwImageSize2 = uint32_t(BlobSize(pic2));
        s.head = codec::Encode(r);
        s.pic1 = pic1;
        s.pic2 = pic2;
        Keep(std::move(s));
    }
    // The event carries only the first picture, so the second size must be 0 again in the record
    // that is sent.
    r.dwImageSize2 = 0;
    return SendEvent(kEventPass, codec::Encode(r), pic1) ? "pass sent" : "pass stored";
}

std::string Terminal::Trickle(const std::vector<std::string>& args)
{
    const char* usage = "error: trickle i <bytes> [per-second] [decay=F] [stall=N] | trickle i stop";
    if (args.size() < 3) return usage;
    if (args[2] == "stop") {
        std::thread running;
        {
            // The thread is taken out under the lock and joined after it, since it needs mu_ to
            // notice the stop. The notification ends its wait at once.
            std::lock_guard<std::mutex> lock(mu_);
            stopTrickle_ = true;
            running.swap(trickle_);
            ackCv_.notify_all();
        }
        if (running.joinable()) running.join();
        return "trickle stopped";
    }
    const uint64_t bytes = std::strtoull(args[2].c_str(), nullptr, 10);
    TricklePace pace;
    // The rate is optional: a fourth word without '=' is the rate, otherwise the options start
    // there.
    const bool rateGiven = args.size() > 3 && args[3].find('=') == std::string::npos;
    if (rateGiven) pace.perSecond = std::atof(args[3].c_str());
    const auto o = Options(args, rateGiven ? 4 : 3);
    for (const auto& [key, value] : o) {
        if (key == "decay") pace.decay = std::atof(value.c_str());
        else if (key == "stall" && NotAWholeNumber(o, {"stall"}).empty()) pace.stallAt = std::strtoull(value.c_str(), nullptr, 10);
        else return usage;
    }
    // The tests are written as negations so that a value that is not a number, for which
    // comparisons are false, is refused as well.
    if (bytes == 0 || bytes > MaxPayload(EVENT) || !(pace.perSecond > 0) || !(pace.decay >= 0 && pace.decay < 1))
        return usage;
    std::lock_guard<std::mutex> lock(mu_);
    // One trickle at a time. The thread goes on to wait for the next link when its bytes are sent,
    // so a stop is needed before another can start.
    if (trickle_.joinable()) return "error: a trickle runs (trickle i stop)";
    stopTrickle_ = false;
    // On each centre link: a pass announced as `bytes` long, whose bytes follow on the pace's schedule
    // (whatever else the terminal sends on that link lands inside it); a link the centre ends is
    // followed by the next one the terminal makes.
    trickle_ = std::thread([this, bytes, pace] {
        // Holding the last link keeps the same one from being announced twice; as long as it is
        // held, a new link cannot turn up at the same address in memory either.
        std::shared_ptr<Link> last;
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            ackCv_.wait(lock, [&] { return stopping_ || stopTrickle_ || (centre_ && centre_ != last); });
            if (stopping_ || stopTrickle_) return;
            const std::shared_ptr<Link> link = last = centre_;
            const uint32_t seq = nextSeq_++;
            lock.unlock();
            Builder head;
            // The frame head is put together by hand because it announces bytes that do not exist
            // yet: 4 + 2 + 2 + 4 + 4, sixteen in all, the last four being the announced length.
            head.Bytes(kMagic, 4).U16(EVENT).U16(0).U32(seq).U32(uint32_t(bytes));
            const bool announced = link->SendRaw(head.Take());
            Log("out", "TRICKLE", seq, announced ? "announced" : "failed", "bytes=" + std::to_string(bytes));
            uint64_t sent = 0;
            const uint64_t stall = std::min(bytes, pace.stallAt);
            const auto start = std::chrono::steady_clock::now();
            // Reads shared state, so it may only be called with mu_ held; the waits below do that.
            auto stopped = [&] { return stopping_ || stopTrickle_ || centre_ != link; };
            lock.lock();
            while (announced && sent < bytes) {
                // A steady pace wakes at the next byte's time, or 10 ms on at a faster pace; a decaying
                // one every 20 ms; a stalled one when the trickle ends. Each write sends what is due.
                const auto now = std::chrono::steady_clock::now();
                // After the stall point nothing more is written, but the link stays open until it
                // or the trickle ends.
                if (sent >= stall) {
                    ackCv_.wait(lock, stopped);
                    break;
                }
                // Counted from the start, so delays do not add up: at 4 bytes a second with 2
                // sent, the third is due 3 * 1000000 / 4 = 750000 microseconds after the start.
                const auto next =
                    pace.decay > 0
                        ? now + std::chrono::milliseconds(20)
                        : std::max(start + std::chrono::microseconds(int64_t(double(sent + 1) * 1e6 / pace.perSecond)),
                                   now + std::chrono::milliseconds(10));
                if (ackCv_.wait_until(lock, next, stopped)) break;
                const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const uint64_t due = pace.Due(bytes, since);
                // The pace gives the total due by now, not a step, so a late wake-up makes up for
                // the bytes it missed.
                if (due <= sent) continue;
                // Released for the write, which may block for long when the other end does not
                // read.
                lock.unlock();
                const bool ok = link->SendRaw(std::vector<uint8_t>(due - sent, 0));
                lock.lock();
                if (!ok) break;
                sent = due;
            }
            lock.unlock();
            Log("ev", "TRICKLE_END", seq, std::to_string(sent));
            lock.lock();
        }
    });
    return "trickle started";
}

std::string Terminal::Snap(const std::vector<std::string>& args)
{
    // Options begin right after the terminal number, as a snapshot names no person.
    auto o = Options(args, 2);
    if (std::string why = NotAWholeNumber(o, {"temp", "size"}); !why.empty()) return why;
    Blob pic;
    if (std::string why = PictureOption(o, codec::WireSize<_stSnapItem>(), &pic); !why.empty()) return why;
    if (!pic) pic = Capture(o.count("size") ? std::stoul(o["size"]) : 0);
    _stSnapItem h{};
    {
        std::lock_guard<std::mutex> lock(mu_);
        h.stCreateTime = ToDateTime(ClockNow());
    }
    h.dwImageSize = uint32_t(BlobSize(pic));
    if (o.count("temp")) h.dwTemperature = std::atoi(o["temp"].c_str());
    auto head = codec::Encode(h);
    // The history keeps the same encoded record and shares the picture with the event.
    if (o.count("store") == 0 || o["store"] != "0") {
        Stored s;
        s.type = 20;
        s.time = FromDateTime(h.stCreateTime);
        s.head = head;
        s.pic1 = pic;
        Keep(std::move(s));
    }
    return SendEvent(kEventSnap, head, pic) ? "snap sent" : "snap stored";
}

Terminal::Blob Terminal::Capture(size_t size)
{
    std::lock_guard<std::mutex> lock(mu_);
    // One picture is drawn per size and shared from then on, so a burst does not encode a JPEG for
    // each event. Size 0 stands for the picture as drawn.
    auto& pic = captures_[size];
    if (!pic) pic = std::make_shared<const std::vector<uint8_t>>(MakeJpeg(96, 72, "capture", size));
    return pic;
}

void Terminal::Keep(Stored s)
{
    // A terminal's storage is bounded: the oldest events go first.
    std::lock_guard<std::mutex> lock(mu_);
    // Drops a tenth at once, so the cost of moving the remaining entries does not fall on each new
    // event when the store is full.
    if (history_.size() >= kMaxHistory) history_.erase(history_.begin(), history_.begin() + kMaxHistory / 10);
    history_.push_back(std::move(s));
    dirty_ = true;
}

std::string Terminal::History(const std::vector<std::string>& args)
{
    if (args.size() < 6) return "error: history i <18|20> <count> <from> <to>";
    int type = std::atoi(args[2].c_str());
    long count = std::atol(args[3].c_str());
    int64_t from = ParseTime(args[4]), to = ParseTime(args[5]);
    if ((type != 18 && type != 20) || count <= 0 || from < 0 || to < from) return "error: bad history arguments";
    // One picture shared by all the entries made here, so a large count costs little memory.
    Blob pic = std::make_shared<const std::vector<uint8_t>>(MakeJpeg(64, 48, "history"));
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<const Person*> people;
    for (auto& [id, p] : persons_) people.push_back(&p);
    for (long i = 0; i < count; ++i) {
        // Spreads the entries evenly with both ends included: five from 0 to 100 fall on 0, 25,
        // 50, 75 and 100. A single entry takes the start, which also avoids dividing by zero.
        int64_t t = count > 1 ? from + (to - from) * i / (count - 1) : from;
        Stored s;
        s.type = type;
        s.time = t;
        s.pic1 = pic;
        if (type == 18) {
            _stRecordItem r{};
            r.stCreateTime = ToDateTime(t);
            r.dwStatus = 2;
            std::strcpy(r.stPersonItem.szName, "Stranger");
            if (!people.empty()) {
                // Takes the persons in turn; with three persons entry 4 belongs to the second. The
                // pointers stay valid because mu_ is held throughout.
                const Person* p = people[size_t(i) % people.size()];
                r.stPersonItem = codec::Decode<_stPersonItem>(p->rec.data());
                r.dwStatus = 1;
                r.fSimilarity1 = 0.93f;
                s.pic2 = p->photo;
            }
            r.dwVerfyType = 1;
            r.dwImageSize1 = uint32_t(BlobSize(s.pic1));
            r.dwImageSize2 = uint32_t(BlobSize(s.pic2));
            s.head = codec::Encode(r);
        } else {
            _stSnapItem h{};
            h.stCreateTime = ToDateTime(t);
            h.dwImageSize = uint32_t(BlobSize(s.pic1));
            s.head = codec::Encode(h);
        }
        history_.push_back(std::move(s));
    }
    // Keeps the entries added last. The order is that of adding, not of their times.
    if (history_.size() > kMaxHistory) history_.erase(history_.begin(), history_.end() - long(kMaxHistory));
    dirty_ = true;
    return "history " + std::to_string(count);
}

std::string Terminal::Enroll(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        return "error: enroll i <person.json> [photo] | enroll i id=N [name=TEXT] [idcard=TEXT] [card=N] [kind=K] "
               "[passes=N] [photo=FILE] [size=N]";
    std::map<std::string, std::string> fields;
    // A first word without '=' is taken for the name of a JSON file.
    bool json = args[2].find('=') == std::string::npos;
    if (json) {
        constexpr size_t kMaxPersonFile = 64 * 1024;
        std::string text;
        if (std::string why = ReadNamedFile(args[2], kMaxPersonFile, &text); !why.empty())
            return "error: cannot read " + args[2] + ": " + why;
        std::string why;
        if (!ParseJsonObject(text, fields, why)) return "error: " + args[2] + ": " + why;
        // A photo named on the command line takes the place of one named in the file.
        if (args.size() > 3) fields["photo"] = args[3];
    } else {
        fields = Options(args, 2);
    }
    // size=N: the drawn face made N bytes long, as a terminal may hold it (to try the centre's limits).
    size_t photoSize = 0;
    if (auto it = fields.find("size"); it != fields.end()) {
        constexpr size_t kMaxPhotoSize = 32u << 20;
        const std::string& v = it->second;
        // The length is tested before the conversion, so nine digits at most reach stoul and it
        // cannot overflow; the limit is 33554432 bytes.
        if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(v) > kMaxPhotoSize)
            return "error: size=" + v + " is not a number of bytes up to " + std::to_string(kMaxPhotoSize);
        photoSize = std::stoul(v);
        // Taken out because FillPerson refuses names it does not know.
        fields.erase(it);
    }
    _stPersonItem p;
    std::string photoPath;
    // Only texts from a JSON file are converted from UTF-8; console words are used as they come.
    if (std::string why = FillPerson(fields, json, p, &photoPath); !why.empty()) return "error: " + why;
    std::string id = std::to_string(p.dwCustomizeID);
    std::vector<uint8_t> photo = MakeJpeg(64, 80, "face " + id, photoSize);
    if (!photoPath.empty()) {
        std::error_code ec;
        // Uses the form with an error code, so a path that cannot be looked up gives a message and
        // not an exception.
        if (!std::filesystem::is_regular_file(photoPath, ec)) return "error: no photo file " + photoPath;
        std::string bytes;
        if (std::string why = ReadNamedFile(photoPath, kMaxReportedPhoto, &bytes); !why.empty())
            return "error: the photo " + photoPath + ": " + why;
        photo.assign(bytes.begin(), bytes.end());
        if (photo.empty()) return "error: the photo " + photoPath + " cannot be read, or is empty";
        if (!IsPicture(photo.data(), uint32_t(photo.size())))
            return "error: the photo " + photoPath + " is not a JPEG or BMP picture";
    }
    // Set before the encoding, because whoever reads the record finds the photo's length in it.
    p.dwPicSize = int32_t(photo.size());
    auto rec = codec::Encode(p);
    // Here an existing person with the same id is replaced; the card and capacity checks still
    // apply.
    int r = AddOrEdit(rec.data(), photo.data(), uint32_t(photo.size()), false, true);
    if (r != ORV_OK) return "error: enroll result " + std::to_string(r);
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(mu_);
        link = centre_;
    }
    // A person registered while the terminal is not online is never reported: nothing sends her later.
    if (!link) return "enrolled, not reported: the terminal is not online (enroll her again once it is)";
    Builder b;
    // The same head as a page from HandleReadData, with type, search id, word and first index 0
    // and one item, whose length is that of record and photo together.
    b.I32(0).U32(0).U32(0).U32(0).U32(1).U32(uint32_t(rec.size() + photo.size()));
    link->SendPieces(SEARCH_DATA, 0, 0, {{b.Data().data(), b.Size()}, {rec.data(), rec.size()}, {photo.data(), photo.size()}});
    Log("out", SEARCH_DATA, 0, "1", "type=0 id=" + id);
    return "enrolled";
}

std::string Terminal::Dump(const std::string& what)
{
    // Held while the text is built, so a dump shows one moment; a large dump holds up the terminal
    // for that long.
    std::lock_guard<std::mutex> lock(mu_);
    std::string out;
    if (what == "persons") {
        for (auto& [id, p] : persons_) {
            _stPersonItem r = codec::Decode<_stPersonItem>(p.rec.data());
            out += "person id=" + std::to_string(id) + " name=" + GetText(reinterpret_cast<uint8_t*>(r.szName), 32) +
                   " photo=" + std::to_string(BlobSize(p.photo)) + "\n";
        }
        out += "persons " + std::to_string(persons_.size());
    } else if (what == "last-set") {
        for (auto& [cmd, b] : lastSet_) out += "set" + std::to_string(cmd) + " " + Hex(b) + "\n";
    } else if (what == "history") {
        out += "history " + std::to_string(history_.size());
    } else {
        // A word that is none of the above shows the parameter blocks as well.
        for (auto& [cmd, b] : blocks_) out += "get" + std::to_string(cmd) + " " + Hex(b) + "\n";
    }
    return out;
}

// ---- console --------------------------------------------------------------------------------------

std::string Terminal::Command(const std::vector<std::string>& args)
{
    // The simulator has put the command word in lower case and a single terminal number in the
    // second place.
    const std::string& cmd = args[0];
    if (cmd == "online") {
        std::lock_guard<std::mutex> lock(mu_);
        // Also ends a shutdown, and a reboot before its time; the notification spares CentreLoop
        // the rest of its wait.
        mode_ = Mode::Online;
        cv_.notify_all();
        return "online";
    }
    if (cmd == "offline") {
        GoAway(Mode::Offline, 0);
        return "offline";
    }
    if (cmd == "kill") {
        std::shared_ptr<Link> link;
        {
            std::lock_guard<std::mutex> lock(mu_);
            link = centre_;
        }
        // No goodbye and no change of mode: the centre sees the link break, and the terminal comes
        // back by itself after the backoff.
        if (link) link->Shutdown();
        return "killed";
    }
    if (cmd == "reboot") {
        GoAway(Mode::Away, 1);
        return "reboot";
    }
    if (cmd == "pass") return Pass(args);
    if (cmd == "video") return live_.Command(args);
    if (cmd == "recordings") return RecordingsCommand(args);
    if (cmd == "snap") return Snap(args);
    if (cmd == "history") return History(args);
    if (cmd == "enroll") return Enroll(args);
    if (cmd == "trickle") return Trickle(args);
    if (cmd == "burst" && args.size() == 3 && args[2] == "stop") {
        std::vector<std::thread> running;
        {
            std::lock_guard<std::mutex> lock(mu_);
            stopBursts_ = true;
            // The threads are taken out under the lock and joined outside it, as they need mu_ to
            // see the flag.
            running.swap(bursts_);
        }
        for (auto& t : running) t.join();
        // Reset after the joins, or a burst still running could miss the stop, and a later burst
        // would end at once if it stayed set.
        stopBursts_ = false;
        return "burst stopped";
    }
    if (cmd == "burst") {
        if (args.size() < 4) return "error: burst i <count> <per-second> [pass|snap] [size=N] | burst i stop";
        long count = std::atol(args[2].c_str());
        double rate = std::atof(args[3].c_str());
        bool snap = args.size() > 4 && args[4] == "snap";
        // Builds the words of an ordinary pass or snap command once; of the further words only
        // key=value options are taken over.
        std::vector<std::string> sub = {snap ? "snap" : "pass", args[1]};
        if (!snap) sub.push_back("stranger");
        for (size_t i = 4; i < args.size(); ++i)
            if (args[i].find('=') != std::string::npos) sub.push_back(args[i]);
        std::lock_guard<std::mutex> lock(mu_);
        bursts_.emplace_back([this, count, rate, snap, sub] {
            auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < count; ++i) {
                {
                    std::lock_guard<std::mutex> l(mu_);
                    if (stopping_ || stopBursts_) break;
                }
                snap ? Snap(sub) : Pass(sub);
                // Timed from the start and not from the last event, so a slow one is made up for:
                // at 50 a second the tenth round ends 200 ms after the start. A rate of 0 runs
                // without pauses.
                if (rate > 0) std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t((i + 1) * 1e6 / rate)));
            }
            Log("ev", "BURST_DONE", 0, "1");
        });
        return "burst started";
    }
    if (cmd == "fail" || cmd == "delay" || cmd == "drop" || cmd == "silent") {
        if (args.size() < 3) return "error: " + cmd + " i <op> ...";
        std::lock_guard<std::mutex> lock(mu_);
        // Finds or makes the entry for this operation, so effects add up: a delay followed by a
        // fail gives a late refusal.
        Fault& f = faults_[args[2]];
        if (cmd == "fail") {
            // Without further words the code is 2 and the fault lasts until it is cleared.
            f.code = args.size() > 3 ? std::atoi(args[3].c_str()) : 2;
            f.times = args.size() > 4 ? std::atoi(args[4].c_str()) : -1;
            // Code 0 removes the whole entry, a delay set earlier included.
            if (f.code == 0) faults_.erase(args[2]);
        } else if (cmd == "delay") {
            f.delayMs = args.size() > 3 ? std::atoi(args[3].c_str()) : 0;
            f.times = args.size() > 4 ? std::atoi(args[4].c_str()) : -1;
        } else if (cmd == "drop") {
            f.drop = true;
        } else {
            f.silent = true;
        }
        return cmd + " " + args[2];
    }
    if (cmd == "stall") {
        if (args.size() < 3) return "error: stall i <op> [times]";
        std::lock_guard<std::mutex> lock(mu_);
        // A given number counts as at least 1; without one, -1 is stored.
        stalls_[args[2]] = args.size() > 3 ? std::max(1, std::atoi(args[3].c_str())) : -1;
        return "stall " + args[2];
    }
    if (cmd == "jam") {
        // Requests the centre answers with an error, sent at once from a thread of their own (the centre
        // may stop reading them), after which the terminal reads nothing more of its link (its receive
        // buffer cut to 4 KB), its heartbeat going on: the answers fill both ends' buffers, then the centre.
        const int count = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 300000;
        std::shared_ptr<Link> link;
        {
            std::lock_guard<std::mutex> lock(mu_);
            link = centre_;
            // Remembers which link is to be jammed, so that Jammed leaves a later link alone.
            if (link) jammed_ = link;
        }
        if (!link) return "error: offline";
        const int little = 4096;
        ::setsockopt(link->Fd(), SOL_SOCKET, SO_RCVBUF, &little, sizeof little);
        // Twenty thousand at a time: the terminal holds little of what it sends.
        const uint32_t first = nextSeq_.fetch_add(uint32_t(count));
        // Detached, so Stop does not wait for it. It holds the link and plain numbers but nothing
        // of the terminal, and may therefore outlive it.
        std::thread([link, count, first] {
            std::vector<uint8_t> requests;
            for (int i = 0; i < count; ++i) {
                const auto frame = BuildFrame(DEL_PERSON, 0, first + uint32_t(i), Builder().U32(uint32_t(i)).I32(1).Take());
                requests.insert(requests.end(), frame.begin(), frame.end());
                // Writes out after 20000 requests and after the last one: 300000 requests go in 15
                // writes.
                if ((i + 1) % 20000 != 0 && i + 1 != count) continue;
                if (!link->SendRaw(requests)) return;
                requests.clear();
            }
        }).detach();
        return "jam " + std::to_string(count);
    }
    if (cmd == "clear") {
        std::lock_guard<std::mutex> lock(mu_);
        faults_.clear();
        stalls_.clear();
        cv_.notify_all();
        return "cleared";
    }
    if (cmd == "garbage") {
        std::shared_ptr<Link> link;
        {
            std::lock_guard<std::mutex> lock(mu_);
            link = centre_;
        }
        if (!link) return "error: offline";
        link->SendRaw({'X', 'X', 'X', 'X', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return "garbage sent";
    }
    if (cmd == "capacity") {
        if (args.size() < 3) return "error: capacity i <n>";
        std::lock_guard<std::mutex> lock(mu_);
        // May be set below the number of persons held: nobody is removed, but new persons are
        // refused until there is room.
        capacity_ = size_t(std::atol(args[2].c_str()));
        return "capacity " + std::to_string(capacity_);
    }
    if (cmd == "rename") {
        if (args.size() < 3) return "error: rename i <name>";
        {
            std::lock_guard<std::mutex> lock(mu_);
            name_ = args[2];
        }
        // The new name reaches the centre in the HELLO of the next link.
        DropCentre(true, 1);
        return "renamed";
    }
    if (cmd == "setip") return args.size() < 3 ? "error: setip i <ip>" : SetIp(args[2]);
    if (cmd == "centre") {
        if (args.size() < 3) return "error: centre i <ip:port> [enable]";
        // The last colon separates the port, and what stands before it is taken as the address.
        size_t colon = args[2].rfind(':');
        if (colon == std::string::npos) return "error: centre i <ip:port>";
        {
            std::lock_guard<std::mutex> lock(mu_);
            _stCenterParam c = codec::Decode<_stCenterParam>(blocks_[SCC_GET_CENTER_PARAM].data());
            PutText(reinterpret_cast<uint8_t*>(c.szServerIP), 64, args[2].substr(0, colon));
            c.dwPort = std::atoi(args[2].c_str() + colon + 1);
            // Without the extra word the setting stays as it was; "enable" or a number other than
            // 0 turns the centre on, anything else turns it off.
            if (args.size() > 3) c.dwbEnable = std::atoi(args[3].c_str()) != 0 || args[3] == "enable";
            blocks_[SCC_GET_CENTER_PARAM] = codec::Encode(c);
        }
        DropCentre(true, 1);
        return "centre " + args[2];
    }
    if (cmd == "dump") return Dump(args.size() > 2 ? args[2] : "blocks");
    return "error: unknown command " + cmd;
}

bool Terminal::DiscoveryAnswer(uint32_t probeId, std::vector<uint8_t>& payload)
{
    std::lock_guard<std::mutex> lock(mu_);
    // A terminal that is shut down keeps quiet; one that is offline or rebooting still answers the
    // search.
    if (mode_ == Mode::Shutdown) return false;
    _stNetParam n = codec::Decode<_stNetParam>(blocks_[SCC_GET_NET_PARAM].data());
    _stCenterParam c = codec::Decode<_stCenterParam>(blocks_[SCC_GET_CENTER_PARAM].data());
    Builder b;
    // The probe id comes first, so the searcher can match the answer to its probe. The fields have
    // fixed widths, so their order and sizes must not change.
    b.U32(probeId).Text(name_, 64).Text(ip_, 32).Bytes(mac_, 6).U16(0);
    // Takes 31 bytes and adds a zero, so mask and gateway are ended texts even when their fields
    // are full.
    b.Bytes(n.szNetMask, 31).U8(0).Bytes(n.szGateway, 31).U8(0);
    b.U32(uint32_t(n.dwWebPort)).I32(deviceId_).Text("SIM-1.0", 64).U32(uint32_t(n.dwbDHCP)).I32(1);
    b.U32(uint32_t(c.dwbEnable)).U32(1);
    payload = b.Take();
    return true;
}

}  // namespace sim
