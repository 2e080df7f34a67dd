#pragma once

#include "core/account/account_card.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

class SecureStorage;

// The local copy of one account card in secure storage, with the uid of the
// user whose card was last read from the cloud. Every storage error is
// swallowed: reads give nothing, writes and clears do nothing.
class AccountCardCache {
public:
    static constexpr const char *cardKey = "cached_account_card";
    static constexpr const char *ownerKey = "cached_account_card_owner";

    explicit AccountCardCache(SecureStorage &storage) : _storage(&storage) {}

    // The cached card; none when nothing is stored, when `uid` is given and
    // the card belongs to no one or another user, or when it cannot be read.
    QCoro::Task<std::optional<AccountCard>> read(std::optional<QString> uid = std::nullopt) const;
    // Stores the card's cache form and, when given, `uid` as its owner.
    QCoro::Task<> write(AccountCard card, std::optional<QString> uid = std::nullopt) const;
    QCoro::Task<> clear() const;

private:
    SecureStorage *_storage;
};

} // namespace kestrova
