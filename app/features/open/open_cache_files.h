#pragma once

#include "platform/time/timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// The file-system facts the open cache works with. Nothing here follows a
// symbolic link: a link is neither a file nor a directory of the cache.
namespace open_cache_files {

struct FileFact {
    QString path;
    QString directory;
    Timestamp modified;
    qint64 size = 0;
};

struct Tree {
    QList<FileFact> files;
    QStringList directories;
};

// Every regular file and directory below `root`; empty when it does not exist.
// Throws std::filesystem::filesystem_error when the listing fails.
Tree list(const QString &root);

bool isRegularFile(const QString &path);
bool isDirectory(const QString &path);
// The directories directly inside `path`, in listing order.
QStringList subdirectories(const QString &path);

// File-system errors are ignored: an older time only means earlier eviction.
void setModified(const QString &path, Timestamp when);

// Whether the file begins with "%PDF-".
bool startsWithPdfHeader(const QString &path);

// Whether `path`, with every link resolved, lies strictly inside `root`.
bool provenInside(const QString &path, const QString &root);

} // namespace open_cache_files
} // namespace kestrova
