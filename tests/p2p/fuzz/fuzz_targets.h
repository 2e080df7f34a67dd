#pragma once

// Entry points shared by the libFuzzer programs and the corpus replay test.

#include "internal/p2p/loopback_request.h"
#include "internal/p2p/sealing.h"
#include "internal/p2p/signal_bodies.h"
#include "internal/p2p/stun_message.h"
#include "internal/p2p/udp_address.h"

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <array>
#include <cstddef>
#include <limits>
#include <cstdint>
#include <span>
#include <string_view>

namespace ksv::fuzz {

inline void stunParser(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto parsed = parseBindingSuccess(bytes); parsed && parsed->mapped)
        (void)formatUdpAddress(*parsed->mapped);
    if (const auto mapped = decodeXORMapped(bytes, StunTransactionId{}))
        (void)formatUdpAddress(*mapped);
}

inline void answerDecoder(const std::uint8_t *data, std::size_t size)
{
    static const KeyPair device = *newKeyPair();
    static const std::chrono::system_clock::time_point now{std::chrono::seconds(1'800'000'000)};
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    // The WebSocket message, then the body as the device opens it.
    (void)sealedAnswerFromMessage(text);
    (void)openAnswer(device.publicKey, device.privateKey, std::span(data, size), now);
    if (const auto sealed = seal(device.publicKey, text)) {
        const auto answer = openAnswer(device.publicKey, device.privateKey, *sealed, now);
        if (answer)
            (void)checkAnswerSession(*answer, "fuzz");
    }
}

// The loopback proxy's reading of a request: Beast's parser over the bytes as
// the proxy sets it up, then the route of the target, the handoff check and
// the fields that go upstream; the body is read through as the pump does.
inline void loopbackRequest(const std::uint8_t *data, std::size_t size)
{
    namespace http = boost::beast::http;
    static HandoffTable table([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)); });
    static const std::string handoffPath = [] {
        const auto path = table.handoff("0b8f2a4e-6f3c-4d8a-9e2b-1c2d3e4f5a6b",
                                        std::chrono::system_clock::time_point(std::chrono::seconds(1'800'003'600)));
        return path ? *path : std::string();
    }();
    (void)handoffPath;

    http::request_parser<http::buffer_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::asio::const_buffer input(data, size);
    boost::system::error_code ec;
    std::array<char, 512> piece{};
    while (input.size() > 0 && !parser.is_done()) {
        if (parser.is_header_done()) {
            parser.get().body().data = piece.data();
            parser.get().body().size = piece.size();
        }
        const std::size_t used = parser.put(input, ec);
        input += used;
        if (ec == http::error::need_buffer)
            ec = {}; // the piece is full: the next round gives a fresh one
        if (ec || used == 0)
            break;
    }
    if (!parser.is_header_done())
        return;
    const auto &request = parser.get();
    const LoopbackTarget target = routeLoopbackTarget(request.target(), "AAAAAAAAAAAAAAAAAAAAAA");
    if (target.kind == LoopbackTarget::Kind::handoff)
        (void)handoffUpstreamTarget(target, table);
    HttpFields incoming;
    for (const auto &item : request)
        incoming.push_back({std::string(item.name_string()), std::string(item.value())});
    (void)upstreamFields(incoming);
    (void)findField(incoming, "expect");
}

} // namespace ksv::fuzz
