#pragma once

#include "core/nas/nas_connection_state.h"
#include "platform/state/container.h"

#include <QObject>
#include <QUrl>

#include <optional>

namespace kestrova {

// What the NAS API layer needs of the connection manager: the published
// connection state (its `url` is the active URL), whether an active connection
// profile exists and the NAS it names, the local NAS base address that stands
// in while no route is known, and the report that the NAS answered. The
// application's is the connection manager's; tests put a fake in its place.
class ActiveRoute : public QObject {
    Q_OBJECT
public:
    virtual NasConnectionState state() const = 0;
    QString activeUrl() const { return state().url; }
    virtual bool hasActiveProfile() const = 0;
    // The device id of the active profile's NAS; none without an active profile.
    virtual std::optional<QString> activeNasId() const = 0;
    // "http://127.0.0.1:" and the remembered local NAS port (7070 by default).
    virtual QString localNasBaseUrl() const = 0;
    // The NAS answered a request at `uri` with a success status.
    virtual void nasAnswered(const QUrl &uri) = 0;

signals:
    // Any field of the state changed.
    void stateChanged();
    void localNasBaseUrlChanged();
};

extern const Provider<ActiveRoute> activeRouteProvider;

} // namespace kestrova
