#pragma once

#include "core/e2ee/e2ee_recovery_nas_device_id.h"
#include "core/e2ee/secret_bytes.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kestrova {

class Clock;
class CloudApiClient;
class E2eeRepository;

// Turns phone recovery on and off on both sides: the NAS half through the
// NAS's encryption endpoints, the cloud half through the cloud account API
// under the NAS's device id. Escrow material lives only for one operation.
class E2eeRecoveryService {
public:
    E2eeRecoveryService(E2eeRepository &nas, CloudApiClient &cloud, E2eeRecoveryNasDeviceId nasDeviceId,
                        Clock &clock);

    // Replaces any escrow by a new one of this master key: both old halves
    // are deleted (a side that holds none must answer success), then the
    // cloud half and the NAS half are written. Any failure throws
    // E2eeRecoveryEnableException; the cloud half is removed again unless
    // only the final NAS write failed.
    QCoro::Task<> enablePhoneRecovery(SecretBytes masterKey);
    // Deletes the NAS half (its failure throws E2eeRecoveryDisableException
    // and nothing else is touched), then the cloud half at best effort.
    QCoro::Task<> disablePhoneRecovery();
    // Deletes the cloud half; no device id or a cloud refusal throws
    // E2eeRecoveryDisableException.
    QCoro::Task<> deleteCloudHalf();

private:
    QCoro::Task<> replaceEscrow(QString deviceId, SecretBytes masterKey);

    E2eeRepository &_nas;
    CloudApiClient &_cloud;
    E2eeRecoveryNasDeviceId _nasDeviceId;
    Clock &_clock;
};

extern const Provider<E2eeRecoveryService> e2eeRecoveryServiceProvider;

} // namespace kestrova
