/*
 * Exposes nasOfflineNotice to QML. Once the component completes, it takes the online state and the
 * P2P client from the application container and relays the online state's changes as its single
 * changed signal. Every property read recomputes the whole notice.
 */
#include "core/theme/components/nas_offline_status.h"

#include "core/device/device_connectivity.h"
#include "core/p2p/p2p_client.h"
#include "core/theme/components/nas_offline_notice.h"
#include "platform/qml/qml_container.h"

namespace kestrova {

NasOfflineStatus::NasOfflineStatus(QObject *parent) : QObject(parent) {}

NasOfflineStatus::~NasOfflineStatus() = default;

void NasOfflineStatus::componentComplete()
{
    Container *container = findContainer(this);
    // Without a container the sources stay null: hasNetwork reads true and no failure is looked
    // up.
    if (!container)
        return;
    _online = &container->read(deviceOnlineProvider);
    _p2p = container->read(p2pClientProvider);
    // Only network changes are forwarded; a new P2P failure shows on the next read after some
    // other change.
    connect(_online, &StateNotifierBase::changed, this, &NasOfflineStatus::changed);
    // Signals once, so bindings read the values again now that the sources are in place.
    emit changed();
}

void NasOfflineStatus::setDeviceId(const QString &deviceId)
{
    if (deviceId == _deviceId)
        return;
    _deviceId = deviceId;
    emit changed();
}

void NasOfflineStatus::setAppOnly(bool appOnly)
{
    if (appOnly == _appOnly)
        return;
    _appOnly = appOnly;
    emit changed();
}

bool NasOfflineStatus::hasNetwork() const
{
    // Until told otherwise the computer counts as connected, as the platform's check does.
    return !_online || _online->value();
}

NasOfflineNotice NasOfflineStatus::notice() const
{
    std::optional<P2PFailure> failure;
    // Without a client or a device id there is no failure, so only the app-only or the plain
    // explanation can result.
    if (_p2p && !_deviceId.isEmpty())
        failure = _p2p->lastFailureFor(_deviceId);
    return nasOfflineNotice(hasNetwork(), _appOnly, failure);
}

QString NasOfflineStatus::status() const
{
    return notice().status;
}

QString NasOfflineStatus::tone() const
{
    // QML gets the tone as its name rather than as the enum.
    return AppStatusToneColors::name(notice().tone);
}

QString NasOfflineStatus::explanation() const
{
    return notice().explanation;
}

} // namespace kestrova
