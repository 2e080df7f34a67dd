/*
 * Keeps a token pair in two optional fields with no storage behind them, and each coroutine
 * finishes without suspending. copyInto is how a held pair reaches a ScopedTokenStore.
 */
#include "core/api/pending_token_store.h"

#include "core/api/scoped_token_store.h"

namespace kestrova {

QCoro::Task<std::optional<QString>> PendingTokenStore::access()
{
    co_return std::optional<QString>(_access);
}

QCoro::Task<std::optional<QString>> PendingTokenStore::refresh()
{
    co_return std::optional<QString>(_refresh);
}

QCoro::Task<> PendingTokenStore::save(QString accessToken, QString refreshToken)
{
    _access = std::move(accessToken);
    _refresh = std::move(refreshToken);
    co_return;
}

QCoro::Task<> PendingTokenStore::clear()
{
    _access.reset();
    _refresh.reset();
    co_return;
}

QCoro::Task<> PendingTokenStore::copyInto(ScopedTokenStore &target) const
{
    // A pair with either token missing (never saved, or cleared) copies nothing and leaves the
    // target as it was.
    if (_access && _refresh)
        co_await target.save(*_access, *_refresh);
}

} // namespace kestrova
