/*
 * File helpers on POSIX calls that turn every refusal into std::system_error, carrying an errno
 * and the path. Writes go through open, write, fsync and close, so the bytes are on disk before
 * the function returns.
 */
#include "core/bugreport/durable_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {
namespace {

// errno is read when fail is called. Callers that close first save it beforehand, because close
// may overwrite it.
[[noreturn]] void fail(const char *what, const QString &path, int error = errno)
{
    throw std::system_error(error, std::generic_category(), std::string(what) + " " + path.toStdString());
}

} // namespace

void writeDurableFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // Mode 0600 applies only when the file is created. O_TRUNC empties an existing file and keeps
    // its permissions.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot create", path);
    qsizetype written = 0;
    // The loop covers short writes and retries after EINTR. A write returning 0 counts as failure,
    // so the loop cannot spin forever.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            fail("cannot write", path, error);
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail("cannot flush", path, error);
    }
    if (::close(fd) != 0)
        fail("cannot close", path);
}

QByteArray readDurableFile(const QString &path)
{
    QFile file(path);
    // Every open failure is reported as ENOENT, whatever the real cause.
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read", path, ENOENT);
    return file.readAll();
}

void replaceFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail("cannot rename", from);
}

void renameDirectory(const QString &from, const QString &to)
{
    // POSIX rename may replace an empty existing directory, so an existing target is refused
    // first.
    if (QFileInfo::exists(to))
        fail("cannot move over", to, EEXIST);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail("cannot rename", from);
}

void createPrivateDirectory(const QString &path)
{
    // An existing directory returns at once and keeps its mode.
    if (QFileInfo(path).isDir())
        return;
    const QString parent = QFileInfo(path).absolutePath();
    // Parents are created first. The recursion stops at the root, whose absolute path equals
    // itself.
    if (parent != path)
        createPrivateDirectory(parent);
    // EEXIST is tolerated, so a directory created in the meantime is not an error.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        fail("cannot create", path);
}

} // namespace kestrova
