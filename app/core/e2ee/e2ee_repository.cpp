#include "core/e2ee/e2ee_repository.h"

#include "core/api/active_nas_dio.h"
#include "core/api/api_exception.h"
#include "platform/state/container.h"

namespace kestrova {

const Provider<E2eeRepository> e2eeRepositoryProvider{"e2eeRepository", [](Container &c) {
    return std::make_unique<E2eeRepository>([&dio = c.read(dioProvider)] { return dio.client(); });
}};

E2eeRepository::E2eeRepository(ClientSource activeNasClient) : _activeNasClient(std::move(activeNasClient)) {}

QCoro::Task<Json> E2eeRepository::send(QByteArray method, QString path, RequestBody body)
{
    const std::shared_ptr<HttpClient> client = _activeNasClient();
    std::optional<HttpResponse> answer;
    try {
        answer = co_await client->send(std::move(method), std::move(path), std::move(body));
    } catch (const HttpError &error) {
        throw ApiException::fromDioError(error);
    }
    const Json *document = answer->json();
    co_return document ? *document : Json();
}

QCoro::Task<std::optional<WrappedKeys>> E2eeRepository::getKeys()
{
    Json answer;
    try {
        answer = co_await send("GET", QString::fromLatin1(keysPath));
    } catch (const ApiException &refusal) {
        if (refusal.code() == QLatin1String(keysMissingCode))
            co_return std::nullopt;
        throw;
    }
    co_return WrappedKeys::fromJson(answer);
}

QCoro::Task<WrappedKeys> E2eeRepository::putKeys(WrappedKeys record)
{
    const Json answer = co_await send("PUT", QString::fromLatin1(keysPath), RequestBody::fromJson(record.toJson()));
    co_return WrappedKeys::fromJson(answer);
}

QCoro::Task<RecoveryStatus> E2eeRepository::getRecovery()
{
    const Json answer = co_await send("GET", QString::fromLatin1(recoveryPath));
    co_return RecoveryStatus::fromJson(answer);
}

QCoro::Task<> E2eeRepository::putRecovery(QString escrowId, QString rkNas, QString wrappedMasterKey)
{
    Json body{{"escrow_id", json::utf8(escrowId)},
              {"rk_nas", json::utf8(rkNas)},
              {"wrapped_master_key", json::utf8(wrappedMasterKey)}};
    co_await send("PUT", QString::fromLatin1(recoveryPath), RequestBody::fromJson(std::move(body)));
}

QCoro::Task<> E2eeRepository::deleteRecovery()
{
    co_await send("DELETE", QString::fromLatin1(recoveryPath));
}

QCoro::Task<RecoveryRelease> E2eeRepository::release(QString reauthToken)
{
    Json body{{"reauth_token", json::utf8(reauthToken)}};
    const Json answer = co_await send("POST", QString::fromLatin1(releasePath), RequestBody::fromJson(std::move(body)));
    co_return RecoveryRelease::fromJson(answer);
}

} // namespace kestrova
