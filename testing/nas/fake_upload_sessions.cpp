/*
 * Serves the upload endpoints of a fake NAS on an httplib server: a one-request upload, and
 * resumable sessions that are created, queried, fed piece by piece, completed and deleted. Request
 * bodies stream through receiveBody into scratch files of the files tree and are hashed in the
 * same pass. A session carries the running hash of its accepted bytes, so completing reads nothing
 * back. The fault queue, sessions, completed answers and counters are shared between server
 * threads behind _mutex. Bodies are read with the lock released, so handlers look the session up
 * again afterwards, and completion hands the file to the tree's storeUpload.
 */
#include "nas/fake_upload_sessions.h"

#include "nas/fake_nas_replies.h"

#include "core/utils/sha256_hasher.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace kestrova::testing {
namespace {

// Gives the port in host byte order for an IPv4 or IPv6 address, and -1 for any other family, such
// as a Unix socket.
int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

// Breaks the connection a request came on, as a network failure would.
void cutConnection(const httplib::Request &req)
{
    // A request carries only its two ports, so the server-side socket is searched for among every
    // descriptor this process holds, open files and pipes included.
    for (const auto &link : std::filesystem::directory_iterator("/proc/self/fd")) {
        // Entries of /proc/self/fd are named by descriptor number.
        const int fd = std::stoi(link.path().filename().string());
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        // Descriptors that are not sockets, and sockets without a peer such as the listening one,
        // fail one of these calls and are skipped.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0
            || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue;
        // Both ports must match, because every accepted connection shares the server's local port
        // and only the remote port tells them apart. A client socket in this process has the two
        // the other way round, so it is left alone. shutdown ends the connection for the peer
        // without closing the descriptor, which the server still holds.
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port)
            shutdown(fd, SHUT_RDWR);
    }
}

// Writes a request body to `path` at `offset`, feeding every hasher given
// the bytes kept; stops after `limit` bytes (the rest is read and dropped).
// Gives the bytes written.
std::int64_t receiveBody(const httplib::ContentReader &reader, BlockLanes &lanes, const std::filesystem::path &path,
                         std::int64_t offset, std::int64_t limit, std::initializer_list<Sha256Hasher *> hashers)
{
    BackgroundStore out(lanes, path, offset, hashers);
    std::int64_t written = 0;
    reader([&](const char *data, size_t length) {
        // Keeps at most what is left of `limit`: with a limit of 5 and chunks of 4, the first
        // chunk keeps 4, the second 1, and later ones nothing. Returning true keeps reading, so
        // the whole body is consumed even past the limit.
        const auto kept = std::min<std::int64_t>(std::int64_t(length), limit - written);
        if (kept > 0) {
            out.write(data, std::size_t(kept));
            written += kept;
        }
        return true;
    });
    // Called before returning; callers read the hashers and the file right after.
    out.finish();
    return written;
}

// Writes the answer for a fault met by a body request. Both conflict faults give the same 409
// carrying `received`. createWithoutCode405 and cutMidPiece leave the response untouched, because
// the create and piece handlers answer or cut for those themselves.
void answerFault(httplib::Response &res, FakeUploadSessions::Fault fault, std::int64_t received)
{
    using Fault = FakeUploadSessions::Fault;
    switch (fault) {
    case Fault::droppedPiece:
        res.status = 504;
        res.set_content("Gateway Timeout", "text/plain");
        return;
    case Fault::tooManyRequests:
        return answerError(res, 429, "RATE_LIMIT_UPLOAD_SESSIONS", "Too many uploads at once");
    case Fault::unavailable:
        return answerError(res, 503, "UNAVAILABLE_NAS_BUSY", "The NAS is busy");
    case Fault::storageFull:
        return answerError(res, 507, "STORAGE_FULL", "The drive is full");
    case Fault::codeless404:
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
    case Fault::offsetConflict:
    case Fault::storedButConflict:
        return testing::answerJson(res, 409, Json{{"error_code", "CONFLICT_UPLOAD_OFFSET"}, {"message", "Offset mismatch"},
                                         {"received_bytes", received}});
    case Fault::stagingGone:
        return answerError(res, 410, "GONE_UPLOAD_STAGING", "The upload's staging area is gone");
    case Fault::createWithoutCode405:
    case Fault::cutMidPiece:
        return;
    }
}

