#pragma once

#include "core/api/token_store.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/state/container.h"

#include <QHash>

namespace kestrova {

// Owns the NAS token pairs in secure storage: one pair per NAS, the active
// NAS's device id, and the unassigned pair a sign-in stores before a NAS is
// active. Revocation counters (memory only) let late renewals detect that
// their tokens were revoked.
class NasTokenStore {
public:
    static constexpr auto accessPrefix = "nas_access_token.";
    static constexpr auto refreshPrefix = "nas_refresh_token.";
    static constexpr auto activeDeviceKey = "nas_active_device_id";
    static constexpr auto unassignedAccessKey = "auth_access_token";
    static constexpr auto unassignedRefreshKey = "auth_refresh_token";

    explicit NasTokenStore(SecureStorage &storage);

    QCoro::Task<std::optional<QString>> activeDeviceId();
    QCoro::Task<> setActive(QString deviceId);
    QCoro::Task<> clearActive();

    QCoro::Task<std::optional<QString>> access(QString deviceId);
    QCoro::Task<std::optional<QString>> refresh(QString deviceId);
    QCoro::Task<> save(QString deviceId, QString accessToken, QString refreshToken);
    QCoro::Task<> clear(QString deviceId);
    QCoro::Task<> clearAll();

    // The unassigned pair (no NAS active yet).
    QCoro::Task<std::optional<QString>> unassignedAccess();
    QCoro::Task<std::optional<QString>> unassignedRefresh();
    QCoro::Task<> saveUnassigned(QString accessToken, QString refreshToken);
    QCoro::Task<> deleteUnassigned();

    // Revocation epoch of a device id, or of the unassigned pair for none.
    quint64 epochOf(const std::optional<QString> &deviceId) const;
    void raiseEpoch(const std::optional<QString> &deviceId);

private:
    static QString accessKey(const QString &deviceId);
    static QString refreshKey(const QString &deviceId);

    SecureStorage &_storage;
    quint64 _globalRevocations = 0;
    QHash<QString, quint64> _deviceRevocations;
    quint64 _unassignedRevocations = 0;
};

extern const Provider<NasTokenStore> nasTokenStoreProvider;

} // namespace kestrova
