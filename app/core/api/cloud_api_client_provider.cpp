/*
 * Builds the cloud API client from the container's clock, the build's base URL and, outside UI
 * tests, the Firebase ID token and the sign-out action.
 */
#include "core/api/cloud_api_client_provider.h"

#include "core/api/sign_out_action.h"
#include "core/config/service_endpoints.h"
#include "core/identity/firebase_auth_service.h"
#include "platform/environment/test_environment.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {

const Provider<CloudApiClient> cloudApiClientProvider{"cloudApiClient", [](Container &c) {
    CloudApiClient::Options options;
    options.baseUrl = cloudApiBaseUrl();
    if (runningUnderUiTest()) {
        options.timeLimits = false;
        // Every call that needs a token then fails or reads as signed out.
        options.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    } else {
        FirebaseAuthService &auth = c.read(firebaseAuthServiceProvider);
        options.tokenSource = [&auth] { return auth.getIdToken(); };
        // Read when it runs: the sign-in controller installs the action later.
        SignOutAction &signOut = c.read(signOutActionProvider);
        // Calling through the reference picks up an action installed later; while it is empty,
        // nothing happens.
        options.accountDeleted = [&signOut] {
            if (signOut)
                signOut();
        };
    }
    return std::make_unique<CloudApiClient>(c.read(clockProvider), std::move(options));
}};

} // namespace kestrova
