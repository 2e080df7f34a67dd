/*
 * Percent-decodes URL paths and re-escapes decoded paths in one fixed form, so a caller can
 * compare a raw path against the re-escape of its decoding.
 */
#include "internal/p2p/url_path.h"

namespace ksv {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool staysInPath(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<std::string> unescapePath(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        // Both hex digits must be present: "%4" at the end gives nullopt instead of reading past
        // the text.
        if (i + 2 >= raw.size())
            return std::nullopt;
        const int high = hexValue(raw[i + 1]);
        const int low = hexValue(raw[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // e.g. "%2F" gives '/', so a decoded path can hold a slash that was escaped.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string escapePath(std::string_view decoded)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(decoded.size());
    for (const char c : decoded) {
        if (staysInPath(c)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        // High nibble first, then low: a space (0x20) becomes "%20" and byte 0xE9 becomes "%E9".
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
    }
    return out;
}

} // namespace ksv
