#pragma once

#include "desktop_entry.h"
#include "xdg_environment.h"

#include <QHash>

#include <optional>
#include <vector>

namespace kestrova::desktop_open {

// The applications associated with MIME types, read afresh from the XDG data
// when it is created: mimeapps.list in its search order ("Default
// Applications", "Added Associations", "Removed Associations"), then the
// mimeinfo.cache of each applications folder.
class MimeAppsDatabase {
public:
    explicit MimeAppsDatabase(XdgEnvironment environment);

    // The first installed application of the type's defaults; without one,
    // the first recommended application.
    std::optional<DesktopEntry> defaultApp(const QString &mime) const;
    // The installed applications recommended for the type, each once, in
    // order of precedence.
    std::vector<DesktopEntry> recommendedApps(const QString &mime) const;

private:
    std::optional<DesktopEntry> installedEntry(const QString &id) const;

    XdgEnvironment _environment;
    QHash<QString, QString> _desktopFiles; // desktop id -> file, the most important folder's
};

} // namespace kestrova::desktop_open
