#pragma once

#include <string_view>

namespace kestrova::desktop_open {

// A bare MIME type: exactly one "/" and otherwise only ASCII letters, digits,
// "+", "-", "." and "_" (no parameters, no spaces).
bool IsValidMimeType(std::string_view mime);

} // namespace kestrova::desktop_open
