/*
 * Sends every token operation to the active device's pair in NasTokenStore, or to the unassigned
 * pair while no device is active. The active device is looked up anew on each call. Epochs guard
 * the writes of a sign-in renewal. writeEpoch records the active device and its current epoch.
 * saveIfCurrent writes only while that epoch is unchanged, and takes its write back if the epoch
 * moved during it.
 */
#include "core/api/active_nas_token_store.h"

namespace kestrova {

const Provider<RevocableTokenStore> tokenStoreProvider{"tokenStore", [](Container &c) {
    return std::make_unique<ActiveNasTokenStore>(c.read(nasTokenStoreProvider));
}};

ActiveNasTokenStore::ActiveNasTokenStore(NasTokenStore &tokens) : _tokens(tokens) {}

QCoro::Task<std::optional<QString>> ActiveNasTokenStore::access()
{
    if (const auto active = co_await _tokens.activeDeviceId())
        co_return co_await _tokens.access(*active);
    co_return co_await _tokens.unassignedAccess();
}

QCoro::Task<std::optional<QString>> ActiveNasTokenStore::refresh()
{
    if (const auto active = co_await _tokens.activeDeviceId())
        co_return co_await _tokens.refresh(*active);
    co_return co_await _tokens.unassignedRefresh();
}

QCoro::Task<> ActiveNasTokenStore::save(QString accessToken, QString refreshToken)
{
    if (const auto active = co_await _tokens.activeDeviceId())
        co_await _tokens.save(*active, accessToken, refreshToken);
    else
        co_await _tokens.saveUnassigned(accessToken, refreshToken);
}

QCoro::Task<> ActiveNasTokenStore::clear()
{
    // Raised before the first await, so epoch checks see the revocation at once, before the clears
    // below finish.
    _tokens.raiseEpoch(std::nullopt);
    if (const auto active = co_await _tokens.activeDeviceId())
        co_await _tokens.clear(*active);
    // The unassigned pair is deleted even when a device is active, so neither pair survives a
    // clear.
    co_await _tokens.deleteUnassigned();
}

QCoro::Task<TokenEpoch> ActiveNasTokenStore::writeEpoch()
{
    const auto active = co_await _tokens.activeDeviceId();
    co_return TokenEpoch{active, _tokens.epochOf(active)};
}

QCoro::Task<bool> ActiveNasTokenStore::saveIfCurrent(QString accessToken, QString refreshToken, TokenEpoch epoch)
{
    if (_tokens.epochOf(epoch.deviceId) != epoch.value)
        co_return false;
    // An epoch taken while no device was active is stale once one is active: its pair would go to
    // the unassigned slot while access() now reads the device's pair.
    if (!epoch.deviceId) {
        // Awaited on its own line: GCC 12 leaks the frame of a co_await inside a short-circuit condition.
        const auto activeNow = co_await _tokens.activeDeviceId();
        if (activeNow)
            co_return false;
    }

    if (epoch.deviceId)
        co_await _tokens.save(*epoch.deviceId, accessToken, refreshToken);
    else
        co_await _tokens.saveUnassigned(accessToken, refreshToken);

    // A revocation that landed while writing wins: take the pair back out.
    if (_tokens.epochOf(epoch.deviceId) == epoch.value)
        co_return true;
    // Taking the pair back removes the whole slot, as the revocation did.
    if (epoch.deviceId)
        co_await _tokens.clear(*epoch.deviceId);
    else
        co_await _tokens.deleteUnassigned();
    co_return false;
}

} // namespace kestrova
