#pragma once

#include "core/api/file_entry.h"
#include "core/files/chunk_stream.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace kestrova {

// Writes NAS files into folders of this computer without replacing anything
// there: the content goes to a hidden temporary file beside the target and
// takes its final, unique name only once complete, so a failed download
// leaves nothing behind.
class DownloadService {
public:
    using Download = std::function<QCoro::Task<ChunkStreamPtr>(QString fileId, std::optional<QString> nasId)>;

    explicit DownloadService(Download download) : _download(std::move(download)) {}

    // The path written. Throws the download's failure or std::runtime_error
    // for a file-system failure.
    QCoro::Task<QString> saveToDevice(FileEntry entry, QString directory, std::optional<QString> nasId = {});

    // Writes bytes under a unique name in `directory`; gives the path.
    static QString saveBytes(const QByteArray &bytes, const QString &directory, const QString &fileName);

    // A name that stays one file in the folder: separators, control
    // characters and NUL removed; "download" for what is then empty, "." or "..".
    static QString safeFileName(const QString &name);
    // The name itself, or "stem (n).ext" with the first n that is free.
    static QString uniquePath(const QString &directory, const QString &fileName);

private:
    Download _download;
};

} // namespace kestrova
