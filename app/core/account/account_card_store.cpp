#include "core/account/account_card_store.h"

#include "core/account/noop_account_card_store.h"
#include "core/account/rest_account_card_store.h"
#include "core/api/cloud_api_client_provider.h"
#include "core/identity/firebase_auth_service.h"
#include "core/storage/secure_storage_provider.h"
#include "platform/environment/test_environment.h"
#include "platform/state/container.h"

namespace kestrova {

QCoro::Task<std::optional<AccountCard>> AccountCardStore::read(bool preferCache)
{
    Detailed detailed = co_await readDetailed(preferCache);
    co_return std::move(detailed.card);
}

// This build has no stand-alone mode: outside the UI toolkit's automated-test
// environment (where the store is inert) the card lives in the cloud.
const Provider<AccountCardStore> accountCardStoreProvider{
    "accountCardStore", [](Container &c) -> std::unique_ptr<AccountCardStore> {
        if (runningUnderUiTest())
            return std::make_unique<NoopAccountCardStore>();
        return std::make_unique<RestAccountCardStore>(c.read(firebaseAuthServiceProvider),
                                                      c.read(cloudApiClientProvider),
                                                      AccountCardCache(c.read(secureStorageProvider)));
    }};

} // namespace kestrova
