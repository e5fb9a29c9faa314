// Terminal discovery: probes to broadcast (or given) addresses and the answers that come back.
#include <ifaddrs.h>
#include <poll.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

#include "platform/orvantis/Options.h"
#include "platform/orvantis/Session.h"

using namespace orv::lib;

namespace {

// Broadcast addresses of the local interfaces (IPv4, up, broadcast-capable).
std::vector<std::string> InterfaceBroadcasts()
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    // On failure the list is empty, and a "broadcast" search still probes 255.255.255.255.
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // The address pointer is tested first because getifaddrs leaves it null for an interface
        // that has none.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
            !(i->ifa_flags & IFF_UP) || !i->ifa_broadaddr)
            continue;
        char buf[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr, buf, sizeof buf);
        out.push_back(buf);
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace

extern "C" {

// Sends one probe to each target, then collects answers on the calling thread until the time is
// up; cb runs inside that loop, so the time it takes counts against timeoutMs. The result is
// ORV_OK even when nothing answered, and ORV_ERROR only when there is no socket.
int ORVANTIS_SearchAllServer(int timeoutMs, DiscoveryCallback cb)
{
    Options o = GetOptions();
    // A set, so an address that is both configured and found on an interface is probed once.
    std::set<std::string> targets;
    for (const auto& t : o.discoveryTargets) {
        if (t == "broadcast") {
            targets.insert("255.255.255.255");
            for (auto& b : InterfaceBroadcasts()) targets.insert(b);
        } else {
            targets.insert(t);
        }
    }
    // Probes that only go to this machine are sent from a loopback address, so nothing listens on
    // the network while they are answered.
    const bool loopbackOnly = !targets.empty() && std::all_of(targets.begin(), targets.end(), [](const std::string& t) {
        return t.rfind("127.", 0) == 0;
    });
    int fd = UdpSocket(loopbackOnly ? "127.0.0.1" : "", 0, !loopbackOnly);
    if (fd < 0) return ORV_ERROR;
    std::random_device rd;
    // Answers must carry this number, which keeps those to another search out of this one.
    uint32_t probeId = rd();
    auto probe = BuildFrame(PROBE, 0, 0, Builder().U32(probeId).Take());
    for (const auto& t : targets) SendTo(fd, t, o.discoveryPort, probe);  // send errors ignored
    std::set<std::string> seen;
    // The end is fixed here and answers do not extend it: with 3000 ms, an answer after 1200
    // leaves 1800. A negative timeout counts as 0, so the probes go out but no answer is read.
    int64_t deadline = NowMs() + std::max(0, timeoutMs);
    std::vector<uint8_t> buf(2048);
    for (;;) {
        int64_t left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) continue;
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        // Also catches a failed receive (-1), and keeps the subtraction below from wrapping.
        if (n < ssize_t(kHeaderSize)) continue;
        Frame f;
        uint32_t len = 0;
        if (ParseHeader(buf.data(), f, &len) != HeaderCheck::Ok || f.type != ANSWER || len != size_t(n) - kHeaderSize)
            continue;
        Parser a(buf.data() + kHeaderSize, len);
        uint32_t id = a.U32();
        std::string name = a.Text(64), ip = a.Text(32);
        const uint8_t* mac = a.Bytes(6);
        // Read only to step over it: the fields have to be taken in the order they were sent.
        a.U16();
        std::string mask = a.Text(32), gateway = a.Text(32);
        int webPort = int(a.U32());
        int deviceId = a.I32();
        std::string version = a.Text(64);
        int dhcp = int(a.U32());
        int devType = a.I32();
        int centre = int(a.U32());
        int valid = int(a.U32());
        if (!a.Ok() || id != probeId) continue;
        std::string macKey(reinterpret_cast<const char*>(mac), 6);
        // A terminal reached by several broadcasts answers each of them; its first valid answer is
        // the one reported.
        if (!seen.insert(macKey).second) continue;
        // The strings end with this pass of the loop, so cb must copy what it keeps.
        if (cb) cb(devType, name.c_str(), ip.c_str(), mac, mask.c_str(), gateway.c_str(), webPort, deviceId,
                   version.c_str(), dhcp, centre, nullptr, valid);
    }
    ::close(fd);
    return ORV_OK;
}
}  // extern "C"
