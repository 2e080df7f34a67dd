#pragma once

#include "core/api/token_store.h"

namespace kestrova {

class ScopedTokenStore;

// Holds a token pair in memory only, so that a sign-in whose NAS is forgotten
// meanwhile never reaches secure storage.
class PendingTokenStore final : public TokenStore {
public:
    QCoro::Task<std::optional<QString>> access() override;
    QCoro::Task<std::optional<QString>> refresh() override;
    QCoro::Task<> save(QString accessToken, QString refreshToken) override;
    QCoro::Task<> clear() override;

    // Saves the pair into `target` when both tokens are present.
    QCoro::Task<> copyInto(ScopedTokenStore &target) const;

private:
    std::optional<QString> _access;
    std::optional<QString> _refresh;
};

} // namespace kestrova