// The wrapped file key of a single-request upload into an encrypted folder:
// the header is base64 of {"wrapped_file_key": base64}. Empty when absent.
std::string wrappedFileKeyOf(const std::string &metaHeader)
{
    // A missing header gives an empty key. So does a value that is not a JSON object, because the
    // parse is told not to throw and gives a discarded value instead.
    if (metaHeader.empty())
        return {};
    const QByteArray meta = QByteArray::fromBase64(QByteArray::fromStdString(metaHeader));
    const Json parsed = Json::parse(meta.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed.value("wrapped_file_key", "") : std::string();
}

} // namespace

// Faults queue in order, and each matching request takes the one at the front.
void FakeUploadSessions::inject(Fault fault)
{
    std::lock_guard lock(_mutex);
    _faults.push_back(fault);
}

// Gives what is still queued, so a test can check that every injected fault was met.
int FakeUploadSessions::faultsLeft() const
{
    std::lock_guard lock(_mutex);
    return int(_faults.size());
}

// Read when a session is created; open sessions keep the size they announced.
void FakeUploadSessions::setAnnouncedPieceBytes(std::int64_t bytes)
{
    std::lock_guard lock(_mutex);
    _pieceBytes = bytes;
}

int FakeUploadSessions::createRequests() const
{
    std::lock_guard lock(_mutex);
    return _createRequests;
}

// Counted before sign-in and the session lookup, so refused pieces and pieces for unknown uploads
// count too.
int FakeUploadSessions::pieceRequests() const
{
    std::lock_guard lock(_mutex);
    return _pieceRequests;
}

int FakeUploadSessions::singleUploads() const
{
    std::lock_guard lock(_mutex);
    return _singleUploads;
}

int FakeUploadSessions::deletedSessions() const
{
    std::lock_guard lock(_mutex);
    return _deletedSessions;
}

// Looked up by idempotency key, not by upload id. Empty for a key never created, and once its
// session is completed, deleted or gone.
std::optional<std::int64_t> FakeUploadSessions::receivedBytes(const std::string &idempotencyKey) const
{
    std::lock_guard lock(_mutex);
    const auto found = _sessions.find(idempotencyKey);
    return found == _sessions.end() ? std::nullopt : std::optional(found->second.received);
}

// The caller holds _mutex. Only the front fault is looked at: a create takes it only when it is
// createWithoutCode405, and a body request only when it is anything else. Otherwise it stays and
// blocks the faults behind it. With createWithoutCode405 then unavailable queued, pieces meet no
// fault until a create has taken the 405.
std::optional<FakeUploadSessions::Fault> FakeUploadSessions::takeFault(bool create)
{
    if (_faults.empty() || (_faults.front() == Fault::createWithoutCode405) != create)
        return std::nullopt;
    const Fault fault = _faults.front();
    _faults.pop_front();
    return fault;
}

// The caller holds _mutex. Sessions are keyed by idempotency key, so an upload id needs a linear
// scan. The pointer is only good while the lock is held and the session stays in the map.
FakeUploadSessions::Session *FakeUploadSessions::sessionLocked(const std::string &uploadId)
{
    for (auto &[key, session] : _sessions) {
        if (session.uploadId == uploadId)
            return &session;
    }
    return nullptr;
}

