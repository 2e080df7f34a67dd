#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

namespace kestrova {

using IdentityWipeOperation = std::function<QCoro::Task<>()>;

struct IdentityWipe {
    QString name;
    IdentityWipeOperation run;
};

// What the previous owner of this install left outside the namespaces, each
// cleared by the subsystem that owns it, in the order below, when another
// cloud identity signs in. A subsystem that keeps no such state yet leaves its
// slot empty; the application fills the slots where it plugs the subsystems in.
struct LocalIdentityWipes {
    IdentityWipeOperation forgetAccountCard;       // cached account card
    IdentityWipeOperation forgetConnectionProfile; // cached connection profile
    IdentityWipeOperation clearActiveNasTokens;    // the active NAS's token store
    IdentityWipeOperation clearAllNasTokens;       // every per-NAS token
    IdentityWipeOperation forgetPendingRevocations;
    IdentityWipeOperation forgetOfflineChanges;    // changes made offline, not yet sent
    IdentityWipeOperation forgetShownTombstones;
    IdentityWipeOperation removeSyncPairs;
    IdentityWipeOperation clearBackupChecksumLedger;
    IdentityWipeOperation forgetBackupReviews;
    IdentityWipeOperation forgetBackupLocalIds;
    IdentityWipeOperation purgeNasSessions; // data-plane sessions, then the connection manager without a profile
    IdentityWipeOperation forgetShownActivity; // the notification list, the search's query and results

    // The filled slots, in order.
    std::vector<IdentityWipe> inOrder() const;
};

extern const Provider<LocalIdentityWipes> localIdentityWipesProvider;

} // namespace kestrova
