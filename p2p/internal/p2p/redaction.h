#pragma once

#include <string>
#include <string_view>

namespace ksv {

inline constexpr std::string_view signalPathMarker = "/v1/signal/";

// Replaces the value after every `marker` (up to a tab, newline, space, '"',
// '&', '\'', '/' or '?', or the end) with "REDACTED".
std::string redactAfter(std::string_view text, std::string_view marker);
// Hides the signal key in any text that carries a signalling path.
std::string redactSignalURL(std::string_view text);
// A signalling session id as logs show it: its first 8 characters.
std::string sessionLogID(std::string_view sessionId);

} // namespace ksv
