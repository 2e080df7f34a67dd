#pragma once

#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <QString>

#include <optional>

namespace kestrova {

class ConnectionManager;

// Whether the user acknowledged the recovery condition of the active NAS. It
// falls back to false when the published state stops carrying recovery
// information or the active NAS is another one.
class RecoveryAcknowledgement : public StateNotifier<bool> {
    Q_OBJECT
public:
    RecoveryAcknowledgement(ConnectionManager &manager, StateNotifierBase &connectionState);

    Q_INVOKABLE void acknowledge();

private:
    void onStateChanged();
    std::optional<QString> currentDeviceId() const;

    ConnectionManager &_manager;
    std::optional<QString> _acknowledgedDevice;
};

extern const Provider<RecoveryAcknowledgement> recoveryAcknowledgedProvider;

} // namespace kestrova
