/*
 * Assembles the bug-report configuration from the container and installs it. Two sinks are set up,
 * one over the active NAS client and one over a dedicated cloud HTTP client, and both learn who is
 * reporting from a CloudReporterIdentity that tracks the signed-in cloud user. The device's online
 * state is relayed into a BugReportConnectivity object, and report bundles go under the runtime
 * directory or, failing that, the cache directory. installBugReport builds the configuration
 * first, installs it, and only then feeds router changes to the report's navigator observer.
 */
#include "wiring/bug_report_wiring.h"

#include "core/api/active_nas_dio.h"
#include "core/bugreport/cloud_api_sink.h"
#include "core/bugreport/desktop_share_sheet.h"
#include "core/bugreport/kestrova_bug_report.h"
#include "core/bugreport/nas_sink.h"
#include "core/config/service_endpoints.h"
#include "core/connection/connection_manager.h"
#include "core/device/device_connectivity.h"
#include "core/http/http_client.h"
#include "core/identity/device_model.h"
#include "core/identity/firebase_auth_service.h"
#include "core/identity/firebase_tokens.h"
#include "core/router/app_router.h"
#include "features/open/desktop_open.h"
#include "platform/async/detach.h"
#include "platform/files/app_paths.h"
#include "platform/time/clock.h"
#include "wiring/bug_report_signals.h"
#include "wiring/router_breadcrumbs.h"

#include <QPointer>
#include <QStandardPaths>

namespace kestrova {
namespace {

// The cloud uid of the person signed in now, followed from the cloud identity.
class CloudReporterIdentity final : public QObject {
public:
    explicit CloudReporterIdentity(FirebaseAuthService &auth)
    {
        // Subscribing before the initial read means a sign-in or sign-out that lands while
        // getCurrentUser is pending is still seen.
        connect(&auth, &FirebaseAuthService::authStateChanged, this,
                [this](const std::optional<FirebaseAuthUser> &user) { follow(user); });
        detach(readCurrent(auth), this, QStringLiteral("bugreports"));
    }
    std::optional<QString> uid() const { return _uid; }

private:
    QCoro::Task<> readCurrent(FirebaseAuthService &auth)
    {
        QPointer self(this);
        const auto user = co_await auth.getCurrentUser();
        // A state change during the await sets _followed, so this older answer is dropped rather
        // than overwriting the newer user; the QPointer check covers the object being destroyed
        // while suspended.
        if (self && !_followed)
            follow(user);
    }
    void follow(const std::optional<FirebaseAuthUser> &user)
    {
        _followed = true;
        _uid = user ? std::optional(user->uid) : std::nullopt;
    }

    std::optional<QString> _uid;
    bool _followed = false;
};

// The device's online state as bug reporting hears it.
std::shared_ptr<BugReportConnectivity> connectivityOf(DeviceConnectivity &online)
{
    auto connectivity = std::make_shared<BugReportConnectivity>();
    // The lambda holds a raw pointer, so the connection does not keep the connectivity object
    // alive; with that object as context, the connection ends when it is destroyed.
    QObject::connect(&online, &DeviceConnectivity::changed, connectivity.get(),
                     [raw = connectivity.get(), &online] { emit raw->onlineChanged(online.value()); });
    return connectivity;
}

QString bundleBaseDirectory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty runtime location falls back to the cache location.
    return runtime.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : runtime;
}

} // namespace

QCoro::Task<BugReportConfig> buildBugReportConfig(Container &container)
{
    const DesktopOpen &desktopOpen = container.read(desktopOpenProvider);
    const QString deviceModel = co_await readDeviceModel([&desktopOpen] { return desktopOpen.deviceModel(); });
    // Both are kept alive by the configuration's getters.
    auto signalSource = std::make_shared<BugReportSignals>(container, deviceModel);
    signalSource->start();
    auto reporter = std::make_shared<CloudReporterIdentity>(container.read(firebaseAuthServiceProvider));
    // Every copy of this lambda shares ownership of the identity, so it lives as long as either
    // sink or config.reporterUid holds one.
    const auto currentReporter = [reporter] { return reporter->uid(); };

    Clock &clock = container.read(clockProvider);
    HttpClientOptions cloudOptions;
    // The cloud sink gets its own client, allowing 30 seconds to connect and 60 seconds to
    // receive.
    cloudOptions.connectTimeout = std::chrono::seconds(30);
    cloudOptions.receiveTimeout = std::chrono::seconds(60);
    FreshIdTokenRequest idToken = container.read(freshFirebaseIdTokenProvider);

    BugReportConfig config;
    config.sinks = {
        std::make_shared<NasSink>([&container] { return container.read(dioProvider).client(); }, currentReporter,
                                  [&container]() -> std::optional<QString> {
                                      // Read each time the sink asks, so it gives the device id of
                                      // whatever profile is current then, or nothing without a
                                      // profile; these lambdas hold the container by reference, so
                                      // it must outlive the configuration.
                                      const auto &profile = container.read(connectionManagerProvider).profile();
                                      return profile ? std::optional(profile->deviceId) : std::nullopt;
                                  }),
        std::make_shared<CloudApiSink>(HttpClient::create(clock, cloudOptions), idToken, cloudApiBaseUrl(),
                                       currentReporter),
    };
    config.registerSignals = [signalSource](SignalRegistry &registry) { signalSource->registerAll(registry); };
    config.shareDelegate = std::make_shared<DesktopShareSheet>();
    config.connectivity = connectivityOf(container.read(deviceOnlineProvider));
    config.reporterUid = currentReporter;
    config.applicationSupportDirectory = [] { return applicationSupportDirectory(); };
    config.bundleBaseDirectory = [] { return bundleBaseDirectory(); };
    config.clock = &clock;
    co_return config;
}

QCoro::Task<> installBugReport(Container &container)
{
    BugReportConfig config = co_await buildBugReportConfig(container);
    KestrovaBugReport &bugReport = container.read(kestrovaBugReportProvider);
    // If building or installing throws, the error passes to the caller and router breadcrumbs are
    // never followed.
    co_await bugReport.install(std::move(config));
    RouterBreadcrumbs::follow(container.read(routerProvider), bugReport.navigatorObserver());
}

} // namespace kestrova
