/*
 * Owns a group of virtual terminals together with what they share: a UDP responder for discovery
 * probes, a thread that saves state files, and the log sink. Start binds the terminals and the
 * responder before it opens a link to the centre, so a refused port ends the start early. Stop
 * works the other way round: the saver and the responder walk the terminal list without a lock, so
 * both are joined before the terminals are stopped and cleared. Command splits a console line into
 * words and either answers it here or hands it to the terminals it names. The free functions at
 * the end serve the terminals too: log stamps, local times and drawn test pictures.
 */
#include "tools/terminal-sim/Simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sstream>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/orvantis/Protocol.h"
#include "tools/terminal-sim/Terminal.h"

namespace sim {

using namespace orv::proto;

// The discovery responder: one UDP socket answering every loopback probe once per terminal,
// unicast to the probe's source.
struct Simulator::Discovery {
    // Stays -1 until BindDiscovery opens it; Stop closes it after the thread is joined, so the
    // thread cannot use a closed descriptor.
    int fd = -1;
    // Read by the responder thread between polls, so a stop takes effect within about 200 ms.
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Writes the terminals' state files twice a second when they changed (and at the end).
struct Simulator::Saver {
    // Guards the stop flag alone; the terminals are saved without it.
    std::mutex mu;
    std::condition_variable cv;
    bool stop = false;
    std::thread thread;
};

namespace {
// Shared by the whole process, so several simulators writing to one sink still give whole lines
// one after another.
std::mutex gLogMu;
}

Simulator::Simulator(Config config, LogSink sink) : config_(std::move(config)), sink_(std::move(sink)) {}

Simulator::~Simulator() { Stop(); }

// The sink runs under the log mutex, which is not recursive: a sink that calls Log again would
// lock itself out.
void Simulator::Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gLogMu);
    if (sink_) sink_(line);
}

int Simulator::Count() const { return int(terminals_.size()); }

