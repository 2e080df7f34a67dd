/*
 * Runs the device's side of a UDP hole punch on the socket's strand. Candidate addresses are first
 * filtered to numeric endpoints. Then one coroutine sends this session's SYN to all of them, waits
 * for a matching SYN or ACK, and resends on a fixed schedule until the deadline. The source
 * endpoint of the first matching datagram is the result.
 */
#include "internal/p2p/hole_punch.h"

#include "internal/p2p/udp_address.h"

#include <array>

namespace ksv {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using SteadyTime = std::chrono::steady_clock::time_point;

std::span<const std::uint8_t> bytesOf(const std::string &text)
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

asio::awaitable<void> sendToAll(UdpSocket &socket, const std::string &datagram, const std::vector<udp::endpoint> &to)
{
    for (const udp::endpoint &target : to)
        co_await socket.sendTo(bytesOf(datagram), target); // errors of single sends do not matter
}

asio::awaitable<Result<udp::endpoint>> runPunch(UdpSocket &socket, std::string syn, std::string ack,
                                                std::vector<udp::endpoint> targets, SteadyTime deadline,
                                                std::chrono::nanoseconds interval)
{
    // Counts datagrams that were neither this session's SYN nor its ACK; the timeout error reports
    // the count.
    std::int64_t foreignPackets = 0;
    // One byte larger than punchMaxPacket, so a datagram over the limit shows a size above it and
    // fails the match check.
    std::array<std::uint8_t, punchMaxPacket + 1> buffer{};
    co_await sendToAll(socket, syn, targets);
    SteadyTime nextSyn = std::chrono::steady_clock::now() + interval;
    for (;;) {
        // Wakes at the earlier of the next SYN time and the overall deadline; a wait that ends
        // without data comes back through received.error.
        const auto received = co_await socket.receiveUntil(buffer, std::min(nextSyn, deadline));
        const SteadyTime now = std::chrono::steady_clock::now();
        if (received.error) {
            if (now >= deadline)
                co_return errPunchTimeout(foreignPackets);
            if (!socket.isOpen()) {
                // Nothing more can arrive: wait out the limit like a silent peer.
                co_await socket.receiveUntil(buffer, deadline);
                co_return errPunchTimeout(foreignPackets);
            }
            if (now >= nextSyn) {
                co_await sendToAll(socket, syn, targets);
                // Advances by one interval; if the sends ran late past it, the schedule restarts
                // from now. E.g. interval 200 ms, nextSyn 1000, now 1450: 1200 is still past, so
                // nextSyn becomes 1650.
                nextSyn += interval;
                if (nextSyn <= now)
                    nextSyn = now + interval;
            }
            continue;
        }
        const std::string_view datagram(reinterpret_cast<const char *>(buffer.data()), received.size);
        // Either message ends the punch. punchAckCount ACKs go to the sender, and its address as
        // seen here, possibly rewritten by a NAT, is returned.
        if (received.size <= punchMaxPacket && (datagram == syn || datagram == ack)) {
            for (int i = 0; i < punchAckCount; ++i)
                co_await socket.sendTo(bytesOf(ack), received.from);
            co_return received.from;
        }
        ++foreignPackets;
    }
}

} // namespace

std::string punchSyn(std::string_view sessionId)
{
    return "KSV1|" + std::string(sessionId) + "|SYN";
}

std::string punchAck(std::string_view sessionId)
{
    return "KSV1|" + std::string(sessionId) + "|ACK";
}

Result<udp::endpoint> punch(const TimeLimit &limit, UdpSocket &socket, std::string_view sessionId,
                            const std::vector<Candidate> &nasCandidates, Logger &logger, const PunchOptions &options)
{
    std::vector<udp::endpoint> targets;
    for (std::size_t i = 0; i < nasCandidates.size(); ++i) {
        if (const auto endpoint = numericUdpAddress(nasCandidates[i].addr))
            targets.push_back(*endpoint);
        else // by position: the text is the peer's
            logger.log(LogLevel::debug, "p2p punch: candidate skipped, not a numeric address",
                       {{"candidate", static_cast<std::int64_t>(i)}});
    }
    // Blocks the calling thread until the coroutine has finished on the socket's strand.
    return Runtime::runBlocking(socket.strand(), runPunch(socket, punchSyn(sessionId), punchAck(sessionId),
                                                          std::move(targets), limit.ioDeadline(), options.interval));
}

} // namespace ksv
