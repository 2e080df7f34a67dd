/*
 * Backs the sheet that asks what happens to unsaved offline copies before a destructive action,
 * and shows its state to QML. QML sets the dirty file count and byte total and calls saveFirst.
 * That builds a SaveFirstOrchestrator from the factory read in componentComplete, and `drive`
 * awaits it. Each snapshot the run reports is stored and announced through `changed`, and every
 * read-only property is worked out from `_failed`, `_run` and `_snapshot`. The user's choices go
 * to the run through keepRun, deleteRunAnyway and tryRunAgain. The run's result becomes
 * `answered`, and a thrown failure switches the sheet to the error view.
 */
#include "core/theme/components/destructive_preflight_state.h"

#include "core/theme/components/format_upload_eta.h"
#include "core/utils/byte_format.h"
#include "platform/async/detach.h"
#include "platform/logging/failure_log.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString offlineComponent = QStringLiteral("offline");

// deleteAnyway falls out of the switch, so it and any value outside the enum both answer "delete".
QString decisionOf(SaveFirstResult result)
{
    switch (result) {
    case SaveFirstResult::allClean:
        return QStringLiteral("allClean");
    case SaveFirstResult::keep:
        return QStringLiteral("keep");
    case SaveFirstResult::deleteAnyway:
        break;
    }
    return QStringLiteral("delete");
}

// These strings are the `view` property QML tests against; error and any unknown value both read
// "error".
QString viewName(PreflightView view)
{
    switch (view) {
    case PreflightView::warning:
        return QStringLiteral("warning");
    case PreflightView::saving:
        return QStringLiteral("saving");
    case PreflightView::giveUp:
        return QStringLiteral("giveUp");
    case PreflightView::conflict:
        return QStringLiteral("conflict");
    case PreflightView::error:
        break;
    }
    return QStringLiteral("error");
}

} // namespace

PreflightView preflightViewOf(bool failed, bool running, const std::optional<SaveFirstSnapshot> &snapshot)
{
    if (failed)
        return PreflightView::error;
    if (!running)
        return PreflightView::warning;
    if (snapshot && snapshot->phase == SaveFirstPhase::giveUp)
        return PreflightView::giveUp;
    if (snapshot && snapshot->phase == SaveFirstPhase::blockedByConflict)
        return PreflightView::conflict;
    return PreflightView::saving;
}

DestructivePreflightState::DestructivePreflightState(QObject *parent) : QObject(parent) {}

DestructivePreflightState::~DestructivePreflightState()
{
    // The sheet is gone: a run still going stops and keeps the local data.
    if (_run)
        _run->keep();
}

void DestructivePreflightState::componentComplete()
{
    // Without a container the factory stays empty, and saveFirst then does nothing.
    if (Container *container = findContainer(this))
        _factory = container->read(saveFirstOrchestratorFactoryProvider);
}

void DestructivePreflightState::setFileCount(int count)
{
    if (count == _dirty.count)
        return;
    _dirty.count = count;
    emit changed();
}

void DestructivePreflightState::setTotalBytes(double bytes)
{
    // The value is compared after truncation to whole bytes: setting 1536.0 and then 1536.7 stores
    // 1536 both times and emits nothing the second time.
    if (qint64(bytes) == _dirty.totalBytes)
        return;
    _dirty.totalBytes = qint64(bytes);
    emit changed();
}

QString DestructivePreflightState::view() const
{
    return viewName(preflightViewOf(_failed, _run != nullptr, _snapshot));
}

QString DestructivePreflightState::warningText() const
{
    return QStringLiteral("%1 %2 (%3) on this device have changes that haven't been saved to your Kestrova yet.")
        .arg(_dirty.count)
        .arg(_dirty.count == 1 ? "file" : "files")
        .arg(formatBytes(_dirty.totalBytes));
}

