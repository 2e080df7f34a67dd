/*
 * Keeps one account card in secure storage under a card key, plus an owner key holding the uid it
 * was stored for. A read checks the owner only when a uid is asked for, then parses and decodes
 * the text. A write stores the card before the owner. Each operation catches any failure, reports
 * it through ignoreFailure and carries on, so callers never see a storage error.
 */
#include "core/account/account_card_cache.h"

#include "platform/logging/ignore_failure.h"
#include "platform/secure_storage/secure_storage.h"

namespace kestrova {

QCoro::Task<std::optional<AccountCard>> AccountCardCache::read(std::optional<QString> uid) const
{
    try {
        // Every call is made in a statement of its own and then awaited: GCC 12
        // mishandles temporaries (here the key texts) inside a co_await expression.
        auto readingCard = _storage->read(QString::fromLatin1(cardKey));
        const std::optional<QString> text = co_await std::move(readingCard);
        if (!text)
            co_return std::nullopt;
        // Without a uid the owner key is not read at all, so any stored card is returned.
        if (uid) {
            auto readingOwner = _storage->read(QString::fromLatin1(ownerKey));
            const std::optional<QString> owner = co_await std::move(readingOwner);
            if (!owner || *owner != *uid)
                co_return std::nullopt;
        }
        // Text that is not a JSON object reads as no card; a decode error thrown by fromDocJson
        // lands in the catch below.
        const std::optional<Json> object = json::parseObject(*text);
        if (!object)
            co_return std::nullopt;
        co_return AccountCard::fromDocJson(*object);
    } catch (...) {
        // A copy that cannot be read counts as no copy.
        ignoreFailure(QStringLiteral("account"), QStringLiteral("reading the cached account card"));
        co_return std::nullopt;
    }
}

QCoro::Task<> AccountCardCache::write(AccountCard card, std::optional<QString> uid) const
{
    try {
        auto writingCard = _storage->write(QString::fromLatin1(cardKey), json::compact(card.toCacheJson()));
        co_await std::move(writingCard);
        // If the card write threw, this owner write is skipped; without a uid the stored owner is
        // left as it was.
        if (uid) {
            auto writingOwner = _storage->write(QString::fromLatin1(ownerKey), *uid);
            co_await std::move(writingOwner);
        }
    } catch (...) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("caching the account card"));
    }
}

QCoro::Task<> AccountCardCache::clear() const
{
    try {
        auto removingCard = _storage->remove(QString::fromLatin1(cardKey));
        co_await std::move(removingCard);
    } catch (...) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("removing the cached account card"));
    }
    // A separate try so the owner is removed even when removing the card failed.
    try {
        auto removingOwner = _storage->remove(QString::fromLatin1(ownerKey));
        co_await std::move(removingOwner);
    } catch (...) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("removing the cached card's owner"));
    }
}

} // namespace kestrova
