#include "internal/network/path_mtu.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace ksv {

void forbidFragmentation(int fd)
{
    const int probe = IP_PMTUDISC_PROBE;
    // On an IPv6 socket the IPv4 option covers its IPv4-mapped peers.
    ::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &probe, sizeof probe);
    const int probe6 = IPV6_PMTUDISC_PROBE;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_MTU_DISCOVER, &probe6, sizeof probe6); // fails harmlessly on IPv4
}

} // namespace ksv
