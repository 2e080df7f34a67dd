#pragma once

#include <nlohmann/json.hpp>

namespace boost::asio {
class io_context;
}

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ksv::testing {

// The NAS side of a direct connection, for tests: its own sealed-box key
// pair, opening offers and sealing answers with libsodium directly, and
// punching from its own UDP socket.
class FakeNasPeer {
public:
    using Candidates = std::vector<std::pair<std::string, std::string>>; // addr, kind

    FakeNasPeer();

    const std::array<std::uint8_t, 32> &publicKey() const { return _publicKey; }
    std::string publicKeyBase64() const;

    // The offer's JSON, or nullopt when it is not sealed to this NAS.
    std::optional<nlohmann::json> openOffer(std::span<const std::uint8_t> sealedOffer) const;

    // `body` sealed to a device key given in standard base64.
    static std::vector<std::uint8_t> sealTo(const std::string &appPubBase64, const std::string &body);
    static std::string answerBody(const std::string &sessionId, const Candidates &candidates, std::int64_t sentAt,
                                  const std::string &nonce);
    // The WebSocket message that carries a sealed answer.
    static std::string answerMessage(const std::vector<std::uint8_t> &sealedAnswer);

    // The answer message for an offer: its session id, `candidates`, sent now.
    std::optional<std::string> answerOffer(std::span<const std::uint8_t> sealedOffer, const Candidates &candidates) const;

    // The signalling reply to `offer`: a sealed answer for its session that
    // names `candidateAddr` ("127.0.0.1:port") as the NAS's one candidate.
    std::string replyTo(const nlohmann::json &offer, const std::string &candidateAddr) const;

    // Reads the offers the signalling service relays to the NAS (role=nas) on
    // `context`; each one that opens with this NAS's key goes to `onOffer`,
    // whose reply is sent back. Ends when `onOffer` sets `stop`, when the
    // connection drops or when the context stops.
    using OfferHandler = std::function<std::optional<std::string>(const nlohmann::json &offer, bool &stop)>;
    void listen(boost::asio::io_context &context, const std::string &origin, const std::string &signalKey,
                OfferHandler onOffer) const;

    struct PunchReport {
        bool punched = false;
        std::string deviceAddress; // where the device's ACK came from
        int synsReceived = 0;
        int acksReceived = 0;
    };
    // The NAS's half of the punch from `socketFd` (an IPv4 UDP socket): SYN to
    // the device's loopback candidates every `interval`, an ACK to every SYN of
    // the device, done `linger` after the device's first ACK (to count the
    // others; zero when the socket goes on to serve QUIC).
    static PunchReport punchFrom(int socketFd, const std::string &sessionId, const Candidates &deviceCandidates,
                                 std::chrono::milliseconds interval, std::chrono::milliseconds timeout,
                                 std::chrono::milliseconds linger = std::chrono::milliseconds(200));
    static Candidates candidatesOf(const nlohmann::json &offer);

    // Takes one offer through the signalling service as role=nas, answers it
    // with a fresh loopback UDP socket and punches from that socket.
    PunchReport serveOneOffer(const std::string &origin, const std::string &signalKey,
                              std::chrono::milliseconds timeout) const;

private:
    std::array<std::uint8_t, 32> _publicKey{};
    std::array<std::uint8_t, 32> _secretKey{};
};

// A UDP socket bound to `address` (IPv4) with a system-chosen port; -1 on failure.
int bindUdp(const std::string &address, std::uint16_t *port);
// The same on 127.0.0.1.
int bindLoopbackUdp(std::uint16_t *port);

} // namespace ksv::testing
