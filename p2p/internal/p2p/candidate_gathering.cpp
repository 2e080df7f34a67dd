/*
 * Builds a session's address candidates: one LAN candidate per private address at the socket's
 * port, then at most one reflexive candidate from STUN. A failed STUN round still returns the LAN
 * candidates next to the error, so the caller can decide to go on with LAN only.
 */
#include "internal/p2p/candidate_gathering.h"

#include "internal/p2p/build_config.h"
#include "internal/p2p/stun_query.h"

namespace ksv {

std::vector<std::string> defaultSTUNServers()
{
    return build::defaultSTUNServers();
}

GatherResult gatherCandidates(const TimeLimit &limit, UdpSocket &socket, const std::vector<std::string> &stunServers,
                              const GatherOptions &options)
{
    GatherResult result;
    const std::string port = std::to_string(socket.localPort());
    if (options.lanAddresses) {
        for (const std::string &address : options.lanAddresses())
            result.candidates.push_back({address + ":" + port, std::string(candidateKindLan)});
    }
    // No servers were asked, so there is no error to report.
    if (stunServers.empty())
        return result;
    // An expired limit skips the query but still reports the no-reflexive error below.
    if (!limit.expired()) {
        if (auto reflexive = queryFirstSTUN(limit, socket, stunServers, options.stunWindow)) {
            result.candidates.push_back({std::move(*reflexive), std::string(candidateKindStun)});
            return result;
        }
    }
    const Error noReflexive = errNoReflexive();
    // e.g. with three servers the error text ends in ": 3 server(s) queried".
    result.error = noReflexive.withText(noReflexive.text() + ": " + std::to_string(stunServers.size())
                                        + " server(s) queried");
    return result;
}

} // namespace ksv
