/*
 * Checks that forbidFragmentation puts path MTU discovery in probe mode on IPv4 and dual-stack
 * IPv6 UDP sockets, reading each option back with getsockopt.
 */
#include "internal/network/path_mtu.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ksv {
namespace {

int optionOf(int fd, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    // No discovery mode is negative, so a failed read makes the comparison fail instead of passing
    // by accident.
    return ::getsockopt(fd, level, name, &value, &length) == 0 ? value : -1;
}

TEST(PathMtuTest, DatagramsAreNeverFragmentedNorCutToTheKernelsGuess)
{
    struct Case {
        const char *name;
        int family;
    };
    const Case cases[] = {{"IPv4 socket", AF_INET}, {"dual-stack IPv6 socket", AF_INET6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::socket(c.family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        forbidFragmentation(fd);
        // The IPv4 setting also governs an IPv6 socket's IPv4-mapped peers.
        EXPECT_EQ(optionOf(fd, IPPROTO_IP, IP_MTU_DISCOVER), IP_PMTUDISC_PROBE);
        if (c.family == AF_INET6) {
            // Only the IPv6 socket carries this option, so it is checked just in that case.
            EXPECT_EQ(optionOf(fd, IPPROTO_IPV6, IPV6_MTU_DISCOVER), IPV6_PMTUDISC_PROBE);
        }
        ::close(fd);
    }
}

} // namespace
} // namespace ksv
