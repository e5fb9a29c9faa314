// terminal-sim: plays any number of terminals on loopback addresses for the platform.
//   terminal-sim --count N --base-ip 127.0.0.10 --centre HOST:PORT [--account USER:PASS]
//                [--state-dir DIR] [--script FILE] [--discovery-port P] [--logon-port P]
//                [--live-port P]
// Console commands come from the script (first) and then from standard input; every request and
// event is logged as one line on standard output.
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

int Usage()
{
    std::fprintf(stderr,
                 "usage: terminal-sim --count N --base-ip 127.0.0.10 --centre HOST:PORT [--account USER:PASS]\n"
                 "                    [--state-dir DIR] [--script FILE] [--discovery-port P]\n"
                 "                    [--logon-port P] [--live-port P]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    sim::Config config;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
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
        else if (a == "--state-dir") next();  // state is kept in memory; accepted for scripts that pass it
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
    if (!s.Start()) return 1;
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
