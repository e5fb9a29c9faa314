// terminal-sim: plays any number of terminals on loopback addresses for the platform.
//   terminal-sim [--count N] [--base-ip IP] [--centre HOST:PORT] [--account USER:PASS]
//                [--state-dir DIR] [--script FILE] [--discovery-port P] [--logon-port P]
//                [--live-port P] [--line KBIT]
// Console commands come from the script (first) and then from standard input; every request and
// event is logged as one line on standard output. With --state-dir each terminal keeps its persons
// and event history in DIR/terminal-KK.state across restarts (a damaged file stops the start with
// the reason in the log). "enroll i <person.json> [photo]" takes a JSON object of the person's
// fields; "enroll i id=N name=..." the same fields as words.
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/win/Files.h"
#include "platform/win/ProgramOutput.h"
#include "tools/ToolUsage.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

bool IsLoopback(const std::string& ip)
{
    in_addr a{};
    return ::inet_pton(AF_INET, ip.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

const char kUsage[] =
    "usage: terminal-sim [--count N] [--base-ip IP] [--centre HOST:PORT] [--account USER:PASS]\n"
    "                    [--state-dir DIR] [--script FILE] [--discovery-port P]\n"
    "                    [--logon-port P] [--live-port P] [--line KBIT] [--help]\n"
    "  --count N            terminals 1..N (default 1), from 1 to 250\n"
    "  --base-ip IP         the first terminal's address; the others follow it (default 127.0.0.10;\n"
    "                       127.x.x.x only)\n"
    "  --centre HOST:PORT   the platform's centre address (default 127.0.0.1:6666; 127.x.x.x only)\n"
    "  --account USER:PASS  the terminals' logon account (default kelvo:kelvo)\n"
    "  --state-dir DIR      keep persons and event history in DIR across restarts\n"
    "  --script FILE        console commands to run before those from standard input\n"
    "  --discovery-port P   answer discovery probes on UDP 127.0.0.1:P (default 9878; 0: no answers)\n"
    "  --logon-port P       each terminal's logon port (default 9876)\n"
    "  --live-port P        each terminal's live-video port (default 5000; 0: no live video)\n"
    "  --line KBIT          every connection goes over a line of KBIT kbit/s each way (a remote,\n"
    "                       slow line; default 0: loopback's own pace), up to 1000000\n"
    "Console commands on standard input; type help for the list.\n";

int Usage(const std::string& why) { return ToolUsage("terminal-sim", kUsage, why.c_str()); }

// A whole decimal number from min to max.
bool Number(const std::string& text, int min, int max, int& out)
{
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

// Reads the switches into config and script; empty, or why they cannot be taken.
std::string ReadSwitches(int argc, char** argv, sim::Config& config, std::string& script)
{
    const struct {
        const char* name;
        int min, max;
        int* field;
    } numbers[] = {{"--count", 1, 250, &config.count},
                   {"--discovery-port", 0, 65535, &config.discoveryPort},
                   {"--logon-port", 1, 65535, &config.logonPort},
                   {"--live-port", 0, 65535, &config.livePort},
                   {"--line", 0, 1000000, &config.lineKbit}};
    const std::string texts[] = {"--base-ip", "--centre", "--account", "--script", "--state-dir"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto number = std::find_if(std::begin(numbers), std::end(numbers), [&](auto& n) { return a == n.name; });
        if (number == std::end(numbers) && std::find(std::begin(texts), std::end(texts), a) == std::end(texts))
            return "unknown option " + a;
        if (i + 1 >= argc) return "missing value after " + a;
        const std::string v = argv[++i];
        if (number != std::end(numbers)) {
            if (!Number(v, number->min, number->max, *number->field))
                return a + " " + v + ": give a number from " + std::to_string(number->min) + " to " +
                       std::to_string(number->max);
        } else if (a == "--base-ip") {
            config.baseIp = v;
            if (!IsLoopback(v)) return "--base-ip " + v + ": the terminals' addresses must be 127.x.x.x";
        } else if (a == "--centre") {
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos) return "--centre " + v + ": give HOST:PORT, as 127.0.0.1:6666";
            config.centreIp = v.substr(0, colon);
            if (!IsLoopback(config.centreIp)) return "--centre " + v + ": the centre's address must be 127.x.x.x";
            if (!Number(v.substr(colon + 1), 1, 65535, config.centrePort))
                return "--centre " + v + ": the port must be a number from 1 to 65535";
        } else if (a == "--account") {
            const size_t colon = v.find(':');
            if (colon == std::string::npos) return "--account " + v + ": give USER:PASS";
            config.user = v.substr(0, colon);
            config.password = v.substr(colon + 1);
        } else if (a == "--script") {
            script = v;
        } else {
            config.stateDir = v;
        }
    }
    return {};
}

// Why the terminals cannot keep their states in dir (empty: they can). A folder not there yet is made.
std::string StateRefused(const std::string& dir, int count)
{
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) return std::string("cannot look into it: ") + std::strerror(errno);
        if (::mkdir(dir.c_str(), 0755) != 0) return std::string("cannot make it: ") + std::strerror(errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0)
        return std::string("cannot keep the terminals' states there: ") + std::strerror(errno);
    for (int k = 1; k <= count; ++k) {
        const std::string file = sim::StateFile(dir, k);
        if (::stat(file.c_str(), &st) != 0) continue;  // a terminal without one starts empty
        if (const char* notAFile = plat::NotAFileText(st.st_mode)) return "cannot read and write " + file + ": " + notAFile;
        if (::access(file.c_str(), R_OK | W_OK) != 0) return "cannot read and write " + file + ": " + std::strerror(errno);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    plat::BeginProgram("terminal-sim");
    sim::Config config;
    config.discoveryBind = "127.0.0.1";  // probes from this machine only: nothing listens on the network
    std::string script;
    for (int i = 1; i < argc; ++i)
        if (AsksForHelp(argv[i])) return ToolUsage("terminal-sim", kUsage, nullptr);
    if (const std::string why = ReadSwitches(argc, argv, config, script); !why.empty()) return Usage(why);
    // The script is opened before any terminal starts: one it cannot read stops nothing that ran.
    std::ifstream scriptFile;
    if (!script.empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory(script, ec))
            return Usage("--script " + script + ": cannot read it: it is a folder, not a file");
        errno = 0;
        scriptFile.open(script);
        if (!scriptFile) {
            const int error = errno;
            return Usage("--script " + script + ": cannot read it: " +
                         (error ? std::strerror(error) : "it cannot be opened"));
        }
    }
    // The state folder and the terminals' files in it must be this user's to read and write: one taken as
    // empty would be saved over.
    if (!config.stateDir.empty()) {
        if (const std::string why = StateRefused(config.stateDir, config.count); !why.empty())
            return Usage("--state-dir " + config.stateDir + ": " + why);
    }
    // The log is its output: one that cannot be written is named when it fails, and the end's status is 1.
    sim::Simulator s(config, [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        plat::OutputWritten();
    });
    if (!s.Start()) {
        std::fprintf(stderr, "terminal-sim: cannot start (the error is in the log above)\n");
        return 1;
    }
    auto run = [&](std::istream& in) {
        for (std::string line; std::getline(in, line);) {
            std::string out = s.Command(line);
            if (out == "quit") return false;
            if (!out.empty()) {
                std::printf("%s\n", out.c_str());
                std::fflush(stdout);
                plat::OutputWritten();
            }
        }
        return true;
    };
    if (!scriptFile.is_open() || run(scriptFile)) run(std::cin);
    // A state it could not keep (the log says why) is work not done.
    return s.Stop() ? 0 : 1;
}
