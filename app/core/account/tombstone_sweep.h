#pragma once

#include "core/account/account_card.h"
#include "core/account/tombstone_checker.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QSet>

#include <functional>

namespace kestrova {

class AccountCardStore;
class TombstoneNotifiedStore;

// Checks the card's NASes against the registry's tombstones, each NAS once
// per run of the application: a gone NAS is stored again with its tombstone
// kind (not made active) and the user is told once per device, ever.
class TombstoneSweep {
public:
    using Notify = std::function<void(const CardNasEntry &entry, const TombstoneInfo &tombstone)>;

    TombstoneSweep(AccountCardStore &cards, TombstoneChecker &checker, TombstoneNotifiedStore &notified)
        : _cards(cards), _checker(checker), _notified(notified)
    {
    }

    // The entries found gone in this pass, with their tombstone kind set.
    QCoro::Task<QList<CardNasEntry>> run(AccountCard card, Notify notify);

private:
    AccountCardStore &_cards;
    TombstoneChecker &_checker;
    TombstoneNotifiedStore &_notified;
    QSet<QString> _checked; // device ids checked in this run
};

extern const Provider<TombstoneSweep> tombstoneSweepProvider;

} // namespace kestrova
