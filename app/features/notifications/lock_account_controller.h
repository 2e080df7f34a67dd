#pragma once

#include "features/notifications/account_lock_service.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

// The "Sign out everywhere else?" dialog of one notification: confirm,
// working, done or error. Closing the dialog destroys the controller; a lock
// still under way then finishes without updating anything.
class LockAccountController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString notificationId MEMBER _notificationId)
    Q_PROPERTY(QString nasId MEMBER _nasId)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool recoveryWasOn READ recoveryWasOn NOTIFY changed)
    Q_PROPERTY(bool cloudHalfFailed READ cloudHalfFailed NOTIFY changed)
    Q_PROPERTY(bool retrying READ retrying NOTIFY changed)

public:
    enum class Phase { confirm, working, done, error };

    static inline const QString tooNewCode = QStringLiteral("PERMISSION_LOCK_INSTALL_TOO_NEW");

    explicit LockAccountController(QObject *parent = nullptr);
    ~LockAccountController() override;

    QString phase() const;
    QString error() const { return _error.value_or(QString()); }
    bool recoveryWasOn() const { return _result && _result->recoveryWasOn; }
    bool cloudHalfFailed() const { return _result && _result->cloudHalfFailed; }
    bool retrying() const { return _retrying; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void retryCloudHalf();

    void classBegin() override {}
    void componentComplete() override;

    // The sentence a failed lock shows.
    static QString lockFailureText(std::exception_ptr failure);

signals:
    void changed();

private:
    QCoro::Task<> runLock();
    QCoro::Task<> runRetry();

    AccountLockService *_service = nullptr;
    QString _notificationId;
    QString _nasId;
    Phase _phase = Phase::confirm;
    std::optional<QString> _error;
    std::optional<AccountLockResult> _result;
    bool _retrying = false;
};

} // namespace kestrova
