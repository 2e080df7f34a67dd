/*
 * Hides secrets in log text. redactAfter rewrites the value that follows each occurrence of a
 * marker, redactSignalURL applies it to the signalling path, and sessionLogID shortens a session
 * id for logs.
 */
#include "internal/p2p/redaction.h"

namespace ksv {
namespace {

bool isValueEnd(char c)
{
    switch (c) {
    case '\t':
    case '\n':
    case ' ':
    case '"':
    case '&':
    case '\'':
    case '/':
    case '?':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string redactAfter(std::string_view text, std::string_view marker)
{
    // An empty marker would match at every position, so the text comes back unchanged.
    if (marker.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (;;) {
        const std::size_t at = text.find(marker);
        if (at == std::string_view::npos) {
            out.append(text);
            return out;
        }
        // The marker is kept and the value after it is dropped. For example, "/v1/signal/abc?x=1"
        // becomes "/v1/signal/REDACTED?x=1". An empty value still gets "REDACTED".
        out.append(text.substr(0, at + marker.size()));
        text.remove_prefix(at + marker.size());
        std::size_t end = 0;
        while (end < text.size() && !isValueEnd(text[end]))
            ++end;
        out.append("REDACTED");
        // The search goes on from the character that ended the value, so a marker right after it
        // is still found.
        text.remove_prefix(end);
    }
}

std::string redactSignalURL(std::string_view text)
{
    return redactAfter(text, signalPathMarker);
}

std::string sessionLogID(std::string_view sessionId)
{
    // substr clamps, so an id shorter than 8 characters comes back whole.
    return std::string(sessionId.substr(0, 8));
}

} // namespace ksv
