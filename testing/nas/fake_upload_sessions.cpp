#include "nas/fake_upload_sessions.h"

#include "nas/fake_nas_replies.h"

#include "core/utils/sha256_hasher.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrova::testing {
namespace {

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
    for (const auto &link : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(link.path().filename().string());
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0
            || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue;
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port)
            shutdown(fd, SHUT_RDWR);
    }
}

// A thread of its own that takes blocks in order while the next ones
// arrive, at most `queuedBlocks` behind the one handing them over.
class BlockLane {
public:
    using Block = std::shared_ptr<const std::vector<char>>;

    explicit BlockLane(std::function<void(const std::vector<char> &)> take)
        : _take(std::move(take)), _thread([this] { work(); })
    {
    }
    ~BlockLane() { stop(); }
    BlockLane(const BlockLane &) = delete;
    BlockLane &operator=(const BlockLane &) = delete;

    void push(Block block)
    {
        {
            std::unique_lock lock(_mutex);
            _taken.wait(lock, [this] { return _queue.size() < queuedBlocks; });
            _queue.push_back(std::move(block));
        }
        _queued.notify_one();
    }

    // Returns once every block is taken; throws what taking met.
    void finish()
    {
        stop();
        if (_failure)
            std::rethrow_exception(_failure);
    }

private:
    static constexpr std::size_t queuedBlocks = 32;

    void work()
    {
        for (;;) {
            Block block;
            {
                std::unique_lock lock(_mutex);
                _queued.wait(lock, [this] { return !_queue.empty() || _closing; });
                if (_queue.empty())
                    return;
                block = std::move(_queue.front());
                _queue.pop_front();
            }
            _taken.notify_one();
            if (_failure)
                continue; // keeps taking blocks so that the receive never waits for nothing
            try {
                _take(*block);
            } catch (...) {
                _failure = std::current_exception();
            }
        }
    }

    void stop()
    {
        if (!_thread.joinable())
            return;
        {
            std::lock_guard lock(_mutex);
            _closing = true;
        }
        _queued.notify_one();
        _thread.join();
    }

    std::function<void(const std::vector<char> &)> _take;
    std::mutex _mutex;
    std::condition_variable _queued;
    std::condition_variable _taken;
    std::deque<Block> _queue;
    bool _closing = false;
    std::exception_ptr _failure; // the thread's; read once it has ended
    std::thread _thread;
};

// Stores bytes at an offset of a file and hashes them. The body reader hands
// them over 4 KiB at a time; they go on in blocks of 256 KiB, and once a body
// is larger than a block, threads of their own take the blocks while the next
// ones arrive, as a NAS's disk and CPU would, instead of holding up the
// receive: one writes them and feeds the first hash, and each further hash
// (a session's whole file beside its piece) has a thread to itself, as a NAS
// spreads independent hashes over its cores.
class BackgroundStore {
public:
    BackgroundStore(const std::filesystem::path &path, std::int64_t offset, std::initializer_list<Sha256Hasher *> hashers)
        : _fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), _offset(offset), _hashers(hashers)
    {
        if (_fd < 0)
            throw std::system_error(errno, std::generic_category(), "fake NAS: cannot open " + path.string());
        _block.reserve(blockBytes);
    }
    ~BackgroundStore()
    {
        _lanes.clear();
        ::close(_fd);
    }
    BackgroundStore(const BackgroundStore &) = delete;
    BackgroundStore &operator=(const BackgroundStore &) = delete;

    void write(const char *data, std::size_t length)
    {
        if (_block.size() + length > blockBytes)
            handOver();
        _block.insert(_block.end(), data, data + length);
    }

    // Returns once every byte is stored and hashed; throws what storing met.
    void finish()
    {
        if (_lanes.empty()) {
            store(_block);
            for (Sha256Hasher *hasher : _hashers)
                hash(*hasher, _block);
            return;
        }
        handOver();
        for (const auto &lane : _lanes)
            lane->finish();
    }

