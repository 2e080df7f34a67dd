#pragma once

#include "core/api/file_entry.h"
#include "core/files/chunk_stream.h"
#include "features/open/open_cache_cancel.h"
#include "platform/async/shared_result.h"
#include "platform/state/provider.h"
#include "platform/time/clock.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kestrova {

struct OpenCacheSettings {
    Clock &clock;
    // The whole content of a NAS file.
    std::function<QCoro::Task<ChunkStreamPtr>(QString fileId, std::optional<QString> nasId)> download;
    // The cache root, asked at every call (the signed-in account can change).
    std::function<QCoro::Task<QString>()> cacheRoot;
    // The directory inside which the cache may delete.
    std::function<QCoro::Task<QString>()> deleteRoot;
};

// The signed-in account's copies of NAS PDFs on this computer, for installed
// applications to open. Each file version downloads once however many callers
// ask at a time, only PDFs are kept, and the disk use stays within a total
// size and an age by evicting the least recently used files.
//
// Layout under the root: <safe id>/<slot>/ with "document.pdf" and its
// ".version" marker once committed, "document.pdf.part" while downloading
// (or a partial file lent to a block-wise reader), "document.pdf.blocks".
class OpenCacheService : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    static constexpr qint64 maxTotalBytes = 1073741824;
    static constexpr qint64 maxFileBytes = 536870912;
    static constexpr std::chrono::seconds maxAge{604800};

    explicit OpenCacheService(OpenCacheSettings settings);

    // The path of a committed copy of the entry's current version. Throws
    // OpenTooLargeException, OpenCancelled (once this caller's cancel fired;
    // the last caller to cancel stops the download and hears of it after the
    // partial file is gone), NotAPdfException or the download's failure.
    QCoro::Task<QString> fetch(FileEntry entry, OpenCacheCancel cancel, std::optional<QString> nasId = {},
                               Progress onProgress = {});
    QCoro::Task<std::optional<QString>> keptCopy(FileEntry entry);
    QCoro::Task<> loadKept();

    // A slot for a partial file, kept from eviction until released: the first
    // existing one that `matches` accepts, else a new one.
    QCoro::Task<QString> holdPartial(FileEntry entry, std::function<bool(const QString &slot)> matches);
    void releasePartial(const QString &slot);
    // Commits the slot's finished partial file; throws NotAPdfException.
    QCoro::Task<QString> promotePartial(FileEntry entry, QString slot);

    // The cache keys of the committed copies.
    const QSet<QString> &kept() const { return _kept; }

signals:
    void keptChanged();

private:
    struct Download {
        OpenCacheCancel cancel;
        std::map<quint64, Progress> listeners;
        int joiners = 0;
        std::shared_ptr<SharedResult<QString>> done;
    };

    QCoro::Task<QString> _obtain(FileEntry entry, QString root, QString key, std::optional<QString> nasId,
                                 std::shared_ptr<Download> download);
    // Writes the download into the slot's partial file; the bytes received.
    QCoro::Task<> _receive(FileEntry entry, QString partPath, std::optional<QString> nasId,
                           std::shared_ptr<Download> download);
    QString _commit(const FileEntry &entry, const QString &slot, const QString &root);
    QString _newSlot(const QString &root, const FileEntry &entry) const;
    void _markUsed(const QString &path) const;
    void _sweep(const QString &root, const QString &deleteRoot);
    void _reindex(const QString &root);
    void _reindexIfMoved(const QString &root);
    void _publish();

    OpenCacheSettings _settings;
    QHash<QString, QString> _index; // cache key -> committed "document.pdf"
    std::optional<QString> _indexedRoot;
    std::map<QString, std::shared_ptr<Download>> _inFlight;
    QSet<QString> _held;
    QSet<QString> _kept;
    quint64 _nextListener = 0;
};

// The account's open cache: "open-cache" in the current namespace directory.
extern const Provider<OpenCacheService> openCacheServiceProvider;

} // namespace kestrova
