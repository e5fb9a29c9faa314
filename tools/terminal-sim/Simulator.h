#pragma once
// The terminal simulator: any number of virtual terminals on loopback addresses, each with its
// own logon port, live port, centre link, person list, event history, parameter blocks and fault
// table, driven by console commands. Usable in-process (tests, benchmarks) and by the
// terminal-sim program. Every request a terminal receives and every event it sends is logged as
// one line "ts=... term=K dir=in|out type=NAME seq=N result=R [key=value ...]".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

struct Config {
    int count = 1;
    std::string baseIp = "127.0.0.10";    // terminal k (1..count) uses baseIp + k - 1
    std::string centreIp = "127.0.0.1";
    std::string sourceIp;                  // every terminal reaches the centre from here (one gateway); empty: its own
    int centrePort = 6666;
    bool centreEnabled = true;
    std::string user = "kelvo";            // logon and centre account of every terminal
    std::string password = "kelvo";
    int logonPort = 9876;
    int livePort = 5000;
    int discoveryPort = 9878;              // 0: no discovery responder
    std::string discoveryBind = "0.0.0.0";
    int discoveryRepeat = 1;               // answers per terminal and probe (tests of de-duplication)
    int backoffMs = 1000;                  // first reconnect delay, doubling
    int backoffMaxMs = 5000;
    int refusedWaitMs = 5000;              // after the centre refused the terminal
    int rebootMs = 2000;                   // away time of a reboot
    int heartbeatMs = 5000;
    size_t capacity = 10000;
    std::string stateDir;                  // persons and history kept here across restarts; empty: none
    int eventWindow = 2;                   // events sent and not yet confirmed by the centre; 0: no limit
    int resendMs = 1000;                   // an event the centre did not store is sent again after this
    int frameMs = 30000;                   // a frame must keep coming: it ends its connection once none
                                           // of it came for this long
    int lineKbit = 0;                      // every connection goes over a line of this many kbit/s each
                                           // way (Line.h); 0: none, loopback's own pace
};

class Terminal;

class Simulator {
public:
    using LogSink = std::function<void(const std::string& line)>;
    Simulator(Config config, LogSink sink);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Loads every terminal's state file (with a state folder), binds every terminal's ports and
    // starts the centre links and the discovery responder. False (with a log line) when a port
    // cannot be bound or a state file is refused.
    bool Start();
    // Stops every terminal, each saving its state last; false when a terminal's state could not be saved
    // (logged).
    bool Stop();

    // Runs one console command; returns its output (may be empty) or "error: ...".
    // "quit" returns "quit"; "help" the list of commands.
    std::string Command(const std::string& line);
    static std::string Help();

    int Count() const;
    const Config& GetConfig() const { return config_; }
    void Log(const std::string& line);

private:
    Config config_;
    LogSink sink_;
    std::vector<std::unique_ptr<Terminal>> terminals_;
    // Binds the discovery responder's port; false (logged) when it cannot.
    bool BindDiscovery();
    struct Discovery;
    std::unique_ptr<Discovery> discovery_;
    struct Saver;
    std::unique_ptr<Saver> saver_;
};

// The state file of terminal k in the state folder dir: "<dir>/terminal-<kk>.state".
std::string StateFile(const std::string& dir, int k);

// "ts=<seconds.millis> term=<k> ": the start of every log line.
std::string LogPrefix(int term);
// Formats a wall-clock time "YYYY-MM-DD HH:MM:SS" from seconds since the epoch (local time).
std::string FormatTime(int64_t t);
// Parses "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" / "YYYY-MM-DDTHH:MM:SS" (local time); -1 when bad.
int64_t ParseTime(const std::string& text);

// A small JPEG picture (about w x h pixels) showing the given label, padded with zeros after its
// end marker up to minBytes when that is larger.
std::vector<uint8_t> MakeJpeg(int w, int h, const std::string& label, size_t minBytes = 0);

}  // namespace sim
