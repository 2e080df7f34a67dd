/*
 * Classifies the local NAT by asking two different STUN servers, one after the other, for the
 * reflexive address of the same IPv4 socket. Equal answers mean endpoint-independent mapping and
 * different answers mean symmetric. Fewer than two distinct hosts, a socket that fails to open or
 * a query with no reply all give unknown.
 */
#include "internal/p2p/nat_probe.h"

#include "internal/p2p/stun_query.h"
#include "internal/p2p/udp_socket.h"

namespace ksv {

std::string_view natBehaviorText(NATBehavior behavior)
{
    switch (behavior) {
    case NATBehavior::endpointIndependent:
        return "endpoint_independent";
    case NATBehavior::symmetric:
        return "symmetric";
    case NATBehavior::unknown:
        return "unknown";
    }
    // Reached only for a value outside the enum, such as an integer cast to NATBehavior.
    return "unknown";
}

NATBehavior probeNAT(const TimeLimit &limit, const std::vector<std::string> &servers,
                     std::chrono::nanoseconds stunWindow, Runtime &runtime)
{
    const std::vector<std::string> distinct = distinctSTUNHosts(servers);
    if (distinct.size() < 2)
        return NATBehavior::unknown;
    auto socket = UdpSocket::openIPv4Wildcard(runtime);
    if (!socket)
        return NATBehavior::unknown;
    // Both queries go out from the same socket, which is what makes comparing the two addresses
    // meaningful. Each query is given only its own server, and both share the one time limit.
    const auto first = queryFirstSTUN(limit, **socket, {distinct[0]}, stunWindow);
    if (!first)
        return NATBehavior::unknown;
    const auto second = queryFirstSTUN(limit, **socket, {distinct[1]}, stunWindow);
    if (!second)
        return NATBehavior::unknown;
    return *first == *second ? NATBehavior::endpointIndependent : NATBehavior::symmetric;
}

} // namespace ksv
