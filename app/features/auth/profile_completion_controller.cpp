/*
 * Backs the profile-completion screen. On componentComplete it looks up the sign-in controller
 * through the container and emits loaded, so the initial fields are read again. finish runs one
 * save at a time, raising busy while it runs and reporting a failure as a sentence through failed.
 */
#include "features/auth/profile_completion_controller.h"

#include "features/auth/auth_controller.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {

ProfileCompletionController::ProfileCompletionController(QObject *parent) : QObject(parent) {}

ProfileCompletionController::~ProfileCompletionController() = default;

void ProfileCompletionController::componentComplete()
{
    // Without a container, _auth stays null: the initial fields read empty and finish does
    // nothing.
    if (Container *container = findContainer(this))
        _auth = &container->read(authControllerProvider);
    emit loaded();
}

QString ProfileCompletionController::initialFirstName() const
{
    return _auth ? _auth->state().firstName.value_or(QString()) : QString();
}

QString ProfileCompletionController::initialLastName() const
{
    return _auth ? _auth->state().lastName.value_or(QString()) : QString();
}

QString ProfileCompletionController::initialEmail() const
{
    return _auth ? _auth->state().email.value_or(QString()) : QString();
}

void ProfileCompletionController::finish(const QString &firstName, const QString &lastName, const QString &email)
{
    // A second request while a save is running is dropped.
    if (_busy || !_auth)
        return;
    detach(runFinish(firstName.trimmed(), lastName.trimmed(), email.trimmed()), this,
           QStringLiteral("ProfileCompletionScreen"));
}

QCoro::Task<> ProfileCompletionController::runFinish(QString firstName, QString lastName, QString email)
{
    // The QPointer detects the controller being destroyed while the save is awaited; in that case
    // no member is touched afterwards.
    QPointer self(this);
    _busy = true;
    emit busyChanged();
    std::optional<QString> failure;
    try {
        co_await _auth->completeProfile(email, firstName, lastName);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    _busy = false;
    emit busyChanged();
    if (failure)
        emit failed(QStringLiteral("Could not save your profile: ") + *failure);
}

} // namespace kestrova
