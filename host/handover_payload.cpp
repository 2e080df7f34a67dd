/*
 * Builds and parses the NUL-terminated list of paths handed to the running instance, and checks
 * that each path is strict UTF-8.
 */
#include "handover_payload.h"

namespace kestrova::host {

std::string buildHandoverPayload(const std::vector<std::string> &paths)
{
    std::string payload;
    for (const std::string &path : paths) {
        // The +1 counts the path's terminating NUL.
        if (payload.size() + path.size() + 1 > handoverPayloadLimit)
            break;
        payload += path;
        payload += '\0';
    }
    return payload;
}

std::vector<std::string> parseHandoverPayload(std::string_view payload)
{
    std::vector<std::string> paths;
    for (std::size_t start = 0, end; (end = payload.find('\0', start)) != std::string_view::npos; start = end + 1) {
        const std::string_view piece = payload.substr(start, end - start);
        if (!piece.empty() && isStrictUtf8(piece))
            paths.emplace_back(piece);
    }
    return paths;
}

bool isStrictUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t codePoint;
        char32_t smallest;
        // The lead byte gives the sequence length and its own value bits; a stray continuation
        // byte or a byte of 0xF8 and above reaches the else and fails.
        if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // An overlong form decodes below its length's smallest value: C0 AF gives 0x2F, under
        // 0x80, so it is refused.
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace kestrova::host
