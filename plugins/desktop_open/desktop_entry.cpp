#include "desktop_entry.h"

#include <QStandardPaths>

namespace kestrova::desktop_open {
namespace {

const QString entryGroup = QStringLiteral("Desktop Entry");

} // namespace

QStringList localeKeyCandidates(const QString &messagesLocale)
{
    QString rest = messagesLocale;
    QString modifier;
    if (const qsizetype at = rest.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(QLatin1Char('.')); dot >= 0)
        rest.truncate(dot);
    QString lang = rest;
    QString country;
    if (const qsizetype underscore = rest.indexOf(QLatin1Char('_')); underscore >= 0) {
        lang = rest.left(underscore);
        country = rest.mid(underscore + 1);
    }
    if (lang.isEmpty() || lang == QLatin1String("C") || lang == QLatin1String("POSIX"))
        return {};
    QStringList keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys << lang + "_" + country + "@" + modifier;
    if (!country.isEmpty())
        keys << lang + "_" + country;
    if (!modifier.isEmpty())
        keys << lang + "@" + modifier;
    keys << lang;
    return keys;
}

std::optional<DesktopEntry> DesktopEntry::load(const QString &id, const QString &path, const QString &messagesLocale)
{
    const auto file = XdgKeyFile::read(path);
    if (!file)
        return std::nullopt;
    return fromKeyFile(*file, id, path, messagesLocale);
}

std::optional<DesktopEntry> DesktopEntry::fromKeyFile(const XdgKeyFile &file, const QString &id, const QString &path,
                                                      const QString &messagesLocale)
{
    if (file.value(entryGroup, QStringLiteral("Type")) != QLatin1String("Application") ||
        file.booleanValue(entryGroup, QStringLiteral("Hidden")))
        return std::nullopt;
    const QString tryExec = file.stringValue(entryGroup, QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty())
        return std::nullopt;

    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    entry.name = file.stringValue(entryGroup, QStringLiteral("Name"));
    for (const QString &locale : localeKeyCandidates(messagesLocale)) {
        const QString translated = file.stringValue(entryGroup, "Name[" + locale + "]");
        if (!translated.isEmpty()) {
            entry.name = translated;
            break;
        }
    }
    entry.exec = file.stringValue(entryGroup, QStringLiteral("Exec"));
    entry.icon = file.stringValue(entryGroup, QStringLiteral("Icon"));
    entry.terminal = file.booleanValue(entryGroup, QStringLiteral("Terminal"));
    if (entry.name.isEmpty() || entry.exec.isEmpty())
        return std::nullopt;
    return entry;
}

} // namespace kestrova::desktop_open
