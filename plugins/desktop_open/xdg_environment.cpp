/*
 * Builds the XDG search locations from a process environment with the base-directory defaults and
 * derives the lists the look-ups read. Directory variables that are unset, empty or relative fall
 * back to their defaults. List variables keep only their absolute entries, cleaned. Desktop names
 * are lowercased in their given order, and the locale is taken from the first non-empty of LC_ALL,
 * LC_MESSAGES and LANG.
 */
#include "xdg_environment.h"

#include <QDir>

namespace kestrova::desktop_open {
namespace {

// The fallback is used only when the variable is empty. A variable whose entries are all relative
// gives an empty list, not the fallback. For example, "/opt/share:rel:/usr/share/" gives
// ["/opt/share", "/usr/share"].
QStringList absoluteDirsOf(const QString &value, const QString &fallback)
{
    QStringList dirs;
    for (const QString &dir : (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The base directory rules ignore relative entries.
        if (QDir::isAbsolutePath(dir))
            dirs << QDir::cleanPath(dir);
    }
    return dirs;
}

// An unset, empty or relative value takes the fallback, which is used as it stands without
// cleaning.
QString absoluteDirOr(const QString &value, const QString &fallback)
{
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

} // namespace

XdgEnvironment XdgEnvironment::from(const QProcessEnvironment &environment)
{
    // HOME wins when it is set; QDir::homePath is used only when it is absent.
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    XdgEnvironment xdg;
    xdg.configHome = absoluteDirOr(environment.value(QStringLiteral("XDG_CONFIG_HOME")), home + "/.config");
    xdg.configDirs = absoluteDirsOf(environment.value(QStringLiteral("XDG_CONFIG_DIRS")), QStringLiteral("/etc/xdg"));
    xdg.dataHome = absoluteDirOr(environment.value(QStringLiteral("XDG_DATA_HOME")), home + "/.local/share");
    xdg.dataDirs = absoluteDirsOf(environment.value(QStringLiteral("XDG_DATA_DIRS")),
                                  QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &desktop :
         environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        xdg.currentDesktops << desktop.toLower();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment.value(QString::fromLatin1(name));
        if (!value.isEmpty()) {
            xdg.messagesLocale = value;
            break;
        }
    }
    return xdg;
}

// The user's data home comes before the system data directories.
QStringList XdgEnvironment::applicationDirs() const
{
    QStringList dirs{dataHome + "/applications"};
    for (const QString &dir : dataDirs)
        dirs << dir + "/applications";
    return dirs;
}

// For each folder, desktop-specific files come before the generic one. For example, with desktops
// ["kde"] and configHome "/h/.config", the list starts with "/h/.config/kde-mimeapps.list" and
// "/h/.config/mimeapps.list", then the config dirs, then the application dirs.
QStringList XdgEnvironment::mimeAppsLists() const
{
    QStringList folders{configHome};
    folders << configDirs;
    folders << applicationDirs();
    QStringList files;
    for (const QString &folder : folders) {
        for (const QString &desktop : currentDesktops)
            files << folder + "/" + desktop + "-mimeapps.list";
        files << folder + "/mimeapps.list";
    }
    return files;
}

} // namespace kestrova::desktop_open
