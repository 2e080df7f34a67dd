/*
 * Completes a NAS's identity after contact: fetches its own profile, merges its remote-access
 * data, optionally makes it the active connection and records it on the account card. A purge
 * generation read at the start guards the steps: once the NAS's generation differs, it counts as
 * forgotten and the work stops before writing further. Fetch, configure and card failures are
 * logged and swallowed, so callers see only the optional result.
 */
#include "core/connection/hydrate_nas_identity.h"

#include "core/account/account_card_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/connection_profile_fetch.h"
#include "core/connection/nas_purge_generations.h"
#include "core/storage/secure_storage_provider.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {

namespace {

// Persists the profile and makes it the active connection, unless the NAS is
// forgotten meanwhile; answers whether it was applied.
QCoro::Task<bool> applyAsActive(Container &container, ConnectionProfile profile, std::function<bool()> forgotten)
{
    // When the NAS is forgotten during the persist, the profile just written is cleared again and
    // false tells the caller to stop before touching the card; a configure failure is logged but
    // still counts as applied.
    SecureStorage &storage = container.read(secureStorageProvider);
    // Both swallow storage failures: a lost cache only costs a slower start.
    auto persisting = profile.persist(storage);
    co_await std::move(persisting);
    if (forgotten()) {
        auto clearing = ConnectionProfile::clear(storage);
        co_await std::move(clearing);
        co_return false;
    }
    try {
        auto configuring = container.read(connectionManagerProvider).configure(profile);
        co_await std::move(configuring);
    } catch (...) {
        ignoreFailure(QStringLiteral("connection"), QStringLiteral("making the NAS the active connection"));
    }
    co_return true;
}

} // namespace

QCoro::Task<std::optional<ConnectionProfile>> hydrateNasIdentity(Container &container, ConnectionProfile profile,
                                                                  NasTouch touch, HydrationOptions options)
{
    NasPurgeGenerations &purges = container.read(nasPurgeGenerationsProvider);
    const QString deviceId = profile.deviceId;
    // Any forget after this snapshot changes the generation, so forgotten turns true. Example:
    // generation 4 read here; a forget changes it, and every later check returns none.
    const qint64 generation = purges.of(deviceId);
    const std::function<bool()> forgotten = [&purges, deviceId, generation] {
        return purges.of(deviceId) != generation;
    };

    // Every awaited call is made in a statement of its own and then awaited:
    // GCC 12 mishandles temporaries inside a co_await expression.
    std::optional<ConnectionProfile> fetched;
    try {
        auto fetching = container.read(connectionProfileFetchProvider)(options.nasDio);
        fetched = co_await std::move(fetching);
    } catch (...) {
        ignoreFailure(QStringLiteral("connection"), QStringLiteral("fetching the NAS's connection profile"));
    }
    // On a failed fetch the caller's profile is used unchanged, so the card is still updated, but
    // the result is none.
    const ConnectionProfile merged = fetched ? profile.withRemoteAccessFrom(*fetched) : profile;

    // Only claimOrJoin with a successful fetch becomes the active connection; without a fetched
    // profile the active connection is left alone.
    if (touch == NasTouch::claimOrJoin && fetched) {
        if (forgotten())
            co_return std::nullopt;
        auto applying = applyAsActive(container, merged, forgotten);
        const bool applied = co_await std::move(applying);
        if (!applied)
            co_return std::nullopt;
    }
    if (forgotten())
        co_return std::nullopt;

    const CardNasEntry entry = CardNasEntry::fromConnectionProfile(
        merged, container.read(clockProvider).now().toUtc(), options.role, options.registryKey);
    try {
        // The flag is true for claimOrJoin and returningLogin and false for dataPlane.
        auto recording = container.read(accountCardStoreProvider).upsertNas(entry, touch != NasTouch::dataPlane);
        co_await std::move(recording);
    } catch (...) {
        ignoreFailure(QStringLiteral("connection"), QStringLiteral("recording the NAS on the account card"));
    }
    if (!fetched)
        co_return std::nullopt;
    co_return merged;
}

} // namespace kestrova
