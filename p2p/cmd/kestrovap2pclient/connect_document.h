#pragma once

#include "internal/p2p/connect_flow.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ksv {

// What `KsvConnect` reads: the connect configuration and the registry key.
struct ConnectRequest {
    ConnectConfig config;
    std::string sessionKey;
};

// Every key optional, unknown keys ignored, null as absent; a value of
// another JSON type, or text that is not one JSON object, gives nullopt.
std::optional<ConnectRequest> decodeConnectConfig(std::string_view text);

nlohmann::ordered_json connectSuccessDocument(const ConnectResult &result);
nlohmann::ordered_json connectFailureDocument(const ConnectError &error);

// The document as a NUL-terminated string from the C allocator, or the
// fixed "result encoding failed" document when it cannot be encoded.
char *cJSON(const nlohmann::ordered_json &document);
// A copy of `text` from the C allocator.
char *cString(std::string_view text);

} // namespace ksv
