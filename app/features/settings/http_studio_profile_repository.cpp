/*
 * Reads and writes the studio profile through whichever client the active NAS has at the moment of
 * each call. get and put both go through _send, which sends the request and turns a 404 refusal
 * into StudioProfileUnsupported and any other HttpError into ApiException. It then decodes the
 * JSON answer into a StudioProfile.
 */
#include "features/settings/http_studio_profile_repository.h"

#include "core/api/active_nas_dio.h"
#include "core/api/api_exception.h"
#include "core/http/http_error.h"
#include "features/settings/studio_profile_unsupported.h"
#include "platform/state/container.h"

namespace kestrova {

const Provider<StudioProfileRepository> studioProfileRepositoryProvider{
    "studioProfileRepository", [](Container &c) {
        // The lambda captures the container by reference and looks the client up on every call, so
        // a change of active NAS takes effect without rebuilding the repository.
        return std::make_unique<HttpStudioProfileRepository>([&c] { return c.read(dioProvider).client(); });
    }};

QCoro::Task<StudioProfile> HttpStudioProfileRepository::get()
{
    auto asking = _send("GET", std::nullopt);
    co_return co_await std::move(asking);
}

QCoro::Task<StudioProfile> HttpStudioProfileRepository::put(StudioProfile profile)
{
    auto saving = _send("PUT", profile.toJson());
    co_return co_await std::move(saving);
}

QCoro::Task<StudioProfile> HttpStudioProfileRepository::_send(QByteArray method, std::optional<Json> body)
{
    RequestBody request;
    if (body)
        request = RequestBody::fromJson(std::move(*body));
    const std::shared_ptr<HttpClient> client = _client();
    std::optional<HttpResponse> answer;
    try {
        // Named first: GCC 12 destroys the defaulted options inside a co_await twice.
        auto sending = client->send(std::move(method), QString::fromLatin1(path), std::move(request));
        answer = co_await std::move(sending);
    } catch (const HttpError &error) {
        // Only a refusal that carries a response with status 404 means the endpoint is absent; a
        // failure without a response goes to ApiException.
        if (error.response() && error.response()->statusCode == 404)
            throw StudioProfileUnsupported();
        throw ApiException::fromDioError(error);
    }
    const Json *decoded = answer->json();
    if (!decoded)
        throw JsonDecodeError("the NAS's studio profile is not JSON");
    co_return StudioProfile::fromJson(*decoded);
}

} // namespace kestrova
