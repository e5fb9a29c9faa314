#pragma once
// Shared pieces of the terminal-library tests: recorded callbacks, a captured simulator log and
// the test network: the loopback block and ports of this process (common/TestNet.h), so parallel
// runs never share an address.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/TestNet.h"
#include "common/Wait.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/orvantis/Protocol.h"
#include "tests/orvantis/Hello.h"
#include "tools/terminal-sim/Simulator.h"

namespace orvtest {

// An address of this process's loopback block: the centre on .1, terminals from .10.
inline std::string Ip(int last) { return testnet::Get().Ip(last); }
// The discovery port of this process (the simulator answers on it at Ip(1)).
inline int DiscoveryPort()
{
    static const int port = testnet::Get().UdpPort(Ip(1));
    return port;
}

struct StatusReport {
    int status;
    void* handle;
    std::string name;
    int deviceId;
    std::thread::id thread;  // that ran the callback
    int cause = 0;           // of an offline report (ORVANTIS_ext_OfflineCause)
    std::string causeWords;  // ... and its words
};
struct EventReport {
    void* handle;
    std::vector<uint8_t> event;
    std::vector<uint8_t> picture;
};
struct DataReport {
    void* handle;
    int type;
    std::vector<uint8_t> data;
};

// Everything the library's callbacks delivered, with waiting helpers.
class Recorder {
public:
    static Recorder& Get();
    void Reset();

    std::mutex mu;
    std::condition_variable cv;
    std::vector<StatusReport> status;
    std::vector<EventReport> events;
    std::vector<DataReport> data;
    std::vector<int> upgrade;
    std::vector<std::vector<uint8_t>> fileLists;
    std::vector<std::vector<uint8_t>> frames;
    std::atomic<int> statusResult{0};   // what the status callback answers
    std::atomic<int> refuseDeviceId{0}; // refuse this terminal id
    std::string refuseWords;            // ... telling it these words (none: the library's own)
    std::atomic<int> onlineDelayMs{0};  // the status callback takes this long for status 1
    std::vector<int> eventAnswers;      // answers of the next events, in order (then 1)
    bool holdEvents = false;            // the event callback waits while this is set
    bool holdData = false;              // the search-data callback waits while this is set

    // Waits until pred() holds (under the lock) or ms elapse; the final pred() value.
    bool WaitFor(const std::function<bool()>& pred, int ms = testwait::kBoundMs);
};

// The handle of the newest session of the terminal id that was reported online (null: none yet).
void* HandleOf(int deviceId);
// Waits until the terminal id was reported offline (within ms).
bool WaitOffline(int deviceId, int ms = testwait::kBoundMs);

// Registers the recording callbacks with the library (the status and event ones go to Init) and
// sets the centre account the simulator's terminals use ("kelvo").
void InstallCallbacks();

// Resets the recorder, installs its callbacks, applies options and starts the library as the centre on
// Ip(1) and a free port: that port (0 when it did not start).
int StartCentre(const std::string& options);

DeviceStatusCallback StatusCb();
DeviceEventCallback EventCb();

// A hand-driven terminal on the centre link of port, connecting from sourceIp.
class FakeTerminal {
public:
    // trailing: zero bytes sent after the HELLO's proof.
    FakeTerminal(int port, int deviceId, const std::string& sourceIp, const std::string& password = "kelvo",
                 size_t trailing = 0);
    // True when the centre answered the HELLO with 0 (within ms).
    bool Accepted(int ms = 3000);
    // Next frame other than a heartbeat; false when the connection ended.
    bool Next(orv::proto::Frame& f, int ms = 3000);
    orv::proto::Link& L() { return *link_; }

private:
    std::unique_ptr<orv::proto::Link> link_;
};

// A call made on a thread of its own: its result once it returned (-1 until then).
class Call {
public:
    explicit Call(std::function<int()> fn) : thread_([this, fn] { result_ = fn(); }) {}
    ~Call() { Join(); }
    bool Returned() { return WaitFor([&] { return result_ != -1; }); }
    int Result() { return result_; }
    void Join()
    {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<int> result_{-1};
    std::thread thread_;
};

// A pass event frame of seq whose picture of pictureSize bytes is each the low byte of seq.
std::vector<uint8_t> PassFrame(uint32_t seq, uint32_t pictureSize);

// The centre played by hand: takes a simulated terminal's connection from listener (closed then),
// challenges it and takes its HELLO; the link, or null when that did not happen.
std::unique_ptr<orv::proto::Link> TakeAsCentre(int listener);

// Lines of the diagnostic log without the time each begins with ("[09:30:00] "); a line without one
// is given as "NO TIME: " and the line.
std::string WithoutTimes(const std::string& log);

// Whether text is `before`, a whole number and `after`; the number goes to *n.
bool NumberBetween(const std::string& text, const std::string& before, const std::string& after, long* n);

// Process figures from /proc/self/status, in KiB (threads: a count).
long ProcStatus(const char* key);

// A simulator whose log lines are kept for waiting.
class Sim {
public:
    explicit Sim(sim::Config config);
    ~Sim();
    bool Start() { return sim_->Start(); }
    std::string Cmd(const std::string& line) { return sim_->Command(line); }
    // Waits for a log line containing every given fragment.
    bool WaitLog(const std::vector<std::string>& parts, int ms = testwait::kBoundMs);
    int CountLog(const std::vector<std::string>& parts);
    // The log lines so far that contain every given fragment.
    std::vector<std::string> Lines(const std::vector<std::string>& parts);

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::unique_ptr<sim::Simulator> sim_;
};

// A simulator config for n terminals starting at Ip(first), reporting to centrePort.
sim::Config SimConfig(int n, int first, int centrePort);

}  // namespace orvtest
