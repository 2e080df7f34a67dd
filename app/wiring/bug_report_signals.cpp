/*
 * Supplies the values behind bug-report signals. Most getters read providers from the container
 * each time a report asks. The token subject, the last transport drop and the backend version are
 * instead cached in members that connection and auth change signals refresh. start() records the
 * current transport and subscribes; registerAll() binds each signal name to a getter returning an
 * optional string, where an empty optional means the signal is absent. The getters capture this
 * object or the container by reference, so they must not be called after either is gone.
 */
#include "wiring/bug_report_signals.h"

#include "core/account/account_card_notifier.h"
#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/offline_queue.h"
#include "core/bugreport/jwt_subject.h"
#include "core/bugreport/signal_registry.h"
#include "core/connection/connection_manager.h"
#include "core/device/client_link.h"
#include "core/device/device_connectivity.h"
#include "core/http/http_client.h"
#include "core/router/app_router.h"
#include "core/router/route_table.h"
#include "features/auth/auth_controller.h"
#include "platform/async/detach.h"
#include "platform/logging/redact_secrets.h"
#include "platform/time/clock.h"

#include <QPointer>
#include <QSysInfo>

namespace kestrova {
namespace {

const QString signalsComponent = QStringLiteral("bugreports");

// The first wifi or ethernet entry wins, so a list holding another kind and then wifi gives wifi.
// An empty list, or one holding only none, gives none; anything else gives other.
QString linkKindName(const ConnectivityKinds &kinds)
{
    for (ConnectivityKind kind : kinds) {
        if (kind == ConnectivityKind::wifi)
            return QStringLiteral("wifi");
        if (kind == ConnectivityKind::ethernet)
            return QStringLiteral("ethernet");
    }
    const bool none = kinds.isEmpty() || (kinds.size() == 1 && kinds.front() == ConnectivityKind::none);
    return none ? QStringLiteral("none") : QStringLiteral("other");
}

// Wraps a Latin-1 C string as a present signal value.
std::optional<QString> text(const char *value)
{
    return QString::fromLatin1(value);
}

} // namespace

BugReportSignals::BugReportSignals(Container &container, QString deviceModel)
    : _container(container), _deviceModel(std::move(deviceModel))
{
}

void BugReportSignals::start()
{
    auto &connection = _container.read(connectionManagerProvider);
    // Recorded here so the first change is compared with the transport in use at start, not with
    // an empty name.
    _previousTransport = connection.transportName();
    connect(&connection, &ConnectionManager::stateChanged, this, &BugReportSignals::onConnectionChanged);
    connect(&_container.read(authControllerProvider), &AuthController::changed, this, &BugReportSignals::onAuthChanged);
}

void BugReportSignals::onConnectionChanged()
{
    auto &connection = _container.read(connectionManagerProvider);
    // A state change that keeps the same transport name records nothing and fetches nothing.
    const QString previous = std::exchange(_previousTransport, connection.transportName());
    if (previous == _previousTransport)
        return;
    if (connection.isOffline()) {
        // The drop is kept as the lost transport's name, an arrow and the UTC time in ISO 8601,
        // and stays until a later drop replaces it.
        _lastTransportError = previous + QStringLiteral(" -> offline @ ") + _container.read(clockProvider).now().toUtc().toIso8601();
        return;
    }
    // Each move to a new online transport fetches the backend version again in the background,
    // tied to this object's lifetime.
    detach(refreshBackendVersion(), this, signalsComponent);
}

void BugReportSignals::onAuthChanged()
{
    // Signing out clears the subject at once, while signing in fetches it asynchronously, so it is
    // briefly absent after sign-in.
    if (_container.read(authControllerProvider).state().isFullyAuthenticated())
        detach(refreshUid(), this, signalsComponent);
    else
        _uid.reset();
}

QCoro::Task<> BugReportSignals::refreshUid()
{
    // The QPointer shows whether this object was destroyed while the token fetch was suspended;
    // members are touched only after checking it.
    QPointer self(this);
    const std::optional<QString> token = co_await _container.read(tokenStoreProvider).access();
    if (!self)
        co_return;
    // No token, or a token whose subject cannot be read, leaves the subject absent.
    _uid = token ? jwtSubject(*token) : std::nullopt;
}

QCoro::Task<> BugReportSignals::refreshBackendVersion()
{
    QPointer self(this);
    // Holding the shared_ptr keeps the client alive for the whole suspended request.
    std::shared_ptr<HttpClient> client = _container.read(dioProvider).client();
    std::optional<HttpResponse> answer;
    try {
        answer = co_await client->get(QStringLiteral("/api/v1/health"));
    } catch (const HttpError &) {
        co_return; // keeps the version known so far
    }
    // Checked only after a successful answer, because the error path touches no member.
    if (!self)
        co_return;
    const Json *body = answer->json();
    // A missing, null or empty-string body clears the version; any other body is read as an object
    // whose optional version field becomes the cached value.
    if (!body || body->is_null() || (body->is_string() && body->get<std::string>().empty())) {
        _backendVersion.reset();
        co_return;
    }
    _backendVersion = json::readOptionalString(json::requireObject(*body, "health answer"), "version");
}

void BugReportSignals::registerAll(SignalRegistry &registry)
{
    // Getters that capture the container read live state each time the registry calls them;
    // getters that capture this return the cached members.
    Container &c = _container;
    registry.registerSignal(QStringLiteral("app.version"), [] { return text(versionName); });
    registry.registerSignal(QStringLiteral("app.build"), [] { return text(buildNumber); });
    // The platform value is fixed at compile time from the Qt OS macro.
    registry.registerSignal(QStringLiteral("app.platform"), [] {
#ifdef Q_OS_WIN
        return text("windows");
#else
        return text("linux");
#endif
    });
    registry.registerSignal(QStringLiteral("os.version"), [] { return std::optional(QSysInfo::prettyProductName()); });
    registry.registerSignal(QStringLiteral("device.model"), [this] { return std::optional(_deviceModel); });
    registry.registerSignal(QStringLiteral("auth.signedIn"), [&c] {
        return text(c.read(authControllerProvider).state().isFullyAuthenticated() ? "true" : "false");
    });
    registry.registerSignal(QStringLiteral("auth.uid"), [this] { return _uid; });
    // While the account card is loading or missing, the role is reported absent rather than taken
    // from an earlier card.
    registry.registerSignal(QStringLiteral("auth.role"), [&c]() -> std::optional<QString> {
        const AccountCardState &card = c.read(accountCardProvider).state();
        if (card.loading || !card.card)
            return std::nullopt;
        const auto entry = card.card->activeNas();
        return entry ? std::optional(entry->role) : std::nullopt;
    });
    registry.registerSignal(QStringLiteral("nas.deviceId"), [&c]() -> std::optional<QString> {
        const auto &profile = c.read(connectionManagerProvider).profile();
        return profile ? std::optional(profile->deviceId) : std::nullopt;
    });
    registry.registerSignal(QStringLiteral("nas.name"), [&c]() -> std::optional<QString> {
        const auto &profile = c.read(connectionManagerProvider).profile();
        if (!profile || profile->deviceName.isEmpty())
            return std::nullopt;
        // The device name passes through redactSecrets before it goes into a report, and an empty
        // name counts as absent.
        return redactSecrets(profile->deviceName);
    });
    registry.registerSignal(QStringLiteral("nas.claimed"), [&c] {
        return text(c.read(connectionManagerProvider).profile() ? "true" : "false");
    });
    registry.registerSignal(QStringLiteral("net.connectivity"), [&c]() -> std::optional<QString> {
        // While the device is offline this reports none, whatever link kinds the connectivity
        // stream last gave.
        if (!c.read(deviceOnlineProvider).value())
            return QStringLiteral("none");
        const auto &latest = c.read(connectivityStreamProvider).latest();
        return latest ? linkKindName(*latest) : QStringLiteral("none");
    });
    registry.registerSignal(QStringLiteral("transport.active"),
                            [&c] { return std::optional(c.read(connectionManagerProvider).transportName()); });
    registry.registerSignal(QStringLiteral("transport.lastError"), [this] { return _lastTransportError; });
    registry.registerSignal(QStringLiteral("nas.reachable"), [&c] {
        return text(c.read(connectionManagerProvider).isOffline() ? "false" : "true");
    });
    registry.registerSignal(QStringLiteral("nas.lastProbeAt"), [&c]() -> std::optional<QString> {
        const auto at = c.read(connectionManagerProvider).lastProbeAt();
        // The probe time is written in UTC, so it carries the trailing Z.
        return at ? std::optional(at->toUtc().toIso8601()) : std::nullopt;
    });
    // Folder sync and drive mounting keep no pass or mount state in this
    // build yet: their signals stay absent until they do.
    for (const char *name : {"sync.lastRunAt", "sync.lastResult", "mount.state"})
        registry.registerSignal(QString::fromLatin1(name), [] { return std::optional<QString>(); });
    registry.registerSignal(QStringLiteral("offline.queueDepth"), [&c] {
        // The number of queued mutations as decimal text, 0 when the queue is empty.
        return std::optional(QString::number(c.read(offlineQueueProvider).mutations().size()));
    });
    registry.registerSignal(QStringLiteral("route.current"), [&c]() -> std::optional<QString> {
        const RouteMatch match = matchLocation(c.read(routerProvider).location());
        // When a route matches, its pattern is reported instead of the concrete location;
        // otherwise the raw location is reported.
        return match.route ? match.route->pattern : match.location;
    });
    // Returns the cached version, which stays absent until a transport change has fetched one.
    registry.registerSignal(QStringLiteral("backend.version"), [this] { return _backendVersion; });
}

} // namespace kestrova
