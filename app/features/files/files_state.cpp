/*
 * Answers the FilesState queries the screen reads: finding cached entries by id, selecting and
 * ordering the current folder's children, and walking parent links to build the breadcrumb and a
 * path. Every query scans the flat entries list linearly. The upward walks stop at the drive root,
 * or at the first ancestor that is not cached.
 */
#include "features/files/files_state.h"

#include <algorithm>

namespace kestrova {
namespace {

// Locale-independent lower case, compared by code units.
int compareLowerNames(const FileEntry &a, const FileEntry &b)
{
    return a.name.toLower().compare(b.name.toLower());
}

// Needs only operator< on T, as QDateTime and integer sizes provide.
template <class T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Ties are broken by lowercase name. For example, two 10-byte files "b.txt" and "A.txt" sorted by
// size compare A.txt first.
int compareBy(FileSortField field, const FileEntry &a, const FileEntry &b)
{
    int result = 0;
    switch (field) {
    case FileSortField::name:
        result = compareLowerNames(a, b);
        break;
    case FileSortField::date:
        result = threeWay(a.updatedAt, b.updatedAt);
        break;
    case FileSortField::size:
        result = threeWay(a.sizeBytes, b.sizeBytes);
        break;
    case FileSortField::type:
        // MIME types are compared case-sensitively, by code units.
        result = a.mimeType.compare(b.mimeType);
        break;
    }
    return result != 0 ? result : compareLowerNames(a, b);
}

} // namespace

// Every other field keeps its default: the "root" folder, list view, name ascending, no selection
// or clipboard.
FilesState FilesState::freshDrive(std::optional<QString> driveId, QString driveName)
{
    FilesState fresh;
    fresh.driveId = std::move(driveId);
    fresh.driveName = std::move(driveName);
    return fresh;
}

const FileEntry *FilesState::entryById(const QString &id) const
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&id](const FileEntry &e) { return e.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

QList<FileEntry> FilesState::visibleEntries() const
{
    QList<FileEntry> folders;
    QList<FileEntry> files;
    for (const FileEntry &entry : entries) {
        // Only direct children of the current folder are kept, and dot-names are dropped unless
        // showHidden is set.
        if (entry.parentId != currentFolderId)
            continue;
        if (!showHidden && entry.name.startsWith(QLatin1Char('.')))
            continue;
        (entry.isFolder() ? folders : files).append(entry);
    }
    // Descending order flips the whole comparison, including the name tiebreak. Folders still come
    // before files in both directions.
    const auto before = [this](const FileEntry &a, const FileEntry &b) {
        const int result = compareBy(sortField, a, b);
        return sortAscending ? result < 0 : result > 0;
    };
    std::stable_sort(folders.begin(), folders.end(), before);
    std::stable_sort(files.begin(), files.end(), before);
    return folders + files;
}

QList<Crumb> FilesState::breadcrumb() const
{
    QList<Crumb> crumbs;
    QString at = currentFolderId;
    // Walks upward from the current folder; an empty parentId counts as the root. For current c
    // under b under the root, this yields root, b, c.
    while (!isRootId(at)) {
        const FileEntry *folder = entryById(at);
        if (!folder)
            break;
        crumbs.prepend({folder->id, folder->encrypted(), folder->name});
        at = folder->parentId.isEmpty() ? rootId : folder->parentId;
    }
    // The root crumb is never locked. It uses the drive root id, or "root" when unknown, and the
    // drive name, or "Home" when empty.
    crumbs.prepend({driveRootId.value_or(rootId), false,
                    driveName.isEmpty() ? QStringLiteral("Home") : driveName});
    return crumbs;
}

QString FilesState::pathOf(const QString &id) const
{
    const FileEntry *entry = entryById(id);
    if (!entry)
        return {};
    QStringList names{entry->name};
    // For a.pdf inside Docs directly below the root, this gives "/Docs/a.pdf". An uncached
    // ancestor cuts the path short at that point.
    for (QString parent = entry->parentId; !parent.isEmpty() && !isRootId(parent);) {
        const FileEntry *ancestor = entryById(parent);
        if (!ancestor)
            break;
        names.prepend(ancestor->name);
        parent = ancestor->parentId;
    }
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

} // namespace kestrova
