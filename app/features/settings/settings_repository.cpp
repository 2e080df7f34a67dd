#include "features/settings/settings_repository.h"

#include "core/api/active_nas_dio.h"
#include "core/api/api_exception.h"
#include "core/connection/nas_data_plane.h"
#include "core/http/http_client.h"

namespace kestrova {

const Provider<SettingsRepository> settingsRepositoryProvider{"settingsRepository", [](Container &c) {
    SettingsRepository::Clients clients;
    clients.active = [&c] { return c.read(dioProvider).client(); };
    clients.session = [&c](const QString &nasId) { return c.read(nasDataPlaneProvider).sessionDio(nasId); };
    return std::make_unique<SettingsRepository>(std::move(clients));
}};

QCoro::Task<QList<StorageDrive>> SettingsRepository::getDrives(std::optional<QString> nasId)
{
    std::shared_ptr<HttpClient> client = nasId ? _clients.session(*nasId) : _clients.active();
    if (!client)
        throw ApiException(QStringLiteral("RUNTIME_NOT_CONNECTED"), QStringLiteral("Not connected to this NAS"),
                           QString());
    std::optional<HttpError> failure;
    HttpResponse answer;
    try {
        answer = co_await client->send("GET", QStringLiteral("/api/v1/drives"));
    } catch (const HttpError &error) {
        failure = error;
    }
    if (failure)
        throw ApiException::fromDioError(*failure);
    QList<StorageDrive> drives;
    const Json *document = answer.json();
    if (!document || !document->is_array())
        co_return drives; // a missing list is an empty one
    for (const Json &element : *document)
        if (element.is_object())
            drives << StorageDrive::fromJson(element);
    co_return drives;
}

} // namespace kestrova
