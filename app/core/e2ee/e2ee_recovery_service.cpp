/*
 * Turns phone recovery on and off on the NAS and in the cloud, keyed by the active NAS's device
 * id. Enabling deletes both old halves, writes the new cloud half, then writes the NAS half. The
 * private NasHalfWriteFailed marks a failure of that last step, after which the new cloud half is
 * left in place; any earlier failure leads to a best-effort removal of the cloud half. Disabling
 * deletes the NAS half first and treats removing the cloud half as optional.
 */
#include "core/e2ee/e2ee_recovery_service.h"

#include "core/api/cloud_api_client.h"
#include "core/api/cloud_api_client_provider.h"
#include "core/api/cloud_api_exception.h"
#include "core/e2ee/e2ee_recovery_disable_exception.h"
#include "core/e2ee/e2ee_recovery_enable_exception.h"
#include "core/e2ee/e2ee_repository.h"
#include "core/e2ee/recovery_escrow.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/failure_log.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {
namespace {

// Tag under which every log line of this file is filed.
const QString component = QStringLiteral("e2ee");

// Which step of enabling failed decides whether the new cloud half goes again.
class NasHalfWriteFailed : public std::exception {};

} // namespace

const Provider<E2eeRecoveryService> e2eeRecoveryServiceProvider{"e2eeRecoveryService", [](Container &c) {
    return std::make_unique<E2eeRecoveryService>(c.read(e2eeRepositoryProvider), c.read(cloudApiClientProvider),
                                                 c.read(e2eeRecoveryNasDeviceIdProvider), c.read(clockProvider));
}};

E2eeRecoveryService::E2eeRecoveryService(E2eeRepository &nas, CloudApiClient &cloud,
                                         E2eeRecoveryNasDeviceId nasDeviceId, Clock &clock)
    : _nas(nas), _cloud(cloud), _nasDeviceId(std::move(nasDeviceId)), _clock(clock)
{
}

QCoro::Task<> E2eeRecoveryService::enablePhoneRecovery(SecretBytes masterKey)
{
    std::optional<QString> deviceId;
    try {
        // A throwing lookup and an absent id both end in E2eeRecoveryEnableException; only the
        // logged text differs.
        deviceId = co_await _nasDeviceId();
    } catch (...) {
        logCurrentFailure(component, LogLevel::warn, QStringLiteral("Phone recovery: no NAS device id"));
        throw E2eeRecoveryEnableException();
    }
    if (!deviceId) {
        bugReportLog(component, LogLevel::warn, QStringLiteral("Phone recovery: no cloud user or no active NAS"));
        throw E2eeRecoveryEnableException();
    }
    // Stays false for failures before the final NAS write, for example when the old NAS half could
    // not be deleted; the cloud half, old or new, is then deleted again.
    bool cloudHalfMayStay = false;
    try {
        co_await replaceEscrow(*deviceId, std::move(masterKey));
        co_return;
    } catch (const NasHalfWriteFailed &) {
        cloudHalfMayStay = true;
    } catch (...) {
        logCurrentFailure(component, LogLevel::warn, QStringLiteral("Turning phone recovery on failed"));
    }
    if (!cloudHalfMayStay) {
        try {
            // Errors here are swallowed, so the caller sees only the enable exception below.
            co_await _cloud.deleteRecoveryHalf(*deviceId);
        } catch (...) {
            ignoreFailure(component, QStringLiteral("removing the cloud half of a failed escrow"));
        }
    }
    throw E2eeRecoveryEnableException();
}

QCoro::Task<> E2eeRecoveryService::replaceEscrow(QString deviceId, SecretBytes masterKey)
{
    // Built before anything is deleted, so if building it throws, neither side has been touched.
    const RecoveryEscrow escrow = createEscrow(masterKey);
    co_await _nas.deleteRecovery();
    co_await _cloud.deleteRecoveryHalf(deviceId);
    // Named before the awaits: GCC 12 destroys braced temporaries of a
    // co_await expression twice.
    RecoveryHalf cloudHalf{escrow.escrowIdBase64(), escrow.rkCloudBase64(), _clock.now().toUtc()};
    co_await _cloud.putRecoveryHalf(deviceId, std::move(cloudHalf));
    QString escrowId = escrow.escrowIdBase64();
    QString rkNas = escrow.rkNasBase64();
    QString wrappedMasterKey = escrow.wrappedMasterKeyBase64();
    try {
        co_await _nas.putRecovery(std::move(escrowId), std::move(rkNas), std::move(wrappedMasterKey));
    } catch (...) {
        logCurrentFailure(component, LogLevel::warn, QStringLiteral("Writing the NAS half of phone recovery failed"));
        // Reported as its own type so that enablePhoneRecovery knows the cloud write had already
        // succeeded.
        throw NasHalfWriteFailed();
    }
}

QCoro::Task<> E2eeRecoveryService::disablePhoneRecovery()
{
    try {
        co_await _nas.deleteRecovery();
    } catch (...) {
        logCurrentFailure(component, LogLevel::warn, QStringLiteral("Turning phone recovery off failed"));
        throw E2eeRecoveryDisableException();
    }
    try {
        // A failure here, including a missing device id, is logged and dropped; once the NAS half
        // is gone, turning recovery off counts as done.
        co_await deleteCloudHalf();
    } catch (...) {
        ignoreFailure(component, QStringLiteral("deleting the cloud half of phone recovery"));
    }
}

QCoro::Task<> E2eeRecoveryService::deleteCloudHalf()
{
    // A throwing lookup propagates as it is; only an absent id becomes the disable exception.
    const std::optional<QString> deviceId = co_await _nasDeviceId();
    if (!deviceId)
        throw E2eeRecoveryDisableException();
    try {
        co_await _cloud.deleteRecoveryHalf(*deviceId);
    } catch (const CloudApiException &) {
        // Only cloud refusals become the disable exception; other failures propagate unchanged.
        throw E2eeRecoveryDisableException();
    }
}

} // namespace kestrova
