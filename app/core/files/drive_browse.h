#pragma once

#include "core/api/file_entry.h"

#include <QList>

namespace kestrova {

// A drive's root folder with the first page of its children.
struct DriveBrowse {
    FileEntry root;
    QList<FileEntry> files;
    bool hasMore = false; // a full first page: more may follow
};

} // namespace kestrova
