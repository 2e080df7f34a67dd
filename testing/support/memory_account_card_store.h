#pragma once

#include "core/account/account_card_store.h"

#include <vector>

namespace kestrova::testing {

// An account card kept in memory, for tests of the card's readers. Upserts
// replace the entry as given (the cloud store's merge rules are its own).
class MemoryAccountCardStore final : public AccountCardStore {
public:
    struct Upsert {
        CardNasEntry entry;
        bool makeActive = false;
    };

    std::optional<AccountCard> card;
    std::vector<Upsert> upserts;
    bool failReads = false;

    QCoro::Task<Detailed> readDetailed(bool) override
    {
        if (failReads)
            throw std::runtime_error("unreadable card");
        co_return Detailed{true, card};
    }

    QCoro::Task<bool> upsertNas(CardNasEntry entry, bool makeActive) override
    {
        // Built apart: GCC 12 destroys a braced temporary inside a coroutine twice.
        Upsert upsert;
        upsert.entry = entry;
        upsert.makeActive = makeActive;
        upserts.push_back(std::move(upsert));
        AccountCard base = card.value_or(AccountCard());
        card = base.withEntry(entry);
        if (makeActive)
            card = card->withActiveDeviceId(entry.deviceId);
        co_return true;
    }

    QCoro::Task<bool> removeNas(QString deviceId) override
    {
        if (card)
            card = card->withoutEntry(deviceId);
        co_return true;
    }

    QCoro::Task<bool> writeProfile(CardProfile profile) override
    {
        card = card.value_or(AccountCard()).withProfile(std::move(profile));
        co_return true;
    }

    QCoro::Task<> clearLocal() override
    {
        ++localClears;
        co_return;
    }
    int localClears = 0;
};

} // namespace kestrova::testing
