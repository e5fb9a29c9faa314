#pragma once
// TestNet: the loopback network of one test process, so that two copies of the test suite (two
// checkouts, two ctest runs at once) never meet on an address or a port.
//
// Every test that starts terminals, the platform or its controller takes its addresses and ports
// from here, never from a fixed pair:
//
//   const testnet::TestNet& net = testnet::Get();
//   std::string centre = net.Ip(1);         // "127.A.B.1": the platform's centre address
//   int port = net.Port(centre);            // a TCP port free on that address
//   std::string first = net.Ip(10);         // simulated terminals from .10 on
//   int discovery = net.UdpPort(centre);    // a UDP port (discovery responder)
//
// The block 127.A.B.0/24 (A from 64 to 254, so it never meets 127.0.0.x of a platform tried by
// hand) is chosen from the process id and claimed for the life of the process: a second process
// whose id leads to the same block finds the claim taken and moves on to the next block. Ports are
// found by binding port 0 on the address and reading what the system chose; one process never gets
// the same port twice. Child processes (the platform, the simulator) are handed the addresses and
// ports on their command lines. Any thread may call; the block is chosen on the first call.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace testnet {

class TestNet {
public:
    // "127.A.B.<host>" for host 1..254.
    std::string Ip(int host) const { return prefix_ + "." + std::to_string(host); }
    // "127.A.B".
    const std::string& Prefix() const { return prefix_; }
    // A TCP port that is free on ip now; each call gives another one.
    int Port(const std::string& ip) const { return Probe(ip, SOCK_STREAM); }
    // A UDP port that is free on ip now; each call gives another one.
    int UdpPort(const std::string& ip) const { return Probe(ip, SOCK_DGRAM); }

    TestNet()
    {
        constexpr int kBlocks = (255 - 64) * 256;
        const int start = int(::getpid() % kBlocks);
        for (int i = 0; i < kBlocks; ++i) {
            const int block = (start + i) % kBlocks;
            if (!Claim(block)) continue;
            prefix_ = "127." + std::to_string(64 + block / 256) + "." + std::to_string(block % 256);
            return;
        }
        std::fprintf(stderr, "testnet: no free loopback block\n");
        std::abort();
    }
    TestNet(const TestNet&) = delete;
    TestNet& operator=(const TestNet&) = delete;

private:
    // The claim is a socket in the abstract Unix namespace named after the block: no file is left
    // behind, and the system drops it when the process ends, however it ends.
    bool Claim(int block)
    {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const int n = std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "orvantis-testnet-%d", block);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n)) != 0) {
            ::close(fd);
            return false;
        }
        claim_ = fd;  // held until the process ends
        return true;
    }

    int Probe(const std::string& ip, int type) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (::inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) return 0;
        std::lock_guard<std::mutex> lock(mu_);
        for (int tries = 0; tries < 100; ++tries) {
            const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
            if (fd < 0) return 0;
            sockaddr_in bound{};
            socklen_t len = sizeof bound;
            a.sin_port = 0;
            const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0;
            ::close(fd);
            if (!ok) return 0;
            const int port = ntohs(bound.sin_port);
            if (issued_.insert(port).second) return port;
        }
        return 0;
    }

    std::string prefix_;
    int claim_ = -1;
    mutable std::mutex mu_;
    mutable std::set<int> issued_;
};

// The network of this process.
inline const TestNet& Get()
{
    static const TestNet net;
    return net;
}

}  // namespace testnet
