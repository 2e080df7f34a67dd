#pragma once

#include "internal/network/local_addresses.h"
#include "internal/p2p/candidate.h"
#include "internal/p2p/stun_message.h"
#include "internal/p2p/time_limit.h"
#include "internal/p2p/udp_socket.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ksv {

// The built-in STUN servers (a build setting).
std::vector<std::string> defaultSTUNServers();

struct GatherOptions {
    // The machine's private LAN addresses.
    std::function<std::vector<std::string>()> lanAddresses = enumerateLAN;
    std::chrono::nanoseconds stunWindow = stunTimeout;
};

struct GatherResult {
    std::vector<Candidate> candidates;
    std::optional<Error> error; // errNoReflexive (with the server count) when no STUN server answered
};

// The LAN candidates of `socket`'s port, then the reflexive address the first
// answering STUN server reports. An empty server list asks no one and is no failure.
GatherResult gatherCandidates(const TimeLimit &limit, UdpSocket &socket, const std::vector<std::string> &stunServers,
                              const GatherOptions &options = {});

} // namespace ksv
