#pragma once

#include "features/settings/storage_drive.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

class HttpClient;

// The client of the NAS user and administration API: one request per call,
// no state, no retries. Failures become ApiException.
class SettingsRepository {
public:
    struct Clients {
        // The active NAS's client, read at each call.
        std::function<std::shared_ptr<HttpClient>()> active;
        // Another NAS's open data-plane session; null when it has none (the
        // lookup opens no session).
        std::function<std::shared_ptr<HttpClient>(const QString &nasId)> session;
    };

    explicit SettingsRepository(Clients clients) : _clients(std::move(clients)) {}

    // The drives of the active NAS, or of `nasId` through its open session
    // ("RUNTIME_NOT_CONNECTED" before any request when it has none).
    QCoro::Task<QList<StorageDrive>> getDrives(std::optional<QString> nasId = std::nullopt);

private:
    Clients _clients;
};

extern const Provider<SettingsRepository> settingsRepositoryProvider;

} // namespace kestrova
