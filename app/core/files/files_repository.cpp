/*
 * Implements the files API client. Each call picks an HTTP client (the active NAS's, or the open
 * session of a named NAS), builds a path under /api/v1/files with ids encoded by filesPathSegment,
 * sends it through send or sendForObject, and decodes the JSON answer into entries, pages or
 * versions. send turns HTTP errors into ApiException, and sendForObject also requires a JSON
 * object. browse retries through retryWithBackoff while the failure is not terminal; download
 * wraps the streamed body in a DownloadStream that reports received bytes; upload hands the
 * request to the NAS's Uploader.
 */
#include "core/files/files_repository.h"

#include "core/api/api_exception.h"
#include "core/api/retry_with_backoff.h"
#include "core/api/transfer_policy.h"
#include "core/files/files_path.h"
#include "core/files/transfer_progress.h"
#include "core/files/uploader.h"
#include "core/http/response_stream.h"

// Calls are made before they are awaited: GCC 12 destroys temporaries of an
// awaited call's arguments twice.

namespace kestrova {
namespace {

const QString filesPath = QStringLiteral("/api/v1/files");

QString itemPath(const QString &id, const QString &suffix = {})
{
    // An id that cannot be a segment throws before any request is sent; e.g. itemPath(id,
    // "/rename") gives "/api/v1/files/" plus the encoded id plus "/rename".
    return filesPath + QLatin1Char('/') + filesPathSegment(id) + suffix;
}

// A POST without content still says so (Content-Length 0); servers refuse one
// that leaves its length open.
RequestBody emptyBody()
{
    return RequestBody::fromBytes({});
}

Json idArray(const QStringList &ids)
{
    // An empty id list still gives an empty JSON array, never null; the ids keep their order.
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(json::utf8(id));
    return list;
}

// The elements of a listing's `key`, each made by `make`; absent or null is empty.
template <class T>
QList<T> readList(const Json &object, const char *key, T (*make)(const Json &))
{
    QList<T> items;
    const auto found = object.find(key);
    // Any non-list value other than null throws JsonDecodeError naming the key; an element that
    // make rejects throws from make.
    if (found == object.end() || found->is_null())
        return items;
    if (!found->is_array())
        throw JsonDecodeError(std::string(key) + " is not a list");
    items.reserve(qsizetype(found->size()));
    for (const Json &element : *found)
        items.push_back(make(element));
    return items;
}

bool isTerminalBrowseFailure(const std::exception &failure)
{
    const auto *api = dynamic_cast<const ApiException *>(&failure);
    // Anything other than an ApiException, such as the JsonDecodeError of a malformed answer, is
    // not retried.
    if (!api)
        return true;
    static const QStringList terminal{
        QStringLiteral("GONE_DRIVE"),          QStringLiteral("UNAVAILABLE_DRIVE_SLOW"),
        QStringLiteral("PERMISSION_DENIED"),   QStringLiteral("PERMISSION_OS_DENIED"),
        QStringLiteral("PERMISSION_DRIVE_READONLY"), QStringLiteral("NOT_FOUND_DRIVE"),
        QStringLiteral("RUNTIME_NOT_CONNECTED")};
    // A fixed set of drive, permission and connection codes, and every code starting with
    // VALIDATION_, end the retries; other API codes are tried again.
    return terminal.contains(api->code()) || api->code().startsWith(QLatin1String("VALIDATION_"));
}

// A download body passed on chunk by chunk, telling the connection layer that
// the route still delivers.
class DownloadStream final : public ChunkStream {
public:
    DownloadStream(std::shared_ptr<ResponseStream> body, std::optional<TransferProgress> progress)
        : _body(std::move(body)), _progress(std::move(progress))
    {
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        // The local copy keeps the response stream alive while the read is suspended.
        auto body = _body;
        std::optional<HttpError> failure;
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await body->next();
        } catch (const HttpError &error) {
            failure = error;
        }
        // The HTTP error is kept and rethrown after the handler as ApiException, so readers of the
        // stream see the same failure type as the other calls do.
        if (failure)
            throw ApiException::fromDioError(*failure);
        // Progress is a running total: chunks of 100 and then 50 bytes report 100, then 150. The
        // end of the stream (no chunk) reports nothing and is passed on as is.
        if (chunk && _progress) {
            _received += chunk->size();
            (*_progress)(_received);
        }
        co_return chunk;
    }
    // Closes the underlying response body, which is how a reader stops a download it will not
    // finish.
    void cancel() override { _body->close(); }

private:
    std::shared_ptr<ResponseStream> _body;
    std::optional<TransferProgress> _progress;
    qint64 _received = 0;
};

} // namespace

