#pragma once

#include "core/account/account_card.h"
#include "core/account/card_nas_entry.h"
#include "core/account/card_profile.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <optional>

namespace kestrova {

// The only way to the account card: the cloud document and a local copy.
class AccountCardStore {
public:
    struct Detailed {
        bool authoritative = false;
        std::optional<AccountCard> card;
    };

    virtual ~AccountCardStore() = default;

    // The card, or none. Fails only when a cloud document cannot be read.
    virtual QCoro::Task<std::optional<AccountCard>> read(bool preferCache = false);
    virtual QCoro::Task<Detailed> readDetailed(bool preferCache) = 0;
    // True when the cloud accepted the change.
    virtual QCoro::Task<bool> upsertNas(CardNasEntry entry, bool makeActive) = 0;
    virtual QCoro::Task<bool> removeNas(QString deviceId) = 0;
    virtual QCoro::Task<bool> writeProfile(CardProfile profile) = 0;
    virtual QCoro::Task<> clearLocal() = 0;
};

extern const Provider<AccountCardStore> accountCardStoreProvider;

} // namespace kestrova
