/*
 * Runs the uploads chosen in the file browser and keeps one UploadJob row and one Pending record
 * per file, both keyed by an id of the form "up-N". uploadFiles creates every row, emits once,
 * then starts every upload before awaiting any. Each run reads its Pending record, forwards
 * progress and waiting status into its row through _patch, and on success marks the row done,
 * refreshes the folder and schedules the row's removal after doneRowLifetime. A failed job keeps
 * its Pending record, so retryUpload reruns it with the same idempotency key. Dismissing or
 * removing a job drops both the row and the record.
 */
#include "features/files/upload_jobs.h"

#include "core/api/active_route.h"
#include "core/api/api_exception.h"
#include "core/e2ee/secure_random.h"
#include "core/files/files_providers.h"
#include "features/files/files_controller.h"
#include "features/files/files_failure_texts.h"
#include "platform/async/detach.h"
#include "platform/time/clock.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace kestrova {
namespace {

const QString uploadsComponent = QStringLiteral("files");
const QString uploadFailedText = QStringLiteral("Upload failed. Try again.");

// Hex-encoding 16 random bytes gives a 32-character key after "up:". It is made once per job and
// reused by every retry.
QString uploadIdempotencyKey()
{
    return QStringLiteral("up:") + QString::fromLatin1(secureRandomBytes(16).toHex());
}

} // namespace

const Provider<UploadJobs> uploadJobsProvider{"uploadJobs",
                                              [](Container &c) { return std::make_unique<UploadJobs>(c); }};

// Rethrows the stored exception only to branch on its type. Any failure that is not an
// ApiException, including the encrypted-destination error, gets the generic text.
QString uploadErrorMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &refusal) {
        if (refusal.code() == QLatin1String("PERMISSION_DRIVE_READONLY"))
            return filesTexts::readOnlyFolder;
        if (refusal.code() == QLatin1String("PERMISSION_DENIED") || refusal.code() == QLatin1String("PERMISSION_OS_DENIED"))
            return filesTexts::noPermission;
        // Other refusals show the exception's upload message when it has one.
        return refusal.plainUploadMessage().value_or(uploadFailedText);
    } catch (...) {
        return uploadFailedText;
    }
}

UploadJobs::UploadJobs(Container &container)
    : _container(container),
      _clock(container.read(clockProvider)),
      _files(container.read(filesControllerProvider)),
      _repository(container.read(filesRepositoryProvider)),
      _route(container.read(activeRouteProvider))
{
}

UploadJobs::~UploadJobs() = default;

std::shared_ptr<TransferRate> UploadJobs::_newRate() const
{
    const Timestamp started = _clock.now();
    // The clock is captured by reference, so the rate must not outlive this object's clock.
    // Elapsed time counts from this call, so each new rate restarts the measure.
    return std::make_shared<TransferRate>([&clock = _clock, started] { return clock.now() - started; });
}

QCoro::Task<> UploadJobs::uploadFiles(QList<PickedUpload> files)
{
    // Checked against the folder shown at call time; a refused call creates no rows.
    if (!_files.state().folderCapabilities.canWrite || files.isEmpty())
        co_return;
    QStringList ids;
    for (const PickedUpload &picked : std::as_const(files))
        ids << _newJob(picked);
    emit changed();
    // All tasks are created before any is awaited, so every upload is in flight together; the
    // order of awaiting only decides when this task completes.
    std::vector<QCoro::Task<>> runs;
    for (const QString &id : std::as_const(ids))
        runs.push_back(_uploadOne(id));
    for (QCoro::Task<> &run : runs)
        co_await std::move(run);
}

QString UploadJobs::_newJob(const PickedUpload &picked)
{
    // The counter only grows and clear() does not reset it, so no id is reused during the object's
    // life.
    const QString id = QStringLiteral("up-") + QString::number(++_jobCounter);
    const FilesState &state = _files.state();
    std::optional<FileEntry> parentEntry;
    // The parent entry is copied when the current folder is found in the state, for the encryption
    // check later; otherwise it stays empty and no check applies.
    if (const FileEntry *parent = state.entryById(state.currentFolderId))
        parentEntry = *parent;
    // The NAS, folder and key are fixed now, so a retry goes to the same folder even after the
    // user has navigated away.
    _pending[id] = Pending{picked, _route.activeNasId(), state.currentFolderId, parentEntry, uploadIdempotencyKey()};
    _jobs.append(UploadJob{id, picked.name, 0, UploadStatus::running, std::nullopt, picked.source.size(), _newRate()});
    return id;
}

