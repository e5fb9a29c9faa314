/*
 * Records what the terminal library reports and stands in for the other end of its link. The
 * callbacks append each report to the one Recorder under its mutex and signal its condition
 * variable, which is what waiting tests sleep on. StartCentre clears that record before it starts
 * the library, so settings such as refusals, held callbacks or queued answers must be made after
 * it. FakeTerminal and TakeAsCentre speak the protocol by hand, as terminal and as centre, while
 * Sim runs simulated terminals and keeps their log lines under a lock of its own.
 */
#include "Harness.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <unistd.h>

#include "platform/orvantis/OrvantisCodec.h"

namespace orvtest {

Recorder& Recorder::Get()
{
    static Recorder r;
    return r;
}

void Recorder::Reset()
{
    std::lock_guard<std::mutex> lock(mu);
    status.clear();
    events.clear();
    data.clear();
    upgrade.clear();
    fileLists.clear();
    frames.clear();
    statusResult = 0;
    refuseDeviceId = 0;
    refuseWords.clear();
    onlineDelayMs = 0;
    eventAnswers.clear();
    holdEvents = false;
    holdData = false;
    // Callbacks held in OnEvent or OnData wake here and return, since both hold flags are now
    // false. A test that clears a flag itself must notify cv as well.
    cv.notify_all();
}

// pred runs with mu held, so it reads the vectors directly. Calling HandleOf from it would lock mu
// a second time.
bool Recorder::WaitFor(const std::function<bool()>& pred, int ms)
{
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

namespace {

int OnStatus(int status, void* handle, const char* desc)
{
    auto& r = Recorder::Get();
    _stDeviceDesc d = orv::codec::Decode<_stDeviceDesc>(desc);
    {
        char words[128];
        const int cause = ORVANTIS_ext_OfflineCause(words, sizeof words);
        std::lock_guard<std::mutex> lock(r.mu);
        // The name may fill all 64 bytes without a terminator, hence strnlen. The report is stored
        // before the delay and the refusal below, so a test can see it while the callback is still
        // running.
        r.status.push_back({status, handle, std::string(d.szDeviceName, strnlen(d.szDeviceName, 64)), d.dwDeviceID,
                            std::this_thread::get_id(), cause, words});
        r.cv.notify_all();
    }
    // Sleeps without the lock, so waiters and other callbacks go on meanwhile.
    if (status == 1 && r.onlineDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.onlineDelayMs));
    if (status == 1 && r.refuseDeviceId == d.dwDeviceID) {
        std::string words;
        {
            std::lock_guard<std::mutex> lock(r.mu);
            words = r.refuseWords;
        }
        if (!words.empty()) ORVANTIS_ext_RefusalWords(words.c_str());
        return -1;
    }
    return r.statusResult;
}

int OnEvent(void* handle, const void* event, const char* picture)
{
    auto& r = Recorder::Get();
    const auto* e = static_cast<const uint8_t*>(event);
    int type = orv::le::GetI32(e);
    // The picture's length lies inside the event, at a place that depends on its type: byte 544
    // for type 0, byte 20 for the others.
    uint32_t size = type == 0 ? orv::le::Get32(e + 4 + 540) : orv::le::Get32(e + 4 + 16);
    std::unique_lock<std::mutex> lock(r.mu);
    r.events.push_back({handle, std::vector<uint8_t>(e, e + kDeviceEventSize),
                        std::vector<uint8_t>(picture, picture + size)});
    r.cv.notify_all();
    // The event is already recorded and signalled when this blocks, and the wait releases mu, so
    // other callbacks can still record.
    r.cv.wait(lock, [&] { return !r.holdEvents; });
    // With answers {0, 5} queued, the first event gets 0, the second 5 and later ones 1.
    if (r.eventAnswers.empty()) return 1;
    int answer = r.eventAnswers.front();
    r.eventAnswers.erase(r.eventAnswers.begin());
    return answer;
}

int OnData(void* handle, int type, const char* data, int length)
{
    auto& r = Recorder::Get();
    std::unique_lock<std::mutex> lock(r.mu);
    r.data.push_back({handle, type, std::vector<uint8_t>(data, data + length)});
    r.cv.notify_all();
    r.cv.wait(lock, [&] { return !r.holdData; });
    return 0;
}

int OnUpgrade(void*, int code)
{
    auto& r = Recorder::Get();
    std::lock_guard<std::mutex> lock(r.mu);
    r.upgrade.push_back(code);
    r.cv.notify_all();
    return 1;
}

int OnFileList(void*, const char* data, int count)
{
    auto& r = Recorder::Get();
    std::lock_guard<std::mutex> lock(r.mu);
    // count is in items, so the bytes to copy are count times the item size.
    r.fileLists.emplace_back(data, data + size_t(count) * sizeof(_stRecFileItem));
    r.cv.notify_all();
    return 1;
}

int OnFrame(void*, const void* block)
{
    auto& r = Recorder::Get();
    const auto* b = static_cast<const uint8_t*>(block);
    uint32_t len = orv::le::Get32(b + 4);
    std::lock_guard<std::mutex> lock(r.mu);
    // The length at byte 4 leaves out the 12 bytes in front of the data: a length of 100 stores
    // 112 bytes.
    r.frames.emplace_back(b, b + 12 + len);
    r.cv.notify_all();
    return 1;
}

}  // namespace

void* HandleOf(int deviceId)
{
    auto& r = Recorder::Get();
    std::lock_guard<std::mutex> lock(r.mu);
    // Searches from the newest report back and skips offline ones, so the handle is still returned
    // after its session ended.
    for (auto s = r.status.rbegin(); s != r.status.rend(); ++s)
        if (s->deviceId == deviceId && s->status == 1) return s->handle;
    return nullptr;
}

// An offline report from any time since the last Reset satisfies this at once, including one of an
// earlier session of the same id.
bool WaitOffline(int deviceId, int ms)
{
    return Recorder::Get().WaitFor([&] {
        for (auto& s : Recorder::Get().status)
            if (s.deviceId == deviceId && s.status == 0) return true;
        return false;
    }, ms);
}

void InstallCallbacks()
{
    ORVANTIS_ext_SetCentreAccount("kelvo", "kelvo");
    ORVANTIS_SetSearchCallbak(OnData);
    ORVANTIS_FileMsgCallback(OnUpgrade);
    ORVANTIS_SetRecFilehSeacrhCallbak(OnFileList);
    ORVANTIS_SetRecFilehDataCallbak(OnFrame);
}

std::unique_ptr<orv::proto::Link> TakeAsCentre(int listener)
{
    using namespace orv::proto;
    auto centre = std::make_unique<Link>(Accept(listener, testwait::kBoundMs));
    ::close(listener);
    Frame f;
    // The order matters: the terminal needs the challenge to make its proof, and the answer
    // repeats the seq of its HELLO. The proof itself is not checked, so any password is accepted
    // here.
    if (!centre->Send(CHALLENGE, 0, 0, Builder().U32(kProtocolVersion).Zeros(kNonceSize).Take()) ||
        centre->Read(f, testwait::kBoundMs) != Link::ReadResult::Ok || f.type != HELLO ||
        !centre->Send(HELLO, kFlagResponse, f.seq, Builder().I32(0).U32(1).Take()))
        return nullptr;
    return centre;
}

int StartCentre(const std::string& options)
{
    Recorder::Get().Reset();
    InstallCallbacks();
    if (ORVANTIS_ext_SetOptions(options.c_str()) != 1) return 0;
    if (ORVANTIS_Init(0, StatusCb(), EventCb(), Ip(1).c_str()) != 1) return 0;
    return ORVANTIS_ext_GetListenPort();
}

// Sends the HELLO without waiting for its answer. Call Accepted() before Next(), which would
// otherwise return that answer as an ordinary frame.
FakeTerminal::FakeTerminal(int port, int deviceId, const std::string& sourceIp, const std::string& password,
                           size_t trailing)
{
    link_ = std::make_unique<orv::proto::Link>(orv::proto::Connect(Ip(1), port, 2000, sourceIp));
    SendHello(*link_, deviceId, "kelvo", password, trailing);
}

std::vector<uint8_t> PassFrame(uint32_t seq, uint32_t pictureSize)
{
    std::vector<uint8_t> rec(sizeof(_stRecordItem), 0);
    orv::le::Put32(&rec[offsetof(_stRecordItem, dwImageSize1)], pictureSize);
    orv::proto::Builder b;
    b.I32(kEventPass).U32(uint32_t(rec.size())).Bytes(rec.data(), rec.size()).U32(pictureSize);
    // Appends the picture after its length, filled with the low byte of seq: seq 258 gives bytes
    // of 2.
    b.Data().resize(b.Size() + pictureSize, uint8_t(seq));
    return orv::proto::BuildFrame(orv::proto::EVENT, 0, seq, b.Take());
}

bool FakeTerminal::Accepted(int ms) { return HelloAnswer(*link_, ms) == 0; }

bool FakeTerminal::Next(orv::proto::Frame& f, int ms)
{
    for (;;) {
        // ms bounds each read, not the whole call, so every heartbeat skipped starts the time
        // anew.
        if (link_->Read(f, ms) != orv::proto::Link::ReadResult::Ok) return false;
        if (f.type != orv::proto::HEARTBEAT) return true;
    }
}

std::string WithoutTimes(const std::string& log)
{
    std::string out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // The length is tested first so that the indexes stay inside the line. "[09:30:00] " is 11
        // characters, which is what substr drops.
        const bool timed = line.size() >= 11 && line[0] == '[' && line[3] == ':' && line[6] == ':' && line[9] == ']' &&
                           line[10] == ' ' &&
                           std::all_of(line.begin() + 1, line.begin() + 9, [](char c) { return c == ':' || std::isdigit(uint8_t(c)); });
        out += timed ? line.substr(11) : "NO TIME: " + line;
        out += '\n';
    }
    return out;
}

