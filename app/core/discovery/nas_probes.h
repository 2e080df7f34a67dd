#pragma once

#include "core/discovery/local_claim_info.h"
#include "core/http/http_client.h"
#include "core/nas/nas_device.h"
#include "core/nas/nas_recovery.h"
#include "platform/json/json.h"
#include "platform/state/provider.h"
#include "platform/time/clock.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kestrova {

// Questions a NAS answers without credentials. Every call has its own short
// limit, never signs its request and turns every failure into a negative
// result; none of them throws. A call given no client makes its own with
// `clock` and closes it before it returns.

using HttpClientPtr = std::shared_ptr<HttpClient>;

enum class RetryOutcome { accepted, forbidden, rateLimited, failed };

// A probe's own limit ran out.
class ProbeTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NasIdentityProbeResult {
    std::optional<QString> failure;
    bool identity = false; // the address answered as the expected NAS
    std::optional<NasRecovery> recovery;
};

struct LocalClaimInfoResult {
    bool answered = false;
    std::optional<LocalClaimInfo> info;
};

inline constexpr int firstNasPort = 7070;
inline constexpr int lastNasPort = 7079;

// 7070 to 7079; a preferred port inside that range comes first.
QList<int> nasPortCandidates(std::optional<int> preferred = std::nullopt);

// The recovery a health answer reports: only with "status" "degraded" and a
// "recovery" object whose "kind" is non-empty text. Throws JsonDecodeError
// when a member it reads has the wrong type.
std::optional<NasRecovery> recoveryFromHealth(const Json &answer);

// The diagnostic name of a failure's kind.
QString probeFailureName(std::exception_ptr error);

// A time-out, or a connection error that means nobody answered (host or
// network unreachable, no route, connection timed out). A refused connection
// is an answer.
bool isSilence(std::exception_ptr error);

QCoro::Task<NasIdentityProbeResult> probeNasIdentityAndRecovery(Clock &clock, QString baseUrl, QString expectedDeviceId,
                                                                HttpClientPtr client = nullptr);
QCoro::Task<bool> probeNasHealth(Clock &clock, QString baseUrl, HttpClientPtr client = nullptr);
QCoro::Task<std::optional<QString>> probeNasDeviceId(Clock &clock, QString baseUrl, QString deviceId,
                                                     HttpClientPtr client = nullptr);
// True only when the NAS answers with exactly `deviceId` (or any NAS answers
// when `deviceId` is empty).
QCoro::Task<bool> probeNasIdentity(Clock &clock, QString baseUrl, QString deviceId, HttpClientPtr client = nullptr);
QCoro::Task<std::optional<NasRecovery>> fetchNasRecovery(Clock &clock, QString baseUrl, QString deviceId);
QCoro::Task<RetryOutcome> retryNasRecovery(Clock &clock, QString baseUrl, HttpClientPtr client = nullptr);

// A device from a device-info answer; none without a device id. Throws
// JsonDecodeError when a member it reads has the wrong type.
std::optional<NasDevice> nasDeviceFromInfo(const Json &info, const QString &fallbackName, const QString &ip, int port);

// The device completed with its claim data when the NAS gives it.
QCoro::Task<NasDevice> fetchClaimIdentity(NasDevice device, HttpClientPtr client);
QCoro::Task<LocalClaimInfoResult> fetchLocalClaimInfo(Clock &clock, QString baseUrl, HttpClientPtr client = nullptr);

// Asks every candidate port of `host` in turn for its device info: the wanted
// device (any device when none is wanted) at once, otherwise the first other
// device found.
QCoro::Task<std::optional<NasDevice>> findNasOnHost(HttpClientPtr client, QString host, QString fallbackName,
                                                    std::optional<QString> wantedId,
                                                    std::chrono::milliseconds perPort = std::chrono::milliseconds(600),
                                                    std::optional<int> preferredPort = std::nullopt);

// One GET without credentials that ends with ProbeTimeout(`label`) after
// `limit`; every status counts as an answer and the body comes back as bytes.
QCoro::Task<HttpResponse> unsignedRequest(HttpClientPtr client, QByteArray method, QString url,
                                          std::chrono::milliseconds limit, QString label);
// Decodes a body as JSON; throws JsonDecodeError when it is not JSON.
Json decodeJsonBody(const HttpResponse &response);

using NasHealthProbe = std::function<QCoro::Task<bool>(QString baseUrl)>;
using NasDeviceIdProbe = std::function<QCoro::Task<std::optional<QString>>(QString baseUrl, QString deviceId)>;
using NasIdentityProbe = std::function<QCoro::Task<bool>(QString baseUrl, QString deviceId)>;
using NasRecoveryProbe = std::function<QCoro::Task<std::optional<NasRecovery>>(QString baseUrl, QString deviceId)>;
using NasRecoveryRetry = std::function<QCoro::Task<RetryOutcome>(QString baseUrl)>;

extern const Provider<NasHealthProbe> nasHealthProbeProvider;
extern const Provider<NasDeviceIdProbe> nasDeviceIdProbeProvider;
extern const Provider<NasIdentityProbe> nasIdentityProbeProvider;
extern const Provider<NasRecoveryProbe> nasRecoveryProbeProvider;
extern const Provider<NasRecoveryRetry> nasRecoveryRetryProvider;

} // namespace kestrova
