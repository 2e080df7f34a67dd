#pragma once

#include "core/account/account_card.h"
#include "core/nas/connection_profile.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>

#include <functional>

namespace kestrova {

class AccountCardStore;

// The NASes of the card to try, in order: the active one, then the others
// most recently seen first; tombstoned entries are left out.
QList<ConnectionProfile> registeredCandidatesFromCard(const AccountCard &card);

// The candidates of the card read cloud first; none without a card.
QCoro::Task<QList<ConnectionProfile>> registeredCandidatesFrom(AccountCardStore &store);

// What `registeredNasProfilesProvider` answers; always empty under the UI
// test harness.
using RegisteredNasProfiles = std::function<QCoro::Task<QList<ConnectionProfile>>()>;
extern const Provider<RegisteredNasProfiles> registeredNasProfilesProvider;

} // namespace kestrova