bool NumberBetween(const std::string& text, const std::string& before, const std::string& after, long* n)
{
    // At least one character must be left between the two parts, which also keeps them from
    // overlapping. "for 4000 ms" with "for " and " ms" gives 4000.
    if (text.size() <= before.size() + after.size() || text.compare(0, before.size(), before) != 0 ||
        text.compare(text.size() - after.size(), after.size(), after) != 0)
        return false;
    const std::string digits = text.substr(before.size(), text.size() - before.size() - after.size());
    // Eighteen digits fit a 64-bit long, so stol cannot overflow there. Signs and spaces are
    // rejected, and *n is left alone on false.
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    *n = std::stol(digits);
    return true;
}

// key is given without its colon. The colon test keeps a key from matching a longer one that
// begins with it; -1 means the file or the key was not found.
long ProcStatus(const char* key)
{
    std::FILE* in = std::fopen("/proc/self/status", "r");
    if (!in) return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, in))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
    std::fclose(in);
    return value;
}

DeviceStatusCallback StatusCb() { return OnStatus; }
DeviceEventCallback EventCb() { return OnEvent; }

Sim::Sim(sim::Config config)
{
    sim_ = std::make_unique<sim::Simulator>(std::move(config), [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.push_back(line);
        cv_.notify_all();
    });
}

