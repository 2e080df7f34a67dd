/*
 * For each NAS on the card, asks the checker at most once per sweep object, and only if the entry
 * has a registry key and no tombstone kind yet. A found tombstone is written back through
 * upsertNas with its kind and added to the result. Notify is called only when the notified store
 * has no mark for that device yet.
 */
#include "core/account/tombstone_sweep.h"

#include "core/account/account_card_store.h"
#include "core/account/secure_tombstone_notified_store.h"
#include "platform/state/container.h"

namespace kestrova {

QCoro::Task<QList<CardNasEntry>> TombstoneSweep::run(AccountCard card, Notify notify)
{
    QList<CardNasEntry> gone;
    for (const CardNasEntry &entry : card.nases()) {
        if (!entry.registryKey || entry.tombstoneKind || _checked.contains(entry.deviceId))
            continue;
        // Recorded before the await, so a device whose check fails or finds nothing is not asked
        // again by a later run of this object.
        _checked.insert(entry.deviceId);
        auto checking = _checker.check(*entry.registryKey);
        const std::optional<TombstoneInfo> tombstone = co_await std::move(checking);
        if (!tombstone)
            continue;
        const CardNasEntry marked = entry.copyWith(std::nullopt, tombstone->kind);
        auto storing = _cards.upsertNas(marked, false);
        co_await std::move(storing);
        gone.append(marked);

        auto asking = _notified.wasNotified(entry.deviceId);
        const bool told = co_await std::move(asking);
        if (told)
            continue;
        // The mark is written before notify runs. If marking throws, the run ends and notify is
        // not called.
        auto marking = _notified.markNotified(entry.deviceId);
        co_await std::move(marking);
        if (notify)
            notify(marked, *tombstone);
    }
    co_return gone;
}

const Provider<TombstoneSweep> tombstoneSweepProvider{"tombstoneSweep", [](Container &c) {
    return std::make_unique<TombstoneSweep>(c.read(accountCardStoreProvider), c.read(tombstoneCheckerProvider),
                                            c.read(tombstoneNotifiedStoreProvider));
}};

} // namespace kestrova
