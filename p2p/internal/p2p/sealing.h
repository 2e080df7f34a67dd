#pragma once

#include "internal/p2p/error.h"
#include "internal/p2p/signal_bodies.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ksv {

// Sealed boxes (X25519, XSalsa20-Poly1305, an ephemeral sender key): the
// signalling service relays offers and answers without reading them.
inline constexpr std::chrono::seconds replayWindow{60};

using BoxPublicKey = std::array<std::uint8_t, 32>;
using BoxSecretKey = std::array<std::uint8_t, 32>;

struct KeyPair {
    BoxPublicKey publicKey;
    BoxSecretKey privateKey;
};

// A fresh key pair from the secure random source.
Result<KeyPair> newKeyPair();

// The sealed box of `plaintext`: the ephemeral public key, then the message
// with its 16-byte tag.
Result<std::vector<std::uint8_t>> seal(const BoxPublicKey &recipient, std::string_view plaintext);

Result<std::vector<std::uint8_t>> sealOffer(const BoxPublicKey &nasPublicKey, const OfferBody &body);

// Opens and checks an answer: unreadable, sealed to another key, not the
// answer JSON, or without session id or nonce is `errMalformed`; sent more
// than 60 s before or after `now` is `errReplay`.
Result<AnswerBody> openAnswer(const BoxPublicKey &devicePublicKey, const BoxSecretKey &devicePrivateKey,
                              std::span<const std::uint8_t> sealedAnswer, std::chrono::system_clock::time_point now);

// The caller's check that an answer belongs to its signalling session.
Result<void> checkAnswerSession(const AnswerBody &answer, std::string_view sessionId);

} // namespace ksv
