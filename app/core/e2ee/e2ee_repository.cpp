/*
 * Talks to the active NAS's encryption endpoints through one private send. It fetches the current
 * client, turns HTTP failures into ApiException and hands back the JSON body, which each public
 * method decodes. Key, recovery and folder calls are plain requests. Encrypted file uploads go
 * through an uploader chosen per NAS instead, with the wrapped file key carried in a header and in
 * session fields.
 */
#include "core/e2ee/e2ee_repository.h"

#include "core/api/active_nas_dio.h"
#include "core/api/api_exception.h"
#include "core/e2ee/e2ee_json.h"
#include "core/e2ee/e2ee_upload_fields.h"
#include "core/files/files_providers.h"
#include "core/files/uploader.h"
#include "platform/state/container.h"

namespace kestrova {

// Both uploader getters look the uploader up in the container on each call rather than holding
// one.
const Provider<E2eeRepository> e2eeRepositoryProvider{"e2eeRepository", [](Container &c) {
    E2eeRepository::Uploaders uploaders{
        .active = [&c]() -> Uploader & { return activeUploader(c); },
        .forNas = [&c](const QString &nasId) -> Uploader & { return c.read(nasUploaderProvider, nasId); }};
    // The client is read from the dio holder on every request, so a switch of active NAS applies
    // from the next call.
    return std::make_unique<E2eeRepository>([&dio = c.read(dioProvider)] { return dio.client(); }, std::move(uploaders));
}};

E2eeRepository::E2eeRepository(ClientSource activeNasClient, Uploaders uploaders)
    : _activeNasClient(std::move(activeNasClient)), _uploaders(std::move(uploaders))
{
}

QCoro::Task<Json> E2eeRepository::send(QByteArray method, QString path, RequestBody body)
{
    const std::shared_ptr<HttpClient> client = _activeNasClient();
    std::optional<HttpResponse> answer;
    try {
        answer = co_await client->send(std::move(method), std::move(path), std::move(body));
    } catch (const HttpError &error) {
        // Only HttpError is translated; any other exception passes through as it is.
        throw ApiException::fromDioError(error);
    }
    const Json *document = answer->json();
    // An answer with no JSON body yields a null Json; putRecovery and deleteRecovery ignore the
    // result anyway.
    co_return document ? *document : Json();
}

QCoro::Task<std::optional<WrappedKeys>> E2eeRepository::getKeys()
{
    Json answer;
    try {
        answer = co_await send("GET", QString::fromLatin1(keysPath));
    } catch (const ApiException &refusal) {
        // Only the missing-keys code means "not set up"; any other refusal is rethrown with its
        // type intact.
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

QCoro::Task<FileEntry> E2eeRepository::createRootFolder(FolderKeyMeta meta, QString parentId)
{
    Json body{{"parent_id", json::utf8(parentId)}};
    // The folder key metadata's members are merged into the same flat object as parent_id.
    body.update(meta.toJson());
    const Json answer = co_await send("POST", QString::fromLatin1(foldersPath), RequestBody::fromJson(std::move(body)));
    co_return FileEntry::fromJson(answer);
}

QCoro::Task<FileEntry> E2eeRepository::mkdirInherit(QString parentId, QString sealedName, QByteArray wrappedFolderKey)
{
    // Unlike the sealed name, the wrapped folder key is raw bytes and is sent as base64.
    Json body{{"parent_id", json::utf8(parentId)},
              {"name", json::utf8(sealedName)},
              {"wrapped_folder_key", e2eeJson::base64(wrappedFolderKey)}};
    const Json answer = co_await send("POST", QString::fromLatin1(mkdirPath), RequestBody::fromJson(std::move(body)));
    co_return FileEntry::fromJson(answer);
}

QCoro::Task<FileEntry> E2eeRepository::uploadInherit(InheritedUpload upload)
{
    // An upload that names its NAS uses that NAS's uploader, whichever NAS is active when it runs.
    Uploader &uploader = upload.nasId ? _uploaders.forNas(*upload.nasId) : _uploaders.active();
    const E2eeUploadFields fields = E2eeUploadFields::forWrappedFileKey(upload.wrappedFileKey);
    UploadRequest request;
    request.idempotencyKey = std::move(upload.idempotencyKey);
    // The NAS receives only the sealed name as the file name.
    request.fileName = std::move(upload.sealedName);
    request.parentId = std::move(upload.parentId);
    request.source = std::move(upload.source);
    // The body is sealed bytes, so no content type of the plaintext is sent.
    request.mimeType = QStringLiteral("application/octet-stream");
    request.onProgress = std::move(upload.onProgress);
    request.onStatus = std::move(upload.onStatus);
    // The metadata header and the session fields below both come from the wrapped file key.
    request.extraHeaders.set(QString::fromLatin1(E2eeUploadFields::metaHeader), QString::fromLatin1(fields.metaHeaderValue));
    request.extraFields = fields.sessionFields;
    co_return co_await uploader.upload(std::move(request));
}

} // namespace kestrova
