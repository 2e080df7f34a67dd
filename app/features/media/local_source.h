#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrova {

// A file outside the NAS for the viewers and players: a path here; other
// platforms may give a loopback URL or a platform handle instead.
struct LocalSource {
    std::optional<QString> path;
    std::optional<QUrl> url;
    std::optional<QString> handle;

    // The path, else the handle, else the URL's text.
    QString address() const
    {
        if (path)
            return *path;
        if (handle)
            return *handle;
        return url ? url->toString() : QString();
    }

    bool operator==(const LocalSource &) const = default;
};

} // namespace kestrova
