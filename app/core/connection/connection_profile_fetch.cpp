#include "core/connection/connection_profile_fetch.h"

#include "core/api/active_nas_dio.h"
#include "core/api/api_exception.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

constexpr const char *connectionProfilePath = "/api/v1/device/connection-profile";

// The NAS's own profile through `client`. An HTTP failure becomes the
// ApiException of the client's error; a body that is not a profile throws
// JsonDecodeError.
QCoro::Task<ConnectionProfile> fetchConnectionProfile(std::shared_ptr<HttpClient> client)
{
    std::optional<HttpResponse> answer;
    try {
        answer = co_await client->get(QString::fromLatin1(connectionProfilePath));
    } catch (const HttpError &error) {
        throw ApiException::fromDioError(error);
    }
    const Json *body = answer->json();
    co_return ConnectionProfile::fromJson(body ? *body : Json());
}

} // namespace

// The active NAS's client is read at each call: the connection manager holds
// this function, and the active client is built over the manager's route.
const Provider<ConnectionProfileFetch> connectionProfileFetchProvider{"connectionProfileFetch", [](Container &c) {
    return std::make_unique<ConnectionProfileFetch>([&c](std::shared_ptr<HttpClient> client) {
        return fetchConnectionProfile(client ? std::move(client) : c.read(dioProvider).client());
    });
}};

} // namespace kestrova
