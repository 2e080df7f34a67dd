/*
 * Holds the HTTP probes used to find and check a NAS. unsignedRequest sends an unauthenticated
 * request under one overall time limit and turns a cancel caused by that limit into ProbeTimeout.
 * The probe functions build on it to read health answers, device info, claim info and recovery
 * state. Each probe either borrows a caller's client or, through ProbeClient or an explicit flag,
 * makes one and closes it when it is done. Most failures collapse into empty or failed results
 * instead of propagating, and probeFailureName and isSilence classify the exceptions that callers
 * do see. The providers bind probes to the shared clock with no client, so each call uses its own.
 */
#include "core/discovery/nas_probes.h"

#include "core/http/cancel_token.h"
#include "core/nas/lan_url.h"
#include "platform/state/container.h"

#include <QUrl>

#include <cmath>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

constexpr auto healthLimit = 3s;
constexpr auto claimInfoLimit = 2s;
constexpr auto retryLimit = 5s;

// The client a probe uses: the one it was given, or its own, closed when the
// probe ends on any path.
class ProbeClient {
public:
    // A null client means "make one here"; only a client made here is marked as owned and closed
    // later.
    ProbeClient(Clock &clock, HttpClientPtr given)
        : _owned(!given), _client(given ? std::move(given) : HttpClient::create(clock))
    {
    }
    // ProbeClient lives in the coroutine frame, so this destructor runs on every exit from the
    // probe, including exceptions, and closes only a client the probe made itself.
    ~ProbeClient()
    {
        if (_owned)
            _client->close(true);
    }
    ProbeClient(const ProbeClient &) = delete;
    ProbeClient &operator=(const ProbeClient &) = delete;

    const HttpClientPtr &get() const { return _client; }

private:
    bool _owned;
    HttpClientPtr _client;
};

