/*
 * Encodes and decodes the JSON bodies used in signalling: the offer plaintext before sealing, the
 * answer plaintext after opening, the posting that carries a sealed offer, and stream messages
 * that may carry a sealed answer. Encoding uses ordered JSON, so members come out in insertion
 * order, in compact form. Decoding accepts absent or null members. A member of the wrong type
 * throws, and decodeAnswerBody turns that into errMalformed.
 */
#include "internal/p2p/signal_bodies.h"

#include "internal/p2p/base64.h"
#include "internal/p2p/json_parse.h"

#include <nlohmann/json.hpp>

namespace ksv {
namespace {

using Json = nlohmann::ordered_json;

// Indent -1 gives output with no whitespace. ensure_ascii false leaves non-ASCII characters
// unescaped.
std::string compact(const Json &value)
{
    // Invalid UTF-8 in a token is replaced rather than failing the encoding.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A member that must be a text when present; absent and null read as empty.
std::string readText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    // get<std::string> throws a type error on a non-string, and decodeAnswerBody turns that into
    // errMalformed.
    return it->get<std::string>();
}

std::int64_t readInteger(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return 0;
    // A float such as 1.5 is refused rather than truncated.
    if (!it->is_number_integer())
        throw Json::type_error::create(302, "not an integer", &*it);
    // An unsigned value above INT64_MAX, such as 2^63, would wrap to a negative number, so it is
    // refused instead.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        throw Json::type_error::create(302, "integer out of range", &*it);
    return it->get<std::int64_t>();
}

} // namespace

std::string encodeOfferBody(const OfferBody &body)
{
    Json json = Json::object();
    json["jwt"] = body.jwt;
    // The optional tokens are left out when empty. The other members are always written, even when
    // empty.
    if (!body.refreshToken.empty())
        json["refresh_token"] = body.refreshToken;
    if (!body.firebaseIdToken.empty())
        json["firebase_id_token"] = body.firebaseIdToken;
    json["app_pub"] = body.appPub;
    json["session_id"] = body.sessionId;
    if (!body.candidates.empty())
        json["candidates"] = candidatesToJson(body.candidates);
    json["sent_at"] = body.sentAt;
    json["nonce"] = body.nonce;
    return compact(json);
}

Result<AnswerBody> decodeAnswerBody(std::string_view text)
{
    try {
        const std::optional<Json> parsed = parseJson(text);
        if (!parsed || !parsed->is_object())
            return errMalformed();
        const Json &json = *parsed;
        AnswerBody body;
        body.sessionId = readText(json, "session_id");
        // A missing "candidates" member leaves the list empty.
        if (const auto it = json.find("candidates"); it != json.end())
            body.candidates = candidatesFromJson(*it);
        // A missing or null sent_at reads as 0. The replay check then judges it like any other
        // time.
        body.sentAt = readInteger(json, "sent_at");
        body.nonce = readText(json, "nonce");
        return body;
    } catch (const Json::exception &) {
        return errMalformed();
    }
}

// created_at is in milliseconds, unlike sent_at in the offer body, which is in seconds.
std::string encodeOfferPosting(const std::vector<std::uint8_t> &sealedOffer, std::int64_t createdAtMillis)
{
    Json json = Json::object();
    json["offer"] = encodeBase64(sealedOffer);
    json["created_at"] = createdAtMillis;
    return compact(json);
}

std::optional<std::vector<std::uint8_t>> sealedAnswerFromMessage(std::string_view message)
{
    // The "pong" keep-alive reply is not JSON, so it is skipped before parsing.
    if (message == "pong")
        return std::nullopt;
    const std::optional<Json> parsed = parseJson(message);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json &json = *parsed;
    const auto type = json.find("type");
    const auto answer = json.find("answer");
    if (type == json.end() || answer == json.end() || !type->is_string() || !answer->is_string())
        return std::nullopt;
    // Other message types, and answers that are not strings, carry no sealed answer.
    if (type->get_ref<const std::string &>() != "answer")
        return std::nullopt;
    auto sealed = decodeBase64(answer->get_ref<const std::string &>());
    // Base64 that does not decode, or that decodes to nothing, yields no sealed answer.
    if (!sealed || sealed->empty())
        return std::nullopt;
    return sealed;
}

} // namespace ksv
