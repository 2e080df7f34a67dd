#pragma once

#include "core/files/time_left_hold.h"
#include "features/files/upload_job.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class UploadJobs;

// The upload panel's rows and texts: every job with its progress line, and
// the one summary card of the narrow layout. While a job runs, the rows are
// redrawn every second so that rates and times left move.
class UploadPanelModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // { id, name, fraction, status ("running", "waiting", "done", "failed"), error, stats }
    Q_PROPERTY(QVariantList jobs READ jobs NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(double meanFraction READ meanFraction NOTIFY changed)
    Q_PROPERTY(bool anyFailed READ anyFailed NOTIFY changed)
    Q_PROPERTY(QString summaryLine READ summaryLine NOTIFY changed)
    Q_PROPERTY(QString errorSummary READ errorSummary NOTIFY changed)

public:
    explicit UploadPanelModel(QObject *parent = nullptr);

    QVariantList jobs() const;
    QString title() const;
    double meanFraction() const;
    bool anyFailed() const;
    QString summaryLine() const;
    QString errorSummary() const;

    Q_INVOKABLE void retry(const QString &jobId);
    Q_INVOKABLE void dismiss(const QString &jobId);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void _onJobsChanged();
    int _count(UploadStatus status) const;

    UploadJobs *_uploads = nullptr;
    QTimer _ticker;
    mutable TimeLeftHold _summaryHold{startStopwatch()};
};

} // namespace kestrova
