#pragma once

#include "core/api/file_entry.h"
#include "core/api/file_list_page.h"
#include "core/api/file_version.h"
#include "core/files/chunk_stream.h"
#include "core/files/drive_browse.h"
#include "core/files/handoff_url_composer.h"
#include "core/files/upload_run.h"
#include "core/files/upload_source.h"
#include "core/http/http_client.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

class Uploader;

struct FilesRepositorySettings {
    Clock &clock;
    // The active NAS's client, read at each call.
    std::function<std::shared_ptr<HttpClient>()> activeClient;
    // The client of another NAS's open session; null when it has none.
    std::function<std::shared_ptr<HttpClient>(const QString &nasId)> clientForNas;
    std::function<Uploader &()> activeUploader;
    std::function<Uploader &(const QString &nasId)> uploaderForNas;
    // Told, at most once a second, that a download still receives.
    std::function<void(const QUrl &)> receivedBytes;
    // Serves handoff links of files reached through a direct session; none
    // where direct sessions cannot be made.
    P2PClientHandle p2p;
};

struct FileUploadOptions {
    FileUploadOptions() = default; // no aggregate: see RequestOptions
    QString mimeType;
    std::optional<QString> nasId;
    std::function<void(double)> onProgress;
    std::function<void(UploaderStatus)> onStatus;
    // Replace the file of that name only while the NAS still has this version.
    std::optional<qint64> overwriteExpectedVersion;
};

// The one client of the NAS files API. Calls with a NAS id use that NAS's
// open session (never opening one), the others the active NAS. Failures of
// the HTTP client surface as ApiException; malformed answers as
// JsonDecodeError.
class FilesRepository {
public:
    explicit FilesRepository(FilesRepositorySettings settings);

    QCoro::Task<FileListPage> list(QString parentId, int page = 0, std::optional<QString> nasId = {});
    // The few recent files of the dashboard.
    QCoro::Task<QList<FileEntry>> listAll();
    QCoro::Task<FileEntry> get(QString fileId, std::optional<QString> nasId = {});
    QCoro::Task<FileEntry> root(std::optional<QString> driveId = {}, std::optional<QString> nasId = {});
    // Tried up to three times unless the failure is one that will not pass.
    QCoro::Task<DriveBrowse> browse(std::optional<QString> driveId = {}, std::optional<QString> nasId = {});
    QCoro::Task<FileEntry> mkdir(QString parentId, QString name);
    QCoro::Task<> rename(QString fileId, QString name, qint64 expectedVersion);
    QCoro::Task<> copy(QStringList fileIds, QString destinationId);
    QCoro::Task<> move(QStringList fileIds, QString destinationId);
    // Moves the items to the NAS's trash.
    QCoro::Task<> deleteItems(QStringList fileIds);
    QCoro::Task<QList<FileEntry>> search(QString query, std::optional<QString> folderId = {});
    QCoro::Task<QList<FileVersion>> listVersions(QString fileId);
    QCoro::Task<> restoreVersion(QString fileId, qint64 versionNumber);
    // The content as it arrives; `range` is a whole "Range" header value.
    // The caller reads the stream to its end or cancels it.
    QCoro::Task<ChunkStreamPtr> download(QString fileId, std::optional<QString> range = {},
                                         std::optional<QString> nasId = {});
    QCoro::Task<HandoffUrl> handoff(QString fileId, std::optional<QString> nasId = {});
    QCoro::Task<FileEntry> upload(QString idempotencyKey, QString fileName, QString parentId, UploadSource source,
                                  FileUploadOptions options = {});

private:
    std::shared_ptr<HttpClient> clientFor(const std::optional<QString> &nasId) const;
    // Sends through `client`, turning its failures into ApiException.
    static QCoro::Task<HttpResponse> send(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
                                          RequestBody body = {}, RequestOptions options = {});
    static QCoro::Task<Json> sendForObject(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
                                           RequestBody body = {}, RequestOptions options = {});

    FilesRepositorySettings _settings;
};

} // namespace kestrova
