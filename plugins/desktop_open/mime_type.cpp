#include "mime_type.h"

namespace kestrova::desktop_open {

bool IsValidMimeType(std::string_view mime)
{
    int slashes = 0;
    for (const char c : mime) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '+' || c == '-' || c == '.' || c == '_';
        if (c == '/')
            ++slashes;
        else if (!allowed)
            return false;
    }
    return slashes == 1;
}

} // namespace kestrova::desktop_open
