#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace ksv {

// The deepest nesting of arrays and objects a parsed document may have.
// Parsing is iterative, but copying and writing a document recurse once per
// level: a document nested 100,000 levels deep (200 KB) from the signalling
// service or the application would overflow the stack after it was accepted.
inline constexpr int maxJsonDepth = 128;

// Parses text as any JSON value; nullopt when it is not JSON or nests arrays
// and objects deeper than maxJsonDepth (a too-deep document counts as
// malformed). Every document the library reads goes through here.
std::optional<nlohmann::ordered_json> parseJson(std::string_view text);

} // namespace ksv
