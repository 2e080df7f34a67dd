#pragma once

#include <string>

namespace kestrova::testing {

// Depths of the documents the deep-nesting tests send: the cap of the JSON
// helpers, and far beyond it (100,000 levels in 200 KB, enough to overflow the
// stack of a release build when a document is copied or written).
inline constexpr int hostileJsonDepth = 100'000;

// `depth` arrays nested in one another: "[[[…]]]".
inline std::string nestedArrays(int depth)
{
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

// `before` + `depth` nested arrays + `after`: a member of an otherwise
// well-formed document, e.g. nestedIn(R"({"type":"x","data":)", depth, "}").
inline std::string nestedIn(const std::string &before, int depth, const std::string &after)
{
    return before + nestedArrays(depth) + after;
}

} // namespace kestrova::testing
