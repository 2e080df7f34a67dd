/*
 * Forwards each token operation to a shared NasTokenStore under one fixed device id. saveIfCurrent
 * compares that device's epoch in the store with the one read earlier through writeEpoch, so a
 * renewal begun before the tokens changed elsewhere does not overwrite them.
 */
#include "core/api/scoped_token_store.h"

namespace kestrova {

ScopedTokenStore::ScopedTokenStore(NasTokenStore &tokens, QString deviceId)
    : _tokens(tokens), _deviceId(std::move(deviceId))
{
}

QCoro::Task<std::optional<QString>> ScopedTokenStore::access()
{
    co_return co_await _tokens.access(_deviceId);
}

QCoro::Task<std::optional<QString>> ScopedTokenStore::refresh()
{
    co_return co_await _tokens.refresh(_deviceId);
}

QCoro::Task<> ScopedTokenStore::save(QString accessToken, QString refreshToken)
{
    co_await _tokens.save(_deviceId, accessToken, refreshToken);
}

QCoro::Task<> ScopedTokenStore::clear()
{
    co_await _tokens.clear(_deviceId);
}

QCoro::Task<TokenEpoch> ScopedTokenStore::writeEpoch()
{
    co_return TokenEpoch{_deviceId, _tokens.epochOf(_deviceId)};
}

QCoro::Task<bool> ScopedTokenStore::saveIfCurrent(QString accessToken, QString refreshToken, TokenEpoch epoch)
{
    // A changed epoch means the tokens were replaced or cleared after writeEpoch, so the save is
    // refused.
    if (_tokens.epochOf(_deviceId) != epoch.value)
        co_return false;
    co_await _tokens.save(_deviceId, accessToken, refreshToken);
    // The epoch is checked again because it can change while the save is awaited; in that case the
    // device's tokens are cleared and false is answered.
    if (_tokens.epochOf(_deviceId) == epoch.value)
        co_return true;
    co_await _tokens.clear(_deviceId);
    co_return false;
}

} // namespace kestrova
