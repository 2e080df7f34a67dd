#pragma once

#include "core/account/account_card_store.h"

namespace kestrova {

// The inert store (the UI toolkit's automated-test environment): keeps
// nothing, reads nothing and reports every change as not accepted.
class NoopAccountCardStore final : public AccountCardStore {
public:
    QCoro::Task<Detailed> readDetailed(bool preferCache) override;
    QCoro::Task<bool> upsertNas(CardNasEntry entry, bool makeActive) override;
    QCoro::Task<bool> removeNas(QString deviceId) override;
    QCoro::Task<bool> writeProfile(CardProfile profile) override;
    QCoro::Task<> clearLocal() override;
};

} // namespace kestrova
