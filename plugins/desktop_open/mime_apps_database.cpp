#include "mime_apps_database.h"

#include "xdg_key_file.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>

namespace kestrova::desktop_open {
namespace {

const QString defaultsGroup = QStringLiteral("Default Applications");
const QString addedGroup = QStringLiteral("Added Associations");
const QString removedGroup = QStringLiteral("Removed Associations");
const QString cacheGroup = QStringLiteral("MIME Cache");

// Desktop ids name files below an applications folder with "/" turned into "-".
QHash<QString, QString> indexDesktopFiles(const QStringList &applicationDirs)
{
    QHash<QString, QString> files;
    for (const QString &folder : applicationDirs) {
        const QDir root(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = root.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!files.contains(id))
                files.insert(id, path);
        }
    }
    return files;
}

} // namespace

MimeAppsDatabase::MimeAppsDatabase(XdgEnvironment environment)
    : _environment(std::move(environment)), _desktopFiles(indexDesktopFiles(_environment.applicationDirs()))
{
}

std::optional<DesktopEntry> MimeAppsDatabase::installedEntry(const QString &id) const
{
    const QString path = _desktopFiles.value(id);
    if (path.isEmpty())
        return std::nullopt;
    return DesktopEntry::load(id, path, _environment.messagesLocale);
}

std::optional<DesktopEntry> MimeAppsDatabase::defaultApp(const QString &mime) const
{
    for (const QString &list : _environment.mimeAppsLists()) {
        const auto file = XdgKeyFile::read(list);
        if (!file)
            continue;
        for (const QString &id : file->listValue(defaultsGroup, mime)) {
            if (auto entry = installedEntry(id))
                return entry;
        }
    }
    auto recommended = recommendedApps(mime);
    if (recommended.empty())
        return std::nullopt;
    return std::move(recommended.front());
}

std::vector<DesktopEntry> MimeAppsDatabase::recommendedApps(const QString &mime) const
{
    QStringList ids;
    QSet<QString> removed;
    const auto take = [&](const QStringList &candidates) {
        for (const QString &id : candidates) {
            if (!removed.contains(id) && !ids.contains(id))
                ids << id;
        }
    };
    // A removal in one file hides the association from the files below it.
    for (const QString &list : _environment.mimeAppsLists()) {
        const auto file = XdgKeyFile::read(list);
        if (!file)
            continue;
        take(file->listValue(addedGroup, mime));
        for (const QString &id : file->listValue(removedGroup, mime))
            removed.insert(id);
    }
    for (const QString &folder : _environment.applicationDirs()) {
        if (const auto cache = XdgKeyFile::read(folder + "/mimeinfo.cache"))
            take(cache->listValue(cacheGroup, mime));
    }
    std::vector<DesktopEntry> entries;
    for (const QString &id : ids) {
        if (auto entry = installedEntry(id))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace kestrova::desktop_open
