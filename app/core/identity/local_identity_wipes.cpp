#include "core/identity/local_identity_wipes.h"

#include "core/api/active_nas_token_store.h"
#include "core/api/nas_token_store.h"
#include "core/network/connection_profile.h"
#include "core/storage/secure_tombstone_notified_store.h"
#include "features/phone_backup/backup_checksum_ledger.h"
#include "features/phone_backup/phone_backup_local_set.h"
#include "features/phone_backup/phone_backup_run_store.h"
#include "features/sync/sync_pair_store.h"

namespace kestrova {

const Provider<LocalIdentityWipes> localIdentityWipesProvider{"localIdentityWipes", [](Container &c) {
    auto wipes = std::make_unique<LocalIdentityWipes>();
    wipes->forgetConnectionProfile = [&c] { return c.read(connectionCacheClearProvider)(); };
    wipes->clearActiveNasTokens = [&c] { return c.read(tokenStoreProvider).clear(); };
    wipes->clearAllNasTokens = [&c] { return c.read(nasTokenStoreProvider).clearAll(); };
    wipes->forgetShownTombstones = [&c] { return c.read(tombstoneNotifiedStoreProvider).clearAll(); };
    wipes->removeSyncPairs = [&c] { return c.read(syncPairStoreProvider).clearAll(); };
    wipes->clearBackupChecksumLedger = [&c] { return c.read(backupChecksumLedgerProvider).clear(); };
    wipes->forgetBackupReviews = [&c] { return c.read(phoneBackupRunStoreProvider).clearAll(); };
    wipes->forgetBackupLocalIds = [&c] { return c.read(phoneBackupLocalSetProvider).clear(); };
    return wipes;
}};

std::vector<IdentityWipe> LocalIdentityWipes::inOrder() const
{
    const std::pair<const char *, const IdentityWipeOperation *> named[] = {
        {"account card", &forgetAccountCard},
        {"connection profile", &forgetConnectionProfile},
        {"active NAS tokens", &clearActiveNasTokens},
        {"NAS tokens", &clearAllNasTokens},
        {"pending revocations", &forgetPendingRevocations},
        {"shown tombstones", &forgetShownTombstones},
        {"sync pairs", &removeSyncPairs},
        {"backup checksum ledger", &clearBackupChecksumLedger},
        {"backup reviews", &forgetBackupReviews},
        {"backup local ids", &forgetBackupLocalIds},
        {"NAS sessions", &purgeNasSessions},
    };
    std::vector<IdentityWipe> wipes;
    for (const auto &[name, operation] : named) {
        if (*operation)
            wipes.push_back({QString::fromLatin1(name), *operation});
    }
    return wipes;
}

} // namespace kestrova
