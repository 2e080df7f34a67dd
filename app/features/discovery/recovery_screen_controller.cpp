/*
 * Drives the recovery screen. Its copy is recomputed from recoveryCopyFor on the current recovery,
 * so one changed signal refreshes every text property. Once the component completes, it takes the
 * recovery the connection manager reported and probes the active NAS on a timer. A probe that
 * finds no recovery stops the timer and routes to "/". Retry sends one request and maps its
 * outcome onto flags that drive the button's label and enabled state; the next successful poll
 * clears those flags.
 */
#include "features/discovery/recovery_screen_controller.h"

#include "core/connection/connection_manager.h"
#include "core/connection/recovery_acknowledgement.h"
#include "core/discovery/nas_probes.h"
#include "core/router/app_router.h"
#include "core/utils/web_pages.h"
#include "features/discovery/recovery_copy.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"
#include "platform/time/clock.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString recoveryComponent = QStringLiteral("recovery");

// Gives QML the action kind as a string; the trailing return only covers values outside the enum.
QString actionKindName(RecoveryActionKind kind)
{
    switch (kind) {
    case RecoveryActionKind::retry: return QStringLiteral("retry");
    case RecoveryActionKind::checkUpdates: return QStringLiteral("checkUpdates");
    case RecoveryActionKind::restoreBackup: return QStringLiteral("restoreBackup");
    }
    return {};
}

} // namespace

// Defaults to the unreachable-database case, so the screen has copy even when no container is
// found or nothing was reported.
RecoveryScreenController::RecoveryScreenController(QObject *parent) : QObject(parent)
{
    _recovery.kind = QStringLiteral("db_unreachable");
    _recovery.message = QStringLiteral("Kestrova could not open its database.");
}

RecoveryScreenController::~RecoveryScreenController() = default;

void RecoveryScreenController::componentComplete()
{
    _container = findContainer(this);
    if (!_container)
        return;
    // Only a reported recovery replaces the default. The poll timer starts either way, and each
    // timeout starts a new probe without waiting for an earlier one to finish.
    if (const auto &reported = _container->read(connectionManagerProvider).state().recovery)
        _recovery = *reported;
    _pollTimer = _container->read(clockProvider).createTimer();
    connect(_pollTimer.get(), &Timer::timeout, this, [this] { detach(poll(), this, recoveryComponent); });
    _pollTimer->start(pollInterval);
    emit changed();
}

QString RecoveryScreenController::icon() const
{
    return recoveryCopyFor(_recovery).icon;
}

QString RecoveryScreenController::title() const
{
    return recoveryCopyFor(_recovery).title;
}

QString RecoveryScreenController::body() const
{
    return recoveryCopyFor(_recovery).body;
}

QVariantList RecoveryScreenController::actions() const
{
    QVariantList list;
    for (const RecoveryAction &action : recoveryCopyFor(_recovery).actions)
        list.append(QVariantMap{{QStringLiteral("kind"), actionKindName(action.kind)},
                                {QStringLiteral("label"), action.label}});
    return list;
}

QString RecoveryScreenController::retryLabel() const
{
    if (_retrying)
        return QStringLiteral("Retrying…");
    if (_alreadyRetrying)
        return QStringLiteral("Already retrying…");
    return QStringLiteral("Try again");
}

QString RecoveryScreenController::activeUrl() const
{
    return _container->read(activeUrlProvider).value();
}

// Ignored without a container, while a retry is running or rate-limited, or once the NAS has
// forbidden retries. No method here ever clears _forbidden.
void RecoveryScreenController::retry()
{
    if (_container && retryEnabled() && !_forbidden)
        detach(runRetry(), this, recoveryComponent);
}

QCoro::Task<> RecoveryScreenController::runRetry()
{
    QPointer self(this);
    _retrying = true;
    _alreadyRetrying = false;
    _failed = false;
    emit changed();
    const RetryOutcome outcome = co_await _container->read(nasRecoveryRetryProvider)(activeUrl());
    // The screen may be destroyed while the request is awaited; the QPointer is then null and no
    // member is touched.
    if (!self)
        co_return;
    switch (outcome) {
    case RetryOutcome::accepted:
        co_return; // "Retrying…" stays until the next poll
    case RetryOutcome::forbidden:
        _forbidden = true;
        break;
    case RetryOutcome::rateLimited:
        _alreadyRetrying = true;
        break;
    case RetryOutcome::failed:
        _failed = true;
        break;
    }
    // Every outcome except accepted ends the retrying state here, leaving the matching outcome
    // flag set for the UI.
    _retrying = false;
    emit changed();
}

QCoro::Task<> RecoveryScreenController::poll()
{
    QPointer self(this);
    const auto &profile = _container->read(connectionManagerProvider).profile();
    const QString deviceId = profile ? profile->deviceId : QString();
    const std::optional<NasRecovery> recovery =
        co_await _container->read(nasRecoveryProbeProvider)(activeUrl(), deviceId);
    if (!self)
        co_return;
    if (!recovery) {
        _pollTimer->stop();
        _container->read(routerProvider).go(QStringLiteral("/"));
        co_return;
    }
    // A fresh report resets the retry flags, which is what ends an accepted retry's "Retrying…"
    // label; _forbidden is kept.
    _recovery = *recovery;
    _retrying = false;
    _alreadyRetrying = false;
    _failed = false;
    emit changed();
}

void RecoveryScreenController::checkForUpdates()
{
    if (_container)
        _container->read(recoveryUrlLauncherProvider)(latestReleasePageUrl());
}

void RecoveryScreenController::seeMyDevices()
{
    if (!_container)
        return;
    _container->read(recoveryAcknowledgedProvider).acknowledge();
    _container->read(routerProvider).go(QStringLiteral("/"));
}

// Wraps openWebPage; checkForUpdates calls it with the latest release page address and ignores its
// bool result.
const Provider<UrlLauncher> recoveryUrlLauncherProvider{
    "recoveryUrlLauncher", [](Container &) { return std::make_unique<UrlLauncher>(openWebPage); }};

} // namespace kestrova
