/*
 * Supplies build defaults for two account-side hooks: a profile fetch that always fails and an
 * ID-token request that always yields none.
 */
#include "core/network/account_service_providers.h"

#include "platform/state/container.h"

#include <stdexcept>

namespace kestrova {

const Provider<ConnectionProfileFetch> connectionProfileFetchProvider{"connectionProfileFetch", [](Container &) {
    return std::make_unique<ConnectionProfileFetch>([](std::shared_ptr<HttpClient>) -> QCoro::Task<ConnectionProfile> {
        throw std::runtime_error("no NAS settings client in this build");
        // Never reached; it makes the lambda a coroutine, so the exception travels through the
        // returned task instead of out of the call.
        co_return ConnectionProfile{};
    });
}};

const Provider<FreshIdTokenRequest> freshFirebaseIdTokenProvider{"freshFirebaseIdToken", [](Container &) {
    // Keeps the header's rule that the request never fails by always giving none.
    return std::make_unique<FreshIdTokenRequest>([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
}};

} // namespace kestrova
