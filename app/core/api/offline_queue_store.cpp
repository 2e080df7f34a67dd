/*
 * Keeps the offline queue's document in memory and writes it to a JSON state file in the
 * application-support directory through a JsonStateFileWriter, which asks for the current document
 * each time it writes. The constructor reads the file at once and then starts taking in the file
 * from the signed-in user's directory; restored() waits for that step. forgetAll empties the
 * document and makes sure the disk matches. It also counts its calls, so that a legacy file found
 * after a wipe is not taken in.
 */
#include "core/api/offline_queue_store.h"

#include "core/identity/user_namespace.h"
#include "core/utils/delete_guard.h"
#include "platform/async/completion.h"
#include "platform/files/json_state_file_writer.h"
#include "platform/logging/ignore_failure.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace kestrova {
namespace {

const QString logComponent = QStringLiteral("offline_queue");

} // namespace

const Provider<OfflineQueueStore> offlineQueueStoreProvider{"offlineQueueStore", [](Container &c) {
    return std::make_unique<OfflineQueueStore>(c.read(userNamespaceProvider));
}};

OfflineQueueStore::OfflineQueueStore(UserNamespace &userNamespace)
    : _namespace(userNamespace), _restored(std::make_shared<Completion>())
{
    // The file is read synchronously, so the document is ready as soon as the store exists, before
    // the legacy file is taken in.
    const JsonStateFile file(QDir(_namespace.applicationSupportDirectory()).filePath(fileName));
    _document = OfflineQueueDocument::fromJson(file.read());
    // The writer pulls the document through this callback whenever it writes, so it stores the
    // latest state rather than a copy made now.
    _writer = std::make_unique<JsonStateFileWriter>(file, [this] { return _document.toJson(); }, logComponent);
    Completion::completeAfter(adoptLegacyFile(), _restored);
}

OfflineQueueStore::~OfflineQueueStore() = default;

void OfflineQueueStore::markChanged()
{
    _writer->markChanged();
}

QCoro::Task<> OfflineQueueStore::restored()
{
    auto done = _restored;
    co_await Completion::wait(done);
}

QCoro::Task<> OfflineQueueStore::saved()
{
    co_await _writer->flushed();
}

QCoro::Task<> OfflineQueueStore::adoptLegacyFile()
{
    // The store may be destroyed while this coroutine waits; `self` turns null then, and each
    // later step checks it and stops.
    QPointer self(this);
    // Noting the forget count lets the check below see a forgetAll that ran during the wait.
    const quint64 forgets = _forgets;
    QString root;
    try {
        root = co_await _namespace.currentAppSupportRoot();
    } catch (const std::exception &) {
        ignoreFailure(logComponent, QStringLiteral("finding the signed-in user's directory"));
    }
    // After a wipe that directory's owner is no longer the one signed in.
    if (!self || forgets != _forgets || root.isEmpty() || QDir(root) == QDir(_namespace.applicationSupportDirectory()))
        co_return;
    // Reached only when the user's directory differs from the one the constructor read, so the
    // same file is never merged into itself.
    const QString path = QDir(root).filePath(fileName);
    if (!QFileInfo::exists(path))
        co_return;
    const OfflineQueueDocument legacy = OfflineQueueDocument::fromJson(JsonStateFile(path).read());
    // Older than anything stored here.
    _document.counter = std::max(_document.counter, legacy.counter);
    // The larger counter kept above makes new ids still rise past both files' ids. The legacy
    // changes go in front of the ones here, in the queue and likewise in the rejections.
    _document.queue.insert(_document.queue.begin(), legacy.queue.begin(), legacy.queue.end());
    _document.rejected.insert(_document.rejected.begin(), legacy.rejected.begin(), legacy.rejected.end());
    _writer->markChanged();
    // The legacy file is deleted only once the merged document has been written, so a failed write
    // loses nothing.
    const bool kept = co_await _writer->flushed();
    if (!self || !kept)
        co_return; // taken in again at the next start
    try {
        deleteInsideKestrovaRoot(path, _namespace.applicationSupportDirectory());
    } catch (const std::exception &) {
        ignoreFailure(logComponent, QStringLiteral("removing the queue file of an earlier version"));
    }
}

QCoro::Task<> OfflineQueueStore::forgetAll()
{
    QPointer self(this);
    // The count rises even when nothing is dropped, so an adoption waiting on the user's directory
    // still sees that a wipe happened.
    ++_forgets;
    // When both lists are already empty, the signal and the new write are skipped; the flush below
    // still reports on an earlier write.
    if (!_document.queue.empty() || !_document.rejected.empty()) {
        _document.queue.clear();
        _document.rejected.clear();
        _writer->markChanged();
        emit forgotten();
    }
    // Waits even when nothing changed here, so the caller learns whether the last write reached
    // the disk.
    bool stored = co_await _writer->flushed();
    if (self && !stored) {
        // An earlier write failed: the file may still hold what was forgotten.
        _writer->markChanged();
        stored = co_await _writer->flushed();
    }
    // Checked only while the store exists; a store destroyed meanwhile ends without throwing.
    if (self && !stored)
        throw StateFileError("the offline changes could not be forgotten on disk");
}

} // namespace kestrova
