#pragma once

#include "features/files/upload_job.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <exception>
#include <map>
#include <memory>

namespace kestrova {

class ActiveRoute;
class Clock;
class FilesController;
class FilesRepository;
class Timer;

// The file browser's uploads into the folder shown: one job per file, all
// started at once (the NAS's upload gate takes them in turn), with progress,
// status and failure text published as rows. A failed job keeps its key, so a
// retry resumes the NAS's upload session; dismissing a job that has not
// finished abandons its transfer and the session.
class UploadJobs : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds doneRowLifetime{4};

    explicit UploadJobs(Container &container);
    ~UploadJobs() override;

    const QList<UploadJob> &jobs() const { return _jobs; }

    // Completes when every job has ended; nothing when the folder shown may
    // not be written.
    QCoro::Task<> uploadFiles(QList<PickedUpload> files);
    QCoro::Task<> retryUpload(QString jobId);
    void dismissUpload(const QString &jobId);
    // Forgets every row and stops every timer, for sign-out and identity changes.
    void clear();

signals:
    void changed();

private:
    struct Pending {
        PickedUpload picked;
        std::optional<QString> nasId;
        QString parentId;
        std::optional<FileEntry> parentEntry;
        QString idempotencyKey;
    };

    QString _newJob(const PickedUpload &picked);
    QCoro::Task<> _uploadOne(QString jobId);
    void _patch(const QString &jobId, std::optional<double> fraction, std::optional<UploadStatus> status,
                std::optional<QString> errorMessage = std::nullopt);
    void _scheduleRemoval(const QString &jobId);
    void _remove(const QString &jobId);
    void _abandon(const Pending &pending);
    std::shared_ptr<TransferRate> _newRate() const;

    Container &_container;
    Clock &_clock;
    FilesController &_files;
    FilesRepository &_repository;
    ActiveRoute &_route;
    QList<UploadJob> _jobs;
    std::map<QString, Pending> _pending;
    std::map<QString, std::unique_ptr<Timer>> _removalTimers;
    int _jobCounter = 0;
};

// The sentence a failed upload shows.
QString uploadErrorMessage(std::exception_ptr failure);

extern const Provider<UploadJobs> uploadJobsProvider;

} // namespace kestrova