QCoro::Task<> UploadJobs::_uploadOne(QString jobId)
{
    const auto found = _pending.find(jobId);
    if (found == _pending.end())
        co_return;
    // Copied, because dismiss or clear may erase the record while the upload is awaited.
    const Pending pending = found->second;
    QPointer self(this);
    std::exception_ptr failure;
    try {
        // Encrypted folders take only sealed content, which this build cannot
        // produce: never send such a file in the clear.
        if (pending.parentEntry && pending.parentEntry->encrypted())
            throw std::runtime_error("encrypted destination");
        FileUploadOptions options;
        options.mimeType = pending.picked.mimeType;
        options.nasId = pending.nasId;
        // Holds a QPointer and the id rather than a reference to the row, because rows are
        // replaced and removed while bytes are sent.
        options.onProgress = [self, jobId](double fraction) {
            if (!self)
                return;
            for (const UploadJob &job : std::as_const(self->_jobs))
                if (job.id == jobId)
                    job.rate->add(qRound64(double(job.sizeBytes) * fraction));
            self->_patch(jobId, fraction, std::nullopt);
        };
        options.onStatus = [self, jobId](UploaderStatus status) {
            if (self)
                self->_patch(jobId, std::nullopt,
                             status == UploaderStatus::waiting ? UploadStatus::waiting : UploadStatus::running);
        };
        co_await _repository.upload(pending.idempotencyKey, pending.picked.name, pending.parentId,
                                    pending.picked.source, std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A job dismissed during its upload gets no failure row.
        if (_pending.count(jobId))
            _patch(jobId, std::nullopt, UploadStatus::failed, uploadErrorMessage(failure));
        co_return;
    }
    _patch(jobId, 1.0, UploadStatus::done);
    // The done status shows before the folder listing is refreshed.
    co_await _files.refreshFolder();
    // Checked again after the await, since the object or the job may be gone by then.
    if (self && _pending.count(jobId))
        _scheduleRemoval(jobId);
}

void UploadJobs::_patch(const QString &jobId, std::optional<double> fraction, std::optional<UploadStatus> status,
                        std::optional<QString> errorMessage)
{
    for (UploadJob &job : _jobs) {
        if (job.id != jobId)
            continue;
        // A return to running from waiting, failed or done gets a fresh rate, so the speed is not
        // averaged over the pause.
        if (status == UploadStatus::running && job.status != UploadStatus::running)
            job.rate = _newRate();
        if (fraction)
            job.fraction = *fraction;
        if (status)
            job.status = *status;
        if (errorMessage)
            job.errorMessage = errorMessage;
        // Emits once, for the first matching row; an unknown id changes nothing and emits nothing.
        emit changed();
        return;
    }
}

QCoro::Task<> UploadJobs::retryUpload(QString jobId)
{
    if (!_pending.count(jobId))
        co_return;
    // Set to running before the rerun, so the row's status and rate reset at once; the fraction
    // keeps its old value until progress arrives.
    _patch(jobId, std::nullopt, UploadStatus::running);
    co_await _uploadOne(jobId);
}

void UploadJobs::dismissUpload(const QString &jobId)
{
    const auto found = _pending.find(jobId);
    if (found == _pending.end())
        return;
    // A done job's transfer has ended, so only unfinished jobs are abandoned on the NAS.
    const bool done = std::any_of(_jobs.cbegin(), _jobs.cend(), [&](const UploadJob &job) {
        return job.id == jobId && job.status == UploadStatus::done;
    });
    if (!done)
        _abandon(found->second);
    _remove(jobId);
}

void UploadJobs::_abandon(const Pending &pending)
{
    // Uses the NAS recorded with the job, else the NAS active now, else an empty id.
    const QString nasId = pending.nasId.value_or(_route.activeNasId().value_or(QString()));
    detach(_container.read(nasUploaderProvider, nasId).abandon(pending.idempotencyKey), this, uploadsComponent);
}

void UploadJobs::_scheduleRemoval(const QString &jobId)
{
    // operator[] creates the slot if it is missing, and the assignment replaces any earlier timer
    // for this id.
    std::unique_ptr<Timer> &timer = _removalTimers[jobId];
    timer = _clock.createTimer();
    timer->setSingleShot(true);
    connect(timer.get(), &Timer::timeout, this, [this, jobId] { _remove(jobId); });
    timer->start(doneRowLifetime);
}

void UploadJobs::_remove(const QString &jobId)
{
    if (const auto timer = _removalTimers.find(jobId); timer != _removalTimers.end()) {
        // Not from inside its own timeout: the timer goes once control returns.
        timer->second.release()->deleteLater();
        _removalTimers.erase(timer);
    }
    _pending.erase(jobId);
    _jobs.removeIf([&](const UploadJob &job) { return job.id == jobId; });
    emit changed();
}

void UploadJobs::clear()
{
    // Timers are handed to deleteLater rather than destroyed here. Uploads still running go on,
    // but when they end they find no Pending record or row to update.
    for (auto &[id, timer] : _removalTimers)
        timer.release()->deleteLater();
    _removalTimers.clear();
    _pending.clear();
    _jobs.clear();
    emit changed();
}

} // namespace kestrova
