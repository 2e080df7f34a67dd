/*
 * Wires up the desktop cloud identity. The service is a BrowserLoopbackAuthService built from the
 * endpoint settings, the shared clock, secure storage, the URL opener and an HTTP client with
 * fixed timeouts. Browser sign-in and phone re-confirmation fail by default with
 * UnsupportedOperationError. The start-up-settled signal is a Completion that is already complete.
 */
#include "core/identity/firebase_auth_service.h"

#include "core/config/service_endpoints.h"
#include "core/http/http_client.h"
#include "core/identity/browser_loopback_auth_service.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/browser_only.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"
#include "platform/urls/url_opener.h"

namespace kestrova {

QCoro::Task<FirebaseAuthCredential> FirebaseAuthService::signInWithBrowser()
{
    // The co_return below only makes this a coroutine, so callers see this error when they await
    // the task.
    throw UnsupportedOperationError("Browser sign-in is only available on desktop");
    co_return {};
}

QCoro::Task<FirebaseAuthCredential> FirebaseAuthService::reauthenticateWithBrowserPhone(QString)
{
    throw UnsupportedOperationError("Phone re-confirmation is not available here");
    co_return {};
}

const Provider<FirebaseAuthService> firebaseAuthServiceProvider{"firebaseAuthService", [](Container &c) {
    Clock &clock = c.read(clockProvider);
    BrowserLoopbackAuthService::Settings settings;
    settings.loginOrigin = QUrl(loginSiteUrl());
    settings.secureTokenBaseUrl = secureTokenBaseUrl();
    settings.identityToolkitBaseUrl = identityToolkitBaseUrl();
    // The same limits as the cloud account API's calls.
    HttpClientOptions limits;
    // The client waits 10 seconds to connect and 20 seconds for a response.
    limits.connectTimeout = std::chrono::seconds(10);
    limits.receiveTimeout = std::chrono::seconds(20);
    return std::make_unique<BrowserLoopbackAuthService>(clock, c.read(secureStorageProvider), c.read(urlOpenerProvider),
                                                        HttpClient::create(clock, std::move(limits)),
                                                        std::move(settings));
}};

const Provider<std::shared_ptr<Completion>> firebaseInitSettledProvider{"firebaseInitSettled", [](Container &) {
    auto settled = std::make_shared<Completion>();
    // It is completed at creation, so anyone waiting on it goes on at once unless start-up
    // supplies its own signal.
    settled->complete();
    return std::make_unique<std::shared_ptr<Completion>>(std::move(settled));
}};

} // namespace kestrova
