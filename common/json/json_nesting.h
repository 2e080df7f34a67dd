#pragma once

#include <string_view>

namespace kestrova::common {

// True when the brackets of `text` nest deeper than `limit`. Brackets inside
// strings do not count; for any text that is JSON this is its nesting depth,
// and text that is not JSON is refused by the parser whatever this says. One
// pass without allocation, so it runs before the parser can recurse.
inline bool nestsDeeperThan(std::string_view text, int limit)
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

} // namespace kestrova::common
