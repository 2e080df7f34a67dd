#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace kestrova::desktop_open {

// Where the XDG look-ups read, taken from the environment with the base
// directory defaults, and the locale that picks translated names.
struct XdgEnvironment {
    QString configHome;
    QStringList configDirs;
    QString dataHome;
    QStringList dataDirs;
    QStringList currentDesktops; // lower case, most specific first
    QString messagesLocale;      // e.g. "de_DE.UTF-8@euro"; empty for none

    static XdgEnvironment from(const QProcessEnvironment &environment);

    // The "applications" folders of the data directories, most important first.
    QStringList applicationDirs() const;
    // The mimeapps.list files in the order in which they are consulted.
    QStringList mimeAppsLists() const;
};

} // namespace kestrova::desktop_open
