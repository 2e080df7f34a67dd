#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace kestrova::desktop_open {

// A target on Linux: a web link, or a local file with its "file" URL and the
// path it names.
struct LinuxOpenTarget {
    bool webLink = false;
    QString url;
    QString localPath;

    // Accepts the same target text as on Windows; a "file" URL must have an
    // empty or "localhost" host and decode to an absolute path without NUL.
    static std::optional<LinuxOpenTarget> parse(std::string_view target);
};

} // namespace kestrova::desktop_open
