#pragma once

#include "core/api/file_entry.h"
#include "core/files/upload_gate.h"
#include "core/files/upload_hasher.h"
#include "core/files/upload_run.h"
#include "core/files/upload_source.h"
#include "core/http/http_client.h"
#include "platform/json/json.h"
#include "platform/time/clock.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>

namespace kestrova {

class PieceBuffers;

class HttpError;

// One logical upload. The idempotency key names it to the NAS (a later upload
// under the same key resumes its session) and is the handle of `abandon`.
struct UploadRequest {
    UploadRequest() = default; // no aggregate: see RequestOptions
    QString idempotencyKey;
    QString fileName;
    QString parentId;
    UploadSource source;
    QString mimeType; // sent only when not empty
    std::function<void(double fraction)> onProgress;
    std::function<void(UploaderStatus)> onStatus;
    // Added to a single request's headers, replacing same-named ones.
    HttpHeaders extraHeaders;
    // Added to a session's create request.
    Json extraFields = Json::object();
};

// What the uploader tells the connection layer about its bodies in flight.
// Transfers are named by their run.
struct UploaderHooks {
    using TransferKey = const void *;
    std::function<void(const QUrl &)> transferProgressed;
    std::function<void(TransferKey)> pieceStarted;
    std::function<QCoro::Task<>(TransferKey)> pieceEnded;
    std::function<void(TransferKey)> transferStopped;
};

struct UploaderSettings {
    // Asked anew for every request.
    std::function<std::shared_ptr<HttpClient>()> client;
    // True while uploads must wait for a route to the NAS.
    std::function<bool()> isOffline;
    // Completes when `isOffline` may have changed.
    std::function<QCoro::Task<>()> waitForRoute;
    // Shared by every uploader of one NAS (must outlive them); a private
    // one when none is given.
    UploadGate *gate = nullptr;
    UploaderHooks hooks;
};

// Uploads files to one NAS. Content up to the piece size goes in one request;
// larger content through a resumable session, piece by piece, each with its
// SHA-256, completed with the SHA-256 of the whole. Transient failures are
// retried after 1, 2, 4, 8 and 16 s (six attempts per request), a session
// resumes from the offset the NAS reports, and uploads wait while the NAS has
// no route. Failures surface as ApiException, a cancellation as HttpError.
class Uploader {
public:
    static constexpr qint64 defaultPieceBytes = 8 * 1024 * 1024;
    static constexpr int maxAttempts = 6;
    static constexpr int maxOffsetConflicts = 6;

    Uploader(Clock &clock, UploaderSettings settings);
    ~Uploader();
    Uploader(const Uploader &) = delete;
    Uploader &operator=(const Uploader &) = delete;

    // The entry the NAS created or replaced.
    QCoro::Task<FileEntry> upload(UploadRequest request);
    // Cancels the upload under `key` and waits for its end, then deletes its
    // session on the NAS (if one is known), ignoring failures.
    QCoro::Task<> abandon(QString idempotencyKey);

    // The piece size the NAS last announced (8 MiB until then).
    qint64 pieceBytes() const { return _pieceBytes; }

private:
    struct Session;
    struct FilledPiece;
    struct Piece;
    struct PieceAhead;
    class OffsetConflict;
    class SessionLost;

    QCoro::Task<FileEntry> uploadInOneRequest(std::shared_ptr<UploadRun> run, UploadRequest request);
    QCoro::Task<FileEntry> uploadInSession(std::shared_ptr<UploadRun> run, UploadRequest request);
    QCoro::Task<FileEntry> sendPieces(std::shared_ptr<UploadRun> run, QString idempotencyKey,
                                      std::shared_ptr<Session> session, std::optional<PieceAhead> &ahead);
    // Reads [start, end), into one of `buffers` when the source reads into
    // memory it is given, and takes its SHA-256.
    static QCoro::Task<Piece> readPiece(std::shared_ptr<UploadRun> run, std::shared_ptr<PieceBuffers> buffers, qint64 start,
                                        qint64 end);
    QCoro::Task<qint64> sendPiece(std::shared_ptr<UploadRun> run, std::shared_ptr<Session> session,
                                  UploadHasher &hasher, Piece piece);
    QCoro::Task<Json> createSession(std::shared_ptr<UploadRun> run, const UploadRequest &request);

    template <class T>
    QCoro::Task<T> retry(std::shared_ptr<UploadRun> run, std::function<QCoro::Task<T>()> attempt,
                         std::function<QCoro::Task<>()> realign = {});
    QCoro::Task<> waitOnline(std::shared_ptr<UploadRun> run);
    QCoro::Task<> orCancel(std::shared_ptr<UploadRun> run, QCoro::Task<> wait);
    QCoro::Task<HttpResponse> sendBody(std::shared_ptr<UploadRun> run, QByteArray method, QString path,
                                       QByteArray bytes, HttpHeaders headers, std::function<void(qint64)> onSent);
    QCoro::Task<Json> control(std::shared_ptr<UploadRun> run, QByteArray method, QString path,
                              std::optional<Json> body = std::nullopt);
    // Deletes a session on the NAS, ignoring every failure.
    QCoro::Task<> deleteSession(QString uploadId, CancelTokenPtr cancelToken);
    void forget(std::shared_ptr<UploadRun> run, QString uploadId);

    [[noreturn]] static void throwClassified(const HttpError &failure);
    [[noreturn]] static void throwGaveUp(const HttpError &failure);

    Clock &_clock;
    UploaderSettings _settings;
    std::unique_ptr<UploadGate> _ownGate;
    qint64 _pieceBytes = defaultPieceBytes;
    std::map<QString, QString> _sessionIds;
    std::map<QString, std::shared_ptr<UploadRun>> _runs;
};

} // namespace kestrova
