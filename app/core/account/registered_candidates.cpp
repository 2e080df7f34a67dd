/*
 * Turns the account card into the ordered list of NAS connection profiles to try, either from a
 * card already in hand or from one read through the card store. It also registers a provider that
 * hands out that lookup as a callable; under the UI test harness the callable always answers an
 * empty list.
 */
#include "core/account/registered_candidates.h"

#include "core/account/account_card_store.h"
#include "platform/environment/test_environment.h"
#include "platform/state/container.h"

#include <algorithm>

namespace kestrova {

QList<ConnectionProfile> registeredCandidatesFromCard(const AccountCard &card)
{
    const std::optional<CardNasEntry> active = card.activeNas();
    QList<CardNasEntry> others;
    for (const CardNasEntry &entry : card.nases()) {
        if (!entry.tombstoneKind && (!active || entry.deviceId != active->deviceId))
            others.append(entry);
    }
    // Stable, so entries with equal lastSeen keep their card order; newest come first.
    std::stable_sort(others.begin(), others.end(),
                     [](const CardNasEntry &a, const CardNasEntry &b) { return a.lastSeen > b.lastSeen; });

    QList<ConnectionProfile> candidates;
    // A tombstoned active entry is left out entirely, since the loop above also skipped it by its
    // device id.
    if (active && !active->tombstoneKind)
        candidates.append(active->toConnectionProfile());
    for (const CardNasEntry &entry : std::as_const(others))
        candidates.append(entry.toConnectionProfile());
    return candidates;
}

QCoro::Task<QList<ConnectionProfile>> registeredCandidatesFrom(AccountCardStore &store)
{
    auto reading = store.read();
    const std::optional<AccountCard> card = co_await std::move(reading);
    if (!card)
        co_return QList<ConnectionProfile>();
    co_return registeredCandidatesFromCard(*card);
}

const Provider<RegisteredNasProfiles> registeredNasProfilesProvider{"registeredNasProfiles", [](Container &c) {
    if (runningUnderUiTest()) {
        return std::make_unique<RegisteredNasProfiles>(
            []() -> QCoro::Task<QList<ConnectionProfile>> { co_return QList<ConnectionProfile>(); });
    }
    AccountCardStore &store = c.read(accountCardStoreProvider);
    // The lambda keeps a reference to the container's store, so each call reads the card anew.
    return std::make_unique<RegisteredNasProfiles>([&store] { return registeredCandidatesFrom(store); });
}};

} // namespace kestrova
