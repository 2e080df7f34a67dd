#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

class AuthController;
class Container;

// Enrols an authenticator app: fetches a secret from the NAS, confirms a first
// code, shows the one-time backup codes and, when sign-in forced the set-up,
// finishes the sign-in with a further code. Opened by a signed-in user it
// closes after the backup codes.
class TotpSetupController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString secret READ secret NOTIFY changed)
    Q_PROPERTY(QString otpauthUrl READ otpauthUrl NOTIFY changed)
    Q_PROPERTY(QStringList backupCodes READ backupCodes NOTIFY changed)
    Q_PROPERTY(bool saved READ saved WRITE setSaved NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool forced READ forced NOTIFY changed)

public:
    enum class Phase { loading, error, enterCode, backupCodes, finishLogin };

    explicit TotpSetupController(QObject *parent = nullptr);
    ~TotpSetupController() override;

    Phase phase() const { return _phase; }
    QString phaseName() const;
    QString error() const { return _error.value_or(QString()); }
    QString secret() const { return _secret; }
    QString otpauthUrl() const { return _otpauthUrl; }
    QStringList backupCodes() const { return _backupCodes; }
    bool saved() const { return _saved; }
    void setSaved(bool saved);
    bool busy() const { return _busy; }
    // Read from the sign-in state each time: the set-up finishes a sign-in.
    bool forced() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void confirm(const QString &code);
    Q_INVOKABLE void leaveBackupCodes();
    Q_INVOKABLE void finish(const QString &code);
    Q_INVOKABLE void copyKey();
    Q_INVOKABLE void copyBackupCodes();
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void signOut();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // A floating message for a few seconds.
    void notice(const QString &text);
    void closeRequested();
    // The forced set-up finished the sign-in. The route table lets a signed-in
    // user stay on the set-up, so the screen moves on itself.
    void signedIn();

private:
    std::optional<QString> totpToken() const;
    void setBusy(bool busy);
    QCoro::Task<> runLoad();
    QCoro::Task<> runConfirm(QString code);
    QCoro::Task<> runFinish(QString code);

    Container *_container = nullptr;
    AuthController *_auth = nullptr;
    Phase _phase = Phase::loading;
    std::optional<QString> _error;
    QString _secret;
    QString _otpauthUrl;
    QStringList _backupCodes;
    // The code the NAS accepted at confirmation: authenticator codes work
    // once, so the same code at the finishing step was already used.
    QString _confirmedCode;
    bool _saved = false;
    bool _busy = false;
};

} // namespace kestrova
