/*
 * Translates between the JSON text that crosses the C interface and the connect types.
 * decodeConnectConfig reads a request leniently about missing keys but strictly about types: each
 * read helper returns false only for a value of the wrong JSON type, and that turns the whole
 * request into nullopt. The two document builders shape the success and failure results. cString
 * and cJSON copy text into malloc'd buffers that the caller later releases with std::free. cJSON
 * never throws: if the dump fails, it returns a fixed failure document instead.
 */
#include "cmd/kestrovap2pclient/connect_document.h"

#include "internal/p2p/json_parse.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace ksv {
namespace {

using Json = nlohmann::ordered_json;

// Absent and null leave the value as it is; another type is an error.
bool readText(const Json &object, const char *key, std::string &out)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

// Accepts integers only, so 1500 becomes 1.5 s while 1500.0 is rejected.
bool readTimeout(const Json &object, std::chrono::nanoseconds &out)
{
    const auto found = object.find("timeout_ms");
    if (found == object.end() || found->is_null())
        return true;
    std::int64_t millis = 0;
    if (found->is_number_integer())
        millis = found->get<std::int64_t>();
    else
        return false; // floats and integers beyond 64 bits are no integers here
    // An unsigned value above INT64_MAX would not fit millis, so it is rejected here rather than
    // clamped.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
        return false;
    // Here 9223372036854775807 / 1000000 = 9223372036854 ms, so converting the clamped count to
    // nanoseconds cannot overflow.
    constexpr std::int64_t maxMillis = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    out = std::chrono::milliseconds(std::min(millis, maxMillis));
    return true;
}

bool readStunServers(const Json &object, std::vector<std::string> &out)
{
    const auto found = object.find("stun_servers");
    if (found == object.end() || found->is_null()) {
        // Only an absent or null key gives the defaults; an explicit empty array stays empty.
        out = defaultSTUNServers();
        return true;
    }
    if (!found->is_array())
        return false;
    // A given list replaces the defaults wholly, and one non-string entry rejects the whole
    // request.
    out.clear();
    for (const Json &item : *found) {
        if (!item.is_string())
            return false;
        out.push_back(item.get<std::string>());
    }
    return true;
}

Json timingObject(const StageTimings &timing)
{
    Json object = Json::object();
    // The keys appear in the order in which StageTimings iterates them, because ordered_json keeps
    // insertion order.
    for (const auto &[stage, millis] : timing)
        object[stage] = millis;
    return object;
}

// Returned when dumping throws; it contains only ASCII, so it needs no encoding.
constexpr std::string_view encodingFailed = R"({"ok":false,"stage":"seal","error":"result encoding failed"})";

} // namespace

std::optional<ConnectRequest> decodeConnectConfig(std::string_view text)
{
    const std::optional<Json> parsed = parseJson(text);
    // A JSON null document is treated like an empty object; arrays, numbers and strings are
    // rejected.
    if (!parsed || !(parsed->is_object() || parsed->is_null()))
        return std::nullopt;
    const Json &document = *parsed;
    ConnectRequest request;
    // Set before the null return, so a null document also gets the default STUN servers.
    request.config.stunServers = defaultSTUNServers();
    if (document.is_null())
        return request;
    ConnectConfig &config = request.config;
    // Evaluation stops at the first wrongly typed key; session_id goes into request.sessionKey,
    // not into the config.
    if (!readText(document, "signal_url", config.signalURL) || !readText(document, "signal_key", config.signalKey)
        || !readText(document, "nas_pub", config.nasPubB64)
        || !readText(document, "cert_fingerprint", config.certFingerprint) || !readText(document, "jwt", config.jwt)
        || !readText(document, "refresh_token", config.refreshToken)
        || !readText(document, "firebase_id_token", config.firebaseIdToken)
        || !readText(document, "session_id", request.sessionKey) || !readStunServers(document, config.stunServers)
        || !readTimeout(document, config.timeout))
        return std::nullopt;
    return request;
}

nlohmann::ordered_json connectSuccessDocument(const ConnectResult &result)
{
    return Json{{"ok", true},
                {"port", result.loopbackPort()},
                {"path_token", result.pathToken()},
                {"timing", timingObject(result.timing())},
                {"gather_degraded", result.gatherDegraded()}};
}

nlohmann::ordered_json connectFailureDocument(const ConnectError &error)
{
    return Json{{"ok", false},
                {"timing", error.timing ? timingObject(*error.timing) : Json(nullptr)},
                {"gather_degraded", error.gatherDegraded},
                {"stage", error.stage},
                {"failed_at", error.failedAt},
                {"error", error.text()}};
}

char *cString(std::string_view text)
{
    // The extra byte holds the terminator; the function returns null when allocation fails.
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

char *cJSON(const nlohmann::ordered_json &document)
{
    try {
        // The strict handler throws on invalid UTF-8 in any string; indent -1 gives compact
        // single-line output.
        return cString(document.dump(-1, ' ', false, Json::error_handler_t::strict));
    } catch (const std::exception &) {
        return cString(encodingFailed);
    }
}

} // namespace ksv
