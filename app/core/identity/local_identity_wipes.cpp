/*
 * Gives the wipe slots names and an order. A fixed table pairs each slot with a label in the
 * header's order, and inOrder copies out only the filled slots, so callers can run the wipes one
 * after another and report each by name.
 */
#include "core/identity/local_identity_wipes.h"

namespace kestrova {

std::vector<IdentityWipe> LocalIdentityWipes::inOrder() const
{
    const std::pair<const char *, const IdentityWipeOperation *> named[] = {
        {"account card", &forgetAccountCard},
        {"connection profile", &forgetConnectionProfile},
        {"active NAS tokens", &clearActiveNasTokens},
        {"NAS tokens", &clearAllNasTokens},
        {"pending revocations", &forgetPendingRevocations},
        {"offline changes", &forgetOfflineChanges},
        {"shown tombstones", &forgetShownTombstones},
        {"sync pairs", &removeSyncPairs},
        {"backup checksum ledger", &clearBackupChecksumLedger},
        {"backup reviews", &forgetBackupReviews},
        {"backup local ids", &forgetBackupLocalIds},
        {"NAS sessions", &purgeNasSessions},
        {"shown activity", &forgetShownActivity},
    };
    std::vector<IdentityWipe> wipes;
    for (const auto &[name, operation] : named) {
        // An empty std::function tests false, so a subsystem that left its slot unset drops out of
        // the list without leaving a gap.
        if (*operation)
            wipes.push_back({QString::fromLatin1(name), *operation});
    }
    return wipes;
}

} // namespace kestrova
