#pragma once

#include "core/discovery/local_nas_port_store.h"
#include "platform/async/completion.h"
#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kestrova {

// The port of the NAS on this computer, remembered across runs. The state is
// the port (none at start); the restore from the store runs from creation, and
// a port found during the run wins over a stored one that arrives later.
class LocalNasPortNotifier : public StateNotifier<std::optional<int>> {
    Q_OBJECT
public:
    explicit LocalNasPortNotifier(LocalNasPortStore &store);

    // Completes once the restore from the store has finished.
    QCoro::Task<> restored();

    std::optional<int> port() const { return value(); }
    const std::optional<QString> &deviceId() const { return _deviceId; }

    // Remembers a NAS found on this computer and stores it without waiting.
    void found(int port, QString deviceId);

private:
    QCoro::Task<> restore();

    LocalNasPortStore &_store;
    std::shared_ptr<Completion> _restored = std::make_shared<Completion>();
    std::optional<QString> _deviceId;
};

inline constexpr auto localNasHost = "127.0.0.1";

// "http://127.0.0.1:" and the port, 7070 without one.
QString localNasBaseUrlFor(std::optional<int> port);

extern const Provider<LocalNasPortStore> localNasPortStoreProvider;
extern const Provider<LocalNasPortNotifier> localNasPortProvider;
// The loopback base URL of the remembered port, recomputed when it changes.
extern const Provider<StateNotifier<QString>> localNasBaseUrlProvider;

} // namespace kestrova
