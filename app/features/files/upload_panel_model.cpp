/*
 * Exposes the upload jobs to QML as rows and summary texts. It listens to the jobs' changed
 * signal. While any job runs, a one-second ticker also emits changed, so the rate texts update.
 * Every property is computed from the current job list on each read, and before a container is
 * found the list counts as empty.
 */
#include "features/files/upload_panel_model.h"

#include "features/files/upload_jobs.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

namespace kestrova {
namespace {

QString statusName(UploadStatus status)
{
    switch (status) {
    case UploadStatus::waiting:
        return QStringLiteral("waiting");
    case UploadStatus::done:
        return QStringLiteral("done");
    case UploadStatus::failed:
        return QStringLiteral("failed");
    case UploadStatus::running:
        break;
    }
    // running, and any value the switch does not name, give "running".
    return QStringLiteral("running");
}

qint64 bytesSentOf(const UploadJob &job)
{
    // A done job counts its full size whatever its last fraction was. Other jobs count size times
    // fraction, e.g. 0.5 of 1001 bytes is 500.5, which qRound64 turns into 501.
    return job.status == UploadStatus::done ? job.sizeBytes : qRound64(double(job.sizeBytes) * job.fraction);
}

QString countedWord(int count, const char *word)
{
    // Adds "s" unless the count is exactly one: "1 file", "3 files", "0 uploads".
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(word) + (count == 1 ? "" : "s");
}

const QList<UploadJob> &noJobs()
{
    // Static, so the returned reference stays valid after the call.
    static const QList<UploadJob> empty;
    return empty;
}

} // namespace

UploadPanelModel::UploadPanelModel(QObject *parent) : QObject(parent)
{
    // The ticker emits changed even when no job changed, so QML re-reads stats whose rates move
    // with time.
    _ticker.setInterval(std::chrono::seconds(1));
    connect(&_ticker, &QTimer::timeout, this, &UploadPanelModel::changed);
}

void UploadPanelModel::componentComplete()
{
    Container *container = findContainer(this);
    if (!container)
        return;
    _uploads = &container->read(uploadJobsProvider);
    connect(_uploads, &UploadJobs::changed, this, &UploadPanelModel::_onJobsChanged);
    _onJobsChanged();
}

void UploadPanelModel::_onJobsChanged()
{
    const bool running = _count(UploadStatus::running) > 0;
    // QTimer::start restarts an active timer, so it is called only when the timer is inactive;
    // otherwise frequent job changes would keep pushing the next tick back.
    if (running && !_ticker.isActive())
        _ticker.start();
    else if (!running)
        _ticker.stop();
    emit changed();
}

int UploadPanelModel::_count(UploadStatus status) const
{
    const QList<UploadJob> &jobs = _uploads ? _uploads->jobs() : noJobs();
    return int(std::count_if(jobs.cbegin(), jobs.cend(), [status](const UploadJob &job) { return job.status == status; }));
}

QVariantList UploadPanelModel::jobs() const
{
    QVariantList rows;
    for (const UploadJob &job : _uploads ? _uploads->jobs() : noJobs()) {
        QString stats;
        // Only running rows show a speed line, and a missing line becomes an empty string.
        if (job.status == UploadStatus::running)
            stats = transferLine(job.rate->bytesPerSecond(), job.rate->hold(), job.rate->smoothedBytesPerSecond(),
                                 job.sizeBytes, qRound64(double(job.sizeBytes) * job.fraction))
                        .value_or(QString());
        rows.append(QVariantMap{{QStringLiteral("id"), job.id},
                                {QStringLiteral("name"), job.name},
                                {QStringLiteral("fraction"), job.fraction},
                                {QStringLiteral("status"), statusName(job.status)},
                                {QStringLiteral("error"), job.errorMessage.value_or(QString())},
                                {QStringLiteral("stats"), stats}});
    }
    return rows;
}

QString UploadPanelModel::title() const
{
    // Running wins over waiting, and waiting over failed, so a mix of states shows the most active
    // one; with no jobs at all the title says complete.
    if (const int running = _count(UploadStatus::running))
        return QStringLiteral("Uploading ") + countedWord(running, "file") + QStringLiteral("…");
    if (_count(UploadStatus::waiting))
        return QStringLiteral("Waiting for connection…");
    if (const int failed = _count(UploadStatus::failed))
        return countedWord(failed, "upload") + QStringLiteral(" failed");
    return QStringLiteral("Uploads complete");
}

double UploadPanelModel::meanFraction() const
{
    const QList<UploadJob> &jobs = _uploads ? _uploads->jobs() : noJobs();
    // The mean is not weighted by size: a small file at 1.0 and a large file at 0.0 give 0.5. With
    // no jobs it is 0.
    if (jobs.isEmpty())
        return 0;
    double sum = 0;
    for (const UploadJob &job : jobs)
        sum += job.fraction;
    return sum / double(jobs.size());
}

bool UploadPanelModel::anyFailed() const { return _count(UploadStatus::failed) > 0; }

QString UploadPanelModel::summaryLine() const
{
    // Returns empty unless a job runs, which also guarantees that _uploads is set below, since the
    // count is zero without it.
    if (!_count(UploadStatus::running))
        return {};
    qint64 total = 0;
    qint64 sent = 0;
    // Starts from a known zero, so the sum stays known until a running job has no rate yet.
    std::optional<double> rate = 0.0;
    std::optional<double> smoothed = 0.0;
    for (const UploadJob &job : _uploads->jobs()) {
        // Failed jobs drop out of the totals; done and waiting jobs count their bytes but add no
        // rate.
        if (job.status == UploadStatus::failed)
            continue;
        total += job.sizeBytes;
        sent += bytesSentOf(job);
        if (job.status != UploadStatus::running)
            continue;
        // One job without a rate yet leaves the sum unknown.
        const std::optional<double> current = job.rate->bytesPerSecond();
        const std::optional<double> smooth = job.rate->smoothedBytesPerSecond();
        rate = rate && current ? std::optional(*rate + *current) : std::nullopt;
        smoothed = smoothed && smooth ? std::optional(*smoothed + *smooth) : std::nullopt;
    }
    return transferLine(rate, _summaryHold, smoothed, total, sent).value_or(QString());
}

QString UploadPanelModel::errorSummary() const
{
    // The first failed job that has a message gives the text.
    for (const UploadJob &job : _uploads ? _uploads->jobs() : noJobs())
        if (job.status == UploadStatus::failed && job.errorMessage)
            return *job.errorMessage;
    return {};
}

void UploadPanelModel::retry(const QString &jobId)
{
    // The retry runs detached; its progress reaches QML only through the jobs' changed signal.
    if (_uploads)
        detach(_uploads->retryUpload(jobId), this, QStringLiteral("files"));
}

void UploadPanelModel::dismiss(const QString &jobId)
{
    if (_uploads)
        _uploads->dismissUpload(jobId);
}

} // namespace kestrova
