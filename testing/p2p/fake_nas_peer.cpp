/*
 * Plays the NAS in direct-connection signalling. It holds a libsodium box key pair, opens sealed
 * offers relayed over a WebSocket, answers with sealed bodies naming a UDP candidate, and punches
 * with a SYN/ACK datagram exchange. listen runs the WebSocket loop as a coroutine on a caller's
 * io_context and hands each opened offer to a handler. serveOneOffer and FakeDirectNas build on it
 * and then call punchFrom on the socket they named in the answer.
 */
#include "p2p/fake_nas_peer.h"

#include "p2p/test_base64.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ksv::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;

std::optional<sockaddr_in> loopbackTarget(const std::string &addr)
{
    const std::size_t colon = addr.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(std::stoi(addr.substr(colon + 1))));
    if (inet_pton(AF_INET, addr.substr(0, colon).c_str(), &target.sin_addr) != 1)
        return std::nullopt;
    // Tests send to loopback only, whatever else the device offers.
    if ((ntohl(target.sin_addr.s_addr) >> 24) != 127)
        return std::nullopt;
    return target;
}

} // namespace

// A missing candidates array gives none; a candidate missing addr or kind gets an empty string
// there.
FakeNasPeer::Candidates FakeNasPeer::candidatesOf(const nlohmann::json &offer)
{
    Candidates candidates;
    for (const auto &candidate : offer.value("candidates", nlohmann::json::array()))
        candidates.emplace_back(candidate.value("addr", ""), candidate.value("kind", ""));
    return candidates;
}

FakeNasPeer::FakeNasPeer()
{
    // sodium_init must have succeeded before libsodium is used; every peer gets a fresh key pair.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium unavailable");
    crypto_box_keypair(_publicKey.data(), _secretKey.data());
}

std::string FakeNasPeer::publicKeyBase64() const
{
    return toBase64(_publicKey);
}

std::optional<nlohmann::json> FakeNasPeer::openOffer(std::span<const std::uint8_t> sealedOffer) const
{
    // A sealed box is the message plus crypto_box_SEALBYTES of overhead, so anything shorter
    // cannot be one, and the plaintext size is the difference.
    if (sealedOffer.size() < crypto_box_SEALBYTES)
        return std::nullopt;
    std::string text(sealedOffer.size() - crypto_box_SEALBYTES, '\0');
    if (crypto_box_seal_open(reinterpret_cast<unsigned char *>(text.data()), sealedOffer.data(), sealedOffer.size(),
                             _publicKey.data(), _secretKey.data())
        != 0)
        return std::nullopt;
    // Parses without exceptions: malformed text and a non-object JSON value both give nullopt.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

// Anonymous seal to the app's public key; a key that is not base64 or has the wrong length yields
// an empty vector.
std::vector<std::uint8_t> FakeNasPeer::sealTo(const std::string &appPubBase64, const std::string &body)
{
    if (sodium_init() < 0)
        return {};
    const auto key = fromBase64(appPubBase64);
    if (!key || key->size() != crypto_box_PUBLICKEYBYTES)
        return {};
    std::vector<std::uint8_t> sealed(body.size() + crypto_box_SEALBYTES);
    crypto_box_seal(sealed.data(), reinterpret_cast<const unsigned char *>(body.data()), body.size(), key->data());
    return sealed;
}

std::string FakeNasPeer::answerBody(const std::string &sessionId, const Candidates &candidates, std::int64_t sentAt,
                                    const std::string &nonce)
{
    nlohmann::json body{{"session_id", sessionId}, {"sent_at", sentAt}, {"nonce", nonce}};
    // The candidates field is left out altogether when there are none.
    if (!candidates.empty()) {
        body["candidates"] = nlohmann::json::array();
        for (const auto &[addr, kind] : candidates)
            body["candidates"].push_back({{"addr", addr}, {"kind", kind}});
    }
    return body.dump();
}

std::string FakeNasPeer::answerMessage(const std::vector<std::uint8_t> &sealedAnswer)
{
    return nlohmann::json{{"type", "answer"}, {"answer", toBase64(sealedAnswer)}}.dump();
}

std::optional<std::string> FakeNasPeer::answerOffer(std::span<const std::uint8_t> sealedOffer,
                                                    const Candidates &candidates) const
{
    const auto offer = openOffer(sealedOffer);
    if (!offer)
        return std::nullopt;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The nonce is fixed text; the answer is sealed to the offer's app_pub.
    const std::string body = answerBody(offer->value("session_id", ""), candidates, now, "nas-nonce-0001");
    return answerMessage(sealTo(offer->value("app_pub", ""), body));
}

// Binding port 0 lets the system pick a free port, which getsockname then reads back into *port;
// on any failure the socket is closed and -1 returned.
int bindUdp(const std::string &address, std::uint16_t *port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        ::close(fd);
        return -1;
    }
    if (port)
        *port = ntohs(local.sin_port);
    return fd;
}

