#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ksv {

// Percent-decoding of a URL path; nullopt when a "%" is not followed by two
// hex digits. "+" stays "+".
std::optional<std::string> unescapePath(std::string_view raw);

// The standard escaping of a decoded path: letters, digits, "-_.~" and the
// path's sub-delimiters "$&+,/:;=@" stay, every other byte becomes %XX
// (upper-case hex). A raw path equal to escapePath(unescapePath(raw)) was
// sent in its standard form.
std::string escapePath(std::string_view decoded);

} // namespace ksv
