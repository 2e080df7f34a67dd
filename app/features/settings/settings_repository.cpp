/*
 * Sends the NAS's profile, two-factor and drive requests, one request per call. Most calls build
 * an optional JSON body and go through send, which targets the active NAS's client and requires a
 * JSON answer. getDrives instead picks the active client or another NAS's session and calls
 * sendThrough directly. sendThrough turns every HttpError into ApiException, and each caller
 * decodes the answer it gets. The only state kept is the two client lookups.
 */
#include "features/settings/settings_repository.h"

#include "core/api/active_nas_dio.h"
#include "core/api/api_exception.h"
#include "core/connection/nas_data_plane.h"
#include "core/http/http_error.h"
#include "platform/state/container.h"

namespace kestrova {

const Provider<SettingsRepository> settingsRepositoryProvider{"settingsRepository", [](Container &c) {
    SettingsRepository::Clients clients;
    // active is resolved through the container on each call, so it follows whichever NAS is
    // active; session asks the data plane for the session of the NAS named by nasId.
    clients.active = [&c] { return c.read(dioProvider).client(); };
    clients.session = [&c](const QString &nasId) { return c.read(nasDataPlaneProvider).sessionDio(nasId); };
    return std::make_unique<SettingsRepository>(std::move(clients));
}};

UserProfile UserProfile::fromJson(const Json &object)
{
    json::requireObject(object, "the NAS's profile");
    return UserProfile{.displayName = json::readString(object, "display_name"),
                       .email = json::readString(object, "email"),
                       .avatarUrl = json::readOptionalString(object, "avatar_url"),
                       .role = json::readString(object, "role"),
                       .registryKey = json::readOptionalString(object, "registry_key")};
}

SettingsRepository::SettingsRepository(Clients clients) : _clients(std::move(clients)) {}

QCoro::Task<UserProfile> SettingsRepository::getProfile()
{
    const Json answer = co_await send("GET", QString::fromLatin1(profilePath), std::nullopt);
    co_return UserProfile::fromJson(answer);
}

QCoro::Task<UserProfile> SettingsRepository::updateProfile(QString email, QString displayName,
                                                           std::optional<QString> avatarUrl)
{
    // avatar_url goes into the body only when given; without it the body holds just display_name
    // and email.
    Json body{{"display_name", json::utf8(displayName)}, {"email", json::utf8(email)}};
    if (avatarUrl)
        body["avatar_url"] = json::utf8(*avatarUrl);
    const Json answer = co_await send("PUT", QString::fromLatin1(profilePath), std::move(body));
    co_return UserProfile::fromJson(answer);
}

QCoro::Task<TotpSetupResult> SettingsRepository::setupTotp(std::optional<QString> totpToken)
{
    // Starts from an empty object so the POST always carries a JSON body, which is {} when no
    // token is given.
    Json body = Json::object();
    if (totpToken)
        body["totp_token"] = json::utf8(*totpToken);
    const Json answer = co_await send("POST", QString::fromLatin1(totpSetupPath), std::move(body));
    json::requireObject(answer, "the NAS's two-factor set-up");
    co_return TotpSetupResult{json::readString(answer, "secret"), json::readString(answer, "otpauth_url")};
}

QCoro::Task<QStringList> SettingsRepository::confirmTotp(QString code, std::optional<QString> totpToken)
{
    Json body = Json::object();
    if (totpToken)
        body["totp_token"] = json::utf8(*totpToken);
    // With a token the body is {"totp_token": token, "code": code}; without one it is {"code":
    // code}.
    body["code"] = json::utf8(code);
    const Json answer = co_await send("POST", QString::fromLatin1(totpConfirmPath), std::move(body));
    json::requireObject(answer, "the NAS's two-factor confirmation");
    co_return json::readStringList(answer, "backup_codes");
}

QCoro::Task<QList<StorageDrive>> SettingsRepository::getDrives(std::optional<QString> nasId)
{
    // With nasId the drives come through that NAS's session, else through the active client; a
    // null client throws before any request is sent.
    std::shared_ptr<HttpClient> client = nasId ? _clients.session(*nasId) : _clients.active();
    if (!client)
        throw ApiException(QStringLiteral("RUNTIME_NOT_CONNECTED"), QStringLiteral("Not connected to this NAS"),
                           QString());
    const HttpResponse answer = co_await sendThrough(std::move(client), "GET", QString::fromLatin1(drivesPath),
                                                     std::nullopt);
    QList<StorageDrive> drives;
    const Json *document = answer.json();
    // An answer that is not JSON, or not an array, gives an empty list rather than an error.
    if (!document || !document->is_array())
        co_return drives; // a missing list is an empty one
    // Elements that are not objects are skipped, e.g. [{...}, 3, null] gives one drive.
    for (const Json &element : *document)
        if (element.is_object())
            drives << StorageDrive::fromJson(element);
    co_return drives;
}

QCoro::Task<HttpResponse> SettingsRepository::sendThrough(std::shared_ptr<HttpClient> client, QByteArray method,
                                                          QString path, std::optional<Json> body)
{
    // Built apart: GCC 12 destroys a conditional temporary inside a coroutine twice.
    RequestBody request;
    if (body)
        request = RequestBody::fromJson(std::move(*body));
    std::optional<HttpResponse> answer;
    try {
        // Only HttpError is translated here; any other exception passes through unchanged.
        answer = co_await client->send(std::move(method), std::move(path), std::move(request));
    } catch (const HttpError &error) {
        throw ApiException::fromDioError(error);
    }
    // answer always holds a value at this point, because the only way past the try without
    // assigning it is the rethrow in the catch.
    co_return std::move(*answer);
}

QCoro::Task<Json> SettingsRepository::send(QByteArray method, QString path, std::optional<Json> body)
{
    // Always goes to the active NAS; only getDrives reaches another NAS's session.
    const HttpResponse answer = co_await sendThrough(_clients.active(), std::move(method), std::move(path),
                                                     std::move(body));
    const Json *decoded = answer.json();
    if (!decoded)
        throw JsonDecodeError("the NAS's answer is not JSON");
    co_return *decoded;
}

} // namespace kestrova
