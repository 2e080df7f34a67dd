#pragma once

#include "core/api/file_entry.h"
#include "core/e2ee/folder_key_meta.h"
#include "core/e2ee/recovery_release.h"
#include "core/e2ee/recovery_status.h"
#include "core/e2ee/wrapped_keys.h"
#include "core/files/upload_run.h"
#include "core/files/upload_source.h"
#include "core/http/http_client.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

class Uploader;

// A file upload into an encrypted folder: sealed bytes under a sealed name,
// with the file key wrapped by the folder key.
struct InheritedUpload {
    InheritedUpload() = default; // no aggregate: see RequestOptions
    QString idempotencyKey;
    std::optional<QString> nasId; // the active NAS when absent
    std::function<void(double fraction)> onProgress;
    std::function<void(UploaderStatus)> onStatus;
    QString parentId;
    QString sealedName;
    UploadSource source;
    QByteArray wrappedFileKey;
};

// The client of the active NAS's encryption endpoints: the user's key record,
// the NAS half of phone recovery, and the creation of encrypted folders and
// files. Every request goes through the active NAS's client as it is at the
// time of the call; uploads through the uploader of their NAS.
//
// Failures: an HTTP failure throws its ApiException (the one exception is
// getKeys on "NOT_FOUND_E2EE_KEYS"); an answer of the wrong shape throws
// JsonDecodeError, or E2eeFormatException for Argon2id settings out of bounds.
class E2eeRepository {
public:
    using ClientSource = std::function<std::shared_ptr<HttpClient>()>;
    struct Uploaders {
        std::function<Uploader &()> active;
        std::function<Uploader &(const QString &nasId)> forNas;
    };

    E2eeRepository(ClientSource activeNasClient, Uploaders uploaders);

    // None while encryption is not set up.
    QCoro::Task<std::optional<WrappedKeys>> getKeys();
    // Answers the record the NAS stored.
    QCoro::Task<WrappedKeys> putKeys(WrappedKeys record);
    QCoro::Task<RecoveryStatus> getRecovery();
    // The three values in base64.
    QCoro::Task<> putRecovery(QString escrowId, QString rkNas, QString wrappedMasterKey);
    QCoro::Task<> deleteRecovery();
    QCoro::Task<RecoveryRelease> release(QString reauthToken);

    // A new top encrypted folder under `parentId`.
    QCoro::Task<FileEntry> createRootFolder(FolderKeyMeta meta, QString parentId);
    // A folder inside an encrypted folder.
    QCoro::Task<FileEntry> mkdirInherit(QString parentId, QString sealedName, QByteArray wrappedFolderKey);
    // A file inside an encrypted folder.
    QCoro::Task<FileEntry> uploadInherit(InheritedUpload upload);

    static constexpr char keysPath[] = "/api/v1/e2ee/keys";
    static constexpr char recoveryPath[] = "/api/v1/e2ee/recovery";
    static constexpr char releasePath[] = "/api/v1/e2ee/recovery/release";
    static constexpr char foldersPath[] = "/api/v1/e2ee/folders";
    static constexpr char mkdirPath[] = "/api/v1/files/mkdir";
    static constexpr char keysMissingCode[] = "NOT_FOUND_E2EE_KEYS";

private:
    // The answer's JSON body (null when it has none).
    QCoro::Task<Json> send(QByteArray method, QString path, RequestBody body = {});

    ClientSource _activeNasClient;
    Uploaders _uploaders;
};

extern const Provider<E2eeRepository> e2eeRepositoryProvider;

} // namespace kestrova
