#pragma once

#include "core/http/http_client.h"
#include "features/settings/storage_drive.h"
#include "platform/json/json.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

// The signed-in user's profile on one NAS.
struct UserProfile {
    QString displayName;
    QString email;
    std::optional<QString> avatarUrl;
    QString role;
    std::optional<QString> registryKey;

    static UserProfile fromJson(const Json &object);
};

// A new authenticator secret, as text and as an otpauth URL for a QR code.
struct TotpSetupResult {
    QString secret;
    QString otpauthUrl;
};

// The client of the NAS user and administration API: one request per call,
// no state, no retries. Every refusal and transport failure surfaces as
// ApiException.
class SettingsRepository {
public:
    struct Clients {
        // The active NAS's client, read at each call.
        std::function<std::shared_ptr<HttpClient>()> active;
        // Another NAS's open data-plane session; null when it has none (the
        // lookup opens no session).
        std::function<std::shared_ptr<HttpClient>(const QString &nasId)> session;
    };

    explicit SettingsRepository(Clients clients);

    QCoro::Task<UserProfile> getProfile();
    QCoro::Task<UserProfile> updateProfile(QString email, QString displayName,
                                           std::optional<QString> avatarUrl = std::nullopt);
    // `totpToken`: the one-time sign-in token of a two-factor gate, when the
    // set-up finishes a sign-in.
    QCoro::Task<TotpSetupResult> setupTotp(std::optional<QString> totpToken);
    // Gives the one-time backup codes in the NAS's order.
    QCoro::Task<QStringList> confirmTotp(QString code, std::optional<QString> totpToken);
    // The drives of the active NAS, or of `nasId` through its open session
    // ("RUNTIME_NOT_CONNECTED" before any request when it has none).
    QCoro::Task<QList<StorageDrive>> getDrives(std::optional<QString> nasId = std::nullopt);

    static constexpr const char *profilePath = "/api/v1/me";
    static constexpr const char *totpSetupPath = "/api/v1/auth/totp/setup";
    static constexpr const char *totpConfirmPath = "/api/v1/auth/totp/confirm";
    static constexpr const char *drivesPath = "/api/v1/drives";

private:
    static QCoro::Task<HttpResponse> sendThrough(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
                                                 std::optional<Json> body);
    // To the active NAS; the answer must be JSON.
    QCoro::Task<Json> send(QByteArray method, QString path, std::optional<Json> body);

    Clients _clients;
};

extern const Provider<SettingsRepository> settingsRepositoryProvider;

} // namespace kestrova
