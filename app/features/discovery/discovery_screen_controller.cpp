/*
 * Bridges the discovery screen in QML to the DiscoveryController and AuthController it reads from
 * the container in componentComplete. Every property except scanning is worked out on demand from
 * those controllers' states, and a change in either is passed on as the one changed signal.
 * performScan and selectAndConnect start detached coroutines that check a QPointer after each
 * await, so a screen destroyed mid-scan is never touched. A user in the firebaseOnly status with a
 * claimed NAS gets an auto-connect attempt, and a success routes to "/"; otherwise a chosen NAS
 * goes to the connect screen.
 */
#include "features/discovery/discovery_screen_controller.h"

#include "core/discovery/local_nas_port_notifier.h"
#include "core/discovery/local_nas_probe.h"
#include "core/router/app_router.h"
#include "core/utils/date_format.h"
#include "features/auth/auth_controller.h"
#include "features/discovery/discovery_controller.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace kestrova {
namespace {

const QString discoveryScreenComponent = QStringLiteral("discovery");

// Empty when no claimant name is known, so the row can hide the line; the date is added only when
// the claim time is known, and is shown in local time.
QString claimedByLine(const NasDevice &device)
{
    if (!device.claimedBy || device.claimedBy->isEmpty())
        return {};
    QString line = QStringLiteral("Claimed by ") + *device.claimedBy;
    if (device.claimedAt)
        line += QStringLiteral(" since ") + formatDayMonthYear(device.claimedAt->toLocal());
    return line;
}

// claimable needs the NAS to be both unclaimed and online, e.g. an offline unclaimed NAS gives
// false.
QVariantMap deviceRow(const NasDevice &device)
{
    return {{QStringLiteral("id"), device.id},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("ip"), device.ip},
            {QStringLiteral("pi"), device.platform == NasPlatform::pi},
            {QStringLiteral("claimed"), device.claimed},
            {QStringLiteral("online"), device.online},
            {QStringLiteral("claimable"), !device.claimed && device.online},
            {QStringLiteral("claimedBy"), claimedByLine(device)}};
}

} // namespace

DiscoveryScreenController::DiscoveryScreenController(QObject *parent) : QObject(parent) {}

// Without a container the controllers stay null, so the properties that use them report their
// defaults and the invokables do nothing. The final emit makes bindings read the properties again
// now that the controllers are known.
void DiscoveryScreenController::componentComplete()
{
    _container = findContainer(this);
    if (!_container)
        return;
    _discovery = &_container->read(discoveryControllerProvider);
    _auth = &_container->read(authControllerProvider);
    connect(_discovery, &StateNotifierBase::changed, this, &DiscoveryScreenController::changed);
    connect(_auth, &AuthController::changed, this, &DiscoveryScreenController::changed);
    emit changed();
}

QVariantList DiscoveryScreenController::devices() const
{
    QVariantList rows;
    if (_discovery) {
        for (const NasDevice &device : _discovery->state().devices)
            rows.append(deviceRow(device));
    }
    return rows;
}

// The backend counts as running when any listed NAS sits at the local host address.
bool DiscoveryScreenController::localBackendRunning() const
{
    if (!_discovery)
        return false;
    const auto &devices = _discovery->state().devices;
    return std::any_of(devices.cbegin(), devices.cend(),
                       [](const NasDevice &device) { return device.ip == QLatin1String(localNasHost); });
}

// Looks the container up itself, so it answers even before componentComplete has set _container.
bool DiscoveryScreenController::desktop() const
{
    Container *container = findContainer(this);
    return container && container->read(isDesktopPlatformProvider);
}

bool DiscoveryScreenController::firebaseOnly() const
{
    return _auth && _auth->state().status == AuthStatus::firebaseOnly;
}

// Back is offered only to a fully authenticated user who has a page below this one on the router
// stack.
bool DiscoveryScreenController::backShown() const
{
    return _container && _auth && _auth->state().isFullyAuthenticated()
           && _container->read(routerProvider).canPop();
}

bool DiscoveryScreenController::deleteAccountShown() const
{
    return firebaseOnly();
}

void DiscoveryScreenController::performScan()
{
    if (_discovery && !_scanning)
        detach(runScan(), this, discoveryScreenComponent);
}

QCoro::Task<> DiscoveryScreenController::runScan()
{
    // self turns null if the screen is destroyed during an await; members are touched only while
    // it is set.
    QPointer self(this);
    _scanning = true;
    emit changed();
    // Stops the pulse however the scan ends; a failure is then passed on.
    const auto stopScanning = qScopeGuard([&] {
        if (self) {
            _scanning = false;
            emit changed();
        }
    });
    co_await _discovery->scan();
    if (!self)
        co_return;
    const auto &devices = _discovery->state().devices;
    // Auto-connect only when a user with no NAS session finds exactly one NAS and it is claimed;
    // e.g. two NASes, or one unclaimed NAS, leave the choice to the user.
    if (firebaseOnly() && devices.size() == 1 && devices.first().claimed) {
        _discovery->select(devices.first());
        const bool connected = co_await _discovery->tryAutoConnect();
        if (self && connected)
            _container->read(routerProvider).go(QStringLiteral("/"));
    }
}

void DiscoveryScreenController::selectAndConnect(const QString &deviceId)
{
    if (_discovery)
        detach(runSelectAndConnect(deviceId), this, discoveryScreenComponent);
}

QCoro::Task<> DiscoveryScreenController::runSelectAndConnect(QString deviceId)
{
    QPointer self(this);
    // The device is copied out before any await, since the state is replaced whole on every change
    // and the list reference would not stay valid.
    const auto &devices = _discovery->state().devices;
    const auto found = std::find_if(devices.cbegin(), devices.cend(),
                                    [&](const NasDevice &device) { return device.id == deviceId; });
    if (found == devices.cend())
        co_return;
    const NasDevice device = *found;
    _discovery->select(device);
    // A claimed NAS with the firebaseOnly status tries recognition first; an unclaimed NAS, a
    // failed auto-connect or any other auth status all go on to the connect screen.
    if (device.claimed && firebaseOnly()) {
        const bool connected = co_await _discovery->tryAutoConnect();
        if (!self)
            co_return;
        if (connected) {
            _container->read(routerProvider).go(QStringLiteral("/"));
            co_return;
        }
    }
    _container->read(routerProvider).push(QStringLiteral("/discovery/connect"));
}

void DiscoveryScreenController::back()
{
    if (_container)
        _container->read(routerProvider).pop();
}

void DiscoveryScreenController::deleteAccount()
{
    if (_container)
        _container->read(routerProvider).push(QStringLiteral("/settings/profile/delete-account"));
}

} // namespace kestrova