// The simulator's log callback uses mu_, cv_ and lines_, so it is destroyed while they still
// exist.
Sim::~Sim() { sim_.reset(); }

// Fragments are plain substrings in any order, and an empty list matches every line. A trailing
// space matters: "term=1 " does not match "term=10 ".
static bool Matches(const std::string& line, const std::vector<std::string>& parts)
{
    for (auto& p : parts)
        if (line.find(p) == std::string::npos) return false;
    return true;
}

bool Sim::WaitLog(const std::vector<std::string>& parts, int ms)
{
    std::unique_lock<std::mutex> lock(mu_);
    // Looks through all lines kept since construction, so one logged before the call counts too.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (auto& l : lines_)
            if (Matches(l, parts)) return true;
        return false;
    });
}

int Sim::CountLog(const std::vector<std::string>& parts) { return int(Lines(parts).size()); }

std::vector<std::string> Sim::Lines(const std::vector<std::string>& parts)
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    for (auto& l : lines_)
        if (Matches(l, parts)) out.push_back(l);
    return out;
}

// Fields not set here keep the defaults of sim::Config. Tests change the returned copy before
// handing it to Sim.
sim::Config SimConfig(int n, int first, int centrePort)
{
    sim::Config c;
    c.count = n;
    c.baseIp = Ip(first);
    c.centreIp = Ip(1);
    c.centrePort = centrePort;
    c.discoveryPort = DiscoveryPort();
    c.discoveryBind = Ip(1);
    c.livePort = 0;
    c.backoffMs = 100;
    c.backoffMaxMs = 400;
    c.refusedWaitMs = 300;
    c.rebootMs = 300;
    c.heartbeatMs = 1000;
    return c;
}

}  // namespace orvtest
