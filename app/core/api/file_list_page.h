#pragma once

#include "core/api/file_entry.h"

#include <QList>

namespace kestrova {

// One page of a folder listing, in the NAS's order.
struct FileListPage {
    static constexpr int pageSize = 50;

    QList<FileEntry> files;
    // A full page: another may follow.
    bool hasMore = false;

    static FileListPage of(QList<FileEntry> files)
    {
        const bool full = files.size() == pageSize;
        return {std::move(files), full};
    }
};

} // namespace kestrova