private:
    static constexpr std::size_t blockBytes = 256 * 1024;

    void handOver()
    {
        if (_lanes.empty()) {
            _lanes.push_back(std::make_unique<BlockLane>([this, first = firstHasher()](const std::vector<char> &block) {
                store(block);
                if (first)
                    hash(*first, block);
            }));
            for (std::size_t i = 1; i < _hashers.size(); ++i)
                _lanes.push_back(std::make_unique<BlockLane>(
                    [hasher = _hashers[i]](const std::vector<char> &block) { hash(*hasher, block); }));
        }
        auto block = std::make_shared<const std::vector<char>>(std::move(_block));
        for (const auto &lane : _lanes)
            lane->push(block);
        _block = {};
        _block.reserve(blockBytes);
    }

    Sha256Hasher *firstHasher() const { return _hashers.empty() ? nullptr : _hashers.front(); }

    static void hash(Sha256Hasher &hasher, const std::vector<char> &block)
    {
        hasher.add(QByteArrayView(block.data(), qsizetype(block.size())));
    }

    void store(const std::vector<char> &block)
    {
        for (std::size_t done = 0; done < block.size();) {
            const ssize_t written = ::pwrite(_fd, block.data() + done, block.size() - done, off_t(_offset));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw std::system_error(errno, std::generic_category(), "fake NAS: cannot store an upload");
            done += std::size_t(written);
            _offset += written;
        }
    }

    int _fd;
    std::int64_t _offset;
    std::vector<Sha256Hasher *> _hashers;
    std::vector<char> _block;
    std::vector<std::unique_ptr<BlockLane>> _lanes;
};

// Writes a request body to `path` at `offset`, feeding every hasher given
// the bytes kept; stops after `limit` bytes (the rest is read and dropped).
// Gives the bytes written.
std::int64_t receiveBody(const httplib::ContentReader &reader, const std::filesystem::path &path, std::int64_t offset,
                         std::int64_t limit, std::initializer_list<Sha256Hasher *> hashers)
{
    BackgroundStore out(path, offset, hashers);
    std::int64_t written = 0;
    reader([&](const char *data, size_t length) {
        const auto kept = std::min<std::int64_t>(std::int64_t(length), limit - written);
        if (kept > 0) {
            out.write(data, std::size_t(kept));
            written += kept;
        }
        return true;
    });
    out.finish();
    return written;
}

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
    if (metaHeader.empty())
        return {};
    const QByteArray meta = QByteArray::fromBase64(QByteArray::fromStdString(metaHeader));
    const Json parsed = Json::parse(meta.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed.value("wrapped_file_key", "") : std::string();
}

} // namespace

void FakeUploadSessions::inject(Fault fault)
{
    std::lock_guard lock(_mutex);
    _faults.push_back(fault);
}

int FakeUploadSessions::faultsLeft() const
{
    std::lock_guard lock(_mutex);
    return int(_faults.size());
}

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

std::optional<std::int64_t> FakeUploadSessions::receivedBytes(const std::string &idempotencyKey) const
{
    std::lock_guard lock(_mutex);
    const auto found = _sessions.find(idempotencyKey);
    return found == _sessions.end() ? std::nullopt : std::optional(found->second.received);
}

std::optional<FakeUploadSessions::Fault> FakeUploadSessions::takeFault(bool create)
{
    if (_faults.empty() || (_faults.front() == Fault::createWithoutCode405) != create)
        return std::nullopt;
    const Fault fault = _faults.front();
    _faults.pop_front();
    return fault;
}

FakeUploadSessions::Session *FakeUploadSessions::sessionLocked(const std::string &uploadId)
{
    for (auto &[key, session] : _sessions) {
        if (session.uploadId == uploadId)
            return &session;
    }
    return nullptr;
}

