/*
 * Fetches NAS files into a per-account disk cache and hands back local paths, with concurrent
 * callers for one key sharing a single download. fetch joins or starts a Download. _obtain then
 * tries the in-memory index, sweeps, receives into a part file in a fresh slot, checks the PDF
 * header, and commits by renaming and writing a version file. The index maps key to document path
 * and is rebuilt from disk whenever the cache root changes; each change to its key set emits
 * keptChanged. holdPartial and releasePartial reserve slots that sweeps leave alone, and
 * promotePartial commits one of them.
 */
#include "features/open/open_cache_service.h"

#include "core/files/files_providers.h"
#include "core/identity/user_namespace.h"
#include "core/utils/delete_guard.h"
#include "features/open/open_cache_clearing.h"
#include "features/open/open_cache_errors.h"
#include "features/open/open_cache_files.h"
#include "features/open/open_cache_keys.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"

#include <QDir>
#include <QFile>
#include <QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include <unistd.h>

namespace kestrova {
namespace {

const QString documentName = QStringLiteral("document.pdf");
const QString partName = QStringLiteral("document.pdf.part");
const QString versionName = QStringLiteral("document.pdf.version");

// Shared by every instance, so two slots made in the same microsecond still get distinct names.
std::atomic<quint64> slotSequence{0};

QString inDirectory(const QString &directory, const QString &name)
{
    return directory + QLatin1Char('/') + name;
}

// A file the cache could not write where it meant to.
std::runtime_error cacheWriteFailure(const QString &what, const QString &path)
{
    return std::runtime_error(QStringLiteral("the open cache could not %1 %2").arg(what, path).toStdString());
}

// Removes a failed download's partial file and its slot if that is then empty.
void discardPartial(const QString &slot, const QString &deleteRoot)
{
    try {
        deleteInsideKestrovaRoot(inDirectory(slot, partName), deleteRoot);
        removeEmptyDirInsideRoot(slot, deleteRoot);
    } catch (const std::exception &) {
        ignoreFailure(QStringLiteral("open-cache"), QStringLiteral("removing a partial download"));
    }
}

// Waits until either completes.
QCoro::Task<> waitForEither(std::shared_ptr<Completion> first, std::shared_ptr<Completion> second)
{
    // Returning early avoids waiting for a signal that has already fired.
    if (first->isDone() || second->isDone())
        co_return;
    // This Completion lives in the coroutine frame, so its connections end when the wait ends.
    Completion either;
    QObject::connect(first.get(), &Completion::completed, &either, &Completion::complete);
    QObject::connect(second.get(), &Completion::completed, &either, &Completion::complete);
    co_await qCoro(&either, &Completion::completed);
}

} // namespace

OpenCacheService::OpenCacheService(OpenCacheSettings settings) : _settings(std::move(settings))
{
}

QCoro::Task<QString> OpenCacheService::fetch(FileEntry entry, OpenCacheCancel cancel, std::optional<QString> nasId,
                                             Progress onProgress)
{
    // Checked before anything is awaited; _receive checks again against the bytes that actually
    // arrive.
    if (entry.sizeBytes > maxFileBytes)
        throw OpenTooLargeException(maxFileBytes);
    QPointer self(this);
    const QString root = co_await _settings.cacheRoot();
    if (!self)
        throw OpenCancelled();
    const QString key = openCacheKey(entry);
    // The root is part of the flight key, so the same file fetched under two accounts runs as two
    // downloads.
    const QString flightKey = root + QLatin1Char('\n') + key;

    std::shared_ptr<Download> download = _inFlight[flightKey];
    if (!download) {
        download = std::make_shared<Download>();
        _inFlight[flightKey] = download;
        // share lets many callers await one result. The completion handler erases the entry only
        // while it still points at this download, because a later download may already use the
        // same key.
        download->done = share(_obtain(entry, root, key, nasId, download));
        const Download *started = download.get(); // not owned: the download holds this connection
        connect(download->done->completion().get(), &Completion::completed, this, [this, flightKey, started] {
            const auto found = _inFlight.find(flightKey);
            if (found != _inFlight.end() && found->second.get() == started)
                _inFlight.erase(found);
        });
    }
    // Each joiner gets its own listener id, so it removes just its own callback when it stops
    // waiting.
    const quint64 listener = ++_nextListener;
    if (onProgress)
        download->listeners.emplace(listener, std::move(onProgress));
    ++download->joiners;

    auto waiting = waitForEither(download->done->completion(), cancel.completion());
    co_await std::move(waiting);

    download->listeners.erase(listener);
    --download->joiners;
    // This caller's cancel fired first. Only the last joiner to leave cancels the shared download,
    // and it waits for the download to end, so the partial file is discarded before OpenCancelled
    // reaches the caller; other joiners leave it running.
    if (!download->done->isDone()) {
        if (download->joiners == 0) {
            download->cancel.cancel();
            auto ending = Completion::wait(download->done->completion());
            co_await std::move(ending);
        }
        throw OpenCancelled();
    }
    // get gives the path, or rethrows the download's exception to every joiner.
    co_return download->done->get();
}

QCoro::Task<QString> OpenCacheService::_obtain(FileEntry entry, QString root, QString key,
                                               std::optional<QString> nasId, std::shared_ptr<Download> download)
{
    QPointer self(this);
    const QString deleteRoot = co_await _settings.deleteRoot();
    if (!self)
        throw OpenCancelled();
    // The index is rebuilt when the account's cache root differs from the one it was built for.
    _reindexIfMoved(root);
    if (const auto hit = _index.constFind(key); hit != _index.cend()) {
        // A live hit is touched so that sweeps treat it as recently used; a hit whose file has
        // gone is dropped and republished, and the file is downloaded again.
        if (open_cache_files::isRegularFile(*hit)) {
            _markUsed(*hit);
            co_return *hit;
        }
        _index.remove(key);
        _publish();
    }
    // Sweeping before a new download frees room under the size limit first.
    _sweep(root, deleteRoot);

    const QString slot = _newSlot(root, entry);
    // Every failure, including cancellation and a body that is not a PDF, removes the part file,
    // and the slot if it is then empty, before the same exception travels on.
    std::exception_ptr failure;
    try {
        auto receiving = _receive(entry, inDirectory(slot, partName), nasId, download);
        co_await std::move(receiving);
        if (!self)
            throw OpenCancelled();
        if (!open_cache_files::startsWithPdfHeader(inDirectory(slot, partName)))
            throw NotAPdfException();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        discardPartial(slot, deleteRoot);
        std::rethrow_exception(failure);
    }
    co_return _commit(entry, slot, root);
}

QCoro::Task<> OpenCacheService::_receive(FileEntry entry, QString partPath, std::optional<QString> nasId,
                                         std::shared_ptr<Download> download)
{
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw cacheWriteFailure(QStringLiteral("write"), partPath);
    QPointer self(this);
    auto request = _settings.download(entry.id, nasId);
    ChunkStreamPtr stream = co_await std::move(request);
    // The cancel may have fired while the request was pending; the stream is cancelled so that it
    // does not keep running.
    if (!self || download->cancel.fired()) {
        stream->cancel();
        throw OpenCancelled();
    }
    // Cancelling ends the chunk being waited for.
    QObject stopOnCancel;
    ChunkStream *reading = stream.get();
    // The connection is tied to stopOnCancel, which is destroyed before the stream when _receive
    // returns or throws, so the lambda never reaches a dead stream.
    connect(download->cancel.completion().get(), &Completion::completed, &stopOnCancel, [reading] { reading->cancel(); });

    qint64 received = 0;
    for (;;) {
        std::optional<QByteArray> chunk;
        std::exception_ptr failure;
        try {
            auto next = stream->next();
            chunk = co_await std::move(next);
        } catch (...) {
            failure = std::current_exception();
        }
        // Cancellation is checked before a stream error, so a read ended by the cancel reports
        // OpenCancelled rather than the stream's own error.
        if (!self || download->cancel.fired())
            throw OpenCancelled();
        if (failure)
            std::rethrow_exception(failure);
        // An empty optional marks the end of the stream.
        if (!chunk)
            break;
        received += chunk->size();
        // The limit is counted on the bytes received, so a NAS that reports a small size still
        // cannot exceed maxFileBytes.
        if (received > maxFileBytes) {
            stream->cancel();
            throw OpenTooLargeException(maxFileBytes);
        }
        // A short write or a failed flush, such as on a full disk, cancels the stream before the
        // error is thrown.
        if (part.write(*chunk) != chunk->size() || !part.flush()) {
            stream->cancel();
            throw cacheWriteFailure(QStringLiteral("write"), partPath);
        }
        // The listeners are copied first, so the loop is unaffected if a callback changes the map.
        const auto listeners = download->listeners;
        for (const auto &[id, listener] : listeners)
            listener(received, entry.sizeBytes);
    }
    part.close();
}

QString OpenCacheService::_commit(const FileEntry &entry, const QString &slot, const QString &root)
{
    const QString part = inDirectory(slot, partName);
    const QString document = inDirectory(slot, documentName);
    // Nothing is renamed into place that could lie outside the cache.
    if (!open_cache_files::isRegularFile(part) || !open_cache_files::provenInside(part, root))
        throw cacheWriteFailure(QStringLiteral("keep"), part);
    // QFile::rename does not overwrite, so a slot that already holds a document fails here.
    if (!QFile::rename(part, document))
        throw cacheWriteFailure(QStringLiteral("rename"), part);
    QFile version(inDirectory(slot, versionName));
    // The version file is written after the rename and synced to disk. _reindex accepts a slot
    // only when both files exist, so a stop between the two leaves a slot that the index ignores.
    if (!version.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || version.write(openCacheMarker(entry).toUtf8()) < 0 || !version.flush() || ::fsync(version.handle()) != 0)
        throw cacheWriteFailure(QStringLiteral("write"), version.fileName());
    // _reindex later rebuilds the same key from the directory name and the marker stored in the
    // version file.
    _index.insert(openCacheKey(entry), document);
    _publish();
    return document;
}

QString OpenCacheService::_newSlot(const QString &root, const FileEntry &entry) const
{
    const QString fileDirectory = inDirectory(root, openCacheSafeId(entry.id));
    // The slot name is the clock's microseconds, a dash and the sequence number, for example
    // "5000-3".
    const QString slot = inDirectory(fileDirectory, QStringLiteral("%1-%2")
                                                        .arg(_settings.clock.now().microsSinceEpoch())
                                                        .arg(++slotSequence));
    // provenInside checks after creation that the slot resolves under the root, even if a part of
    // the path was a link.
    if (!QDir().mkpath(slot) || !open_cache_files::provenInside(slot, root))
        throw cacheWriteFailure(QStringLiteral("create"), slot);
    return slot;
}

void OpenCacheService::_markUsed(const QString &path) const
{
    const Timestamp now = _settings.clock.now();
    open_cache_files::setModified(path, now);
    // The document and its version file are both touched, so the sweep sees both as fresh.
    open_cache_files::setModified(path + QStringLiteral(".version"), now);
}

void OpenCacheService::_sweep(const QString &root, const QString &deleteRoot)
{
    if (!open_cache_files::isDirectory(root))
        return;
    // Files go oldest first until the oldest one left is newer than the cutoff and the total is
    // within maxTotalBytes. With a total of 120 over a limit of 100, an oldest file of 30 bytes
    // goes even when it is fresh; the total becomes 90 and the loop stops at the next fresh file.
    const Timestamp cutoff = _settings.clock.now() - maxAge;
    open_cache_files::Tree tree = open_cache_files::list(root);
    std::sort(tree.files.begin(), tree.files.end(),
              [](const auto &a, const auto &b) { return a.modified < b.modified; });
    qint64 total = 0;
    for (const auto &file : tree.files)
        total += file.size;
    for (const auto &file : tree.files) {
        if (file.modified >= cutoff && total <= maxTotalBytes)
            break;
        // Files in held slots are kept but stay counted in the total, so other files may go in
        // their place.
        if (_held.contains(file.directory))
            continue;
        try {
            deleteInsideKestrovaRoot(file.path, deleteRoot);
        } catch (const std::filesystem::filesystem_error &) {
            continue; // another application may hold it open; a later sweep takes it
        }
        total -= file.size;
    }
    // Deepest paths come first, so inner folders are emptied away before their parents are tried.
    std::sort(tree.directories.begin(), tree.directories.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &directory : tree.directories) {
        // A held slot may still be empty: its reader has yet to write.
        if (_held.contains(directory))
            continue;
        try {
            removeEmptyDirInsideRoot(directory, deleteRoot);
        } catch (const std::filesystem::filesystem_error &) {
            ignoreFailure(QStringLiteral("open-cache"), QStringLiteral("removing an empty cache folder"));
        }
    }
    // The index is rebuilt from disk, so keys whose documents were swept disappear.
    _reindex(root);
}

void OpenCacheService::_reindex(const QString &root)
{
    QHash<QString, QString> index;
    for (const QString &fileDirectory : open_cache_files::subdirectories(root)) {
        for (const QString &slot : open_cache_files::subdirectories(fileDirectory)) {
            const QString document = inDirectory(slot, documentName);
            QFile version(inDirectory(slot, versionName));
            // Slots missing either file are skipped, such as one holding only a part file or a
            // held slot.
            if (!open_cache_files::isRegularFile(document) || !open_cache_files::isRegularFile(version.fileName())
                || !version.open(QIODevice::ReadOnly))
                continue;
            const QString marker = QString::fromUtf8(version.readAll());
            // The directory name is already the safe id, so this gives the same key as
            // openCacheKey.
            index.insert(QDir(fileDirectory).dirName() + QLatin1Char('/') + marker, document);
        }
    }
    _index = std::move(index);
    _indexedRoot = root;
    _publish();
}

void OpenCacheService::_reindexIfMoved(const QString &root)
{
    if (_indexedRoot != root)
        _reindex(root);
}

void OpenCacheService::_publish()
{
    QSet<QString> kept(_index.keyBegin(), _index.keyEnd());
    // keptChanged fires only when the set of keys actually changes.
    if (kept == _kept)
        return;
    _kept = std::move(kept);
    emit keptChanged();
}

QCoro::Task<std::optional<QString>> OpenCacheService::keptCopy(FileEntry entry)
{
    QPointer self(this);
    const QString root = co_await _settings.cacheRoot();
    if (!self)
        co_return std::nullopt;
    _reindexIfMoved(root);
    const auto hit = _index.constFind(openCacheKey(entry));
    // Unlike _obtain, a hit whose file has gone is reported as missing but left in the index.
    if (hit == _index.cend() || !open_cache_files::isRegularFile(*hit))
        co_return std::nullopt;
    co_return *hit;
}

QCoro::Task<> OpenCacheService::loadKept()
{
    QPointer self(this);
    const QString root = co_await _settings.cacheRoot();
    if (self)
        _reindex(root);
}

QCoro::Task<QString> OpenCacheService::holdPartial(FileEntry entry, std::function<bool(const QString &slot)> matches)
{
    if (entry.sizeBytes > maxFileBytes)
        throw OpenTooLargeException(maxFileBytes);
    QPointer self(this);
    const QString root = co_await _settings.cacheRoot();
    const QString deleteRoot = co_await _settings.deleteRoot();
    if (!self)
        throw OpenCancelled();
    // The sweep runs before candidates are listed, so a slot it emptied and removed is never
    // offered.
    _sweep(root, deleteRoot);
    QString slot;
    for (const QString &candidate : open_cache_files::subdirectories(inDirectory(root, openCacheSafeId(entry.id)))) {
        // The first slot of this file that is not held and that `matches` accepts is reused;
        // otherwise a fresh slot is made.
        if (!_held.contains(candidate) && matches(candidate)) {
            slot = candidate;
            break;
        }
    }
    if (slot.isEmpty())
        slot = _newSlot(root, entry);
    // A held slot is skipped by every sweep, for its files and its folder alike, until
    // releasePartial.
    _held.insert(slot);
    co_return slot;
}

void OpenCacheService::releasePartial(const QString &slot)
{
    _held.remove(slot);
}

QCoro::Task<QString> OpenCacheService::promotePartial(FileEntry entry, QString slot)
{
    QPointer self(this);
    const QString root = co_await _settings.cacheRoot();
    if (!self)
        throw OpenCancelled();
    // The part file must start with the PDF header; _commit then applies the same checks and
    // rename as a download.
    if (!open_cache_files::startsWithPdfHeader(inDirectory(slot, partName)))
        throw NotAPdfException();
    co_return _commit(entry, slot, root);
}

const Provider<OpenCacheService> openCacheServiceProvider{"openCacheService", [](Container &c) {
    FilesRepository &files = c.read(filesRepositoryProvider);
    UserNamespace &userNamespace = c.read(userNamespaceProvider);
    OpenCacheSettings settings{c.read(clockProvider)};
    settings.download = [&files](QString fileId, std::optional<QString> nasId) {
        return files.download(std::move(fileId), std::nullopt, std::move(nasId));
    };
    settings.cacheRoot = [&userNamespace]() -> QCoro::Task<QString> {
        const QString accountDirectory = co_await userNamespace.currentAppSupportRoot();
        // The cache lies in the current account's directory, while deletions are bounded by the
        // application-support directory above every account.
        co_return accountDirectory + QLatin1Char('/') + OpenCacheClearing::directoryName;
    };
    settings.deleteRoot = [&userNamespace]() -> QCoro::Task<QString> {
        co_return userNamespace.applicationSupportDirectory();
    };
    auto service = std::make_unique<OpenCacheService>(std::move(settings));
    OpenCacheService *made = service.get();
    // The kept marks follow the disk: read now, and again after every clear.
    QObject::connect(&c.read(openCacheClearingProvider), &OpenCacheClearing::cleared, made,
                     [made] { detach(made->loadKept(), made, QStringLiteral("open-cache")); });
    // The first index load runs detached; fetch and keptCopy do not wait for it, but each
    // reindexes on its own when the root differs.
    detach(made->loadKept(), made, QStringLiteral("open-cache"));
    return service;
}};

} // namespace kestrova
