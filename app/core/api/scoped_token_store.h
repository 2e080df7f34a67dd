/*
 * Declares a token store bound to one device id that meets RevocableTokenStore by passing every
 * call to a shared NasTokenStore.
 */
#pragma once

#include "core/api/nas_token_store.h"

namespace kestrova {

// The token pair of one named NAS, whichever NAS is active.
class ScopedTokenStore final : public RevocableTokenStore {
public:
    // `tokens` is held by reference and must outlive this store; the device id is taken by value.
    ScopedTokenStore(NasTokenStore &tokens, QString deviceId);

    QCoro::Task<std::optional<QString>> access() override;
    QCoro::Task<std::optional<QString>> refresh() override;
    QCoro::Task<> save(QString accessToken, QString refreshToken) override;
    QCoro::Task<> clear() override;
    // Pairs the device id with the store's current epoch for it, for a later saveIfCurrent.
    QCoro::Task<TokenEpoch> writeEpoch() override;
    QCoro::Task<bool> saveIfCurrent(QString accessToken, QString refreshToken, TokenEpoch epoch) override;

    const QString &deviceId() const { return _deviceId; }

private:
    NasTokenStore &_tokens;
    QString _deviceId;
};

} // namespace kestrova
