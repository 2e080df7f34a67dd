#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

class AuthController;
class Container;
class DiscoveryController;

// The connect screen of the chosen NAS: a claim PIN or invite code, a live
// access request approved by an admin, or for the NAS on this computer a
// claim without typing. Every failure becomes a sentence in the panel that
// started it.
class DeviceConnectController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString ip READ ip NOTIFY changed)
    Q_PROPERTY(bool pi READ pi NOTIFY changed)
    Q_PROPERTY(bool claimed READ claimed NOTIFY changed)
    // "pin", "liveAccess" or "localClaim"
    Q_PROPERTY(QString panel READ panel NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString liveAccessError READ liveAccessError NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool requesting READ requesting NOTIFY changed)
    Q_PROPERTY(bool confirming READ confirming NOTIFY changed)

public:
    explicit DeviceConnectController(QObject *parent = nullptr);

    bool hasSelection() const;
    QString name() const;
    QString ip() const;
    bool pi() const;
    bool claimed() const;
    QString panel() const;
    QString error() const { return _error.value_or(QString()); }
    QString liveAccessError() const { return _liveAccessError.value_or(QString()); }
    bool busy() const { return _busy; }
    bool requesting() const { return _requesting; }
    bool confirming() const { return _confirming; }

    Q_INVOKABLE void submitCode(const QString &code);
    Q_INVOKABLE void requestAccess();
    Q_INVOKABLE void confirmAccess(const QString &code);
    Q_INVOKABLE void localClaim();
    // Back to the PIN panel.
    Q_INVOKABLE void enterCodeInstead();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void clearLiveAccessError();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    QCoro::Task<> readLocalClaimCode();
    QCoro::Task<> runConnect(QString code);
    QCoro::Task<> runRequestAccess();
    QCoro::Task<> runConfirmAccess(QString code);
    QCoro::Task<> runLocalClaim();
    void goHome();

    Container *_container = nullptr;
    DiscoveryController *_discovery = nullptr;
    AuthController *_auth = nullptr;
    std::optional<QString> _error;
    std::optional<QString> _liveAccessError;
    std::optional<QString> _localClaimCode;
    bool _liveAccessMode = false;
    bool _busy = false;
    bool _requesting = false;
    bool _confirming = false;
};

} // namespace kestrova