QString DestructivePreflightState::savingText() const
{
    // The phase is wrapped in an optional, so before the first snapshot neither comparison matches
    // and the text is "Saving your changes…".
    const auto phase = _snapshot ? std::optional(_snapshot->phase) : std::nullopt;
    if (phase == SaveFirstPhase::waitingConnection)
        return QStringLiteral("Waiting for connection…");
    if (phase == SaveFirstPhase::retrying)
        return QStringLiteral("Retrying…");
    return QStringLiteral("Saving your changes…");
}

QString DestructivePreflightState::savingTone() const
{
    return _snapshot && _snapshot->phase == SaveFirstPhase::waitingConnection ? QStringLiteral("warning")
                                                                               : QStringLiteral("info");
}

double DestructivePreflightState::progress() const
{
    // With no snapshot, or a total of zero files, this returns 0 and never divides by zero;
    // otherwise 3 done of 4 gives 0.75.
    if (!_snapshot || _snapshot->progress.totalFiles == 0)
        return 0;
    return double(_snapshot->progress.filesDone) / double(_snapshot->progress.totalFiles);
}

QString DestructivePreflightState::progressText() const
{
    // saveFirst clears the snapshot, so a new run shows this until its first report.
    if (!_snapshot)
        return QStringLiteral("Starting…");
    const UploadProgressCounter &counter = _snapshot->progress;
    return QStringLiteral("%1 of %2 files, %3 left")
        .arg(counter.filesDone)
        .arg(counter.totalFiles)
        .arg(formatBytes(counter.bytesLeft));
}

QString DestructivePreflightState::etaText() const
{
    return formatUploadEta(_snapshot ? _snapshot->eta : std::nullopt);
}

void DestructivePreflightState::saveFirst()
{
    if (!_factory)
        return;
    // Replacing `_run` makes any earlier drive no longer current, so its later reports, result or
    // failure are ignored. The old run is dropped here but never told to keep or delete.
    _run = _factory();
    _snapshot.reset();
    // Clearing the error puts the view back on saving, so a retry after an error starts from a
    // clean state.
    _failed = false;
    emit changed();
    // The coroutine is handed to `detach` together with this object and the log component rather
    // than awaited, so saveFirst returns at once.
    detach(drive(_run), this, offlineComponent);
}

void DestructivePreflightState::keepRun()
{
    if (_run)
        _run->keep();
}

void DestructivePreflightState::deleteRunAnyway()
{
    if (_run)
        _run->deleteAnyway();
}

void DestructivePreflightState::tryRunAgain()
{
    if (_run)
        _run->tryAgain();
}

QCoro::Task<> DestructivePreflightState::drive(std::shared_ptr<SaveFirstOrchestrator> run)
{
    // The coroutine and the run's callback can outlive this object; the QPointer turns null once
    // it is destroyed, and every access below checks it first.
    QPointer self(this);
    // The run keeps the callback: it names its run by address, never by owning it.
    const SaveFirstOrchestrator *current = run.get();
    // True only while this object exists and still holds this same run: a later saveFirst, or
    // destruction, makes it false.
    const auto isCurrent = [self, current] { return self && self->_run.get() == current; };
    try {
        // Named before the await: GCC 12 destroys a lambda temporary inside a
        // co_await expression twice.
        auto saving = run->run(_dirty, [self, isCurrent](const SaveFirstSnapshot &snapshot) {
            // Reports from a run that is no longer current are dropped, so they cannot overwrite
            // the newer run's state.
            if (!isCurrent())
                return;
            self->_snapshot = snapshot;
            emit self->changed();
        });
        const SaveFirstResult result = co_await std::move(saving);
        // A result that arrives after the sheet closed or a new run started answers nothing.
        if (isCurrent())
            emit self->answered(decisionOf(result));
    } catch (...) {
        // A failure of a superseded run is neither logged nor shown.
        if (!isCurrent())
            co_return;
        logCurrentFailure(offlineComponent, LogLevel::warn, QStringLiteral("Saving changes before a destructive action failed"));
        // `_run` stays set, so the error view takes priority over the run's views until saveFirst
        // runs again.
        self->_failed = true;
        emit self->changed();
    }
}

} // namespace kestrova
