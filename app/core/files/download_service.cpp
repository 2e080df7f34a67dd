/*
 * Writes downloads and byte buffers into a local folder without replacing any existing file.
 * Content first goes to a hidden temporary file beside the target. Only when that file is complete
 * is it renamed to a cleaned, unique form of the wanted name. Failures throw std::runtime_error
 * naming the action, the path and the reason.
 */
#include "core/files/download_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace kestrova {
namespace {

[[noreturn]] void throwFileError(const QString &what, const QString &path, const QString &reason)
{
    throw std::runtime_error((what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason).toStdString());
}

// Renames the finished temporary file to a free name; never replaces a file.
QString claimUniqueName(QFile &finished, const QString &directory, const QString &fileName)
{
    // Each pass picks the first free name afresh; a rename that fails while the target is still
    // absent is a real error.
    for (;;) {
        const QString target = DownloadService::uniquePath(directory, fileName);
        // QFile::rename refuses to replace an existing file, so a name taken
        // meanwhile is only tried again.
        if (finished.rename(target))
            return target;
        if (!QFileInfo::exists(target))
            throwFileError(QStringLiteral("Cannot save"), target, finished.errorString());
    }
}

} // namespace

QString DownloadService::safeFileName(const QString &name)
{
    QString safe;
    for (const QChar c : name) {
        // Separators and control characters are dropped, so "a/b.txt" becomes "ab.txt".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            continue;
        safe += c;
    }
    safe = safe.trimmed();
    // Without separators only these two still name something else.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QStringLiteral("download");
    return safe;
}

QString DownloadService::uniquePath(const QString &directory, const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // With dot >= 1, a leading dot stays in the stem: ".profile" gets " (1)" at its end, while
    // "photo.jpg" becomes "photo (1).jpg", then "photo (2).jpg".
    const QString stem = dot >= 1 ? fileName.left(dot) : fileName;
    const QString extension = dot >= 1 ? fileName.mid(dot) : QString();
    QString candidate = directory + QLatin1Char('/') + fileName;
    // Numbers count up from 1 until no file holds the candidate name.
    for (int n = 1; QFileInfo(candidate).isFile(); ++n)
        candidate = directory + QLatin1Char('/') + stem + QStringLiteral(" (%1)").arg(n) + extension;
    return candidate;
}

QCoro::Task<QString> DownloadService::saveToDevice(FileEntry entry, QString directory, std::optional<QString> nasId)
{
    // A free hidden name beside the target, so that the final rename stays
    // on one file system.
    const QString temporaryName = uniquePath(directory, QStringLiteral(".download.part"));
    QFile partial(temporaryName);
    // NewOnly refuses a file that appeared after uniquePath chose the name.
    if (!partial.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throwFileError(QStringLiteral("Cannot write"), temporaryName, partial.errorString());

    std::exception_ptr failure;
    try {
        auto request = _download(entry.id, nasId);
        ChunkStreamPtr content = co_await std::move(request);
        while (std::optional<QByteArray> chunk = co_await content->next()) {
            // A short write counts as a failure, not as something to retry.
            if (partial.write(*chunk) != chunk->size())
                throwFileError(QStringLiteral("Cannot write"), temporaryName, partial.errorString());
        }
        if (!partial.flush())
            throwFileError(QStringLiteral("Cannot write"), temporaryName, partial.errorString());
        // The file is closed before it is renamed to its final name.
        partial.close();
        // A failed rename also lands in the catch below.
        co_return claimUniqueName(partial, directory, safeFileName(entry.name));
    } catch (...) {
        failure = std::current_exception();
    }
    // Any failure, from the request, the stream, a write or the rename, closes and deletes the
    // partial file before the same exception is thrown again.
    partial.close();
    partial.remove();
    std::rethrow_exception(failure);
}

QString DownloadService::saveBytes(const QByteArray &bytes, const QString &directory, const QString &fileName)
{
    // The synchronous counterpart of saveToDevice: it writes the whole buffer in one call, then
    // claims a name in the same way.
    QFile partial(uniquePath(directory, QStringLiteral(".download.part")));
    if (!partial.open(QIODevice::WriteOnly | QIODevice::NewOnly) || partial.write(bytes) != bytes.size() || !partial.flush()) {
        // The reason is read before remove(), which can replace the error string.
        const QString reason = partial.errorString();
        partial.remove();
        throwFileError(QStringLiteral("Cannot write"), partial.fileName(), reason);
    }
    partial.close();
    return claimUniqueName(partial, directory, safeFileName(fileName));
}

} // namespace kestrova
