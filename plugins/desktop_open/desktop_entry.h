#pragma once

#include "xdg_key_file.h"

#include <optional>

namespace kestrova::desktop_open {

// An installed application as its desktop entry describes it.
struct DesktopEntry {
    QString id;   // "org.example.Viewer.desktop"
    QString path; // the file it was read from
    QString name; // translated for the locale where the entry has a translation
    QString exec;
    QString icon;
    bool terminal = false;

    // None unless the file is an application entry that is not hidden, has a
    // name and a command, and whose TryExec program (when named) exists.
    static std::optional<DesktopEntry> load(const QString &id, const QString &path, const QString &messagesLocale);
    static std::optional<DesktopEntry> fromKeyFile(const XdgKeyFile &file, const QString &id, const QString &path,
                                                   const QString &messagesLocale);
};

// The locale keys to try for "lang_COUNTRY.ENCODING@MODIFIER", best first.
QStringList localeKeyCandidates(const QString &messagesLocale);

} // namespace kestrova::desktop_open
