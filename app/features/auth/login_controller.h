#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

class AuthController;
class Container;
class SsoLoginInfoNotifier;
template <class T>
class StateNotifier;

// What the sign-in screen shows and starts: the browser sign-in (a newer
// attempt replaces an older one, whose end then changes nothing here) and the
// organisation sign-in of the active NAS with its confirmation code. It never
// navigates: the sign-in state moves the router on.
class LoginController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool browserBusy READ browserBusy NOTIFY changed)
    Q_PROPERTY(QString browserError READ browserError NOTIFY changed)
    Q_PROPERTY(bool ssoShown READ ssoShown NOTIFY changed)
    Q_PROPERTY(QString ssoLabel READ ssoLabel NOTIFY changed)
    Q_PROPERTY(bool ssoBusy READ ssoBusy NOTIFY changed)
    Q_PROPERTY(QString ssoMessage READ ssoMessage NOTIFY changed)
    Q_PROPERTY(bool ssoCodeShown READ ssoCodeShown NOTIFY changed)

public:
    explicit LoginController(QObject *parent = nullptr);
    ~LoginController() override;

    bool browserBusy() const { return _browserBusy; }
    QString browserError() const;
    bool ssoShown() const;
    QString ssoLabel() const;
    bool ssoBusy() const { return _ssoBusy; }
    QString ssoMessage() const;
    bool ssoCodeShown() const;

    Q_INVOKABLE void signInWithBrowser();
    Q_INVOKABLE void signInWithSso();
    // A blank code does nothing.
    Q_INVOKABLE void submitSsoCode(const QString &code);
    Q_INVOKABLE void openPrivacyPolicy();

    void classBegin() override {}
    void componentComplete() override;

    // The sentence for a failed sign-in.
    static QString failureText();

signals:
    void changed();

private:
    QCoro::Task<> runBrowserSignIn(int attempt);
    QCoro::Task<> runSsoSignIn(std::optional<QString> code);

    Container *_container = nullptr;
    AuthController *_auth = nullptr;
    SsoLoginInfoNotifier *_ssoInfo = nullptr;
    StateNotifier<QString> *_activeUrl = nullptr;
    int _browserAttempt = 0;
    bool _browserBusy = false;
    std::optional<QString> _browserError;
    bool _ssoBusy = false;
    std::optional<QString> _ssoMessage;
    bool _awaitingSsoCode = false;
};

} // namespace kestrova
