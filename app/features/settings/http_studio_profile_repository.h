#pragma once

#include "core/http/http_client.h"
#include "features/settings/studio_profile_repository.h"
#include "platform/json/json.h"

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

// The studio profile at "/api/v1/studio-profile" of the NAS whose client
// `client` gives at each call.
class HttpStudioProfileRepository final : public StudioProfileRepository {
public:
    using Client = std::function<std::shared_ptr<HttpClient>()>;

    explicit HttpStudioProfileRepository(Client client) : _client(std::move(client)) {}

    QCoro::Task<StudioProfile> get() override;
    QCoro::Task<StudioProfile> put(StudioProfile profile) override;

    static constexpr const char *path = "/api/v1/studio-profile";

private:
    QCoro::Task<StudioProfile> _send(QByteArray method, std::optional<Json> body);

    Client _client;
};

} // namespace kestrova
