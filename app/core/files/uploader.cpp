/*
 * Uploads content to one NAS, either in a single POST or, for content larger than the last
 * announced piece size, through a resumable session. A session is created, its pieces are read,
 * hashed and sent one at a time while the next piece is read, and then it is completed with the
 * SHA-256 of the whole content. Every request goes through retry, which waits for a route, stops
 * on cancellation, classifies failures and backs off, and it realigns to the NAS's offset before a
 * retried piece. Each upload is listed in _runs and its session id in _sessionIds under its
 * idempotency key, so abandon can cancel the upload and delete its session. A lost session is
 * recreated once before the failure surfaces.
 */
#include "core/files/uploader.h"

#include "core/api/api_exception.h"
#include "core/api/transfer_policy.h"
#include "core/files/piece_buffers.h"
#include "core/files/transfer_progress.h"
#include "core/files/upload_hasher.h"
#include "core/files/upload_piece_reading.h"
#include "core/http/http_error.h"
#include "core/files/files_path.h"
#include "core/utils/sha256_hasher.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <span>
#include <stdexcept>
#include <string>

// Calls are made before they are awaited and lambdas named: GCC 12 destroys
// temporaries of an awaited call's arguments twice.

namespace kestrova {
namespace {

// Base of every session path; the session, piece and complete paths append to it.
const QString uploadsPath = QStringLiteral("/api/v1/files/uploads");

ApiException uploadFailure(const char *code, const char *message)
{
    return ApiException(QString::fromLatin1(code), QString::fromLatin1(message), QString());
}

// True only for a JSON object body with an "error_code" key, which marks an answer as coming from
// the NAS's own API.
bool answerHasErrorCode(const HttpResponse &response)
{
    const Json *body = response.json();
    return body && body->is_object() && body->contains("error_code");
}

// A 404 that did not come from the NAS's API but from something in front of it.
bool isCodeless(const HttpError &failure, int status)
{
    const auto &response = failure.response();
    return response && response->statusCode == status && !answerHasErrorCode(*response);
}

// Decides what retry may repeat. Timeouts, connection errors and unknown failures are retried. Bad
// responses are retried for 5xx except 507, for 429, and for a 404 without an error code. For
// example 503 is retried, while 507, or a 404 carrying an error code, is not.
bool isTransient(const HttpError &failure)
{
    switch (failure.type()) {
    case HttpErrorType::connectionTimeout:
    case HttpErrorType::sendTimeout:
    case HttpErrorType::receiveTimeout:
    case HttpErrorType::connectionError:
    case HttpErrorType::unknown:
        return true;
    case HttpErrorType::badResponse: {
        // With no response the status is 0, which matches none of the retried statuses.
        const int status = failure.response() ? failure.response()->statusCode : 0;
        return (status >= 500 && status != 507) || status == 429 || isCodeless(failure, 404);
    }
    case HttpErrorType::badCertificate:
    case HttpErrorType::cancel:
        return false;
    }
    return false;
}

// Checked per QChar, so a line feed, carriage return or tab in the name all count.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Accepts integer or floating JSON numbers; a float is truncated, so 8388608.0 gives 8388608. A
// missing or non-numeric key throws JsonDecodeError naming the key.
qint64 requireNumber(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        throw JsonDecodeError(std::string(key) + " is missing from the upload session");
    return found->is_number_float() ? qint64(found->get<double>()) : found->get<qint64>();
}

} // namespace

// The state of one open session, shared by its pieces and their realign step.
struct Uploader::Session {
    QString uploadId;
    qint64 pieceBytes = 0;
    // Offset the NAS last confirmed. The piece loop, realign and conflicts all write it, and a
    // piece's attempt compares its start against it.
    qint64 received = 0;
};

// One piece's bytes and their SHA-256 (lowercase hex).
struct Uploader::Piece {
    qint64 start = 0;
    // Exclusive; the piece covers [start, end) of the content.
    qint64 end = 0;
    QByteArray bytes;
    QByteArray sha256;
};

// The next piece, read and hashed while the current one is on the wire.
struct Uploader::PieceAhead {
    // Compared with the session's confirmed offset to tell whether the piece read ahead is still
    // the next one.
    qint64 start;
    QCoro::Task<Piece> reading;
};

// The NAS holds another offset than the piece assumed.
class Uploader::OffsetConflict : public std::exception {
public:
    explicit OffsetConflict(qint64 received) : received(received) {}
    const char *what() const noexcept override { return "upload offset conflict"; }
    // Offset the NAS reported in its conflict answer; the piece loop resumes from it.
    qint64 received;
};

// The NAS no longer has the session.
class Uploader::SessionLost : public std::exception {
public:
    explicit SessionLost(ApiException cause) : cause(std::move(cause)) {}
    const char *what() const noexcept override { return cause.what(); }
    // Rethrown by upload when a second session is lost too.
    ApiException cause;
};

Uploader::Uploader(Clock &clock, UploaderSettings settings) : _clock(clock), _settings(std::move(settings))
{
    // Without a shared gate a private one is owned, so _settings.gate is never null after
    // construction.
    if (!_settings.gate) {
        _ownGate = std::make_unique<UploadGate>();
        _settings.gate = _ownGate.get();
    }
}

Uploader::~Uploader() = default;

QCoro::Task<FileEntry> Uploader::upload(UploadRequest request)
{
    // Listed under its key so abandon can cancel it. A second upload with the same key replaces
    // the entry, which is why removal below checks identity.
    auto run = std::make_shared<UploadRun>(request.source, request.onProgress, request.onStatus);
    const QString key = request.idempotencyKey;
    _runs[key] = run;

    // The failure is kept rather than rethrown from the handler, because the cleanup below needs
    // co_await, which a catch handler cannot contain.
    std::optional<FileEntry> entry;
    std::exception_ptr failure;
    try {
        // The name travels in a header: a line break would end it early.
        if (hasControlCharacter(request.fileName))
            throw uploadFailure("VALIDATION_FILENAME", "The file name contains a control character");
        // Compared with the last announced piece size, 8 MiB until a session says otherwise.
        // Exactly 8 MiB goes in one request; 8 MiB plus one byte uses a session.
        if (run->source().size() <= _pieceBytes) {
            entry = co_await uploadInOneRequest(run, std::move(request));
        } else {
            // One session turn covers both session attempts and is released when this block ends.
            TurnQueue::Turn turn = co_await _settings.gate->session();
            std::optional<SessionLost> lost;
            try {
                entry = co_await uploadInSession(run, request);
            } catch (const SessionLost &error) {
                lost = error;
            }
            // The first session was lost, so a new one is created under the same key; a second
            // loss surfaces the NAS's error.
            if (lost) {
                try {
                    entry = co_await uploadInSession(run, request);
                } catch (const SessionLost &again) {
                    throw again.cause;
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (_settings.hooks.transferStopped)
        _settings.hooks.transferStopped(run.get());
    // Removes the entry only if a later upload under the same key has not replaced it.
    if (const auto found = _runs.find(key); found != _runs.end() && found->second == run)
        _runs.erase(found);
    // Completed before the source is closed, so an abandon waiting on it resumes as soon as the
    // run is finished.
    run->done()->complete();
    // The source is closed on success and on failure alike.
    co_await run->source().close();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*entry);
}

// The whole content is read into memory and posted with its metadata in headers, holding a run
// turn from the gate for both the reading and the sending.
QCoro::Task<FileEntry> Uploader::uploadInOneRequest(std::shared_ptr<UploadRun> run, UploadRequest request)
{
    const qint64 size = run->source().size();
    HttpResponse response;
    {
        TurnQueue::Turn turn = co_await _settings.gate->run();
        QByteArray bytes = co_await run->read(0, size);
        HttpHeaders headers;
        headers.set(QStringLiteral("X-Filename"), request.fileName);
        headers.set(QStringLiteral("X-Parent-Id"), request.parentId);
        headers.set(QStringLiteral("X-Idempotency-Key"), request.idempotencyKey);
        if (!request.mimeType.isEmpty())
            headers.set(QStringLiteral("Content-Type"), request.mimeType);
        headers.merge(request.extraHeaders);
        // The lambda holds copies of the bytes and headers, so every retry resends the same body.
        std::function<QCoro::Task<HttpResponse>()> send = [=, this]() {
            return sendBody(run, "POST", QStringLiteral("/api/v1/files/upload"), bytes, headers,
                            [run](qint64 sent) { run->report(sent); });
        };
        response = co_await retry<HttpResponse>(run, std::move(send));
    }
    // Progress is set to the full size afterwards, since send progress need not reach it.
    run->report(size);
    const Json *answer = response.json();
    if (!answer)
        throw JsonDecodeError("The upload answer is not JSON");
    co_return FileEntry::fromJson(*answer);
}

// Creates or resumes the session for the key; extraFields are merged last and overwrite same-named
// keys.
QCoro::Task<Json> Uploader::createSession(std::shared_ptr<UploadRun> run, const UploadRequest &request)
{
    Json body{{"parent_id", json::utf8(request.parentId)},
              {"filename", json::utf8(request.fileName)},
              {"size_bytes", run->source().size()}};
    if (!request.mimeType.isEmpty())
        body["mime"] = json::utf8(request.mimeType);
    body["idempotency_key"] = json::utf8(request.idempotencyKey);
    body.update(request.extraFields);
    std::function<QCoro::Task<Json>()> create = [=, this]() -> QCoro::Task<Json> {
        try {
            auto request = control(run, "POST", uploadsPath, body);
            co_return co_await std::move(request);
        } catch (const HttpError &error) {
            // A 405 without an error code means the NAS has no session endpoint; any other error
            // goes back to retry.
            if (!isCodeless(error, 405))
                throw;
        }
        throw uploadFailure("VALIDATION_UPLOAD_NEEDS_NAS_UPDATE", "Update this NAS to upload large files");
    };
    co_return co_await retry<Json>(run, std::move(create));
}

QCoro::Task<FileEntry> Uploader::uploadInSession(std::shared_ptr<UploadRun> run, UploadRequest request)
{
    const qint64 size = run->source().size();
    const Json created = co_await createSession(run, request);
    // The NAS already holds the finished file under this key, so no piece is sent.
    if (created.value("status", Json()) == "complete") {
        run->report(size);
        co_return FileEntry::fromJson(json::readObject(created, "file"));
    }

    auto session = std::make_shared<Session>();
    session->uploadId = json::requireString(created, "upload_id");
    session->pieceBytes = requireNumber(created, "piece_bytes");
    session->received = requireNumber(created, "received_bytes");
    // Zero or a negative value would stop the loop from advancing and divide by zero in the piece
    // index.
    if (session->pieceBytes <= 0)
        throw JsonDecodeError("The upload session announced no piece size");
    // Recorded so abandon can delete the session; erased again when the session completes or is
    // lost.
    _sessionIds[request.idempotencyKey] = session->uploadId;
    // Later uploads use this size to choose between one request and a session.
    _pieceBytes = session->pieceBytes;

    // The piece read ahead holds the source: it ends before anything else
    // reads it (the hashing of a retry, the next upload of the same source).
    std::optional<PieceAhead> ahead;
    std::exception_ptr failure;
    try {
        auto sending = sendPieces(run, request.idempotencyKey, session, ahead);
        co_return co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (ahead) {
        // A failure of this read is only logged, so the failure from sending is what surfaces.
        try {
            co_await std::move(ahead->reading);
        } catch (...) {
            ignoreFailure(QStringLiteral("uploads"), QStringLiteral("reading a piece that is no longer needed"));
        }
    }
    std::rethrow_exception(failure);
}

// Each turn of the loop does five things: take the piece read ahead, catch the whole-content
// hasher up to the confirmed offset, and either complete the session or send the next piece. While
// that piece is on the wire, the one after it is read.
QCoro::Task<FileEntry> Uploader::sendPieces(std::shared_ptr<UploadRun> run, QString idempotencyKey,
                                            std::shared_ptr<Session> session, std::optional<PieceAhead> &ahead)
{
    const qint64 size = run->source().size();
    UploadHasher hasher(run->source());
    auto buffers = std::make_shared<PieceBuffers>();
    // A resumed session shows its progress at once; for example, 16 MiB already held of 40 MiB.
    run->report(session->received);
    int conflicts = 0;
    for (;;) {
        std::optional<Piece> next;
        if (ahead) {
            auto reading = std::move(ahead->reading);
            const bool fits = ahead->start == session->received;
            ahead.reset();
            try {
                next = co_await std::move(reading);
            } catch (...) {
                if (fits)
                    throw;
                ignoreFailure(QStringLiteral("uploads"), QStringLiteral("reading a piece that is no longer needed"));
            }
            if (!fits)
                next.reset();
        }
        co_await hasher.syncTo(session->received);
        // Every byte is on the NAS, so the session is completed with the whole content's digest.
        if (session->received >= size) {
            const QByteArray digest = co_await hasher.finishHex();
            std::function<QCoro::Task<Json>()> complete = [=, this]() {
                return control(run, "POST",
                               uploadsPath + QLatin1Char('/') + filesPathSegment(session->uploadId) + QStringLiteral("/complete"),
                               Json{{"sha256", digest.toStdString()}});
            };
            const Json done = co_await retry<Json>(run, std::move(complete));
            // A completed session is no longer known, so a later abandon deletes nothing.
            _sessionIds.erase(idempotencyKey);
            run->report(size);
            co_return FileEntry::fromJson(done);
        }

        const qint64 start = session->received;
        // Clamped to the content's end. With 20 MiB of content, 8 MiB pieces and 16 MiB confirmed,
        // the piece is [16 MiB, 20 MiB).
        const qint64 end = std::min(start + session->pieceBytes, size);
        // The piece read ahead is reused only when both its start and its end match; after a
        // conflict or a short answer it is read again.
        if (!next || next->end != end) {
            auto reading = readPiece(run, buffers, start, end);
            next = co_await std::move(reading);
        }
        // A piece is read ahead only when content remains after this one.
        if (end < size) {
            co_await hasher.drained(); // frees the last piece before the next is read
            ahead = PieceAhead{end, readPiece(run, buffers, end, std::min(end + session->pieceBytes, size))};
        }
        std::optional<OffsetConflict> conflict;
        std::optional<SessionLost> lost;
        try {
            // The run turn is held only while sending, so reading ahead happens outside it.
            TurnQueue::Turn turn = co_await _settings.gate->run();
            auto sending = sendPiece(run, session, hasher, std::move(*next));
            // The NAS's answer may fall short of the piece's end; the next turn then resends from
            // there.
            session->received = co_await std::move(sending);
            run->report(session->received);
        } catch (const OffsetConflict &error) {
            conflict = error;
        } catch (const SessionLost &error) {
            lost = error;
        }
        if (conflict) {
            // Conflicts are counted over the whole session and not reset by successes, so the
            // seventh one ends the upload.
            if (++conflicts > maxOffsetConflicts)
                throw uploadFailure("RUNTIME_UPLOAD_FAILED", "The NAS and this device disagree about the upload");
            session->received = conflict->received;
        }
        if (lost) {
            _sessionIds.erase(idempotencyKey);
            // The session is deleted in the background before the loss propagates to upload, which
            // creates a new one.
            forget(run, session->uploadId);
            throw *lost;
        }
    }
}

// A piece a worker read into its buffer and hashed; no hash when the
// content was shorter.
struct Uploader::FilledPiece {
    // Absent when the content ended before the piece did, which readPiece turns into a
    // source-changed failure.
    std::optional<QByteArray> sha256;
    // The worker's exception message; readPiece rethrows it on its own thread as
    // std::runtime_error.
    std::string failure;
};

QCoro::Task<Uploader::Piece> Uploader::readPiece(std::shared_ptr<UploadRun> run, std::shared_ptr<PieceBuffers> buffers,
                                                 qint64 start, qint64 end)
{
    if (UploadSource::ReadIntoFunction readInto = run->source().readInto()) {
        // Cancellation is checked before a buffer is taken.
        run->throwIfCancelled();
        // Taken on this thread rather than the worker's, whose heap would
        // keep the freed pieces.
        PieceBuffers::Lease buffer = buffers->take(end - start);
        const std::span<char> into(buffer.data, std::size_t(end - start));
        // The worker holds the buffer too: a reading that is dropped must not free it under the worker.
        QFuture<FilledPiece> filling = QtConcurrent::run([readInto, start, into, held = buffer.bytes]() -> FilledPiece {
            try {
                return FilledPiece{readAndHashPiece(readInto, start, into), {}};
            } catch (const std::exception &failure) {
                return FilledPiece{std::nullopt, failure.what()};
            }
        });
        FilledPiece filled = co_await filling;
        if (!filled.failure.empty())
            throw std::runtime_error(filled.failure);
        if (!filled.sha256)
            UploadRun::throwSourceChanged();
        co_return Piece{start, end, std::move(buffer.bytes), std::move(*filled.sha256)};
    }
    // Sources without readInto are streamed through the run, and the hash is taken on a worker
    // thread.
    auto reading = run->read(start, end);
    QByteArray bytes = co_await std::move(reading); // not inside a braced initialiser: GCC 12 miscompiles that
    QFuture<QByteArray> hashing = QtConcurrent::run([bytes] { return Sha256Hasher::hexDigest(bytes); });
    QByteArray sha256 = co_await hashing;
    co_return Piece{start, end, std::move(bytes), std::move(sha256)};
}

// The piece's index is start divided by the piece size; for example, 16 MiB with 8 MiB pieces
// gives pieces/2.
QCoro::Task<qint64> Uploader::sendPiece(std::shared_ptr<UploadRun> run, std::shared_ptr<Session> session,
                                        UploadHasher &hasher, Piece piece)
{
    const qint64 start = piece.start;
    const qint64 end = piece.end;
    const QByteArray bytes = std::move(piece.bytes);
    const QString sessionPath = uploadsPath + QLatin1Char('/') + filesPathSegment(session->uploadId);
    HttpHeaders headers;
    headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
    headers.set(QStringLiteral("X-Piece-SHA256"), QString::fromLatin1(piece.sha256));
    const QString piecePath = sessionPath + QStringLiteral("/pieces/%1").arg(start / session->pieceBytes);

    std::function<QCoro::Task<qint64>()> attempt = [=, this]() -> QCoro::Task<qint64> {
        // A realign that found the NAS elsewhere makes the attempt return that offset without
        // sending, and the piece loop resumes from it.
        if (session->received != start)
            co_return session->received; // a realign found the NAS elsewhere
        // Send progress within the piece is shifted by its start, so the run sees offsets within
        // the whole content.
        std::function<void(qint64)> onSent = [run, start](qint64 sent) { run->report(start + sent); };
        auto send = sendBody(run, "PUT", piecePath, bytes, headers, std::move(onSent));
        const HttpResponse answer = co_await std::move(send);
        const Json *body = answer.json();
        if (!body || !body->is_object())
            throw JsonDecodeError("The piece answer is not a JSON object");
        co_return requireNumber(*body, "received_bytes");
    };
    // Runs only before a retried attempt and reads the confirmed offset from the session's state.
    std::function<QCoro::Task<>()> realign = [=, this]() -> QCoro::Task<> {
        auto request = control(run, "GET", sessionPath);
        const Json state = co_await std::move(request);
        session->received = requireNumber(state, "received_bytes");
    };
    const UploadHasher::Ahead hashed = hasher.hashAhead(start, bytes);
    const qint64 received = co_await retry<qint64>(run, std::move(attempt), std::move(realign));
    // The bytes join the whole-content hash only when the NAS took exactly this piece; any other
    // answer leaves the hasher unchanged.
    if (received == end)
        hasher.addIfAt(start, bytes, hashed);
    co_return received;
}

// Each attempt first waits for a route. Cancellation is rethrown at once. A connection error while
// offline costs no attempt. Non-transient failures are classified, and transient ones pause 1, 2,
// 4, 8 and then 16 seconds. The sixth transient failure gives up.
template <class T>
QCoro::Task<T> Uploader::retry(std::shared_ptr<UploadRun> run, std::function<QCoro::Task<T>()> attempt,
                               std::function<QCoro::Task<>()> realign)
{
    int attempts = 0;
    bool realignFirst = false;
    for (;;) {
        co_await waitOnline(run);
        std::optional<HttpError> failure;
        try {
            // Realign runs only after a pause, inside the same try, so its failure counts like a
            // failed attempt.
            if (realignFirst && realign) {
                realignFirst = false;
                co_await realign();
            }
            co_return co_await attempt();
        } catch (const HttpError &error) {
            failure = error;
        }
        if (failure->type() == HttpErrorType::cancel)
            throw *failure;
        if (failure->type() == HttpErrorType::connectionError && _settings.isOffline())
            continue;
        if (!isTransient(*failure))
            throwClassified(*failure);
        if (++attempts >= maxAttempts)
            throwGaveUp(*failure);
        auto pause = orCancel(run, _clock.sleep(std::chrono::seconds(1 << (attempts - 1))));
        co_await std::move(pause);
        realignFirst = true;
    }
}

QCoro::Task<> Uploader::waitOnline(std::shared_ptr<UploadRun> run)
{
    // Status changes are reported only when the upload actually had to wait.
    if (!_settings.isOffline())
        co_return;
    run->reportStatus(UploaderStatus::waiting);
    // Looped because waitForRoute completes when the route may have changed, not only when it came
    // back.
    while (_settings.isOffline()) {
        auto wait = orCancel(run, _settings.waitForRoute());
        co_await std::move(wait);
    }
    run->reportStatus(UploaderStatus::uploading);
}

QCoro::Task<> Uploader::orCancel(std::shared_ptr<UploadRun> run, QCoro::Task<> wait)
{
    run->throwIfCancelled();
    // Completed by the cancelled signal. The wait is handed to Completion::completeAfter with it
    // too, so either one ends the await below.
    auto woke = std::make_shared<Completion>();
    const auto onCancel = QObject::connect(run->cancelToken().get(), &CancelToken::cancelled, woke.get(),
                                           [completion = woke.get()] { completion->complete(); });
    Completion::completeAfter(std::move(wait), woke);
    co_await Completion::wait(woke);
    QObject::disconnect(onCancel);
    // Cancellation wins even when the wait also finished.
    run->throwIfCancelled();
}

QCoro::Task<HttpResponse> Uploader::sendBody(std::shared_ptr<UploadRun> run, QByteArray method, QString path,
                                             QByteArray bytes, HttpHeaders headers, std::function<void(qint64)> onSent)
{
    // A new client is asked for with every body, so a changed connection is picked up on retry.
    std::shared_ptr<HttpClient> client = _settings.client();
    const UploaderHooks &hooks = _settings.hooks;
    std::optional<TransferProgress> progress;
    if (hooks.transferProgressed)
        progress.emplace(_clock, QUrl(client->options().baseUrl + path), hooks.transferProgressed);
    if (hooks.pieceStarted)
        hooks.pieceStarted(run.get());

    std::function<QCoro::Task<HttpResponse>(RequestOptions, CancelTokenPtr)> send =
        [&](RequestOptions options, CancelTokenPtr token) -> QCoro::Task<HttpResponse> {
        options.method = method;
        options.path = path;
        options.headers.merge(headers);
        options.extra.insert(requestextra::noAuth, false);
        options.body = RequestBody::fromBytes(bytes);
        options.cancelToken = std::move(token);
        options.onSendProgress = [&](qint64 sent, qint64) {
            if (progress)
                (*progress)(sent);
            onSent(sent);
        };
        return client->fetch(std::move(options));
    };
    std::optional<HttpError> failure;
    HttpResponse response;
    try {
        auto request = TransferPolicy::run<HttpResponse>(_clock, TransferPolicy::uploadBody, std::move(send), run->cancelToken());
        response = co_await std::move(request);
    } catch (const HttpError &error) {
        failure = error;
    }
    if (failure) {
        // A failed body ends the transfer through transferStopped; a successful one goes through
        // pieceEnded instead.
        if (hooks.transferStopped)
            hooks.transferStopped(run.get());
        throw *failure;
    }
    if (hooks.pieceEnded)
        co_await hooks.pieceEnded(run.get());
    co_return response;
}

QCoro::Task<Json> Uploader::control(std::shared_ptr<UploadRun> run, QByteArray method, QString path, std::optional<Json> body)
{
    RequestOptions options;
    options.extra.insert(requestextra::noAuth, false);
    options.cancelToken = run->cancelToken();
    // Without a body, a default RequestBody is sent.
    RequestBody sent = body ? RequestBody::fromJson(std::move(*body)) : RequestBody();
    auto request = _settings.client()->send(std::move(method), std::move(path), std::move(sent), std::move(options));
    const HttpResponse answer = co_await std::move(request);
    const Json *document = answer.json();
    // Every session answer must be a JSON object, the only form the callers read fields from.
    if (!document || !document->is_object())
        throw JsonDecodeError("The upload session answer is not a JSON object");
    co_return *document;
}

QCoro::Task<> Uploader::deleteSession(QString uploadId, CancelTokenPtr cancelToken)
{
    RequestOptions options;
    options.cancelToken = std::move(cancelToken);
    try {
        auto request = _settings.client()->deleteRequest(uploadsPath + QLatin1Char('/') + filesPathSegment(uploadId), {}, options);
        co_await std::move(request);
    } catch (const std::exception &) {
        ignoreFailure(QStringLiteral("uploads"), QStringLiteral("deleting an upload session"));
    }
}

void Uploader::forget(std::shared_ptr<UploadRun> run, QString uploadId)
{
    // Detached with the run's token, so cancelling the run also stops the deletion.
    detach(deleteSession(std::move(uploadId), run->cancelToken()), nullptr, QStringLiteral("uploads"));
}

QCoro::Task<> Uploader::abandon(QString idempotencyKey)
{
    // The cancelled upload is awaited through done so that its own cleanup finishes before the
    // session is looked up.
    if (const auto found = _runs.find(idempotencyKey); found != _runs.end()) {
        auto run = found->second;
        run->cancelToken()->cancel(QStringLiteral("The upload was abandoned"));
        co_await Completion::wait(run->done());
    }
    const auto session = _sessionIds.find(idempotencyKey);
    if (session == _sessionIds.end())
        co_return;
    const QString uploadId = session->second;
    _sessionIds.erase(session);
    // No token is passed, because the run's token is already cancelled at this point.
    co_await deleteSession(uploadId, nullptr);
}

void Uploader::throwClassified(const HttpError &failure)
{
    ApiException error = ApiException::fromDioError(failure);
    // A conflict whose answer lacks a numeric received_bytes is thrown as the plain ApiException.
    if (error.code() == QLatin1String("CONFLICT_UPLOAD_OFFSET") && failure.response()) {
        if (const Json *body = failure.response()->json(); body && body->is_object()) {
            const auto received = body->find("received_bytes");
            if (received != body->end() && received->is_number())
                throw OffsetConflict(received->is_number_float() ? qint64(received->get<double>()) : received->get<qint64>());
        }
    }
    // Both codes mean the session is gone; upload catches this and creates a new one once.
    if (error.code() == QLatin1String("GONE_UPLOAD_STAGING") || error.code() == QLatin1String("NOT_FOUND_UPLOAD"))
        throw SessionLost(error);
    throw error;
}

void Uploader::throwGaveUp(const HttpError &failure)
{
    const ApiException error = ApiException::fromDioError(failure);
    // With no response, or only a network or unknown code, a resumable failure is reported;
    // otherwise the NAS's own error is thrown.
    if (!failure.response() || error.code() == QLatin1String("RUNTIME_NETWORK") || error.code() == QLatin1String("UNKNOWN_ERROR"))
        throw uploadFailure("RUNTIME_UPLOAD_FAILED", "The upload keeps failing; try again to resume it");
    throw error;
}

} // namespace kestrova
