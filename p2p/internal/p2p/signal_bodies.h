#pragma once

#include "internal/p2p/candidate.h"
#include "internal/p2p/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

// What the device seals to the NAS.
struct OfferBody {
    std::string jwt;
    std::string refreshToken;    // left out when empty
    std::string firebaseIdToken; // left out when empty
    std::string appPub;          // standard base64 of the device's 32-byte key
    std::string sessionId;
    std::vector<Candidate> candidates; // left out when empty
    std::int64_t sentAt = 0;           // Unix seconds
    std::string nonce;
};

// What the NAS seals back to the device.
struct AnswerBody {
    std::string sessionId;
    std::vector<Candidate> candidates;
    std::int64_t sentAt = 0;
    std::string nonce;
};

// The offer's JSON text, keys in their documented order.
std::string encodeOfferBody(const OfferBody &body);

// Decodes an answer's JSON text: unknown keys are ignored, absent or null ones
// are empty, any other type is `errMalformed`.
Result<AnswerBody> decodeAnswerBody(std::string_view text);

// The body of the offer POST: {"offer": base64, "created_at": Unix milliseconds}.
std::string encodeOfferPosting(const std::vector<std::uint8_t> &sealedOffer, std::int64_t createdAtMillis);

// The sealed answer a signalling message carries, or nullopt when the message
// is to be skipped ("pong", not a JSON object with text "type" and "answer",
// another type, or an answer that is not non-empty standard base64).
std::optional<std::vector<std::uint8_t>> sealedAnswerFromMessage(std::string_view message);

} // namespace ksv
