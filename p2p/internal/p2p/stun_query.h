#pragma once

#include "internal/p2p/stun_message.h"
#include "internal/p2p/time_limit.h"
#include "internal/p2p/udp_socket.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ksv {

// Asks every listed STUN server (host:port, resolved as IPv4) once from
// `socket` and gives the first reflexive address any of them reports, written
// like a candidate address. Waits at most `window` (2 s), never past `limit`.
// The socket is free for other traffic again when this returns.
std::optional<std::string> queryFirstSTUN(const TimeLimit &limit, UdpSocket &socket,
                                          const std::vector<std::string> &servers,
                                          std::chrono::nanoseconds window = stunTimeout);

// The first listed server of each distinct resolved IPv4 address, in list
// order, texts unchanged; servers that do not resolve are dropped.
std::vector<std::string> distinctSTUNHosts(const std::vector<std::string> &servers);

} // namespace ksv
