/*
 * Implements the device registry on top of the account card store and supplies the lookup of one
 * device's profile from the card. lastKnown reads the active entry, remember stores the profile as
 * the active entry last seen now, and forget removes the entry. The store's true-or-false answers
 * are not passed on to callers.
 */
#include "core/account/card_device_registry.h"

#include "core/account/account_card_store.h"
#include "platform/environment/test_environment.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {

QCoro::Task<std::optional<ConnectionProfile>> CardDeviceRegistry::lastKnown()
{
    auto reading = _store.read();
    const std::optional<AccountCard> card = co_await std::move(reading);
    // No card and a card without an active entry both give none.
    const std::optional<CardNasEntry> active = card ? card->activeNas() : std::nullopt;
    if (!active)
        co_return std::nullopt;
    co_return active->toConnectionProfile();
}

QCoro::Task<> CardDeviceRegistry::forget(QString deviceId)
{
    auto removing = _store.removeNas(std::move(deviceId));
    co_await std::move(removing);
}

QCoro::Task<> CardDeviceRegistry::remember(ConnectionProfile profile)
{
    CardNasEntry entry = CardNasEntry::fromConnectionProfile(profile, _clock.now().toUtc(), QStringLiteral("member"));
    // Built before the await: the entry is an aggregate (see GCC 12 notes elsewhere).
    auto storing = _store.upsertNas(std::move(entry), true);
    co_await std::move(storing);
}

QCoro::Task<std::optional<ConnectionProfile>> cardNasProfileFrom(AccountCardStore &store, QString deviceId)
{
    const std::optional<AccountCard> card = co_await store.read(true);
    if (!card)
        co_return std::nullopt;
    const std::optional<CardNasEntry> entry = card->entry(deviceId);
    // A tombstoned entry is treated as absent, although the card still lists it.
    if (!entry || entry->tombstoneKind)
        co_return std::nullopt;
    co_return entry->toConnectionProfile();
}

const Provider<CardNasProfileLookup> cardNasProfileProvider{"cardNasProfile", [](Container &c) {
    // Under the UI test harness the lookup answers none for every device without touching a store.
    if (runningUnderUiTest()) {
        return std::make_unique<CardNasProfileLookup>(
            [](QString) -> QCoro::Task<std::optional<ConnectionProfile>> { co_return std::nullopt; });
    }
    AccountCardStore &store = c.read(accountCardStoreProvider);
    // The lambda keeps a reference to the store read from the container.
    return std::make_unique<CardNasProfileLookup>([&store](QString deviceId) {
        return cardNasProfileFrom(store, std::move(deviceId));
    });
}};

} // namespace kestrova
