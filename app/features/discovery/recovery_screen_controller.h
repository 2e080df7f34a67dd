#pragma once

#include "core/nas/nas_recovery.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace kestrova {

class Container;
class Timer;

// The recovery screen of the active NAS: what its recovery means, the retry
// with its outcome, and a probe every 5 s that leaves for "/" once the NAS is
// healthy again.
class RecoveryScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    // [{kind: "retry" | "checkUpdates" | "restoreBackup", label}], primary first.
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)
    Q_PROPERTY(bool retryForbidden READ retryForbidden NOTIFY changed)
    Q_PROPERTY(bool retryEnabled READ retryEnabled NOTIFY changed)
    Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY changed)
    Q_PROPERTY(bool retryFailed READ retryFailed NOTIFY changed)

public:
    static constexpr std::chrono::seconds pollInterval{5};

    explicit RecoveryScreenController(QObject *parent = nullptr);
    ~RecoveryScreenController() override;

    QString icon() const;
    QString title() const;
    QString body() const;
    QVariantList actions() const;
    bool retryForbidden() const { return _forbidden; }
    bool retryEnabled() const { return !_retrying && !_alreadyRetrying; }
    QString retryLabel() const;
    bool retryFailed() const { return _failed; }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void checkForUpdates();
    // Acknowledges the recovery and leaves for "/".
    Q_INVOKABLE void seeMyDevices();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    QCoro::Task<> runRetry();
    QCoro::Task<> poll();
    QString activeUrl() const;

    Container *_container = nullptr;
    NasRecovery _recovery;
    std::unique_ptr<Timer> _pollTimer;
    bool _retrying = false;
    bool _alreadyRetrying = false;
    bool _forbidden = false;
    bool _failed = false;
};

using UrlLauncher = std::function<bool(const QUrl &)>;

// Opens an address with the system's default handler.
extern const Provider<UrlLauncher> recoveryUrlLauncherProvider;

} // namespace kestrova
