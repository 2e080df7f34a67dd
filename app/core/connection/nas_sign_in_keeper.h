#pragma once

#include "core/account/card_nas_entry.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>

#include <functional>

namespace kestrova {

class Container;

// Keeps the sign-in of every NAS of the account alive when nobody has used it
// for a day: it opens a session and makes one cheap signed call, so that the
// client's token renewal runs while the refresh token is still good.
class NasSignInKeeper {
public:
    explicit NasSignInKeeper(Container &container);

    // Never fails: failures are logged and the run goes on with the next NAS.
    QCoro::Task<> keepAllFresh();

private:
    QCoro::Task<QList<CardNasEntry>> _entries();
    QCoro::Task<> _renewIfStale(CardNasEntry entry);

    Container &_container;
};

// Run before the renewals: a check of the active NAS's route.
using SignInKeeperProbe = std::function<QCoro::Task<>()>;
extern const Provider<SignInKeeperProbe> nasSignInKeeperProbeProvider;
extern const Provider<NasSignInKeeper> nasSignInKeeperProvider;

} // namespace kestrova
