/*
 * Finds this host's reflexive address. It sends one STUN binding request to each server that
 * resolves and returns the first matching binding success that comes back. queryFirstSTUN resolves
 * the server texts, limits the wait by both the window and the time limit, and runs the runQuery
 * coroutine to its end on the socket's strand. distinctSTUNHosts uses the same resolution to drop
 * servers that share an address.
 */
#include "internal/p2p/stun_query.h"

#include "internal/p2p/udp_address.h"

#include <algorithm>
#include <array>
#include <map>

namespace ksv {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

asio::awaitable<Result<std::optional<std::string>>> runQuery(UdpSocket &socket, std::vector<udp::endpoint> servers,
                                                             std::chrono::steady_clock::time_point deadline)
{
    // Maps each sent transaction id to its server. Only replies carrying one of these ids are
    // accepted, and the sender's address is never compared.
    std::map<StunTransactionId, udp::endpoint> pending;
    for (const udp::endpoint &server : servers) {
        auto request = buildBindingRequest();
        if (!request)
            continue; // no transaction id: this server is not asked
        const auto sendFailure = co_await socket.sendTo(request->bytes, server);
        if (sendFailure)
            continue; // a failed send silences this server only
        pending.emplace(request->transactionId, server);
    }
    // No request went out, so the query returns an empty answer at once instead of waiting until
    // the deadline.
    if (pending.empty())
        co_return std::optional<std::string>();

    std::array<std::uint8_t, stunReceiveBuffer> buffer{};
    for (;;) {
        const auto received = co_await socket.receiveUntil(buffer, deadline);
        // A timeout or any other receive error ends the query with no address rather than with an
        // error.
        if (received.error)
            co_return std::optional<std::string>();
        const auto success = parseBindingSuccess(std::span(buffer.data(), received.size));
        // Datagrams that are not a binding success, that lack a mapped address, or that answer an
        // unknown transaction are skipped, and the loop waits again until the same deadline.
        if (!success || !success->mapped || !pending.contains(success->transactionId))
            continue;
        co_return std::optional<std::string>(formatUdpAddress(*success->mapped));
    }
}

// Pairs each server text with its IPv4 endpoint, in list order, and drops texts that do not
// resolve.
std::vector<std::pair<std::string, udp::endpoint>> resolveServers(const std::vector<std::string> &servers)
{
    std::vector<std::pair<std::string, udp::endpoint>> resolved;
    for (const std::string &server : servers) {
        if (const auto endpoint = resolveUdpAddress(server, AddressFamily::ipv4))
            resolved.emplace_back(server, *endpoint);
    }
    return resolved;
}

} // namespace

std::optional<std::string> queryFirstSTUN(const TimeLimit &limit, UdpSocket &socket,
                                          const std::vector<std::string> &servers, std::chrono::nanoseconds window)
{
    std::vector<udp::endpoint> endpoints;
    for (const auto &[text, endpoint] : resolveServers(servers))
        endpoints.push_back(endpoint);
    if (endpoints.empty())
        return std::nullopt;
    // The sooner of the two deadlines wins: with a 2 s window and 0.5 s left on the limit, the
    // query waits 0.5 s.
    const auto deadline = std::min(std::chrono::steady_clock::now() + window, limit.ioDeadline());
    auto answer = Runtime::runBlocking(socket.strand(), runQuery(socket, std::move(endpoints), deadline));
    // A failed run and a run with no answer both give nullopt.
    return answer ? *answer : std::nullopt;
}

std::vector<std::string> distinctSTUNHosts(const std::vector<std::string> &servers)
{
    std::vector<std::string> kept;
    std::vector<asio::ip::address> seen;
    for (const auto &[text, endpoint] : resolveServers(servers)) {
        // Duplicates are judged by address only, so two texts that name one address on different
        // ports keep just the first.
        if (std::find(seen.begin(), seen.end(), endpoint.address()) != seen.end())
            continue;
        seen.push_back(endpoint.address());
        kept.push_back(text);
    }
    return kept;
}

} // namespace ksv
