/*
 * Chooses the app's revocation store and offers two best-effort helpers around it. Under the UI
 * test harness the provider yields the inert store; otherwise it yields the REST store wired to
 * the container's auth, cloud client, card store, pending queue and clock. The resend helper walks
 * a snapshot of the pending queue, and the withdraw helper looks the store up in the container at
 * call time.
 */
#include "core/account/revocation_store.h"

#include "core/account/account_card_store.h"
#include "core/account/noop_revocation_store.h"
#include "core/account/rest_revocation_store.h"
#include "core/account/revocation_pending_store.h"
#include "core/api/cloud_api_client_provider.h"
#include "core/identity/firebase_auth_service.h"
#include "platform/environment/test_environment.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {

// Inert wherever the card store is (the UI toolkit's automated-test environment).
const Provider<RevocationStore> revocationStoreProvider{
    "revocationStore", [](Container &c) -> std::unique_ptr<RevocationStore> {
        if (runningUnderUiTest())
            return std::make_unique<NoopRevocationStore>();
        return std::make_unique<RestRevocationStore>(RestRevocationStore::Collaborators{
            .auth = c.read(firebaseAuthServiceProvider),
            .cloud = c.read(cloudApiClientProvider),
            .cards = c.read(accountCardStoreProvider),
            .pending = c.read(revocationPendingStoreProvider),
            .clock = c.read(clockProvider),
        });
    }};

QCoro::Task<> retryPendingRevocationsBestEffort(RevocationStore &store, RevocationPendingStore &pending)
{
    auto reading = pending.read();
    // A snapshot: entries that request adds or removes while the loop runs do not change what is
    // walked.
    const QList<PendingRevocation> queued = co_await std::move(reading);
    for (const PendingRevocation &revocation : queued) {
        try {
            // A retryable failure keeps the element; the request itself says so.
            auto requesting = store.request(revocation.deviceId, revocation.registryKey);
            co_await std::move(requesting);
        } catch (...) {
            ignoreFailure(QStringLiteral("account"), QStringLiteral("re-sending a pending revocation"));
        }
    }
}

QCoro::Task<> withdrawRevocationBestEffort(Container &container, QString deviceId,
                                           std::optional<QString> registryKey)
{
    try {
        // The container lookup is inside the try as well, so anything it throws is ignored too.
        auto withdrawing = container.read(revocationStoreProvider).withdraw(std::move(deviceId), std::move(registryKey));
        co_await std::move(withdrawing);
    } catch (...) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("withdrawing a revocation"));
    }
}

} // namespace kestrova
