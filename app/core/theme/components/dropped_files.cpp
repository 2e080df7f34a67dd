/*
 * Turns dropped URLs into path-and-size records. The same list goes to QML as maps with "path" and
 * "size" keys, in the order the URLs came.
 */
#include "core/theme/components/dropped_files.h"

#include <QFileInfo>
#include <QVariantMap>

namespace kestrova {

QList<DroppedFile> droppedFilesOf(const QList<QUrl> &urls)
{
    QList<DroppedFile> files;
    for (const QUrl &url : urls) {
        // Links that are not local files are skipped, so the result can be shorter than the input.
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // Only a regular file reports its size. A folder, or a path that no longer exists, records
        // 0.
        files.append({info.filePath(), info.isFile() ? info.size() : 0});
    }
    return files;
}

QVariantList DroppedFiles::describe(const QList<QUrl> &urls) const
{
    QVariantList described;
    for (const DroppedFile &file : droppedFilesOf(urls))
        described.append(QVariantMap{{QStringLiteral("path"), file.path}, {QStringLiteral("size"), file.size}});
    return described;
}

} // namespace kestrova
