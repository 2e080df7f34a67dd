#include "internal/p2p/json_parse.h"

namespace ksv {
namespace {

// True when the brackets of `text` nest deeper than `limit`. Brackets inside
// strings do not count; for any text that is JSON this is its nesting depth,
// and text that is not JSON is refused by the parser whatever this says.
bool nestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<nlohmann::ordered_json> parseJson(std::string_view text)
{
    if (nestsDeeperThan(text, maxJsonDepth))
        return std::nullopt;
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

} // namespace ksv
