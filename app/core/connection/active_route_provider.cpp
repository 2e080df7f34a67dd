/*
 * Adapts the connection manager to the ActiveRoute interface and registers it as the "activeRoute"
 * provider. The adapter holds references to the manager and to the local NAS base URL notifier,
 * both read from the container. It forwards their change signals as the interface's own signals
 * and passes each query and the answer report straight to the manager.
 */
#include "core/api/active_route.h"

#include "core/connection/connection_manager.h"
#include "core/discovery/local_nas_port_notifier.h"

namespace kestrova {
namespace {

// The connection manager's state and answer tracking, with the local NAS
// address of the remembered port.
class ConnectionManagerRoute final : public ActiveRoute {
public:
    explicit ConnectionManagerRoute(Container &container)
        : _manager(container.read(connectionManagerProvider)), _localUrl(container.read(localNasBaseUrlProvider))
    {
        connect(&_manager, &ConnectionManager::stateChanged, this, &ActiveRoute::stateChanged);
        connect(&_localUrl, &StateNotifierBase::changed, this, &ActiveRoute::localNasBaseUrlChanged);
    }

    NasConnectionState state() const override { return _manager.state(); }
    bool hasActiveProfile() const override { return _manager.profile().has_value(); }
    // Gives none while the manager holds no profile, and the profile's device id otherwise.
    std::optional<QString> activeNasId() const override
    {
        const auto &profile = _manager.profile();
        return profile ? std::optional(profile->deviceId) : std::nullopt;
    }
    QString localNasBaseUrl() const override { return _localUrl.value(); }
    void nasAnswered(const QUrl &uri) override { _manager.nasAnswered(uri); }

private:
    ConnectionManager &_manager;
    StateNotifier<QString> &_localUrl;
};

} // namespace

const Provider<ActiveRoute> activeRouteProvider{
    "activeRoute", [](Container &c) { return std::make_unique<ConnectionManagerRoute>(c); }};

} // namespace kestrova