FilesRepository::FilesRepository(FilesRepositorySettings settings) : _settings(std::move(settings)) {}

std::shared_ptr<HttpClient> FilesRepository::clientFor(const std::optional<QString> &nasId) const
{
    // Without a NAS id, the active NAS's client is used as it is.
    if (!nasId)
        return _settings.activeClient();
    if (auto client = _settings.clientForNas(*nasId))
        return client;
    // A named NAS without an open session fails as not connected; no session is opened here.
    throw ApiException(QStringLiteral("RUNTIME_NOT_CONNECTED"), QStringLiteral("Not connected to this NAS"), QString());
}

QCoro::Task<HttpResponse> FilesRepository::send(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
                                                RequestBody body, RequestOptions options)
{
    // Only HttpError is translated; other exceptions pass through unchanged. The error is copied
    // out of the handler and thrown after it.
    std::optional<HttpError> failure;
    try {
        auto request = client->send(std::move(method), std::move(path), std::move(body), std::move(options));
        co_return co_await std::move(request);
    } catch (const HttpError &error) {
        failure = error;
    }
    throw ApiException::fromDioError(*failure);
}

QCoro::Task<Json> FilesRepository::sendForObject(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
                                                 RequestBody body, RequestOptions options)
{
    auto request = send(std::move(client), std::move(method), std::move(path), std::move(body), std::move(options));
    const HttpResponse answer = co_await std::move(request);
    const Json *document = answer.json();
    // An empty body, an array or a scalar answer all fail here as JsonDecodeError.
    if (!document || !document->is_object())
        throw JsonDecodeError("The NAS answer is not a JSON object");
    co_return *document;
}

QCoro::Task<FileListPage> FilesRepository::list(QString parentId, int page, std::optional<QString> nasId)
{
    RequestOptions options;
    options.query.addQueryItem(QStringLiteral("parent"), parentId);
    options.query.addQueryItem(QStringLiteral("sort"), QStringLiteral("name"));
    options.query.addQueryItem(QStringLiteral("limit"), QString::number(FileListPage::pageSize));
    // Pages start at 0: page 2 asks for offset 2 × pageSize with limit pageSize, sorted by name.
    options.query.addQueryItem(QStringLiteral("offset"), QString::number(page * FileListPage::pageSize));
    auto request = sendForObject(clientFor(nasId), "GET", filesPath, {}, std::move(options));
    const Json answer = co_await std::move(request);
    co_return FileListPage::of(readList<FileEntry>(answer, "files", &FileEntry::fromJson));
}

QCoro::Task<QList<FileEntry>> FilesRepository::listAll()
{
    RequestOptions options;
    options.query.addQueryItem(QStringLiteral("scope"), QStringLiteral("all"));
    options.query.addQueryItem(QStringLiteral("limit"), QStringLiteral("8"));
    options.query.addQueryItem(QStringLiteral("offset"), QStringLiteral("0"));
    options.query.addQueryItem(QStringLiteral("include_all"), QStringLiteral("true"));
    // Always the active NAS; this listing takes no NAS id.
    auto request = sendForObject(clientFor({}), "GET", filesPath, {}, std::move(options));
    const Json answer = co_await std::move(request);
    co_return readList<FileEntry>(answer, "files", &FileEntry::fromJson);
}

QCoro::Task<FileEntry> FilesRepository::get(QString fileId, std::optional<QString> nasId)
{
    auto client = clientFor(nasId);
    auto request = sendForObject(client, "GET", itemPath(fileId));
    co_return FileEntry::fromJson(co_await std::move(request));
}

QCoro::Task<FileEntry> FilesRepository::root(std::optional<QString> driveId, std::optional<QString> nasId)
{
    RequestOptions options;
    // No drive id leaves drive_id out of the query entirely.
    if (driveId)
        options.query.addQueryItem(QStringLiteral("drive_id"), *driveId);
    auto client = clientFor(nasId);
    auto request = sendForObject(client, "GET", filesPath + QStringLiteral("/root"), {}, std::move(options));
    co_return FileEntry::fromJson(co_await std::move(request));
}

