#pragma once

#include "core/theme/components/save_first_orchestrator.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kestrova {

// The views of the destructive preflight sheet.
enum class PreflightView { warning, saving, giveUp, conflict, error };

// Which view the sheet shows: an error ends the run's views, no run yet is the
// warning, a run that gave up or waits on a conflict asks the user, any other
// run (or one that has reported nothing yet) is saving.
PreflightView preflightViewOf(bool failed, bool running, const std::optional<SaveFirstSnapshot> &snapshot);

// The state of the sheet that asks what happens to unsaved offline copies
// before a destructive action: the warning, then an optional save-first run
// with its progress. It ends by emitting `answered` with "allClean", "keep" or
// "delete". Destroyed while a run exists (the sheet was closed), it tells the
// run to keep the local data.
class DestructivePreflightState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int fileCount READ fileCount WRITE setFileCount NOTIFY changed)
    Q_PROPERTY(double totalBytes READ totalBytes WRITE setTotalBytes NOTIFY changed)
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString warningText READ warningText NOTIFY changed)
    Q_PROPERTY(QString savingText READ savingText NOTIFY changed)
    Q_PROPERTY(QString savingTone READ savingTone NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString etaText READ etaText NOTIFY changed)

public:
    explicit DestructivePreflightState(QObject *parent = nullptr);
    ~DestructivePreflightState() override;

    int fileCount() const { return _dirty.count; }
    void setFileCount(int count);
    double totalBytes() const { return double(_dirty.totalBytes); }
    void setTotalBytes(double bytes);

    QString view() const;
    QString warningText() const;
    QString savingText() const;
    QString savingTone() const;
    double progress() const;
    QString progressText() const;
    QString etaText() const;

    // Starts a new save-first run (from the warning, and again after an error).
    Q_INVOKABLE void saveFirst();
    // The user's choices handed to the running save-first run.
    Q_INVOKABLE void keepRun();
    Q_INVOKABLE void deleteRunAnyway();
    Q_INVOKABLE void tryRunAgain();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void answered(const QString &decision);

private:
    QCoro::Task<> drive(std::shared_ptr<SaveFirstOrchestrator> run);

    SaveFirstOrchestratorFactory _factory;
    DirtyPreflightResult _dirty;
    std::shared_ptr<SaveFirstOrchestrator> _run;
    std::optional<SaveFirstSnapshot> _snapshot;
    bool _failed = false;
};

} // namespace kestrova
