#pragma once

#include "core/api/file_capabilities.h"
#include "core/api/file_entry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

enum class FileViewMode { list, grid };
enum class FileSortField { name, date, size, type };

// One step of the path above the current folder.
struct Crumb {
    QString id;
    bool locked = false; // an encrypted folder
    QString name;

    bool operator==(const Crumb &) const = default;
};

// The file browser's one state: an immutable value that its controller
// replaces whole. `entries` is a flat cache of every folder visited on the
// open drive; the current folder shows the entries whose parent it is.
struct FilesState {
    static inline const QString rootId = QStringLiteral("root");

    QList<FileEntry> entries;
    QString currentFolderId = rootId;
    std::optional<QString> driveId; // none: the NAS's default drive
    QString driveName;
    std::optional<QString> driveRootId;
    FileViewMode viewMode = FileViewMode::list;
    FileSortField sortField = FileSortField::name;
    bool sortAscending = true;
    QStringList selection; // in the order chosen, no repeats
    bool selectionMode = false;
    QStringList clipboard;
    bool clipboardIsCut = false;
    bool isLoading = false;
    std::optional<QString> error;
    bool driveGone = false;
    bool driveSlow = false;
    bool accessDenied = false;
    bool showHidden = false;
    FileCapabilities folderCapabilities;
    int folderPage = 0;
    bool folderHasMore = false;
    bool isLoadingMore = false;
    std::optional<QString> browseNasId; // another NAS of the account, browsed view only
    QStringList notices;

    // The state of a drive about to be opened: nothing of the previous
    // drive (settings, selection, clipboard, notices) is carried over.
    static FilesState freshDrive(std::optional<QString> driveId, QString driveName);

    const FileEntry *entryById(const QString &id) const;
    // The current folder's children, filtered and sorted, folders first.
    QList<FileEntry> visibleEntries() const;
    // Drive root first, down to the current folder, as far as loaded.
    QList<Crumb> breadcrumb() const;
    // "/"-joined names from below the drive root; "" when not loaded.
    QString pathOf(const QString &id) const;
    // Pages beyond the first of the current folder are loaded or loading.
    bool pagedPast() const { return isLoadingMore || folderPage >= 1; }
    bool isRootId(const QString &id) const { return id == rootId || (driveRootId && id == *driveRootId); }

    bool operator==(const FilesState &) const = default;
};

} // namespace kestrova
