#pragma once

#include "nas/background_store.h"
#include "nas/fake_files_tree.h"

#include "core/utils/sha256_hasher.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kestrova::testing {

// The upload endpoints of a fake NAS: single uploads and resumable sessions
// whose bodies are streamed to disk, never held whole, with faults injected
// one request at a time. Finished uploads land in the files tree.
class FakeUploadSessions {
public:
    // What the next upload request meets. `createWithoutCode405` hits the
    // next session create; the others the next request body (single upload
    // or piece).
    enum class Fault {
        droppedPiece,         // stored, but the answer is a 504 from a proxy
        tooManyRequests,      // 429 "RATE_LIMIT_UPLOAD_SESSIONS"
        unavailable,          // 503 "UNAVAILABLE_NAS_BUSY"
        storageFull,          // 507 "STORAGE_FULL"
        codeless404,          // 404 without an error code
        offsetConflict,       // 409 "CONFLICT_UPLOAD_OFFSET" with "received_bytes"
        storedButConflict,    // stored, but the answer is that 409 at the piece's end
        stagingGone,          // 410 "GONE_UPLOAD_STAGING"; the session is gone
        createWithoutCode405, // 405 without an error code
        cutMidPiece,          // half of the body stored, then the connection is cut
    };

    explicit FakeUploadSessions(FakeFilesTree &tree) : _tree(tree) {}

    void inject(Fault fault);
    int faultsLeft() const;
    // The piece size announced from now on (8 MiB at first).
    void setAnnouncedPieceBytes(std::int64_t bytes);

    int createRequests() const;
    int pieceRequests() const;
    int singleUploads() const;
    int deletedSessions() const;
    std::optional<std::int64_t> receivedBytes(const std::string &idempotencyKey) const;

    void install(httplib::Server &server, FakeFilesTree::SignedIn signedIn);

private:
    struct Session {
        std::string uploadId;
        std::string parentId;
        std::string filename;
        std::string mime;
        std::optional<std::int64_t> expectedVersion;
        std::string wrappedFileKey; // base64; empty for a plain file
        std::int64_t size = 0;
        std::int64_t pieceBytes = 0;
        std::int64_t received = 0;
        std::filesystem::path content;
        // The piece whose connection was cut. A client sends a request again
        // by itself when a reused connection closes before an answer; that
        // copy starts before the bytes kept and is refused as an offset
        // conflict.
        std::string cutPieceSha;
        // SHA-256 state of the bytes received so far, fed from the pass that
        // checks each piece, so that completing does not read the file again.
        Sha256Hasher receivedHash;
    };

    std::optional<Fault> takeFault(bool create);
    Session *sessionLocked(const std::string &uploadId);

    FakeFilesTree &_tree;
    mutable std::mutex _mutex;
    std::deque<Fault> _faults;
    std::int64_t _pieceBytes = 8 * 1024 * 1024;
    std::map<std::string, Session> _sessions;          // by idempotency key
    std::map<std::string, Json> _completed;             // idempotency key -> entry
    int _counter = 0;
    int _createRequests = 0;
    int _pieceRequests = 0;
    int _singleUploads = 0;
    int _deletedSessions = 0;
    BlockLanes _lanes;
};

} // namespace kestrova::testing
