#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

class AuthController;

// Finishes a sign-in at the two-factor gate with an authenticator code or one
// of the backup codes; the sign-in state moves the router on.
class TotpVerifyController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool useBackup READ useBackup NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit TotpVerifyController(QObject *parent = nullptr);
    ~TotpVerifyController() override;

    bool useBackup() const { return _useBackup; }
    bool busy() const { return _busy; }
    QString error() const { return _error.value_or(QString()); }

    // Sends the text of the current mode: the code, or the backup code.
    Q_INVOKABLE void verify(const QString &code, const QString &backupCode);
    Q_INVOKABLE void toggleBackup();
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void signOut();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    QCoro::Task<> runVerify(QString text);

    AuthController *_auth = nullptr;
    bool _useBackup = false;
    bool _busy = false;
    std::optional<QString> _error;
};

} // namespace kestrova
