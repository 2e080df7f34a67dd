#pragma once

#include "internal/p2p/runtime.h"
#include "internal/p2p/stun_message.h"
#include "internal/p2p/time_limit.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

// How the local NAT maps one socket towards different servers.
enum class NATBehavior { endpointIndependent, symmetric, unknown };

// "endpoint_independent", "symmetric" or "unknown".
std::string_view natBehaviorText(NATBehavior behavior);

// Asks the first two distinct STUN servers of the list, one after the other,
// from one fresh IPv4 socket, and compares the reflexive addresses.
NATBehavior probeNAT(const TimeLimit &limit, const std::vector<std::string> &servers,
                     std::chrono::nanoseconds stunWindow = stunTimeout, Runtime &runtime = Runtime::shared());

} // namespace ksv
