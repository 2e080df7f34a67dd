/*
 * Keeps the port and device id of the NAS on this computer in step with a persistent store, and
 * exposes them as state. The constructor starts an asynchronous read. found() updates the state
 * and writes it through, and restored() lets callers wait until the read has landed. The providers
 * wire the store, the notifier and a base-URL notifier that is recomputed from the port on each
 * change.
 */
#include "core/discovery/local_nas_port_notifier.h"

#include "core/discovery/nas_probes.h"
#include "core/discovery/secure_local_nas_port_store.h"
#include "core/nas/lan_url.h"
#include "core/storage/secure_storage_provider.h"
#include "platform/async/detach.h"
#include "platform/state/container.h"

#include <QPointer>

namespace kestrova {

LocalNasPortNotifier::LocalNasPortNotifier(LocalNasPortStore &store) : _store(store)
{
    detach(restore(), this, QStringLiteral("discovery"));
}

QCoro::Task<> LocalNasPortNotifier::restore()
{
    // The read can finish after the notifier is destroyed; the guard stops the coroutine from
    // touching freed members.
    QPointer self(this);
    const LocalNasPortRecord stored = co_await _store.read();
    if (!self)
        co_return;
    // A port set by found() before the read returned is kept, so a port discovered in this run is
    // not replaced by the older stored record.
    if (!port()) {
        _deviceId = stored.deviceId;
        set(stored.port);
    }
    _restored->complete();
}

QCoro::Task<> LocalNasPortNotifier::restored()
{
    return Completion::wait(_restored);
}

void LocalNasPortNotifier::found(int port, QString deviceId)
{
    // An unchanged port and id skip both the state change and a store write that would repeat what
    // is already stored.
    if (this->port() == port && _deviceId == deviceId)
        return;
    _deviceId = deviceId;
    set(port);
    detach(_store.write(port, deviceId), this, QStringLiteral("discovery"));
}

QString localNasBaseUrlFor(std::optional<int> port)
{
    return lanUrl(QLatin1String(localNasHost), port.value_or(firstNasPort));
}

const Provider<LocalNasPortStore> localNasPortStoreProvider{"localNasPortStore", [](Container &c) {
    return std::make_unique<SecureLocalNasPortStore>(c.read(secureStorageProvider));
}};

const Provider<LocalNasPortNotifier> localNasPortProvider{"localNasPort", [](Container &c) {
    return std::make_unique<LocalNasPortNotifier>(c.read(localNasPortStoreProvider));
}};

const Provider<StateNotifier<QString>> localNasBaseUrlProvider{"localNasBaseUrl", [](Container &c) {
    LocalNasPortNotifier &port = c.read(localNasPortProvider);
    auto url = std::make_unique<StateNotifier<QString>>(localNasBaseUrlFor(port.port()));
    QObject::connect(&port, &LocalNasPortNotifier::changed, url.get(),
                     [&port, notifier = url.get()] { notifier->set(localNasBaseUrlFor(port.port())); });
    return url;
}};

} // namespace kestrova
