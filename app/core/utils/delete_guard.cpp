/*
 * Deletes one regular file, or removes one empty directory, only when it lies inside a root
 * folder, and throws OutsideKestrovaRootError otherwise. The root must not be a link and is
 * resolved first. The target is classified without following links, its parent is resolved with
 * realpath, and the joined path must start with the resolved root. The removal goes through a
 * descriptor for the parent, opened from the root one segment at a time with links refused, and
 * the entry is checked again there. Missing targets return quietly; system-call failures become
 * std::filesystem::filesystem_error.
 */
#include "core/utils/delete_guard.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace kestrova {
namespace {

// Reasons handed to OutsideKestrovaRootError to say why a path was refused.
const QString rootIsLink = QStringLiteral(
    "the Kestrova root is itself a symlink, so containment would be proven against wherever it points");
const QString rootUnresolved = QStringLiteral("the Kestrova root does not resolve, so containment cannot be proven");
const QString targetIsLink = QStringLiteral("it is a symlink, which may point anywhere outside the root");
const QString notRegularFile =
    QStringLiteral("it is not a regular file; directories are never removed recursively");
const QString notDirectory = QStringLiteral("it is not a directory");
const QString parentUnresolved =
    QStringLiteral("its parent directory does not resolve, so containment cannot be proven");

QString outsideReason(const QString &realPath)
{
    return QStringLiteral("it resolves to \"%1\", which is outside the Kestrova folder").arg(realPath);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Wraps an errno value as a filesystem_error in the generic category, carrying the path in its
// native encoding.
[[noreturn]] void throwFileSystemError(const char *what, const QString &path, int error)
{
    throw std::filesystem::filesystem_error(what, std::filesystem::path(native(path).toStdString()),
                                            std::error_code(error, std::generic_category()));
}

// A relative path is joined to the process's current directory; "." and ".." segments stay as they
// are here.
QString absolute(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

// A trailing "/" would make lstat follow a link in the last segment.
QString withoutTrailingSeparators(QString path)
{
    // Stops at one character, so "/" and "///" both become "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The absolute form of a path as the guard examines it.
QString absoluteEntry(const QString &path)
{
    return withoutTrailingSeparators(absolute(path));
}

enum class DiskEntryType { missing, link, file, directory, other };

DiskEntryType classify(const struct stat &info)
{
    if (S_ISLNK(info.st_mode))
        return DiskEntryType::link;
    if (S_ISREG(info.st_mode))
        return DiskEntryType::file;
    if (S_ISDIR(info.st_mode))
        return DiskEntryType::directory;
    return DiskEntryType::other;
}

// ENOENT, or ENOTDIR when an earlier segment is not a directory, both mean there is nothing there.
// Any other lstat error throws.
DiskEntryType typeWithoutFollowing(const QString &path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) == 0)
        return classify(info);
    if (errno == ENOENT || errno == ENOTDIR)
        return DiskEntryType::missing;
    throwFileSystemError("cannot look up", path, errno);
}

// The root with its links resolved; the root may not be a link itself, or
// containment would be proven against wherever it points.
QString resolveRoot(const QString &path, const QString &root)
{
    // The lstat tests only the root's last segment. If lstat itself fails, realpath below decides
    // whether the root resolves.
    const QString absoluteRoot = absoluteEntry(root);
    struct stat info {};
    if (::lstat(native(absoluteRoot).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        throw OutsideKestrovaRootError(path, root, rootIsLink);
    const auto resolved = canonicalPathOrNull(absoluteRoot);
    if (!resolved)
        throw OutsideKestrovaRootError(path, root, rootUnresolved);
    return *resolved;
}

// The target's path with its parent's links resolved; the target itself is
// never resolved, so a link there is never followed.
QString realPathOf(const QString &path, const QString &resolvedRoot)
{
    // Example: "/k/sub/../a.txt" splits into the parent "/k/sub/.." and the tail "a.txt". The
    // parent resolves to "/k", giving "/k/a.txt". A path directly under "/" has its cut at 0, so
    // its parent is "/".
    const QString target = absoluteEntry(path);
    if (target == QLatin1String("/"))
        return target;
    const qsizetype cut = target.lastIndexOf(QLatin1Char('/'));
    const QString parent = cut == 0 ? QStringLiteral("/") : target.left(cut);
    const QString tail = target.mid(cut + 1);
    const auto resolvedParent = canonicalPathOrNull(parent);
    if (!resolvedParent)
        throw OutsideKestrovaRootError(path, resolvedRoot, parentUnresolved);
    // Avoids a doubled separator when the parent resolves to "/".
    const QString joined =
        (*resolvedParent == QLatin1String("/") ? QString() : *resolvedParent) + QLatin1Char('/') + tail;
    if (tail == QLatin1String(".") || tail == QLatin1String("..")) {
        // Not names of their own: resolve them so that the containment test
        // sees the directory they stand for.
        const auto resolved = canonicalPathOrNull(joined);
        if (!resolved)
            throw OutsideKestrovaRootError(path, resolvedRoot, parentUnresolved);
        return *resolved;
    }
    return joined;
}

// The prefix ends in a separator, so with root "/k" the path "/k2/x" is outside while "/k/x" is
// inside.
bool isInside(const QString &realPath, const QString &root)
{
    if (realPath == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return realPath.startsWith(prefix);
}

QString requireInside(const QString &path, const QString &resolvedRoot)
{
    const QString realPath = realPathOf(path, resolvedRoot);
    if (!isInside(realPath, resolvedRoot))
        throw OutsideKestrovaRootError(path, resolvedRoot, outsideReason(realPath));
    return realPath;
}

// Owns one descriptor and closes it on destruction. A move leaves -1 in the source, and move
// assignment swaps, so the old descriptor closes when the moved-from object dies.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        std::swap(_fd, other._fd);
        return *this;
    }
    ~FileDescriptor()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    int get() const { return _fd; }

private:
    int _fd;
};

// O_NOFOLLOW makes an open fail on a link in the last segment, and O_DIRECTORY makes it fail on
// anything other than a directory.
constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens `directory` by walking down from `root` one segment at a time without
// following any link, so a link swapped in after the containment test makes
// the walk fail instead of leading somewhere else.
FileDescriptor openDirectoryBeneath(const QString &root, const QString &directory)
{
    // A directory not under the root is opened by its path in one step, without the segment walk.
    if (!isInside(directory, root)) {
        FileDescriptor fd(::open(native(directory).constData(), directoryFlags));
        if (fd.get() < 0)
            throwFileSystemError("cannot open", directory, errno);
        return fd;
    }
    FileDescriptor fd(::open(native(root).constData(), directoryFlags));
    if (fd.get() < 0)
        throwFileSystemError("cannot open", root, errno);
    // Example: root "/k" and directory "/k/a/b" leave "/a/b", walked as "a" then "b". The
    // directory equal to the root leaves no segments and returns the root's own descriptor.
    const auto segments = directory.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        FileDescriptor next(::openat(fd.get(), native(segment).constData(), directoryFlags));
        if (next.get() < 0)
            throwFileSystemError("cannot open", directory, errno);
        fd = std::move(next);
    }
    return fd;
}

struct Split {
    QString parent;
    QString name;
};

// Example: "/k/a.txt" gives "/k" and "a.txt"; "/a" gives "/" and "a".
Split splitLast(const QString &realPath)
{
    const qsizetype cut = realPath.lastIndexOf(QLatin1Char('/'));
    return {cut == 0 ? QStringLiteral("/") : realPath.left(cut), realPath.mid(cut + 1)};
}

} // namespace

// The root is resolved before the target is looked at, so a bad root throws even when the target
// is missing. Links and non-files are refused before containment is tested.
void deleteInsideKestrovaRoot(const QString &path, const QString &root)
{
    const QString resolvedRoot = resolveRoot(path, root);
    const DiskEntryType type = typeWithoutFollowing(absoluteEntry(path));
    if (type == DiskEntryType::missing)
        return;
    if (type == DiskEntryType::link)
        throw OutsideKestrovaRootError(path, resolvedRoot, targetIsLink);
    if (type != DiskEntryType::file)
        throw OutsideKestrovaRootError(path, resolvedRoot, notRegularFile);
    const QString realPath = requireInside(path, resolvedRoot);

    const Split split = splitLast(realPath);
    const FileDescriptor parent = openDirectoryBeneath(resolvedRoot, split.parent);
    const QByteArray name = native(split.name);
    // The entry may have been replaced since it was looked up: check again
    // where the removal happens.
    struct stat info {};
    // Looked up relative to the parent descriptor without following a link. Unlike the first
    // look-up, an entry that has vanished by now throws instead of returning.
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        throwFileSystemError("cannot delete", realPath, errno);
    if (classify(info) == DiskEntryType::link)
        throw OutsideKestrovaRootError(path, resolvedRoot, targetIsLink);
    if (classify(info) != DiskEntryType::file)
        throw OutsideKestrovaRootError(path, resolvedRoot, notRegularFile);
    // With no flags, unlinkat removes a non-directory entry in that parent.
    if (::unlinkat(parent.get(), name.constData(), 0) != 0)
        throwFileSystemError("cannot delete", realPath, errno);
}

// Removes a directory only when it is empty and inside the root. A link at the target is
// classified as a link, not a directory, and is refused.
void removeEmptyDirInsideRoot(const QString &directory, const QString &root)
{
    const QString resolvedRoot = resolveRoot(directory, root);
    const DiskEntryType type = typeWithoutFollowing(absoluteEntry(directory));
    if (type == DiskEntryType::missing)
        return;
    if (type != DiskEntryType::directory)
        throw OutsideKestrovaRootError(directory, resolvedRoot, notDirectory);
    const QString realPath = requireInside(directory, resolvedRoot);
    // The root itself is never removed.
    if (realPath == resolvedRoot)
        return;

    const Split split = splitLast(realPath);
    const FileDescriptor parent = openDirectoryBeneath(resolvedRoot, split.parent);
    // rmdir removes only an empty directory and never follows a link, so the
    // emptiness test and the removal are one step.
    if (::unlinkat(parent.get(), native(split.name).constData(), AT_REMOVEDIR) == 0)
        return;
    // POSIX allows either error for a directory that is not empty; such a directory is left in
    // place without error.
    if (errno == ENOTEMPTY || errno == EEXIST)
        return;
    // The entry was replaced by a non-directory after the first check.
    if (errno == ENOTDIR)
        throw OutsideKestrovaRootError(directory, resolvedRoot, notDirectory);
    throwFileSystemError("cannot remove", realPath, errno);
}

// realpath with a null buffer allocates the result, which is freed after decoding. Any failure,
// including a missing path, gives nullopt.
std::optional<QString> canonicalPathOrNull(const QString &path)
{
    char *resolved = ::realpath(native(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

// Accepts both separators and skips trailing ones, so "a/b/" gives "b". A path made only of
// separators, or empty, is returned unchanged.
QString basenameOfPath(const QString &path)
{
    const auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    qsizetype end = path.size();
    while (end > 0 && isSeparator(path.at(end - 1)))
        --end;
    if (end == 0)
        return path;
    qsizetype start = end;
    while (start > 0 && !isSeparator(path.at(start - 1)))
        --start;
    return path.mid(start, end - start);
}

} // namespace kestrova