QCoro::Task<DriveBrowse> FilesRepository::browse(std::optional<QString> driveId, std::optional<QString> nasId)
{
    auto client = clientFor(nasId); // once: a missing session is not retried
    RequestOptions options;
    if (driveId)
        options.query.addQueryItem(QStringLiteral("drive_id"), *driveId);
    // The request is built once and captured by value, so each retry sends the same path and query
    // through the same client.
    std::function<QCoro::Task<Json>()> attempt = [client, options]() {
        return sendForObject(client, "GET", filesPath + QStringLiteral("/browse"), {}, options);
    };
    std::function<bool(const std::exception &)> retryable = [](const std::exception &failure) {
        return !isTerminalBrowseFailure(failure);
    };
    const Json answer = co_await retryWithBackoff<Json>(_settings.clock, std::move(attempt), std::move(retryable));
    DriveBrowse browse;
    // A missing root becomes a null Json, so it reaches json::requireObject the same way a root
    // that is not an object does.
    const Json rootObject = answer.value("root", Json());
    browse.root = FileEntry::fromJson(json::requireObject(rootObject, "root"));
    browse.files = readList<FileEntry>(answer, "files", &FileEntry::fromJson);
    // Exactly pageSize entries set hasMore; fewer entries, or an absent list, clear it.
    browse.hasMore = browse.files.size() == FileListPage::pageSize;
    co_return browse;
}

QCoro::Task<FileEntry> FilesRepository::mkdir(QString parentId, QString name)
{
    const Json body{{"parent_id", json::utf8(parentId)}, {"name", json::utf8(name)}};
    // Folder creation, rename, copy, move, delete, search and the version calls all go to the
    // active NAS only.
    auto request = sendForObject(clientFor({}), "POST", filesPath + QStringLiteral("/mkdir"), RequestBody::fromJson(body));
    co_return FileEntry::fromJson(co_await std::move(request));
}

QCoro::Task<> FilesRepository::rename(QString fileId, QString name, qint64 expectedVersion)
{
    // The NAS is given the version the caller saw, alongside the new name.
    const Json body{{"name", json::utf8(name)}, {"expected_version", expectedVersion}};
    auto request = send(clientFor({}), "PUT", itemPath(fileId, QStringLiteral("/rename")), RequestBody::fromJson(body));
    co_await std::move(request);
}

QCoro::Task<> FilesRepository::copy(QStringList fileIds, QString destinationId)
{
    const Json body{{"file_ids", idArray(fileIds)}, {"dest_parent_id", json::utf8(destinationId)}};
    auto request = send(clientFor({}), "POST", filesPath + QStringLiteral("/copy"), RequestBody::fromJson(body));
    co_await std::move(request);
}

QCoro::Task<> FilesRepository::move(QStringList fileIds, QString destinationId)
{
    const Json body{{"file_ids", idArray(fileIds)}, {"dest_parent_id", json::utf8(destinationId)}};
    auto request = send(clientFor({}), "PUT", filesPath + QStringLiteral("/move"), RequestBody::fromJson(body));
    co_await std::move(request);
}

QCoro::Task<> FilesRepository::deleteItems(QStringList fileIds)
{
    const Json body{{"file_ids", idArray(fileIds)}};
    // The ids go in the body of the DELETE, not in the path.
    auto request = send(clientFor({}), "DELETE", filesPath, RequestBody::fromJson(body));
    co_await std::move(request);
}

QCoro::Task<QList<FileEntry>> FilesRepository::search(QString query, std::optional<QString> folderId)
{
    RequestOptions options;
    // Only the first page of results is requested: offset 0 and limit pageSize.
    options.query.addQueryItem(QStringLiteral("q"), query);
    if (folderId)
        options.query.addQueryItem(QStringLiteral("folder_id"), *folderId);
    options.query.addQueryItem(QStringLiteral("limit"), QString::number(FileListPage::pageSize));
    options.query.addQueryItem(QStringLiteral("offset"), QStringLiteral("0"));
    auto request = sendForObject(clientFor({}), "GET", filesPath + QStringLiteral("/search"), {}, std::move(options));
    const Json answer = co_await std::move(request);
    co_return readList<FileEntry>(answer, "files", &FileEntry::fromJson);
}