int bindLoopbackUdp(std::uint16_t *port)
{
    return bindUdp("127.0.0.1", port);
}

FakeNasPeer::PunchReport FakeNasPeer::punchFrom(int socketFd, const std::string &sessionId,
                                                const Candidates &deviceCandidates, std::chrono::milliseconds interval,
                                                std::chrono::milliseconds timeout, std::chrono::milliseconds linger)
{
    // Both sides send a SYN tagged with the session; whoever receives a matching SYN answers with
    // an ACK to its sender, and receiving an ACK shows that the path works.
    const std::string syn = "KSV1|" + sessionId + "|SYN";
    const std::string ack = "KSV1|" + sessionId + "|ACK";
    // Candidates outside loopback are dropped; with none left, no SYN is sent and the loop only
    // answers SYNs until the timeout.
    std::vector<sockaddr_in> targets;
    for (const auto &[addr, kind] : deviceCandidates) {
        if (const auto target = loopbackTarget(addr))
            targets.push_back(*target);
    }
    const auto sendSyns = [&] {
        for (const sockaddr_in &target : targets)
            ::sendto(socketFd, syn.data(), syn.size(), 0, reinterpret_cast<const sockaddr *>(&target), sizeof target);
    };

    PunchReport report;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    auto nextSyn = Clock::now();
    std::optional<Clock::time_point> lingerUntil; // collects the rest of the device's ACKs
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline || (lingerUntil && now >= *lingerUntil))
            break;
        // SYNs go to every target once per interval until the first ACK; after it, only receiving
        // continues.
        if (!lingerUntil && now >= nextSyn) {
            sendSyns();
            nextSyn = now + interval;
        }
        // Sleeps until the next SYN, the deadline or the end of the linger, and at least 1 ms so
        // that an expired wait does not spin.
        const auto wake = lingerUntil ? *lingerUntil : std::min(nextSyn, deadline);
        pollfd poller{socketFd, POLLIN, 0};
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
        if (::poll(&poller, 1, static_cast<int>(std::max<long long>(waitMs, 1))) <= 0)
            continue;
        char buffer[256];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t size =
            ::recvfrom(socketFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (size < 0)
            continue;
        // Datagrams other than the exact SYN or ACK text, including ones cut at 256 bytes, are
        // ignored.
        const std::string datagram(buffer, static_cast<std::size_t>(size));
        if (datagram == syn) {
            ++report.synsReceived;
            ::sendto(socketFd, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr *>(&from), fromLength);
        } else if (datagram == ack) {
            ++report.acksReceived;
            char ip[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
            // Each later ACK overwrites deviceAddress, but the linger starts only at the first;
            // with a linger of 0 the loop ends at its next check.
            report.deviceAddress = std::string(ip) + ":" + std::to_string(ntohs(from.sin_port));
            report.punched = true;
            if (!lingerUntil)
                lingerUntil = Clock::now() + linger;
        }
    }
    return report;
}