QCoro::Task<HttpResponse> healthRequest(HttpClientPtr client, QString baseUrl, QString deviceId)
{
    QString url = baseUrl + QStringLiteral("/api/v1/health");
    // The id is percent-encoded, so characters such as '&' or spaces cannot break the query
    // string; an empty id sends the plain health URL.
    if (!deviceId.isEmpty())
        url += QStringLiteral("?device_id=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceId));
    co_return co_await unsignedRequest(std::move(client), "GET", url, healthLimit, QStringLiteral("health probe"));
}

// The health answer when it is 200 with a JSON object; none otherwise.
QCoro::Task<std::optional<Json>> healthObject(HttpClientPtr client, QString baseUrl, QString deviceId)
{
    // Any exception, whether from transport, the time limit or decoding, reads as no answer, just
    // like a non-200 status or a non-object body.
    try {
        const HttpResponse response = co_await healthRequest(std::move(client), baseUrl, deviceId);
        if (response.statusCode != 200)
            co_return std::nullopt;
        Json answer = decodeJsonBody(response);
        if (!answer.is_object())
            co_return std::nullopt;
        co_return answer;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Absent or null gives none and a non-number throws. An integer is returned as it is, and a float
// is truncated toward zero, so 3.9 gives 3 and -2.5 gives -2, while NaN or infinity gives none.
std::optional<qint64> truncatedNumber(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_number())
        throw JsonDecodeError(std::string("recovery member is not a number: ") + key);
    if (found->is_number_integer())
        return found->get<qint64>();
    const double value = found->get<double>();
    if (!std::isfinite(value))
        return std::nullopt;
    return qint64(std::trunc(value));
}

// The device id a health answer reports, or none.
std::optional<QString> reportedDeviceId(const Json &answer)
{
    // An empty string counts as no id, the same as a missing member.
    const QString id = json::readString(answer, "device_id");
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

QString deviceInfoUrl(const QString &host, int port)
{
    return lanUrl(host, port) + QStringLiteral("/api/v1/device/info");
}

} // namespace

// Candidates: the preferred port first when it lies in [firstNasPort, lastNasPort], then every
// port of the range in ascending order without repeating it. For a range of 10 to 12, a preferred
// 11 gives 11, 10, 12, and a preferred 99 or none gives 10, 11, 12.
QList<int> nasPortCandidates(std::optional<int> preferred)
{
    QList<int> ports;
    const bool inRange = preferred && *preferred >= firstNasPort && *preferred <= lastNasPort;
    if (inRange)
        ports.append(*preferred);
    for (int port = firstNasPort; port <= lastNasPort; ++port) {
        if (!inRange || port != *preferred)
            ports.append(port);
    }
    return ports;
}

std::optional<NasRecovery> recoveryFromHealth(const Json &answer)
{
    // Recovery is reported only for a "degraded" answer that carries a recovery object with a
    // non-empty kind; a healthy "ok" answer always gives none.
    if (!answer.is_object() || json::readString(answer, "status") != QStringLiteral("degraded"))
        return std::nullopt;
    const auto recovery = answer.find("recovery");
    if (recovery == answer.end() || !recovery->is_object())
        return std::nullopt;
    NasRecovery result;
    result.kind = json::readString(*recovery, "kind");
    if (result.kind.isEmpty())
        return std::nullopt;
    result.message = json::readString(*recovery, "message");
    // A version member that is not a number throws JsonDecodeError out of this function; the
    // callers in this file catch it.
    result.dbVersion = truncatedNumber(*recovery, "db_version");
    result.binaryVersion = truncatedNumber(*recovery, "binary_version");
    result.minBinaryVersion = truncatedNumber(*recovery, "min_binary_version");
    return result;
}

// The catches are tried in order, so the specific types must stay ahead of std::exception and the
// catch-all.
QString probeFailureName(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ProbeTimeout &) {
        return QStringLiteral("ProbeTimeout");
    } catch (const HttpError &failure) {
        return QStringLiteral("HttpError.") + failure.typeName();
    } catch (const JsonDecodeError &) {
        return QStringLiteral("JsonDecodeError");
    } catch (const std::exception &) {
        return QStringLiteral("Exception");
    } catch (...) {
        return QStringLiteral("UnknownError");
    }
}

// True only for failures that look like nobody answering: the probe's own time limit, transport
// timeouts, and connection errors whose text names an unreachable host or network or a timeout.
// Any other error counts as an answer of some kind.
bool isSilence(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ProbeTimeout &) {
        return true;
    } catch (const HttpError &failure) {
        switch (failure.type()) {
        case HttpErrorType::connectionTimeout:
        case HttpErrorType::sendTimeout:
        case HttpErrorType::receiveTimeout:
            return true;
        case HttpErrorType::connectionError: {
            // Qt's texts for EHOSTUNREACH, ENETUNREACH and ETIMEDOUT.
            const QString text = failure.message().toLower();
            return text.contains(QStringLiteral("unreachable")) || text.contains(QStringLiteral("no route")) ||
                   text.contains(QStringLiteral("timed out"));
        }
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

// An unsigned request never throws for an HTTP status; it throws only for transport failures,
// cancels, and ProbeTimeout when its limit runs out.
QCoro::Task<HttpResponse> unsignedRequest(HttpClientPtr client, QByteArray method, QString url,
                                          std::chrono::milliseconds limit, QString label)
{
    RequestOptions options;
    // A POST says plainly that it has no body (Content-Length: 0), so that no
    // server waits for one.
    if (method == "POST")
        options.body = RequestBody::fromBytes(QByteArray());
    options.method = std::move(method);
    options.path = std::move(url);
    options.responseType = ResponseType::bytes;
    // Every status is accepted, so callers branch on codes such as 403 or 429 instead of catching
    // errors.
    options.validateStatus = [](int) { return true; };
    options.extra.insert(requestextra::noAuth, true);
    // The probe's own limit covers the whole exchange.
    options.connectTimeout = 0ms;
    options.receiveTimeout = 0ms;
    const CancelTokenPtr token = CancelToken::create();
    options.cancelToken = token;

    // The flag is shared with the timer lambda so that the catch below can tell a cancel caused by
    // the limit from any other cancel.
    auto expired = std::make_shared<bool>(false);
    std::unique_ptr<Timer> timer = client->clock().createTimer();
    timer->setSingleShot(true);
    // The token is the connection's context object, so the timeout handler is disconnected if the
    // token is destroyed first.
    QObject::connect(timer.get(), &Timer::timeout, token.get(), [token = token.get(), expired, label] {
        *expired = true;
        token->cancel(label);
    });
    timer->start(limit);

    std::optional<HttpResponse> response;
    try {
        response = co_await client->fetch(std::move(options));
    } catch (const HttpError &error) {
        // Only a cancel that follows the timer's expiry becomes ProbeTimeout; other cancels and
        // all other errors are rethrown as they are.
        if (*expired && error.type() == HttpErrorType::cancel)
            throw ProbeTimeout(label.toStdString());
        throw;
    }
    co_return std::move(*response);
}

Json decodeJsonBody(const HttpResponse &response)
{
    // A response without a byte body, or with bytes that do not parse as JSON, throws
    // JsonDecodeError.
    const QByteArray *bytes = response.bytes();
    if (!bytes)
        throw JsonDecodeError("no body");
    std::optional<Json> parsed = json::parse(*bytes);
    if (!parsed)
        throw JsonDecodeError("body is not JSON");
    return std::move(*parsed);
}

// Without an expected id, any 200 whose body parses as JSON confirms identity. With an expected
// id, the answer must be an object whose device_id matches. The recovery state is kept whenever
// the answer is an object, even when the identity check fails.
QCoro::Task<NasIdentityProbeResult> probeNasIdentityAndRecovery(Clock &clock, QString baseUrl, QString expectedDeviceId,
                                                                HttpClientPtr client)
{
    const ProbeClient probe(clock, std::move(client));
    NasIdentityProbeResult result;
    std::exception_ptr failure;
    try {
        const HttpResponse response = co_await healthRequest(probe.get(), baseUrl, expectedDeviceId);
        if (response.statusCode != 200) {
            // A non-200 answer is reported by its code, for example "status 404", with no identity
            // and no recovery.
            result.failure = QStringLiteral("status %1").arg(response.statusCode);
            co_return result;
        }
        const Json answer = decodeJsonBody(response);
        const std::optional<NasRecovery> recovery = answer.is_object() ? recoveryFromHealth(answer) : std::nullopt;
        if (expectedDeviceId.isEmpty()) {
            result.identity = true;
            result.recovery = recovery;
            co_return result;
        }
        if (!answer.is_object()) {
            result.failure = QStringLiteral("answer was not JSON");
            co_return result;
        }
        result.recovery = recovery;
        const std::optional<QString> reported = reportedDeviceId(answer);
        if (!reported)
            result.failure = QStringLiteral("no device_id");
        else if (*reported == expectedDeviceId)
            result.identity = true;
        else
            result.failure = QStringLiteral("answered as a different NAS");
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    // An exception gives a result with only the failure set, named by probeFailureName, for
    // example "ProbeTimeout".
    co_return NasIdentityProbeResult{probeFailureName(failure), false, std::nullopt};
}

QCoro::Task<bool> probeNasHealth(Clock &clock, QString baseUrl, HttpClientPtr client)
{
    const ProbeClient probe(clock, std::move(client));
    try {
        const HttpResponse response = co_await healthRequest(probe.get(), baseUrl, QString());
        // Any 200 counts as healthy, whatever the body says.
        co_return response.statusCode == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> probeNasDeviceId(Clock &clock, QString baseUrl, QString deviceId,
                                                     HttpClientPtr client)
{
    const ProbeClient probe(clock, std::move(client));
    const std::optional<Json> answer = co_await healthObject(probe.get(), baseUrl, deviceId);
    try {
        // A device_id of the wrong type makes reportedDeviceId throw, which reads here as no id.
        co_return answer ? reportedDeviceId(*answer) : std::nullopt;
    } catch (const JsonDecodeError &) {
        co_return std::nullopt;
    }
}

// Stricter than "true when the NAS reports no id": a host counts as the NAS
// only when it names itself with the expected id, so that nothing else that
// answers a health check is handed the NAS's tokens.
QCoro::Task<bool> probeNasIdentity(Clock &clock, QString baseUrl, QString deviceId, HttpClientPtr client)
{
    // With no expected id there is nothing to compare, so plain health decides.
    if (deviceId.isEmpty())
        co_return co_await probeNasHealth(clock, baseUrl, std::move(client));
    const std::optional<QString> reported = co_await probeNasDeviceId(clock, baseUrl, deviceId, std::move(client));
    // A missing id is none, which never equals the expected id, so it gives false.
    co_return reported == deviceId;
}

QCoro::Task<std::optional<NasRecovery>> fetchNasRecovery(Clock &clock, QString baseUrl, QString deviceId)
{
    // Passing no client means this probe always makes its own client and closes it when done.
    const ProbeClient probe(clock, nullptr);
    const std::optional<Json> answer = co_await healthObject(probe.get(), baseUrl, deviceId);
    try {
        co_return answer ? recoveryFromHealth(*answer) : std::nullopt;
    } catch (const JsonDecodeError &) {
        co_return std::nullopt;
    }
}

QCoro::Task<RetryOutcome> retryNasRecovery(Clock &clock, QString baseUrl, HttpClientPtr client)
{
    const ProbeClient probe(clock, std::move(client));
    try {
        const HttpResponse response = co_await unsignedRequest(
            probe.get(), "POST", baseUrl + QStringLiteral("/api/v1/recovery/retry"), retryLimit,
            QStringLiteral("recovery retry"));
        // Only 202, 403 and 429 have their own outcome; any other status, for example 500, and any
        // exception give failed.
        switch (response.statusCode) {
        case 202:
            co_return RetryOutcome::accepted;
        case 403:
            co_return RetryOutcome::forbidden;
        case 429:
            co_return RetryOutcome::rateLimited;
        default:
            co_return RetryOutcome::failed;
        }
    } catch (...) {
        co_return RetryOutcome::failed;
    }
}

std::optional<NasDevice> nasDeviceFromInfo(const Json &info, const QString &fallbackName, const QString &ip, int port)
{
    json::requireObject(info, "device info");
    const QString id = json::readString(info, "device_id");
    // Info without a device id gives no device; device info of the wrong type is left to the json
    // helpers to reject.
    if (id.isEmpty())
        return std::nullopt;
    NasDevice device;
    device.id = id;
    // A missing platform_type reads as "desktop", a missing name takes the caller's fallback, and
    // only status "active" counts as claimed.
    device.platform = nasPlatformFromText(json::readString(info, "platform_type", QStringLiteral("desktop")));
    device.name = json::readString(info, "name", fallbackName);
    device.claimed = json::readString(info, "status") == QStringLiteral("active");
    device.online = true;
    device.ip = ip;
    device.port = port;
    return device;
}

// Uses the caller's client and never closes it; any failure or non-object answer returns the
// device unchanged.
QCoro::Task<NasDevice> fetchClaimIdentity(NasDevice device, HttpClientPtr client)
{
    try {
        const HttpResponse response = co_await unsignedRequest(
            client, "GET", lanUrl(device.ip, device.port) + QStringLiteral("/api/v1/device/claim-info"),
            claimInfoLimit, QStringLiteral("claim info"));
        if (response.statusCode != 200)
            co_return device;
        const Json answer = decodeJsonBody(response);
        if (!answer.is_object())
            co_return device;
        NasDevice::Changes changes;
        // The claim time is parsed only when the member is present, so a missing claimed_at leaves
        // that field out of the changes.
        if (const std::optional<QString> claimedAt = json::readOptionalString(answer, "claimed_at"))
            changes.claimedAt = Timestamp::parseIso8601(*claimedAt);
        changes.claimedBy = json::readOptionalString(answer, "claimed_by");
        changes.lanIp = json::readOptionalString(answer, "lan_ip");
        co_return device.copyWith(changes);
    } catch (...) {
        co_return device;
    }
}

QCoro::Task<LocalClaimInfoResult> fetchLocalClaimInfo(Clock &clock, QString baseUrl, HttpClientPtr client)
{
    const ProbeClient probe(clock, std::move(client));
    try {
        const HttpResponse response = co_await unsignedRequest(
            probe.get(), "GET", baseUrl + QStringLiteral("/api/v1/device/claim-info"), claimInfoLimit,
            QStringLiteral("claim info"));
        // A 429 or 503 gives a result whose first member is true but with no info, unlike the
        // default result that every other failure returns.
        if (response.statusCode == 429 || response.statusCode == 503)
            co_return LocalClaimInfoResult{true, std::nullopt};
        if (response.statusCode != 200)
            co_return LocalClaimInfoResult{};
        const Json answer = decodeJsonBody(response);
        if (!answer.is_object())
            co_return LocalClaimInfoResult{};
        co_return LocalClaimInfoResult{true, LocalClaimInfo::fromJson(answer)};
    } catch (...) {
        co_return LocalClaimInfoResult{};
    }
}

// Returns the first device whose id matches wantedId; if none matches, it returns the first device
// seen with another id. For example, with wanted id "B", ports answering "A" then "B" give "B",
// while "A" alone gives "A". With no wanted id, or an empty one, the first device found wins.
QCoro::Task<std::optional<NasDevice>> findNasOnHost(HttpClientPtr client, QString host, QString fallbackName,
                                                    std::optional<QString> wantedId, std::chrono::milliseconds perPort,
                                                    std::optional<int> preferredPort)
{
    const bool anyDevice = !wantedId || wantedId->isEmpty();
    std::optional<NasDevice> firstOther;
    for (int port : nasPortCandidates(preferredPort)) {
        std::optional<NasDevice> device;
        try {
            const HttpResponse response = co_await unsignedRequest(client, "GET", deviceInfoUrl(host, port), perPort,
                                                                   QStringLiteral("device info"));
            if (response.statusCode == 200) {
                const Json answer = decodeJsonBody(response);
                if (answer.is_object())
                    device = nasDeviceFromInfo(answer, fallbackName, host, port);
            }
        } catch (...) {
            // A port that times out, fails or sends a bad body is skipped without ending the
            // search.
            continue;
        }
        if (!device)
            continue;
        // A match ends the search at once, so later ports are never asked.
        if (anyDevice || device->id == *wantedId)
            co_return device;
        if (!firstOther)
            firstOther = device;
    }
    co_return firstOther;
}

namespace {

Clock &probeClock(Container &c)
{
    return c.read(clockProvider);
}

} // namespace

// The clock is captured by reference and must outlive the probe; no client is passed, so each call
// makes and closes its own.
const Provider<NasHealthProbe> nasHealthProbeProvider{"nasHealthProbe", [](Container &c) {
    Clock &clock = probeClock(c);
    return std::make_unique<NasHealthProbe>([&clock](QString baseUrl) { return probeNasHealth(clock, baseUrl); });
}};

const Provider<NasDeviceIdProbe> nasDeviceIdProbeProvider{"nasDeviceIdProbe", [](Container &c) {
    Clock &clock = probeClock(c);
    return std::make_unique<NasDeviceIdProbe>(
        [&clock](QString baseUrl, QString deviceId) { return probeNasDeviceId(clock, baseUrl, deviceId); });
}};

const Provider<NasIdentityProbe> nasIdentityProbeProvider{"nasIdentityProbe", [](Container &c) {
    Clock &clock = probeClock(c);
    return std::make_unique<NasIdentityProbe>(
        [&clock](QString baseUrl, QString deviceId) { return probeNasIdentity(clock, baseUrl, deviceId); });
}};

const Provider<NasRecoveryProbe> nasRecoveryProbeProvider{"nasRecoveryProbe", [](Container &c) {
    Clock &clock = probeClock(c);
    return std::make_unique<NasRecoveryProbe>(
        [&clock](QString baseUrl, QString deviceId) { return fetchNasRecovery(clock, baseUrl, deviceId); });
}};

const Provider<NasRecoveryRetry> nasRecoveryRetryProvider{"nasRecoveryRetry", [](Container &c) {
    Clock &clock = probeClock(c);
    return std::make_unique<NasRecoveryRetry>([&clock](QString baseUrl) { return retryNasRecovery(clock, baseUrl); });
}};

} // namespace kestrova
