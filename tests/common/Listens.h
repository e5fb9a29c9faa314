#pragma once
// Whether a process of this machine listens for TCP connections on an IPv4 address and port, read from
// the kernel's table of sockets (/proc/net/tcp) without a connection: a test waits for a program's
// listener before it starts what connects to it.
#include <arpa/inet.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline bool Listens(const std::string& ip, int port)
{
    in_addr address{};
    if (::inet_pton(AF_INET, ip.c_str(), &address) != 1) return false;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        // "  sl  local_address rem_address   st ...": the local address is the 32-bit address as the
        // kernel holds it, in hex, a colon and the port in hex; st 0A is LISTEN.
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (!(fields >> slot >> local >> remote >> state) || state != "0A") continue;
        const size_t colon = local.find(':');
        if (colon == std::string::npos) continue;
        const auto held = static_cast<uint32_t>(std::strtoul(local.substr(0, colon).c_str(), nullptr, 16));
        const long localPort = std::strtol(local.substr(colon + 1).c_str(), nullptr, 16);
        if (localPort == port && (held == address.s_addr || held == 0)) return true;
    }
    return false;
}
