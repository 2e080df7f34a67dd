/*
 * Normalizes the accepted UUID spellings to the hyphenated lower-case 36-character form by
 * dispatching on the text's length. Every branch ends in the same per-character hex check and
 * lower-casing.
 */
#include "internal/p2p/uuid.h"

#include <algorithm>
#include <cctype>

namespace ksv {
namespace {

bool isHex(char c)
{
    // The unsigned char cast keeps bytes above 0x7F from reaching isxdigit as negative values,
    // which the standard leaves undefined.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

// 36 characters with hyphens at 8, 13, 18 and 23.
std::optional<std::string> fromCanonical(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    std::string out(36, '-');
    for (std::size_t i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !isHex(text[i]))
            return std::nullopt;
        // out starts as all hyphens and every position is overwritten, with hyphen positions
        // copying their checked '-'.
        out[i] = lower(text[i]);
    }
    return out;
}

} // namespace

std::optional<std::string> canonicalUUID(std::string_view text)
{
    switch (text.size()) {
    case 36:
        return fromCanonical(text);
    case 38:
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        return fromCanonical(text.substr(1, 36));
    case 45:
        // Nine prefix characters plus 36 make 45. The prefix matches in any case, e.g.
        // "URN:UUID:".
        if (!equalsNoCase(text.substr(0, 9), "urn:uuid:"))
            return std::nullopt;
        return fromCanonical(text.substr(9));
    case 32: {
        if (!std::all_of(text.begin(), text.end(), isHex))
            return std::nullopt;
        std::string out;
        for (std::size_t i = 0; i < 32; ++i) {
            // Hyphens go before digits 8, 12, 16 and 20, giving the 8-4-4-4-12 grouping.
            if (i == 8 || i == 12 || i == 16 || i == 20)
                out += '-';
            out += lower(text[i]);
        }
        return out;
    }
    default:
        return std::nullopt;
    }
}

} // namespace ksv
