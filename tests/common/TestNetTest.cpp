// The test network helper: each TestNet claims a loopback block no other live one holds, and hands
// out ports that are free and never twice.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/TestNet.h"

namespace {

bool Bindable(const std::string& ip, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

TEST(TestNet, BlocksAreClaimedOncePerLiveProcessAndPortsAreFreeAndNeverRepeated)
{
    const testnet::TestNet& mine = testnet::Get();
    ASSERT_EQ(mine.Prefix().rfind("127.", 0), 0u) << mine.Prefix();
    EXPECT_GE(std::stoi(mine.Prefix().substr(4)), 64) << "away from 127.0.0.x";
    EXPECT_EQ(mine.Ip(10), mine.Prefix() + ".10");

    // Another TestNet while this one lives (as another process whose id leads to the same block)
    // gets a block of its own.
    testnet::TestNet other;
    EXPECT_NE(other.Prefix(), mine.Prefix());

    std::set<int> ports;
    for (int i = 0; i < 20; ++i) {
        const int port = mine.Port(mine.Ip(1));
        ASSERT_GT(port, 0);
        EXPECT_TRUE(ports.insert(port).second) << port << " handed out twice";
        EXPECT_TRUE(Bindable(mine.Ip(1), port)) << port;
    }
    EXPECT_GT(mine.UdpPort(mine.Ip(1)), 0);
    EXPECT_EQ(mine.Port("not an address"), 0);
}

}  // namespace