void FakeUploadSessions::install(httplib::Server &server, FakeFilesTree::SignedIn signedIn)
{
    server.Post("/api/v1/files/upload", [this, signedIn](const httplib::Request &req, httplib::Response &res,
                                                         const httplib::ContentReader &reader) {
        const auto path = _tree.scratchFile("single");
        Sha256Hasher hasher;
        receiveBody(reader, path, 0, std::numeric_limits<std::int64_t>::max(), {&hasher});
        if (!signedIn(req, res))
            return;
        std::optional<Fault> fault;
        {
            std::lock_guard lock(_mutex);
            ++_singleUploads;
            fault = takeFault(false);
        }
        if (fault) {
            std::filesystem::remove(path);
            return answerFault(res, *fault, 0);
        }
        std::optional<std::int64_t> expected;
        if (req.get_header_value("X-Overwrite") == "true")
            expected = std::stoll(req.get_header_value("X-Expected-Version"));
        int status = 0;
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
        std::lock_guard lock(_mutex);
        ++_createRequests;
        if (takeFault(true)) {
            res.status = 405;
            res.set_content("Method Not Allowed", "text/plain");
            return;
        }
        const std::string key = (*body)["idempotency_key"];
        if (const auto done = _completed.find(key); done != _completed.end())
            return answerJson(res, 200, Json{{"status", "complete"}, {"file", done->second}});
        auto found = _sessions.find(key);
        if (found == _sessions.end()) {
            Session session;
            session.uploadId = "upload-" + std::to_string(++_counter);
            session.parentId = (*body)["parent_id"];
            session.filename = (*body)["filename"];
            session.mime = body->value("mime", "");
            session.wrappedFileKey = body->value("e2ee_wrapped_file_key", "");
            if (body->value("overwrite", false))
                session.expectedVersion = body->value("expected_version", std::int64_t(0));
            session.size = (*body)["size_bytes"].get<std::int64_t>();
            session.pieceBytes = _pieceBytes;
            session.content = _tree.scratchFile("session");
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
        const Session *session = sessionLocked(req.matches[1].str());
        if (!session)
            return answerError(res, 404, "NOT_FOUND_UPLOAD", "No such upload");
        answerJson(res, 200, Json{{"upload_id", session->uploadId}, {"piece_bytes", session->pieceBytes},
                                  {"received_bytes", session->received}});
    });

    server.Put(R"(/api/v1/files/uploads/([^/]+)/pieces/(\d+))", [this, signedIn](const httplib::Request &req,
                                                                                 httplib::Response &res,
                                                                                 const httplib::ContentReader &reader) {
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
                inOrder = std::stoll(req.matches[2].str()) == session->received / session->pieceBytes
                          && req.get_header_value("X-Piece-SHA256") != session->cutPieceSha;
                if (inOrder)
                    receivedHash.emplace(session->receivedHash);
            }
        }
        const std::int64_t length = std::int64_t(req.get_header_value<std::uint64_t>("Content-Length"));
        const bool cut = fault == Fault::cutMidPiece;
        Sha256Hasher hasher;
        const std::int64_t written = receivedHash
                                         ? receiveBody(reader, content, start, cut ? length / 2 : length,
                                                       {&hasher, &*receivedHash})
                                         : receiveBody(reader, _tree.scratchFile("dropped"), 0, 0, {&hasher});
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        Session *session = sessionLocked(req.matches[1].str());
        if (!session)
            return answerError(res, 404, "NOT_FOUND_UPLOAD", "No such upload");
        if (!inOrder) {
            session->cutPieceSha.clear();
            return answerFault(res, Fault::offsetConflict, session->received);
        }
        // Kept only where the bytes written become the received ones.
        const auto take = [&] {
            session->received = start + written;
            session->receivedHash = std::move(*receivedHash);
        };
        if (cut) {
            take();
            session->cutPieceSha = req.get_header_value("X-Piece-SHA256");
            cutConnection(req);
            return;
        }
        if (hasher.finishHex().toStdString() != req.get_header_value("X-Piece-SHA256"))
            return answerError(res, 400, "VALIDATION_PIECE_CHECKSUM", "The piece does not match its checksum");
        if (fault == Fault::droppedPiece || fault == Fault::storedButConflict)
            take();
        if (fault == Fault::stagingGone) {
            std::erase_if(_sessions, [&](const auto &entry) { return &entry.second == session; });
            return answerFault(res, *fault, 0);
        }
        if (fault)
            return answerFault(res, *fault, session->received);
        take();
        answerJson(res, 200, Json{{"received_bytes", session->received}});
    });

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
            session.emplace(*open);
            for (const auto &[k, s] : _sessions) {
                if (&s == open)
                    key = k;
            }
        }
        const std::string digest = session->receivedHash.finishHex().toStdString();
        if (!body || body->value("sha256", "") != digest)
            return answerError(res, 400, "VALIDATION_UPLOAD_CHECKSUM", "The upload does not match its checksum");
        int status = 0;
        const Json answer = _tree.storeUpload(session->parentId, session->filename, session->content, digest, session->mime,
                                              session->expectedVersion, status, session->wrappedFileKey);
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
        ++_deletedSessions;
        std::erase_if(_sessions, [&](const auto &entry) { return entry.second.uploadId == req.matches[1].str(); });
        res.status = 204;
    });
}

} // namespace kestrova::testing