// After a failure the terminals made so far stay in the list, their ports possibly open, until
// Stop or the destructor takes them down.
bool Simulator::Start()
{
    // Every address and port first: a start refused for one of them leaves no terminal connected.
    for (int k = 1; k <= config_.count; ++k) {
        // Added to the list before Bind, so that a terminal that fails half way is also reached by
        // Stop. Terminal k sits at index k - 1.
        terminals_.push_back(std::make_unique<Terminal>(*this, config_, k));
        if (!terminals_.back()->Bind()) return false;
    }
    if (config_.discoveryPort > 0 && !BindDiscovery()) return false;
    for (auto& t : terminals_) t->Start();
    if (!config_.stateDir.empty()) {
        saver_ = std::make_unique<Saver>();
        // The thread uses the plain pointer; Stop joins it before it resets saver_, so the object
        // outlives the thread.
        Saver* s = saver_.get();
        s->thread = std::thread([this, s] {
            std::unique_lock<std::mutex> lock(s->mu);
            // wait_for gives back the predicate's value: false after 500 ms without a stop, which
            // leads to a save, and true once stop is set, which ends the loop.
            while (!s->cv.wait_for(lock, std::chrono::milliseconds(500), [s] { return s->stop; })) {
                // Released while the files are written, so Stop can set its flag without waiting
                // for a round of saves.
                lock.unlock();
                for (auto& t : terminals_) t->SaveState();
                lock.lock();
            }
        });
    }
    if (discovery_) {
        Discovery* d = discovery_.get();
        d->thread = std::thread([this, d] {
            std::vector<uint8_t> buf(2048);
            while (!d->stop) {
                pollfd p{d->fd, POLLIN, 0};
                // A time-out and an interrupted poll are treated alike: go round again and look at
                // the stop flag.
                if (::poll(&p, 1, 200) <= 0) continue;
                sockaddr_in from{};
                socklen_t len = sizeof from;
                // When the receive fails, the address stays zeroed, so the family test below drops
                // the round.
                ssize_t n = ::recvfrom(d->fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
                // Probes from other hosts get no answer: nothing the simulator sends leaves this machine.
                if (len != sizeof from || from.sin_family != AF_INET || (ntohl(from.sin_addr.s_addr) >> 24) != 127)
                    continue;
                Frame f;
                uint32_t plen = 0;
                // A probe has to be exactly one frame: the length in its header must equal what
                // came after the header, and that must hold at least the 4 bytes of the probe id.
                // A header followed by 4 bytes and announcing 4 passes; the same datagram
                // announcing 8 is dropped.
                if (n < ssize_t(kHeaderSize) || ParseHeader(buf.data(), f, &plen) != HeaderCheck::Ok ||
                    f.type != PROBE || plen != size_t(n) - kHeaderSize || plen < 4)
                    continue;
                uint32_t probeId = orv::le::Get32(&buf[kHeaderSize]);
                for (auto& t : terminals_) {
                    std::vector<uint8_t> payload;
                    // A terminal that has been shut down gives no answer and is skipped.
                    if (!t->DiscoveryAnswer(probeId, payload)) continue;
                    auto frame = BuildFrame(ANSWER, 0, 0, payload);
                    // Sends one answer fewer than asked, and the call after the loop sends the
                    // last: with discoveryRepeat 3 the loop runs twice and three copies go out.
                    // Values of 1 or less still give one.
                    for (int r = 1; r < config_.discoveryRepeat; ++r)
                        ::sendto(d->fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
                    ::sendto(d->fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
                }
                char ip[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
                // Terminal number 0 marks the simulator's own lines. The result is the number of
                // terminals held, including one that was shut down and kept quiet.
                Log(LogPrefix(0) + "dir=in type=PROBE seq=0 result=" + std::to_string(terminals_.size()) +
                    " from=" + ip);
            }
        });
    }
    return true;
}

bool Simulator::BindDiscovery()
{
    discovery_ = std::make_unique<Discovery>();
    discovery_->fd = UdpSocket(config_.discoveryBind, config_.discoveryPort, false);
    if (discovery_->fd >= 0) return true;
    // Most often another simulator (another user's, or one left running) answers the search there.
    const int error = errno;
    // Dropping the object makes the later tests of discovery_ see no responder. The errno was
    // copied beforehand, since closing and logging may overwrite it.
    discovery_.reset();
    Log(LogPrefix(0) + "error=cannot-bind-discovery ip=" + config_.discoveryBind + " port=" +
        std::to_string(config_.discoveryPort) + " -- " + std::strerror(error) +
        (error == EADDRINUSE ? ": another program answers the terminal search on this address and port" : "") +
        "; give this simulator --discovery-port 0 to answer none (its terminals still connect to the centre)");
    return false;
}

// Can be called again: the second time finds no saver, no responder and an empty list, and returns
// true. The destructor relies on this.
bool Simulator::Stop()
{
    if (saver_) {
        {
            // The flag changes under the mutex, so the saver cannot test it, miss the change and
            // then sleep through the notification.
            std::lock_guard<std::mutex> lock(saver_->mu);
            saver_->stop = true;
        }
        saver_->cv.notify_all();
        saver_->thread.join();
        saver_.reset();
    }
    if (discovery_) {
        discovery_->stop = true;
        if (discovery_->thread.joinable()) discovery_->thread.join();
        if (discovery_->fd >= 0) ::close(discovery_->fd);
        discovery_.reset();
    }
    bool saved = true;
    for (auto& t : terminals_) {
        t->Stop();
        // The &= has no short cut, so a terminal whose state could not be saved does not keep the
        // later ones from being stopped and asked.
        saved &= t->StateSaved();
    }
    terminals_.clear();
    return saved;
}

std::string Simulator::Command(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> args;
    for (std::string w; in >> w;) args.push_back(w);
    // Blank lines and lines starting with # do nothing, so a script of commands may hold comments.
    if (args.empty() || args[0][0] == '#') return {};
    // A command is its word in any case (HELP, List).
    for (char& c : args[0]) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string& cmd = args[0];
    if (cmd == "quit") return "quit";
    if (cmd == "help") return Help();
    if (cmd == "sleep") {
        // Holds up the calling thread, which spaces out the commands of a script; a missing or
        // unreadable number counts as 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(args.size() > 1 ? std::atol(args[1].c_str()) : 0));
        return {};
    }
    if (cmd == "list") {
        std::string out;
        for (int k = 1; k <= Count(); ++k) out += (k > 1 ? "\n" : "") + terminals_[size_t(k - 1)]->Describe();
        return out;
    }
    if (args.size() < 2) return "error: " + cmd + " needs a terminal number";
    std::vector<int> which;
    if (args[1] == "all") {
        for (int k = 1; k <= Count(); ++k) which.push_back(k);
    } else {
        // Text that is not a number becomes 0 here and is refused by the range test, as terminals
        // count from 1.
        int k = std::atoi(args[1].c_str());
        if (k < 1 || k > Count()) return "error: no terminal " + args[1];
        which.push_back(k);
    }
    std::string out;
    for (int k : which) {
        // Each terminal gets its own copy with "all" replaced by its number, because a burst
        // builds its later commands from that word.
        std::vector<std::string> a = args;
        a[1] = std::to_string(k);
        if (!out.empty()) out += "\n";
        out += terminals_[size_t(k - 1)]->Command(a);
    }
    return out;
}

// Written by hand: a command added here or in Terminal::Command needs its own lines in this text.
std::string Simulator::Help()
{
    return "Commands (i: a terminal number from 1, or all):\n"
           "  pass i <customizeId|stranger> [temp=W] [status=S] [mode=M] [mask] [pic=FILE] [size=N] [store=0]\n"
           "                         a pass record; temp in thousandths of a degree (36500 normal; a tens\n"
           "                         digit of 1, as in 36510, is abnormal and rings the platform's alarm)\n"
           "  snap i [temp=W] [pic=FILE] [size=N]          a face snapshot\n"
           "  enroll i <person.json> [photo] | enroll i id=N [name=TEXT] [idcard=TEXT] [card=N] [kind=K]\n"
           "                         [passes=N] [photo=FILE] [size=N]\n"
           "                         registers a person at the terminal and, while it is online, reports it\n"
           "                         to the centre; photo: a JPEG or BMP file (default: a drawn face, of N\n"
           "                         bytes with size=N); the platform saves a reported person with an ID\n"
           "                         number (idcard) once a department exists; a picture over 524 287 bytes\n"
           "                         (512 KB or more) is left out\n"
           "  history i <18|20> <count> <from> <to>        stored records or snapshots to search\n"
           "  burst i <count> <per-second> [pass|snap] [size=N] | burst i stop\n"
           "  trickle i <bytes> [per-second] [decay=F] [stall=N] | trickle i stop\n"
           "                         a pass announced as <bytes> long whose bytes follow at per-second\n"
           "                         bytes a second (1), on each link the terminal makes (a hostile terminal);\n"
           "                         decay=F: instead, what is still to come shrinks by F (0-1) each second;\n"
           "                         stall=N: nothing more after N bytes\n"
           "  online i | offline i | kill i | reboot i     the link to the centre\n"
           "  centre i <ip:port> [enable]                  another centre address\n"
           "  rename i <name> | setip i <ip> | capacity i <n>\n"
           "  fail i <op> [code] [times] | delay i <op> <ms> [times] | drop i <op> | silent i <op> | clear i\n"
           "  stall i <op> [times]   once a request of op comes (import: also a part of a batch), the terminal\n"
           "                         reads nothing more of its connection, its heartbeat going on, until the\n"
           "                         other end ends it (a program hung while its system still answers)\n"
           "  jam i [requests]       sends that many requests at once (300000), which the centre answers, and\n"
           "                         reads nothing more of its link (receive buffer 4 KB), heartbeat going on\n"
           "  garbage i                                    malformed bytes to the centre\n"
           "  video i [size=WxH] [fps=N] [drop=N] [corrupt=N] [oversize=N] [password=TEXT]\n"
           "                         the live stream: frame size and rate; faults: hang up after N frames,\n"
           "                         every N-th frame no picture, frame N past the size cap, another password\n"
           "  recordings i <FILE|default|none>             what the terminal recorded (FILE: lines\n"
           "                         'YYYY-MM-DD hour first-slot last-slot value'; default: 08-12 and 13-18)\n"
           "  dump i [blocks|persons|last-set|history]     the terminal's state\n"
           "  list                   each terminal's address and its state with the centre: connecting,\n"
           "                         online, unreachable, no-answer, refused, no-centre, offline, rebooting\n"
           "                         or shut-down\n"
           "  sleep <ms> | help | quit\n";
}

std::string LogPrefix(int term)
{
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    char head[64];
    // The milliseconds are padded to three digits: 1700000000005 ms becomes ts=1700000000.005,
    // where an unpadded 5 would read as half a second.
    std::snprintf(head, sizeof head, "ts=%lld.%03lld term=%d ", (long long)(now / 1000), (long long)(now % 1000), term);
    return head;
}

std::string FormatTime(int64_t t)
{
    time_t tt = time_t(t);
    tm lt{};
    ::localtime_r(&tt, &lt);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &lt);
    return buf;
}

int64_t ParseTime(const std::string& text)
{
    tm lt{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    int n = std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s);
    // A date alone fills 3 fields and a full date-time 7. "2024-05-01 08:30" fills 6 and is
    // refused.
    if (n != 3 && n != 7) return -1;
    // The T and the underscore let a date-time stand as one word on the console, where blanks
    // separate the arguments.
    if (n == 7 && sep != 'T' && sep != ' ' && sep != '_') return -1;
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return -1;
    lt.tm_year = y - 1900, lt.tm_mon = mo - 1, lt.tm_mday = d, lt.tm_hour = h, lt.tm_min = mi, lt.tm_sec = s;
    // Lets mktime work out from the local rules whether summer time holds at that moment.
    lt.tm_isdst = -1;
    return int64_t(::mktime(&lt));
}

std::vector<uint8_t> MakeJpeg(int w, int h, const std::string& label, size_t minBytes)
{
    // OpenCV takes the rows first, hence the height before the width.
    cv::Mat img(h, w, CV_8UC3, cv::Scalar(90, 120, 160));
    cv::circle(img, {w / 2, h / 2}, std::min(w, h) / 3, cv::Scalar(180, 200, 230), cv::FILLED);
    // The label at the top: the platform writes its own captions over the foot of a picture.
    cv::putText(img, label, {2, 10}, cv::FONT_HERSHEY_PLAIN, 0.7, cv::Scalar(255, 255, 255));
    std::vector<uint8_t> out;
    cv::imencode(".jpg", img, out);
    // Only ever lengthens the picture: the zeros lie behind the JPEG end marker, so the file grows
    // to the wanted size while the image stays the same.
    if (out.size() < minBytes) out.resize(minBytes, 0);
    return out;
}

}  // namespace sim
