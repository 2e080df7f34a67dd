/*
 * Serves byte ranges of a NAS-held PDF from a partial local file that fills in fixed-size blocks.
 * open adopts a resumable slot through OpenCacheService or creates a fresh one. read makes sure
 * the blocks it covers are present by claiming missing ones in _inFlight and fetching them in runs
 * of "bytes=from-to" requests. startFill fetches the remaining blocks in the background. Each
 * stored block is written to document.pdf.part and marked in _blocks, and the sidecar map is saved
 * from time to time. Once every block is present the copy is promoted. close cancels the streams,
 * fails pending waiters and releases the slot.
 */
#include "features/open/pdf_block_cache.h"

#include "core/files/files_providers.h"
#include "features/open/open_cache_keys.h"
#include "features/open/open_cache_service.h"
#include "features/open/pdf_block_sidecar.h"
#include "platform/async/bounded_wait.h"
#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/error_type_name.h"
#include "platform/logging/ignore_failure.h"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include <unistd.h>

namespace kestrova {
namespace {

const QString pdfStreamComponent = QStringLiteral("pdf-stream");

void logPdfStream(const QString &message)
{
    bugReportLog(pdfStreamComponent, LogLevel::info, message);
}

qint64 blockCountFor(qint64 size)
{
    // Ceiling division. With a block size of 4, a 10-byte file needs (10+3)/4 = 3 blocks, and size
    // 0 needs none.
    return (size + PdfBlockCache::blockSize - 1) / PdfBlockCache::blockSize;
}

QCoro::Task<std::shared_ptr<ChunkStream>> sharedStream(QCoro::Task<ChunkStreamPtr> request)
{
    // Wraps the stream in a shared_ptr so a pending read and _streams can both hold it.
    co_return std::shared_ptr<ChunkStream>(co_await std::move(request));
}

// The stream travels with the read, so a read cut off by the time-out still
// has its stream when it ends.
QCoro::Task<std::optional<QByteArray>> nextChunkOf(std::shared_ptr<ChunkStream> stream)
{
    co_return co_await stream->next();
}

// The outcome of `work` when it comes within `limit`; PdfRangeTimedOut otherwise.
template <class T>
QCoro::Task<T> withinRangeTimeout(Clock &clock, QCoro::Task<T> work)
{
    // If the time limit passes first, PdfRangeTimedOut is thrown; otherwise get gives back the
    // shared result's value or rethrows its failure.
    auto result = share(std::move(work));
    auto waiting = completesWithin(clock, PdfBlockCache::rangeTimeout, result->completion());
    if (!co_await std::move(waiting))
        throw PdfRangeTimedOut();
    co_return result->get();
}

// A reader-driven run: its failure reaches the readers through its blocks.
QCoro::Task<> seenByItsReaders(QCoro::Task<> run)
{
    try {
        co_await std::move(run);
    } catch (const std::exception &) {
        // The failure is only logged here. _run has already stored it in its waiters, and read
        // rethrows it from there.
        ignoreFailure(pdfStreamComponent, QStringLiteral("a block fetch for a reader"));
    }
}

// Waits until any of the completions completes.
QCoro::Task<> anyOf(const std::vector<std::shared_ptr<Completion>> &completions)
{
    Completion first;
    for (const auto &completion : completions) {
        // If any completion is already done, this returns at once without connecting anything.
        if (completion->isDone())
            co_return;
        QObject::connect(completion.get(), &Completion::completed, &first, &Completion::complete);
    }
    co_await qCoro(&first, &Completion::completed);
}

} // namespace

PdfBlockCache::PdfBlockCache(OpenCacheService &service, Clock &clock, FileEntry entry, Download download,
                             std::optional<QString> nasId, QString slot, QByteArray blocks)
    : _service(service), _clock(clock), _entry(std::move(entry)), _download(std::move(download)),
      _nasId(std::move(nasId)), _slot(std::move(slot)), _marker(openCacheMarker(_entry)),
      _file(_slot + QStringLiteral("/document.pdf.part")), _blocks(std::move(blocks))
{
    // _present and _resumedBytes start from the resumed map, so the logs can tell bytes already on
    // disk apart from bytes fetched now.
    for (qint64 block = 0; block < _blocks.size(); ++block) {
        if (isPresent(block)) {
            ++_present;
            _resumedBytes += _bytesOf(block);
        }
    }
}

PdfBlockCache::~PdfBlockCache() = default;

QCoro::Task<std::unique_ptr<PdfBlockCache>> PdfBlockCache::open(OpenCacheService &service, Clock &clock,
                                                                FileEntry entry, Download download,
                                                                std::optional<QString> nasId)
{
    const qint64 count = blockCountFor(entry.sizeBytes);
    const QString marker = openCacheMarker(entry);
    std::optional<QByteArray> resumed;
    // holdPartial offers candidate slots. A candidate is accepted when its sidecar reads back with
    // this marker, size, block size and count, and its block map is kept in resumed.
    auto holding = service.holdPartial(entry, [&](const QString &candidate) {
        resumed = pdf_block_sidecar::read(candidate, marker, entry.sizeBytes, blockSize, count);
        return resumed.has_value();
    });
    const QString slot = co_await std::move(holding);
    std::unique_ptr<PdfBlockCache> cache;
    try {
        // With no resumed map, every block starts absent as a zero byte.
        cache.reset(new PdfBlockCache(service, clock, entry, std::move(download), std::move(nasId), slot,
                                      resumed.value_or(QByteArray(count, 0))));
        // Never truncated on opening: an adopted partial file keeps its blocks.
        if (!cache->_file.open(QIODevice::ReadWrite)
            || (!resumed && !cache->_file.resize(entry.sizeBytes)))
            throw std::runtime_error("the partial PDF could not be opened: " + cache->_file.errorString().toStdString());
        // Saving at once gives a fresh slot a sidecar that a later open can resume. A resumed file
        // that is already complete is promoted straight away.
        cache->_save();
        if (cache->_present == count)
            cache->_promote();
    } catch (...) {
        // Any failure releases the held slot before rethrowing, so the slot is not left held.
        service.releasePartial(slot);
        throw;
    }
    co_return cache;
}

qint64 PdfBlockCache::_bytesOf(qint64 block) const
{
    // The last block can be short: in a 10-byte file with a block size of 4, block 2 holds 2
    // bytes.
    return std::min(blockSize, _entry.sizeBytes - block * blockSize);
}

QCoro::Task<QByteArray> PdfBlockCache::read(qint64 offset, qint64 length)
{
    if (_closed)
        throw PdfBlockCacheClosed();
    // The end is clamped to the file size. Offset 8 with length 100 on a 10-byte file reads 2
    // bytes. A negative offset, a zero length or an offset at or past the end gives an empty
    // array.
    const qint64 end = std::min(offset + length, _entry.sizeBytes);
    if (offset < 0 || offset >= end)
        co_return QByteArray();
    QPointer self(this);
    std::exception_ptr failure;
    try {
        // The blocks run from the offset's block to end-1's block: offset 3 and end 9 with a block
        // size of 4 need blocks 0 to 2.
        auto ensuring = _ensure(offset / blockSize, (end - 1) / blockSize);
        co_await std::move(ensuring);
    } catch (const std::exception &error) {
        failure = std::current_exception();
        // Only the first failure is recorded and announced. A failure after the cache has closed
        // is just rethrown.
        if (self && !_closed && !_failure) {
            _failure = QString::fromUtf8(error.what());
            emit failureChanged();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // The cache may have closed or been destroyed during the await, so this is checked through the
    // QPointer before _file is touched.
    if (!self || _closed)
        throw PdfBlockCacheClosed();
    _file.seek(offset);
    co_return _file.read(end - offset);
}

QCoro::Task<> PdfBlockCache::_ensure(qint64 first, qint64 last)
{
    std::vector<std::shared_ptr<Waiter>> waiting;
    for (qint64 block = first; block <= last; ++block) {
        if (isPresent(block))
            continue;
        // A block that another run is already fetching is waited on instead of being fetched
        // again.
        if (const auto found = _inFlight.find(block); found != _inFlight.end()) {
            waiting.push_back(found->second);
            continue;
        }
        qint64 end = block + 1;
        // The new run extends over the following blocks while they are missing and unclaimed, up
        // to readerRunBlocks blocks.
        while (end < blockCount() && end - block < readerRunBlocks && _missingAndFree(end))
            ++end;
        Claims claims;
        _claim(block, end, claims);
        waiting.push_back(claims.front().second);
        // The run is detached. The reader waits on the claims' waiters, which is how a failure
        // reaches it.
        detach(seenByItsReaders(_run(block, end, true, std::move(claims))), this, pdfStreamComponent);
    }
    // Every waiter is awaited before any error is rethrown, so read fails only after all the runs
    // it needs have settled.
    for (const auto &waiter : waiting) {
        auto done = Completion::wait(waiter->done);
        co_await std::move(done);
    }
    for (const auto &waiter : waiting) {
        if (waiter->error)
            std::rethrow_exception(waiter->error);
    }
}

void PdfBlockCache::_claim(qint64 from, qint64 end, Claims &claims)
{
    // At most readerRunBlocks blocks are claimed from `from`; blocks in that span that are present
    // or already claimed are skipped.
    const qint64 until = std::min(end, from + readerRunBlocks);
    for (qint64 block = from; block < until; ++block) {
        if (!_missingAndFree(block))
            continue;
        auto waiter = std::make_shared<Waiter>();
        _inFlight.emplace(block, waiter);
        claims.emplace_back(block, std::move(waiter));
    }
}

QCoro::Task<> PdfBlockCache::_run(qint64 first, qint64 end, bool forReader, Claims claims)
{
    QPointer self(this);
    std::shared_ptr<ChunkStream> stream;
    std::exception_ptr failure;
    try {
        if (forReader) {
            // Only reader runs go through the rate limit of _readerSlot; background fill runs
            // start straight away.
            auto slotWait = _readerSlot();
            co_await std::move(slotWait);
        }
        const qint64 from = first * blockSize;
        // The range's last byte is inclusive and clamped: end block 3 of a 10-byte file with a
        // block size of 4, starting at block 2, asks for bytes=8-9 and expects 2 bytes.
        const qint64 to = std::min(end * blockSize, _entry.sizeBytes) - 1;
        const qint64 expected = to - from + 1;
        const QString range = QStringLiteral("bytes=%1-%2").arg(from).arg(to);
        auto responding = withinRangeTimeout(_clock, sharedStream(_download(_entry.id, range, _nasId)));
        stream = co_await std::move(responding);
        if (!self)
            throw PdfBlockCacheClosed();
        _streams.insert(stream);

        QByteArray buffer(blockSize, Qt::Uninitialized);
        qint64 block = first;
        qint64 fill = 0;
        qint64 received = 0;
        for (;;) {
            auto reading = withinRangeTimeout(_clock, nextChunkOf(stream));
            const std::optional<QByteArray> chunk = co_await std::move(reading);
            if (!self || _closed)
                throw PdfBlockCacheClosed();
            if (!chunk)
                break;
            _fetched += chunk->size();
            received += chunk->size();
            // More bytes than the range asked for, or fewer at the end of the stream (checked
            // after the loop), means the file on the NAS no longer matches.
            if (received > expected)
                throw PdfSourceChanged();
            // Chunks need not line up with blocks. With a block size of 4 and chunks of 3 then 5
            // bytes, the first block is filled by 3+1 bytes and the second by the next 4, each
            // stored as soon as it is full.
            for (qint64 taken = 0; taken < chunk->size();) {
                const qint64 wanted = _bytesOf(block) - fill;
                const qint64 step = std::min(wanted, qint64(chunk->size()) - taken);
                std::memcpy(buffer.data() + fill, chunk->constData() + taken, size_t(step));
                fill += step;
                taken += step;
                if (fill == _bytesOf(block)) {
                    _store(block, buffer, fill);
                    ++block;
                    fill = 0;
                    // Background runs claim ahead as they go, so a reader asking later waits on
                    // this run instead of fetching the same bytes.
                    if (!forReader)
                        _claim(block, end, claims);
                }
            }
        }
        if (received != expected)
            throw PdfSourceChanged();
    } catch (...) {
        failure = std::current_exception();
    }
    // If the cache was destroyed, nothing is touched: no claims, no stream, no sidecar.
    if (!self)
        co_return;
    _finishClaims(claims, failure);
    if (stream) {
        _streams.erase(stream);
        stream->cancel();
    }
    if (!_closed)
        _save();
    if (failure)
        std::rethrow_exception(failure);
}

void PdfBlockCache::_finishClaims(const Claims &claims, std::exception_ptr failure)
{
    for (const auto &[block, waiter] : claims) {
        if (!waiter->done->isDone()) {
            if (!failure)
                continue; // not reached by this run; it stays claimed until stored
            // On failure, every unfinished claim gets the error and completes, so its readers
            // rethrow it.
            waiter->error = failure;
            waiter->done->complete();
        }
        const auto found = _inFlight.find(block);
        // The entry is erased only if it still holds this run's waiter, so a newer claim for the
        // same block stays.
        if (found != _inFlight.end() && found->second == waiter)
            _inFlight.erase(found);
    }
}

void PdfBlockCache::_store(qint64 block, const QByteArray &buffer, qint64 length)
{
    if (_closed)
        return;
    // A block that is already present is not written again, but its waiter is still completed.
    if (!isPresent(block)) {
        _file.seek(block * blockSize);
        _file.write(buffer.constData(), length);
        _blocks[block] = 1;
        ++_present;
        // The sidecar is saved after every blocksPerSidecarSave new blocks, which bounds how much
        // a crash can lose from the map.
        if (++_unsaved >= blocksPerSidecarSave)
            _save();
    }
    if (const auto waiter = _inFlight.find(block); waiter != _inFlight.end())
        waiter->second->done->complete();
    // Storing the last missing block starts promotion.
    if (_present == blockCount())
        _promote();
}

QCoro::Task<> PdfBlockCache::_readerSlot()
{
    QPointer self(this);
    for (;;) {
        const Timestamp now = _clock.now();
        // A sliding window: starts older than readerWindow are dropped. While fewer than
        // readerStartsPerWindow remain, a start is recorded; otherwise the run sleeps until the
        // oldest start leaves the window and tries again.
        _readerStarts.removeIf([&](const Timestamp &start) { return now - start >= readerWindow; });
        if (_readerStarts.size() < readerStartsPerWindow) {
            _readerStarts.append(now);
            co_return;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(_readerStarts.first() + readerWindow - now);
        auto sleeping = _clock.sleep(wait);
        co_await std::move(sleeping);
        if (!self || _closed)
            throw PdfBlockCacheClosed();
    }
}

void PdfBlockCache::startFill()
{
    // Only one fill runs at a time, and _fillDone completes when it ends.
    if (_filling || _closed)
        return;
    _filling = true;
    Completion::completeAfter(_fill(), _fillDone);
}

QCoro::Task<> PdfBlockCache::_fill()
{
    QPointer self(this);
    int failures = 0;
    while (self && !_closed && _present < blockCount()) {
        qint64 first = 0;
        // Finds the first block that is missing and unclaimed. If there is none while blocks are
        // still missing, the fill waits for any in-flight claim to settle, then scans again.
        while (first < blockCount() && !_missingAndFree(first))
            ++first;
        if (first == blockCount()) {
            std::vector<std::shared_ptr<Completion>> pending;
            for (const auto &[block, waiter] : _inFlight)
                pending.push_back(waiter->done);
            auto waiting = anyOf(pending);
            co_await std::move(waiting);
            continue;
        }
        qint64 end = first + 1;
        while (end < blockCount() && end - first < fillRunBlocks && _missingAndFree(end))
            ++end;
        std::optional<QString> failedWith;
        Claims claims;
        _claim(first, end, claims);
        try {
            auto running = _run(first, end, false, std::move(claims));
            co_await std::move(running);
            failures = 0;
        } catch (const std::exception &error) {
            failedWith = errorTypeName(typeid(error));
        }
        // A success resets the failure count. After failuresBeforeGivingUp consecutive failures
        // the fill stops; otherwise it sleeps retryDelay times the count, so the third failure in
        // a row waits three delays.
        if (!failedWith || !self || _closed)
            continue;
        if (++failures >= failuresBeforeGivingUp) {
            logPdfStream(QStringLiteral("background loading stopped after %1 failed tries (%2)").arg(failures).arg(*failedWith));
            co_return;
        }
        auto pausing = _clock.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(retryDelay * failures));
        co_await std::move(pausing);
    }
}

void PdfBlockCache::_promote()
{
    // Promotion runs only once; close waits on the shared task.
    if (!_promotion)
        _promotion = share(_promoteOnce());
}

QCoro::Task<> PdfBlockCache::_promoteOnce()
{
    QPointer self(this);
    _save();
    try {
        auto promoting = _service.promotePartial(_entry, _slot);
        co_await std::move(promoting);
        logPdfStream(QStringLiteral("whole file is now on the phone and kept"));
    } catch (const std::exception &error) {
        // A failed promotion is only logged; _wholeKept completes either way.
        logPdfStream(QStringLiteral("could not keep the finished copy (%1)").arg(errorTypeName(typeid(error))));
    }
    if (self)
        _wholeKept->complete();
}

void PdfBlockCache::_save()
{
    _unsaved = 0;
    // The data is flushed and synced before the sidecar is written, so the map never marks blocks
    // the file may lack after a crash.
    if (_file.isOpen() && _file.flush())
        ::fsync(_file.handle());
    pdf_block_sidecar::write(_slot, _marker, _entry.sizeBytes, blockSize, _blocks);
}

QCoro::Task<> PdfBlockCache::close()
{
    if (_closed)
        co_return;
    QPointer self(this);
    // An ongoing promotion finishes before closing; if the cache closed or was destroyed
    // meanwhile, this returns.
    if (_promotion) {
        auto promoting = awaitShared(_promotion);
        co_await std::move(promoting);
        if (!self || _closed)
            co_return;
    }
    _closed = true;
    // The loop runs over a copy, because runs erase their streams from _streams when they end.
    const auto streams = _streams;
    for (const auto &stream : streams)
        stream->cancel();
    for (auto &[block, waiter] : _inFlight) {
        if (!waiter->done->isDone()) {
            waiter->error = std::make_exception_ptr(PdfBlockCacheClosed());
            waiter->done->complete();
        }
    }
    _inFlight.clear();
    // A complete file was already saved when it was promoted.
    if (_present < blockCount())
        _save();
    _file.close();
    _service.releasePartial(_slot);
    logPdfStream(QStringLiteral("closed after fetching ") + _share() + QStringLiteral("; whole file kept: ")
                 + (_present == blockCount() ? QStringLiteral("yes") : QStringLiteral("no")));
}

void PdfBlockCache::noteFirstPage()
{
    if (_firstPageNoted)
        return;
    _firstPageNoted = true;
    // Logged once, for the first page only.
    logPdfStream(QStringLiteral("first page drawn after fetching ") + _share());
}

QString PdfBlockCache::_share() const
{
    // A zero-size file reports 0% instead of dividing by zero; 250000 fetched of 1000000 bytes
    // reports 25.0%.
    const double percent = _entry.sizeBytes > 0 ? 100.0 * double(_fetched) / double(_entry.sizeBytes) : 0.0;
    return QStringLiteral("%1 of %2 bytes (%3%), %4 bytes were already on the phone")
        .arg(_fetched)
        .arg(_entry.sizeBytes)
        .arg(percent, 0, 'f', 1)
        .arg(_resumedBytes);
}

const Provider<PdfBlockCacheOpener> pdfBlockCacheOpenerProvider{"pdfBlockCacheOpener", [](Container &c) {
    OpenCacheService &service = c.read(openCacheServiceProvider);
    FilesRepository &files = c.read(filesRepositoryProvider);
    Clock &clock = c.read(clockProvider);
    // Each open builds a Download that forwards its range requests to FilesRepository::download,
    // using the service, repository and clock read from the container.
    return std::make_unique<PdfBlockCacheOpener>([&service, &files, &clock](FileEntry entry, std::optional<QString> nasId) {
        PdfBlockCache::Download download = [&files](QString fileId, QString range, std::optional<QString> onNas) {
            return files.download(std::move(fileId), std::move(range), std::move(onNas));
        };
        return PdfBlockCache::open(service, clock, std::move(entry), std::move(download), std::move(nasId));
    });
}};

} // namespace kestrova
