/*
 * Wraps std::filesystem for the open cache. It lists a tree, checks types with symlink_status so
 * that links are never followed, sets modification times, sniffs a PDF header and tests whether a
 * path resolves inside a root.
 */
#include "features/open/open_cache_files.h"

#include "core/utils/delete_guard.h"

#include <QDir>
#include <QFile>

#include <filesystem>

namespace kestrova::open_cache_files {
namespace {

namespace fs = std::filesystem;

fs::path nativePath(const QString &path)
{
    return fs::path(path.toStdString());
}

QString pathText(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

Timestamp timestampOf(fs::file_time_type time)
{
    // The file clock is converted to system time and then truncated to the microseconds a
    // Timestamp holds.
    const auto system = std::chrono::file_clock::to_sys(time);
    return Timestamp::fromMicrosSinceEpoch(
        std::chrono::duration_cast<std::chrono::microseconds>(system.time_since_epoch()).count());
}

fs::file_type typeOf(const QString &path)
{
    std::error_code error;
    // The error code absorbs failures; a missing or unreadable path never reports directory or
    // regular.
    return fs::symlink_status(nativePath(path), error).type();
}

} // namespace

Tree list(const QString &root)
{
    Tree tree;
    if (typeOf(root) != fs::file_type::directory)
        return tree;
    // This iterator throws on failure, and by default it does not descend through linked
    // directories; links appear in neither list.
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(nativePath(root))) {
        const fs::file_type type = entry.symlink_status().type();
        if (type == fs::file_type::directory) {
            tree.directories.append(pathText(entry.path()));
        } else if (type == fs::file_type::regular) {
            tree.files.append({pathText(entry.path()), pathText(entry.path().parent_path()),
                               timestampOf(entry.last_write_time()), qint64(entry.file_size())});
        }
    }
    return tree;
}

bool isRegularFile(const QString &path)
{
    return typeOf(path) == fs::file_type::regular;
}

bool isDirectory(const QString &path)
{
    return typeOf(path) == fs::file_type::directory;
}

QStringList subdirectories(const QString &path)
{
    QStringList found;
    if (!isDirectory(path))
        return found;
    std::error_code error;
    // Failing to open the directory leaves the list empty, through the error code.
    for (const fs::directory_entry &entry : fs::directory_iterator(nativePath(path), error)) {
        if (entry.symlink_status().type() == fs::file_type::directory)
            found.append(pathText(entry.path()));
    }
    return found;
}

void setModified(const QString &path, Timestamp when)
{
    const auto system = std::chrono::sys_time<std::chrono::microseconds>(std::chrono::microseconds(when.microsSinceEpoch()));
    std::error_code error;
    fs::last_write_time(nativePath(path), std::chrono::file_clock::from_sys(system), error);
}

bool startsWithPdfHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than five bytes reads fewer bytes and fails the comparison.
    return file.read(5) == QByteArrayLiteral("%PDF-");
}

bool provenInside(const QString &path, const QString &root)
{
    const std::optional<QString> resolvedRoot = canonicalPathOrNull(root);
    const std::optional<QString> resolved = canonicalPathOrNull(path);
    if (!resolvedRoot || !resolved)
        return false;
    // The trailing slash stops a sibling such as "root-other" from matching, and it makes the root
    // itself fail, so only paths strictly below count.
    return resolved->startsWith(QDir(*resolvedRoot).path() + QLatin1Char('/'));
}

} // namespace kestrova::open_cache_files
