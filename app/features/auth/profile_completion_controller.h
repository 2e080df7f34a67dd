#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

class AuthController;

// Saves the names and e-mail of a new account; the sign-in state then moves
// the router on. The fields start with what the sign-in state knows.
class ProfileCompletionController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString initialFirstName READ initialFirstName NOTIFY loaded)
    Q_PROPERTY(QString initialLastName READ initialLastName NOTIFY loaded)
    Q_PROPERTY(QString initialEmail READ initialEmail NOTIFY loaded)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ProfileCompletionController(QObject *parent = nullptr);
    ~ProfileCompletionController() override;

    QString initialFirstName() const;
    QString initialLastName() const;
    QString initialEmail() const;
    bool busy() const { return _busy; }

    // The texts as typed (they were validated); they are trimmed here.
    Q_INVOKABLE void finish(const QString &firstName, const QString &lastName, const QString &email);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void loaded();
    void busyChanged();
    void failed(const QString &message);

private:
    QCoro::Task<> runFinish(QString firstName, QString lastName, QString email);

    AuthController *_auth = nullptr;
    bool _busy = false;
};

} // namespace kestrova