QCoro::Task<QList<FileVersion>> FilesRepository::listVersions(QString fileId)
{
    auto request = sendForObject(clientFor({}), "GET", itemPath(fileId, QStringLiteral("/versions")));
    const Json answer = co_await std::move(request);
    co_return readList<FileVersion>(answer, "versions", &FileVersion::fromJson);
}

QCoro::Task<> FilesRepository::restoreVersion(QString fileId, qint64 versionNumber)
{
    // E.g. version 3 of file id f gives the encoded id followed by "/versions/3/restore"; the POST
    // carries an explicit empty body.
    auto request = send(clientFor({}), "POST", itemPath(fileId, QStringLiteral("/versions/%1/restore").arg(versionNumber)),
                        emptyBody());
    co_await std::move(request);
}

QCoro::Task<ChunkStreamPtr> FilesRepository::download(QString fileId, std::optional<QString> range, std::optional<QString> nasId)
{
    auto client = clientFor(nasId);
    HttpHeaders headers;
    if (range)
        headers.set(QStringLiteral("Range"), *range);
    // The options come from the download transfer policy, together with the caller's headers and a
    // request for a streamed answer.
    RequestOptions options = TransferPolicy::downloads.options(std::move(headers), ResponseType::stream);
    auto request = send(client, "GET", itemPath(fileId, QStringLiteral("/content")), {}, std::move(options));
    const HttpResponse answer = co_await std::move(request);
    std::optional<TransferProgress> progress;
    // Progress is reported only when receivedBytes is set; it is keyed by the URI the answer came
    // from.
    if (_settings.receivedBytes)
        progress.emplace(_settings.clock, answer.realUri, _settings.receivedBytes);
    co_return std::make_unique<DownloadStream>(answer.stream(), std::move(progress));
}

QCoro::Task<HandoffUrl> FilesRepository::handoff(QString fileId, std::optional<QString> nasId)
{
    auto client = clientFor(nasId);
    auto request = sendForObject(client, "POST", itemPath(fileId, QStringLiteral("/handoff")), emptyBody());
    const Json answer = co_await std::move(request);
    HandoffLink link;
    try {
        // A malformed link answer becomes ApiException HANDOFF_INVALID, so callers handle the same
        // error type as for the other calls.
        link.path = HandoffUrl::pathOf(answer);
    } catch (const HandoffFormatError &) {
        throw ApiException(QStringLiteral("HANDOFF_INVALID"), QStringLiteral("The NAS returned no usable link for this file"),
                           QString());
    }
    // The base URL comes from the client that made the call, so a link for another NAS points at
    // that NAS's session.
    link.baseUrl = client->options().baseUrl;
    link.fileId = fileId;
    link.nasId = nasId;
    link.expiresAt = HandoffUrl::expiryOf(answer);
    // The composer builds the final URL from the link and the p2p handle.
    auto composing = HandoffUrlComposer(_settings.p2p).compose(std::move(link));
    co_return co_await std::move(composing);
}

QCoro::Task<FileEntry> FilesRepository::upload(QString idempotencyKey, QString fileName, QString parentId,
                                               UploadSource source, FileUploadOptions options)
{
    // A NAS id picks that NAS's uploader; otherwise the active NAS's uploader is used.
    Uploader &uploader = options.nasId ? _settings.uploaderForNas(*options.nasId) : _settings.activeUploader();
    UploadRequest request;
    request.idempotencyKey = std::move(idempotencyKey);
    request.fileName = std::move(fileName);
    request.parentId = std::move(parentId);
    request.source = std::move(source);
    request.mimeType = options.mimeType;
    request.onProgress = std::move(options.onProgress);
    request.onStatus = std::move(options.onStatus);
    // An overwrite is requested twice, in headers and in the JSON fields, both carrying the
    // expected version; e.g. version 7 sends X-Expected-Version: 7 and expected_version 7.
    if (options.overwriteExpectedVersion) {
        request.extraHeaders.set(QStringLiteral("X-Overwrite"), QStringLiteral("true"));
        request.extraHeaders.set(QStringLiteral("X-Expected-Version"), QString::number(*options.overwriteExpectedVersion));
        request.extraFields = Json{{"overwrite", true}, {"expected_version", *options.overwriteExpectedVersion}};
    }
    co_return co_await uploader.upload(std::move(request));
}

} // namespace kestrova