// Puts the handlers on `server`. `signedIn` is checked after any body is read; when it returns
// false, the handler stops without writing an answer of its own.
void FakeUploadSessions::install(httplib::Server &server, FakeFilesTree::SignedIn signedIn)
{
    server.Post("/api/v1/files/upload", [this, signedIn](const httplib::Request &req, httplib::Response &res,
                                                         const httplib::ContentReader &reader) {
        // The body is streamed to a scratch file and hashed before sign-in is checked, so even a
        // refused upload consumes its whole body.
        const auto path = _tree.scratchFile("single");
        Sha256Hasher hasher;
        receiveBody(reader, _lanes, path, 0, std::numeric_limits<std::int64_t>::max(), {&hasher});
        if (!signedIn(req, res))
            return;
        std::optional<Fault> fault;
        {
            std::lock_guard lock(_mutex);
            ++_singleUploads;
            fault = takeFault(false);
        }
        // A fault discards the stored file and answers as if nothing had been received.
        if (fault) {
            std::filesystem::remove(path);
            return answerFault(res, *fault, 0);
        }
        std::optional<std::int64_t> expected;
        // An expected version is passed only when X-Overwrite is exactly "true"; otherwise
        // storeUpload gets none.
        if (req.get_header_value("X-Overwrite") == "true")
            expected = std::stoll(req.get_header_value("X-Expected-Version"));
        int status = 0;
        // storeUpload fills `status` and gives the JSON answer, which is sent as it is.
        const Json answer = _tree.storeUpload(req.get_header_value("X-Parent-Id"), req.get_header_value("X-Filename"),
                                              path, hasher.finishHex().toStdString(), req.get_header_value("Content-Type"),
                                              expected, status,
                                              wrappedFileKeyOf(req.get_header_value("X-E2EE-Meta")));
        answerJson(res, status, answer);
    });

    server.Post("/api/v1/files/uploads", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "parent_id", "filename", "idempotency_key") || !(*body)["size_bytes"].is_number())
            return answerError(res, 400, "VALIDATION_BODY", "parent_id, filename, size_bytes and idempotency_key are required");
        // The whole create runs under the lock, so two creates with one key cannot both open a
        // session.
        std::lock_guard lock(_mutex);
        ++_createRequests;
        // The 405 comes before the idempotency lookup, so even a finished key meets it.
        if (takeFault(true)) {
            res.status = 405;
            res.set_content("Method Not Allowed", "text/plain");
            return;
        }
        const std::string key = (*body)["idempotency_key"];
        // A key whose upload already completed gets 200 with its stored entry instead of a new
        // session.
        if (const auto done = _completed.find(key); done != _completed.end())
            return answerJson(res, 200, Json{{"status", "complete"}, {"file", done->second}});
        // A repeated create for an open session gets the same upload id and its current
        // received_bytes, so the client can resume. New and existing sessions both answer 201.
        auto found = _sessions.find(key);
        if (found == _sessions.end()) {
            Session session;
            // Upload ids run upload-1, upload-2 and so on, and are never reused within this
            // object.
            session.uploadId = "upload-" + std::to_string(++_counter);
            session.parentId = (*body)["parent_id"];
            session.filename = (*body)["filename"];
            session.mime = body->value("mime", "");
            session.wrappedFileKey = body->value("e2ee_wrapped_file_key", "");
            // expected_version counts only when overwrite is true, and is 0 when it is absent.
            if (body->value("overwrite", false))
                session.expectedVersion = body->value("expected_version", std::int64_t(0));
            session.size = (*body)["size_bytes"].get<std::int64_t>();
            session.pieceBytes = _pieceBytes;
            session.content = _tree.scratchFile("session");
            // Created empty now, so every piece writes into an existing file at its offset.
            std::ofstream(session.content, std::ios::binary).close();
            found = _sessions.emplace(key, std::move(session)).first;
        }
        const Session &session = found->second;
        answerJson(res, 201, Json{{"status", "open"}, {"upload_id", session.uploadId},
                                  {"piece_bytes", session.pieceBytes}, {"received_bytes", session.received}});
    });

    server.Get(R"(/api/v1/files/uploads/([^/]+))", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        // The first capture group is the upload id.
        const Session *session = sessionLocked(req.matches[1].str());
        if (!session)
            return answerError(res, 404, "NOT_FOUND_UPLOAD", "No such upload");
        answerJson(res, 200, Json{{"upload_id", session->uploadId}, {"piece_bytes", session->pieceBytes},
                                  {"received_bytes", session->received}});
    });

    server.Put(R"(/api/v1/files/uploads/([^/]+)/pieces/(\d+))", [this, signedIn](const httplib::Request &req,
                                                                                 httplib::Response &res,
                                                                                 const httplib::ContentReader &reader) {
        // Works in three phases: take the fault and copy the session's position under the lock,
        // stream the body without the lock, then lock again and decide.
        std::optional<Fault> fault;
        std::filesystem::path content;
        std::int64_t start = 0;
        bool inOrder = false;
        // The whole file's hash up to `start`, carried on through this piece;
        // it replaces the session's only where the piece's bytes are kept.
        std::optional<Sha256Hasher> receivedHash;
        {
            std::lock_guard lock(_mutex);
            ++_pieceRequests;
            fault = takeFault(false);
            if (Session *session = sessionLocked(req.matches[1].str())) {
                content = session->content;
                start = session->received;
                // A piece is in order when its index equals received / pieceBytes, using integer
                // division. With 8 MiB pieces and 16 MiB received, only piece 2 is in order. After
                // a cut has left 12 MiB, piece 1 is still in order, so the rest of it can follow.
                // A piece whose checksum equals the cut one's is the automatic resend, and it is
                // refused.
                inOrder = std::stoll(req.matches[2].str()) == session->received / session->pieceBytes
                          && req.get_header_value("X-Piece-SHA256") != session->cutPieceSha;
                if (inOrder)
                    receivedHash.emplace(session->receivedHash);
            }
        }
        // Content-Length sets the half kept on a cut: a body of 8 MiB keeps 4 MiB.
        const std::int64_t length = std::int64_t(req.get_header_value<std::uint64_t>("Content-Length"));
        const bool cut = fault == Fault::cutMidPiece;
        Sha256Hasher hasher;
        // An in-order piece goes into the session file at `start`, feeding both the piece hash and
        // the copy of the running hash. Any other piece is read into a throwaway scratch file with
        // a limit of 0, so nothing is kept.
        const std::int64_t written = receivedHash
                                         ? receiveBody(reader, _lanes, content, start, cut ? length / 2 : length,
                                                       {&hasher, &*receivedHash})
                                         : receiveBody(reader, _lanes, _tree.scratchFile("dropped"), 0, 0, {&hasher});
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        // Looked up again, since the session may have been completed or deleted while the body
        // streamed.
        Session *session = sessionLocked(req.matches[1].str());
        if (!session)
            return answerError(res, 404, "NOT_FOUND_UPLOAD", "No such upload");
        // Refusing clears the cut marker, so the marker refuses at most one request. A fault taken
        // by this request is spent without effect.
        if (!inOrder) {
            session->cutPieceSha.clear();
            return answerFault(res, Fault::offsetConflict, session->received);
        }
        // Kept only where the bytes written become the received ones.
        const auto take = [&] {
            session->received = start + written;
            session->receivedHash = std::move(*receivedHash);
        };
        // A cut keeps the half written without a checksum check, which the half could not pass. No
        // answer is sent; the client sees the connection end.
        if (cut) {
            take();
            session->cutPieceSha = req.get_header_value("X-Piece-SHA256");
            cutConnection(req);
            return;
        }
        // A bad checksum keeps nothing: received and the running hash stay as they were.
        if (hasher.finishHex().toStdString() != req.get_header_value("X-Piece-SHA256"))
            return answerError(res, 400, "VALIDATION_PIECE_CHECKSUM", "The piece does not match its checksum");
        // These two faults keep the piece yet answer with an error. The client learns that the
        // piece arrived only from the 409's received_bytes or from a later status query.
        if (fault == Fault::droppedPiece || fault == Fault::storedButConflict)
            take();
        // The session is removed by address, since the map is keyed by idempotency key; its
        // content file is left on disk.
        if (fault == Fault::stagingGone) {
            std::erase_if(_sessions, [&](const auto &entry) { return &entry.second == session; });
            return answerFault(res, *fault, 0);
        }
        // Any other fault answers without keeping the piece.
        if (fault)
            return answerFault(res, *fault, session->received);
        take();
        answerJson(res, 200, Json{{"received_bytes", session->received}});
    });

    // Checks the byte count under the lock, hashes and stores from a copy without the lock, then
    // removes the session.
    server.Post(R"(/api/v1/files/uploads/([^/]+)/complete)", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        const auto body = bodyObject(req);
        std::string key;
        std::optional<Session> session;
        {
            std::lock_guard lock(_mutex);
            Session *open = sessionLocked(req.matches[1].str());
            if (!open)
                return answerError(res, 404, "NOT_FOUND_UPLOAD", "No such upload");
            if (open->received != open->size)
                return testing::answerJson(res, 409, Json{{"error_code", "CONFLICT_UPLOAD_OFFSET"}, {"message", "Not all bytes arrived"},
                                                 {"received_bytes", open->received}});
            // Works on a copy, so finishing the hash leaves the session untouched, and the session
            // stays open when the checksum is wrong.
            session.emplace(*open);
            // The key is found by address, so the session can be erased and remembered under it.
            for (const auto &[k, s] : _sessions) {
                if (&s == open)
                    key = k;
            }
        }
        const std::string digest = session->receivedHash.finishHex().toStdString();
        // A missing body counts as a wrong checksum.
        if (!body || body->value("sha256", "") != digest)
            return answerError(res, 400, "VALIDATION_UPLOAD_CHECKSUM", "The upload does not match its checksum");
        int status = 0;
        const Json answer = _tree.storeUpload(session->parentId, session->filename, session->content, digest, session->mime,
                                              session->expectedVersion, status, session->wrappedFileKey);
        // The session is removed whatever the status. Only a 201 is remembered, so after a failed
        // store the same key opens a fresh session.
        std::lock_guard lock(_mutex);
        _sessions.erase(key);
        if (status == 201)
            _completed[key] = answer;
        answerJson(res, status, answer);
    });

    server.Delete(R"(/api/v1/files/uploads/([^/]+))", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        // Counted and answered with 204 even when no session has that upload id.
        ++_deletedSessions;
        std::erase_if(_sessions, [&](const auto &entry) { return entry.second.uploadId == req.matches[1].str(); });
        res.status = 204;
    });
}

} // namespace kestrova::testing