// Unlike answerOffer, the answer names only the given address, as a "lan" candidate, and repeats
// session_id outside the sealed part.
std::string FakeNasPeer::replyTo(const nlohmann::json &offer, const std::string &candidateAddr) const
{
    const std::string sessionId = offer.value("session_id", "");
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string body = answerBody(sessionId, {{candidateAddr, "lan"}}, now, "nas-nonce-0002");
    const auto sealedAnswer = sealTo(offer.value("app_pub", ""), body);
    return nlohmann::json{{"type", "answer"}, {"session_id", sessionId}, {"answer", toBase64(sealedAnswer)}}.dump();
}

void FakeNasPeer::listen(asio::io_context &context, const std::string &origin, const std::string &signalKey,
                         OfferHandler onOffer) const
{
    // The coroutine captures this, so the peer must outlive the context's run.
    asio::co_spawn(
        context,
        [this, origin, signalKey, onOffer = std::move(onOffer)]() -> asio::awaitable<void> {
            const std::string hostPort = origin.substr(origin.find("//") + 2);
            const std::size_t colon = hostPort.rfind(':');
            beast::websocket::stream<beast::tcp_stream> ws(co_await asio::this_coro::executor);
            error_code ec;
            // Errors land in ec instead of throwing, so each step checks ec, and any failure falls
            // through to closing the socket.
            const auto onError = [&ec] { return asio::redirect_error(asio::use_awaitable, ec); };
            const asio::ip::tcp::endpoint server(asio::ip::make_address(hostPort.substr(0, colon)),
                                                 static_cast<std::uint16_t>(std::stoi(hostPort.substr(colon + 1))));
            co_await beast::get_lowest_layer(ws).async_connect(server, onError());
            if (!ec)
                co_await ws.async_handshake(hostPort, "/v1/signal/" + signalKey + "/ws?role=nas", onError());
            bool stop = false;
            while (!ec && !stop) {
                beast::flat_buffer buffer;
                co_await ws.async_read(buffer, onError());
                if (ec)
                    break;
                const auto message = nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
                // Non-JSON messages, other types, and offers that fail to decode or open are
                // skipped without ending the loop.
                if (!message.is_object() || message.value("type", "") != "offer")
                    continue;
                const auto sealed = fromBase64(message.value("offer", ""));
                const auto offer = sealed ? openOffer(*sealed) : std::nullopt;
                if (!offer)
                    continue;
                // The handler may set stop to end the loop after its reply is written; a nullopt
                // reply sends nothing.
                if (const auto reply = onOffer(*offer, stop)) {
                    ws.text(true);
                    co_await ws.async_write(asio::buffer(*reply), onError());
                }
            }
            beast::get_lowest_layer(ws).close();
        },
        asio::detached);
}

FakeNasPeer::PunchReport FakeNasPeer::serveOneOffer(const std::string &origin, const std::string &signalKey,
                                                    std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    asio::io_context context;
    std::optional<nlohmann::json> offer;
    int nasSocket = -1;
    // The handler binds the socket named in the answer, keeps the offer, and stops listening after
    // one reply.
    listen(context, origin, signalKey, [&](const nlohmann::json &opened, bool &stop) -> std::optional<std::string> {
        std::uint16_t port = 0;
        nasSocket = bindLoopbackUdp(&port);
        offer = opened;
        stop = true;
        return replyTo(opened, "127.0.0.1:" + std::to_string(port));
    });
    // Returns at the deadline, or earlier once the coroutine ends and the context runs out of
    // work.
    context.run_until(deadline);
    // No offer in time, or no socket, gives a default report.
    if (!offer || nasSocket < 0)
        return {};

    // The punch gets whatever is left of the same deadline, never a negative timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    PunchReport report = punchFrom(nasSocket, offer->value("session_id", ""), candidatesOf(*offer),
                                   std::chrono::milliseconds(200), std::max(left, std::chrono::milliseconds(0)));
    ::close(nasSocket);
    return report;
}

} // namespace ksv::testing
