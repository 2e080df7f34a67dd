#pragma once

// Entry points shared by the libFuzzer programs and the corpus replay test.

#include "internal/p2p/sealing.h"
#include "internal/p2p/signal_bodies.h"
#include "internal/p2p/stun_message.h"
#include "internal/p2p/udp_address.h"

#include <cstddef>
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

} // namespace ksv::fuzz
