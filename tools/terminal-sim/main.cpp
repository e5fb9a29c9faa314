// terminal-sim: plays any number of terminals on loopback addresses for the platform.
//   terminal-sim --count N --base-ip 127.0.0.10 --centre HOST:PORT [--account USER:PASS]
//                [--state-dir DIR] [--script FILE] [--discovery-port P] [--logon-port P]
//                [--live-port P]
// Console commands come from the script (first) and then from standard input; every request and
// event is logged as one line on standard output. With --state-dir each terminal keeps its persons
// and event history in DIR/terminal-KK.state across restarts (a damaged file stops the start with
// the reason in the log). "enroll i <person.json> [photo]" takes a JSON object of the person's
// fields; "enroll i id=N name=..." the same fields as words.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/terminal-sim/Simulator.h"

namespace {

bool IsLoopback(const std::string& ip)
{
    in_addr a{};
    return ::inet_pton(AF_INET, ip.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

const char kUsage[] =
    "usage: terminal-sim --count N --base-ip 127.0.0.10 --centre HOST:PORT [--account USER:PASS]\n"
    "                    [--state-dir DIR] [--script FILE] [--discovery-port P]\n"
    "                    [--logon-port P] [--live-port P]\n"
    "  --count N            terminals 1..N on --base-ip, --base-ip + 1, ... (127.x.x.x only)\n"
    "  --centre HOST:PORT   the platform's centre address (127.x.x.x)\n"
    "  --account USER:PASS  the terminals' logon account (default kelvo:kelvo)\n"
    "  --state-dir DIR      keep persons and event history in DIR across restarts\n"
    "  --script FILE        console commands to run before those from standard input\n"
    "  --discovery-port P   answer discovery probes on UDP 127.0.0.1:P (default 9878; 0: no answers)\n"
    "  --logon-port P       each terminal's logon port (default 9876)\n"
    "  --live-port P        each terminal's live-video port (default 5000; 0: no live video)\n"
    "Console commands on standard input; type help for the list.\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    sim::Config config;
    config.discoveryBind = "127.0.0.1";  // probes from this machine only: nothing listens on the network
    std::string script;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--count") config.count = std::atoi(next().c_str());
        else if (a == "--base-ip") config.baseIp = next();
        else if (a == "--centre") {
            std::string c = next();
            size_t colon = c.rfind(':');
            if (colon == std::string::npos) return Usage();
            config.centreIp = c.substr(0, colon);
            config.centrePort = std::atoi(c.c_str() + colon + 1);
        } else if (a == "--account") {
            std::string c = next();
            size_t colon = c.find(':');
            if (colon == std::string::npos) return Usage();
            config.user = c.substr(0, colon);
            config.password = c.substr(colon + 1);
        } else if (a == "--script") script = next();
        else if (a == "--state-dir") config.stateDir = next();
        else if (a == "--discovery-port") config.discoveryPort = std::atoi(next().c_str());
        else if (a == "--logon-port") config.logonPort = std::atoi(next().c_str());
        else if (a == "--live-port") config.livePort = std::atoi(next().c_str());
        else return Usage();
    }
    if (config.count < 1 || config.count > 250) return Usage();
    // Terminals and their centre live on this machine only.
    if (!IsLoopback(config.baseIp) || !IsLoopback(config.centreIp)) {
        std::fprintf(stderr, "terminal-sim: addresses must be 127.x.x.x\n");
        return 2;
    }
    sim::Simulator s(config, [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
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
            }
        }
        return true;
    };
    if (!script.empty()) {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "terminal-sim: cannot read %s\n", script.c_str());
            return 1;
        }
        if (!run(in)) return 0;
    }
    run(std::cin);
    return 0;
}
