/*
 * Sends each file change as a JSON request through the client the provider gives at call time, and
 * turns an HttpError into an ApiException. Each public method only builds the path and body and
 * returns send's task.
 */
#include "nas/http_file_mutations.h"

#include "core/api/api_exception.h"

namespace kestrova::testing {
namespace {

Json idList(const QStringList &ids)
{
    Json list = Json::array();
    for (const auto &id : ids)
        list.push_back(json::utf8(id));
    return list;
}

} // namespace

QCoro::Task<> HttpFileMutations::send(QByteArray method, QString path, Json body)
{
    // Fetched anew on every call and held for the whole request.
    auto client = _client();
    std::optional<HttpError> failure;
    try {
        co_await client->send(std::move(method), std::move(path), RequestBody::fromJson(std::move(body)));
    } catch (const HttpError &error) {
        failure = error;
    }
    // Only HttpError is converted; any other exception passes through as thrown.
    if (failure)
        throw ApiException::fromDioError(*failure);
}

QCoro::Task<> HttpFileMutations::deleteItems(QStringList ids)
{
    // The ids go in the body as a JSON array of UTF-8 strings, in the order given.
    Json body{{"file_ids", idList(ids)}};
    return send("DELETE", QStringLiteral("/api/v1/files"), std::move(body));
}

QCoro::Task<> HttpFileMutations::rename(QString id, QString name, qint64 version)
{
    Json body{{"name", json::utf8(name)}, {"expected_version", version}};
    // The id is put into the path as it is, without escaping.
    return send("PUT", QStringLiteral("/api/v1/files/%1/rename").arg(id), std::move(body));
}

QCoro::Task<> HttpFileMutations::mkdir(QString parentId, QString name)
{
    Json body{{"parent_id", json::utf8(parentId)}, {"name", json::utf8(name)}};
    return send("POST", QStringLiteral("/api/v1/files/mkdir"), std::move(body));
}

QCoro::Task<> HttpFileMutations::move(QStringList ids, QString destinationId)
{
    Json body{{"file_ids", idList(ids)}, {"dest_parent_id", json::utf8(destinationId)}};
    return send("PUT", QStringLiteral("/api/v1/files/move"), std::move(body));
}

QCoro::Task<> HttpFileMutations::copy(QStringList ids, QString destinationId)
{
    Json body{{"file_ids", idList(ids)}, {"dest_parent_id", json::utf8(destinationId)}};
    return send("POST", QStringLiteral("/api/v1/files/copy"), std::move(body));
}

} // namespace kestrova::testing
