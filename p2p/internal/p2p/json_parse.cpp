/*
 * Parses JSON only after a depth check, giving nullopt for too-deep and malformed text alike.
 */
#include "internal/p2p/json_parse.h"

#include "json/json_nesting.h"

namespace ksv {
std::optional<nlohmann::ordered_json> parseJson(std::string_view text)
{
    if (kestrova::common::nestsDeeperThan(text, maxJsonDepth))
        return std::nullopt;
    // Without exceptions, bad input yields a discarded value instead of throwing.
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

} // namespace ksv
