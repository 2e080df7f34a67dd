#pragma once

#include "core/api/file_entry.h"
#include "core/files/chunk_stream.h"
#include "platform/async/completion.h"
#include "platform/async/shared_result.h"
#include "platform/state/provider.h"
#include "platform/time/clock.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace kestrova {

class OpenCacheService;

// A range answer held more or fewer bytes than asked for: the NAS file
// changed, or the server ignored the range.
class PdfSourceChanged : public std::runtime_error {
public:
    PdfSourceChanged() : std::runtime_error("PdfSourceChanged") {}
};

// The cache was closed during the operation, or used after.
class PdfBlockCacheClosed : public std::runtime_error {
public:
    PdfBlockCacheClosed() : std::runtime_error("PdfBlockCacheClosed") {}
};

// A range answer, or its next chunk, did not come in time.
class PdfRangeTimedOut : public std::runtime_error {
public:
    PdfRangeTimedOut() : std::runtime_error("PdfRangeTimedOut") {}
};

// Lets a PDF viewer read a NAS PDF before all of it has arrived: 512 KiB
// blocks come with range requests when the renderer reads them (small ones,
// rate-limited) and from a background fill (large ones, retried), into a
// partial file of an open-cache slot whose sidecar remembers them, so that a
// later viewing of the same version resumes. Once every block is there the
// file becomes a kept copy of the open cache.
class PdfBlockCache : public QObject {
    Q_OBJECT
public:
    using Download = std::function<QCoro::Task<ChunkStreamPtr>(QString fileId, QString range, std::optional<QString> nasId)>;

    static constexpr qint64 blockSize = 524288;
    static constexpr qint64 readerRunBlocks = 4;
    static constexpr qint64 fillRunBlocks = 64;
    static constexpr qsizetype readerStartsPerWindow = 30;
    static constexpr std::chrono::seconds readerWindow{60};
    static constexpr std::chrono::seconds rangeTimeout{30};
    static constexpr std::chrono::seconds retryDelay{5};
    static constexpr int failuresBeforeGivingUp = 3;
    static constexpr qint64 blocksPerSidecarSave = 8;

    // Holds a slot of `service` (one left by an earlier viewing of the same
    // version when there is one). Throws OpenTooLargeException for a file
    // over the open cache's limit.
    static QCoro::Task<std::unique_ptr<PdfBlockCache>> open(OpenCacheService &service, Clock &clock, FileEntry entry,
                                                            Download download, std::optional<QString> nasId = {});
    ~PdfBlockCache() override;

    // The file's bytes from `offset`, at most `length` of them. Throws what
    // fetching them failed with (recorded in `failure`), PdfBlockCacheClosed.
    QCoro::Task<QByteArray> read(qint64 offset, qint64 length);
    // Fetches the rest in the background, once.
    void startFill();
    // Logs once how much had arrived when the viewer drew its first page.
    void noteFirstPage();
    QCoro::Task<> close();

    const FileEntry &entry() const { return _entry; }
    const QString &slot() const { return _slot; }
    qint64 resumedBytes() const { return _resumedBytes; }
    // The first failure of a read, for the viewer.
    const std::optional<QString> &failure() const { return _failure; }
    bool isPresent(qint64 block) const { return _blocks.at(block) != 0; }
    qint64 blockCount() const { return _blocks.size(); }
    // Complete once the promotion was tried, and once the fill ended.
    const std::shared_ptr<Completion> &wholeKept() const { return _wholeKept; }
    const std::shared_ptr<Completion> &fillDone() const { return _fillDone; }

signals:
    void failureChanged();

private:
    struct Waiter {
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        std::exception_ptr error;
    };
    using Claims = std::vector<std::pair<qint64, std::shared_ptr<Waiter>>>;

    PdfBlockCache(OpenCacheService &service, Clock &clock, FileEntry entry, Download download,
                  std::optional<QString> nasId, QString slot, QByteArray blocks);

    QCoro::Task<> _ensure(qint64 first, qint64 last);
    // Fetches blocks first to end - 1 with one range request; `claims` are the
    // blocks it answers for so far (a background run claims more as it goes).
    QCoro::Task<> _run(qint64 first, qint64 end, bool forReader, Claims claims);
    void _claim(qint64 from, qint64 end, Claims &claims);
    void _store(qint64 block, const QByteArray &buffer, qint64 length);
    QCoro::Task<> _readerSlot();
    QCoro::Task<> _fill();
    void _promote();
    QCoro::Task<> _promoteOnce();
    void _save();
    void _finishClaims(const Claims &claims, std::exception_ptr failure);
    bool _missingAndFree(qint64 block) const { return !isPresent(block) && !_inFlight.contains(block); }
    qint64 _bytesOf(qint64 block) const;
    QString _share() const;

    OpenCacheService &_service;
    Clock &_clock;
    FileEntry _entry;
    Download _download;
    std::optional<QString> _nasId;
    QString _slot;
    QString _marker;
    QFile _file;
    QByteArray _blocks;
    std::optional<QString> _failure;
    std::map<qint64, std::shared_ptr<Waiter>> _inFlight;
    std::set<std::shared_ptr<ChunkStream>> _streams;
    QList<Timestamp> _readerStarts;
    std::shared_ptr<Completion> _wholeKept = std::make_shared<Completion>();
    std::shared_ptr<Completion> _fillDone = std::make_shared<Completion>();
    qint64 _present = 0;
    qint64 _unsaved = 0;
    qint64 _fetched = 0;
    qint64 _resumedBytes = 0;
    bool _closed = false;
    bool _filling = false;
    bool _firstPageNoted = false;
    std::shared_ptr<SharedResult<void>> _promotion;
};

// Opens a block cache of a NAS file (of the NAS given, else the active one)
// in the account's open cache.
using PdfBlockCacheOpener =
    std::function<QCoro::Task<std::unique_ptr<PdfBlockCache>>(FileEntry entry, std::optional<QString> nasId)>;
extern const Provider<PdfBlockCacheOpener> pdfBlockCacheOpenerProvider;

} // namespace kestrova
