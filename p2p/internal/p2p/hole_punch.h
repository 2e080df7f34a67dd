#pragma once

#include "internal/p2p/candidate.h"
#include "internal/p2p/logger.h"
#include "internal/p2p/time_limit.h"
#include "internal/p2p/udp_socket.h"

#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

inline constexpr std::chrono::milliseconds punchInterval{200};
inline constexpr std::chrono::seconds punchTimeout{10};
inline constexpr std::size_t punchMaxPacket = 128;
inline constexpr int punchAckCount = 3;

std::string punchSyn(std::string_view sessionId); // "KSV1|<sid>|SYN"
std::string punchAck(std::string_view sessionId); // "KSV1|<sid>|ACK"

struct PunchOptions {
    std::chrono::nanoseconds interval = punchInterval;
};

// The device's half of the hole punch: SYN to every NAS candidate, again
// every interval, until the NAS's SYN or ACK of this session arrives; then
// three ACKs to its sender, whose address is the answer (a NAT may have
// rewritten it). Ends with errPunchTimeout, counting the other datagrams
// that arrived, when the limit passes first. Only numeric candidate
// addresses are used: names the NAS sends are never looked up (that would
// wait on a DNS server the NAS picks); they are skipped with a debug line.
Result<boost::asio::ip::udp::endpoint> punch(const TimeLimit &limit, UdpSocket &socket, std::string_view sessionId,
                                             const std::vector<Candidate> &nasCandidates, Logger &logger,
                                             const PunchOptions &options = {});

} // namespace ksv
