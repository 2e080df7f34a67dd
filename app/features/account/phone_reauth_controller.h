#pragma once

#include "features/auth/otp_request.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace kestrova {

class FirebaseAuthService;
class PhoneOtpService;

// Confirms the signed-in user's phone again before a destructive step: in the
// browser (the login site's "phone-reauth" step, which must come back as the
// same account), or with an SMS code where the identity does not confirm
// phones in the browser. Says `confirmed` once done; failures stay as `error`.
class PhoneReauthController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool browserMode READ browserMode NOTIFY changed)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit PhoneReauthController(QObject *parent = nullptr);
    ~PhoneReauthController() override;

    bool browserMode() const;
    bool codeSent() const { return _request.has_value(); }
    bool busy() const { return _busy; }
    QString error() const { return _error; }

    Q_INVOKABLE void continueInBrowser();
    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void confirmCode(const QString &code);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void confirmed();

private:
    // Busy while `action` runs; its failure becomes the error line.
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);
    QCoro::Task<> browserConfirmation();
    QCoro::Task<> requestCode();
    QCoro::Task<> checkCode(QString code);

    FirebaseAuthService *_auth = nullptr;
    PhoneOtpService *_otp = nullptr;
    std::optional<OtpRequest> _request;
    bool _busy = false;
    QString _error;
};

} // namespace kestrova
