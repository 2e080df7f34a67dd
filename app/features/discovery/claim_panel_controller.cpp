/*
 * Backs the login screen's panel about a NAS service on this computer. Once QML has finished
 * building the object, it looks up the container and, on desktop only, starts a local claim info
 * poller whose every change is re-emitted as changed. Every property is derived on each read from
 * the poller's latest value and falls back to empty text until a value exists and the service
 * reports itself available.
 */
#include "features/discovery/claim_panel_controller.h"

#include "core/connection/connection_manager.h"
#include "core/discovery/claim_qr.h"
#include "core/discovery/local_nas_probe.h"
#include "core/router/app_router.h"
#include "features/discovery/local_claim_info_poller.h"
#include "platform/qml/qml_container.h"

namespace kestrova {

ClaimPanelController::ClaimPanelController(QObject *parent) : QObject(parent) {}

ClaimPanelController::~ClaimPanelController() = default;

void ClaimPanelController::componentComplete()
{
    _container = findContainer(this);
    // With no container, or off desktop, no poller is made. Every property then keeps its empty
    // default, and status reads "unavailable".
    if (!_container || !_container->read(isDesktopPlatformProvider))
        return;
    _poller = std::make_unique<LocalClaimInfoPoller>(_container->read(clockProvider),
                                                     _container->read(localClaimInfoFetcherProvider),
                                                     _container->read(connectionStateProvider));
    connect(_poller.get(), &StateNotifierBase::changed, this, &ClaimPanelController::changed);
}

QString ClaimPanelController::status() const
{
    return _poller && _poller->value() ? _poller->value()->status : QStringLiteral("unavailable");
}

bool ClaimPanelController::shown() const
{
    // shown requires a poller, a value and an available service; the other text properties check
    // it before dereferencing the value.
    return _poller && _poller->value() && _poller->value()->isAvailable();
}

QString ClaimPanelController::name() const
{
    return shown() ? _poller->value()->name : QString();
}

QString ClaimPanelController::qrText() const
{
    // A QR code is offered only for an unclaimed service. If claimQrPayload yields nothing, the
    // text is empty.
    if (!shown() || !_poller->value()->isUnclaimed())
        return {};
    const std::optional<Json> payload = claimQrPayload(*_poller->value());
    return payload ? json::compact(*payload) : QString();
}

QString ClaimPanelController::claimCode() const
{
    return shown() ? _poller->value()->claimCode.value_or(QString()) : QString();
}

QString ClaimPanelController::claimedLine() const
{
    if (!shown())
        return {};
    const auto &by = _poller->value()->claimedBy;
    // An empty claimedBy name is treated like a missing one and gives the shorter sentence.
    if (by && !by->isEmpty())
        return QStringLiteral("This device is already claimed by ") + *by + QLatin1Char('.');
    return QStringLiteral("This device is already claimed.");
}

void ClaimPanelController::openRepair()
{
    // Without a container this does nothing.
    if (_container)
        _container->read(routerProvider).go(QStringLiteral("/recovery"));
}

} // namespace kestrova
