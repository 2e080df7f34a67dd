#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class AuthController;

// The SMS code screen: checks the six digits, resends a code to the number of
// the sign-in state, and shows why a check failed. A right code moves the
// sign-in state on, and the router with it.
class OtpController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString maskedPhone READ maskedPhone NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool verifying READ verifying NOTIFY changed)
    Q_PROPERTY(bool resending READ resending NOTIFY changed)

public:
    explicit OtpController(QObject *parent = nullptr);
    ~OtpController() override;

    QString maskedPhone() const;
    QString error() const { return _error; }
    bool verifying() const { return _verifying; }
    bool resending() const { return _resending; }

    Q_INVOKABLE void verify(const QString &code);
    Q_INVOKABLE void resend();
    Q_INVOKABLE void clearError();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // A floating message: "Verification code resent", or a failed resend.
    void notice(const QString &message, bool isError);

private:
    QCoro::Task<> runVerify(QString code);
    QCoro::Task<> runResend(QString phone);

    AuthController *_auth = nullptr;
    QString _error;
    bool _verifying = false;
    bool _resending = false;
};

} // namespace kestrova
