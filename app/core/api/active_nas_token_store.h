#pragma once

#include "core/api/nas_token_store.h"

namespace kestrova {

// The active NAS's token pair; the unassigned pair while no NAS is active.
class ActiveNasTokenStore final : public RevocableTokenStore {
public:
    explicit ActiveNasTokenStore(NasTokenStore &tokens);

    QCoro::Task<std::optional<QString>> access() override;
    QCoro::Task<std::optional<QString>> refresh() override;
    QCoro::Task<> save(QString accessToken, QString refreshToken) override;
    QCoro::Task<> clear() override;
    QCoro::Task<TokenEpoch> writeEpoch() override;
    QCoro::Task<bool> saveIfCurrent(QString accessToken, QString refreshToken, TokenEpoch epoch) override;

private:
    NasTokenStore &_tokens;
};

extern const Provider<RevocableTokenStore> tokenStoreProvider;

} // namespace kestrova
