/*
 * Holds a flag that acknowledge sets to true while remembering the active device. Every change of
 * the connection state notifier re-checks the flag against the manager's current state and
 * profile.
 */
#include "core/connection/recovery_acknowledgement.h"

#include "core/connection/connection_manager.h"
#include "platform/state/container.h"

namespace kestrova {

RecoveryAcknowledgement::RecoveryAcknowledgement(ConnectionManager &manager, StateNotifierBase &connectionState)
    : StateNotifier<bool>(false), _manager(manager)
{
    connect(&connectionState, &StateNotifierBase::changed, this, &RecoveryAcknowledgement::onStateChanged);
}

void RecoveryAcknowledgement::acknowledge()
{
    _acknowledgedDevice = currentDeviceId();
    set(true);
}

void RecoveryAcknowledgement::onStateChanged()
{
    // While nothing is acknowledged there is nothing to withdraw, so changes are ignored.
    if (!value())
        return;
    // The optionals are compared directly. An acknowledgement made with no profile stays valid
    // while there is still no profile, and it drops once any device becomes active.
    if (!_manager.state().recovery || currentDeviceId() != _acknowledgedDevice)
        set(false);
}

std::optional<QString> RecoveryAcknowledgement::currentDeviceId() const
{
    if (const auto &profile = _manager.profile())
        return profile->deviceId;
    return std::nullopt;
}

const Provider<RecoveryAcknowledgement> recoveryAcknowledgedProvider{"recoveryAcknowledged", [](Container &c) {
    ConnectionManager &manager = c.read(connectionManagerProvider);
    return std::make_unique<RecoveryAcknowledgement>(manager, c.read(connectionStateProvider));
}};

} // namespace kestrova
