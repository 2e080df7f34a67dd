#include "core/identity/local_identity_wipes.h"

#include "features/phone_backup/backup_checksum_ledger.h"
#include "features/phone_backup/phone_backup_local_set.h"
#include "features/phone_backup/phone_backup_run_store.h"
#include "features/sync/sync_pair_store.h"

namespace kestrova {

const Provider<LocalIdentityWipes> localIdentityWipesProvider{"localIdentityWipes", [](Container &c) {
    auto wipes = std::make_unique<LocalIdentityWipes>();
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
