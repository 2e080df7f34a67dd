#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

// One NAS token pair as an HTTP client needs it.
class TokenStore {
public:
    virtual ~TokenStore() = default;

    virtual QCoro::Task<std::optional<QString>> access() = 0;
    virtual QCoro::Task<std::optional<QString>> refresh() = 0;
    virtual QCoro::Task<> save(QString accessToken, QString refreshToken) = 0;
    virtual QCoro::Task<> clear() = 0;
};

// The revocation epoch of one pair: the device id it belongs to (none for the
// pair kept while no NAS is active) and the count at the time it was taken.
struct TokenEpoch {
    std::optional<QString> deviceId;
    quint64 value = 0;
    bool operator==(const TokenEpoch &) const = default;
};

// A token store that lets a late token renewal notice that its pair was
// revoked meanwhile, so it never brings revoked tokens back.
class RevocableTokenStore : public TokenStore {
public:
    virtual QCoro::Task<TokenEpoch> writeEpoch() = 0;
    // Stores the pair only while the epoch still holds; answers whether it was kept.
    virtual QCoro::Task<bool> saveIfCurrent(QString accessToken, QString refreshToken, TokenEpoch epoch) = 0;
};

} // namespace kestrova
