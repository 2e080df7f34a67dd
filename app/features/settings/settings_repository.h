#pragma once

#include "core/http/http_client.h"
#include "platform/json/json.h"
#include "platform/state/provider.h"

#include <QCoroTask>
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

// The signed-in user's own settings on the active NAS. Every refusal and
// transport failure surfaces as ApiException.
class SettingsRepository {
public:
    using ClientSource = std::function<std::shared_ptr<HttpClient>()>;

    explicit SettingsRepository(ClientSource client);

    QCoro::Task<UserProfile> getProfile();
    QCoro::Task<UserProfile> updateProfile(QString email, QString displayName,
                                           std::optional<QString> avatarUrl = std::nullopt);
    // `totpToken`: the one-time sign-in token of a two-factor gate, when the
    // set-up finishes a sign-in.
    QCoro::Task<TotpSetupResult> setupTotp(std::optional<QString> totpToken);
    // Gives the one-time backup codes in the NAS's order.
    QCoro::Task<QStringList> confirmTotp(QString code, std::optional<QString> totpToken);

    static constexpr const char *profilePath = "/api/v1/me";
    static constexpr const char *totpSetupPath = "/api/v1/auth/totp/setup";
    static constexpr const char *totpConfirmPath = "/api/v1/auth/totp/confirm";

private:
    QCoro::Task<Json> send(QByteArray method, QString path, std::optional<Json> body);

    ClientSource _client;
};

// Over the active NAS's client.
extern const Provider<SettingsRepository> settingsRepositoryProvider;

} // namespace kestrova
