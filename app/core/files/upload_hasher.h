#pragma once

#include "core/files/upload_source.h"
#include "core/utils/sha256_hasher.h"

#include <QFuture>
#include <QThreadPool>

#include <memory>

namespace kestrova {

// The SHA-256 of a whole upload, over exactly the bytes the NAS accepted, in
// order. It is fed on a thread of its own, which may lag behind the upload,
// so that reading and hashing each piece is the only work ahead of its send:
// a piece is hashed on from where the hash stands while it is on the wire
// and taken once the NAS accepted it. After a resume or a change of offset
// the bytes come from the source itself.
class UploadHasher {
    struct Position;

public:
    // A piece hashed on from where the hash stood when it was sent.
    class Ahead {
        friend class UploadHasher;
        std::shared_ptr<const Position> _from;
        std::shared_ptr<const Position> _after;
    };

    explicit UploadHasher(UploadSource source);
    UploadHasher(const UploadHasher &) = delete;
    UploadHasher &operator=(const UploadHasher &) = delete;

    // Starts hashing the piece `bytes` at `start`, about to be sent, on from
    // where the hash stands (nothing when it stands elsewhere).
    Ahead hashAhead(qint64 start, QByteArray bytes);
    // Takes the piece `bytes` at `start`, which the NAS accepted, when the
    // hash stands there: `ahead` when it was hashed on from this very hash,
    // else the bytes.
    void addIfAt(qint64 start, QByteArray bytes, const Ahead &ahead);
    // Brings the hash to `offset`, starting over when it is already past it.
    QCoro::Task<> syncTo(qint64 offset);
    // Completes once the hash's thread holds no bytes any more: a piece's
    // buffer is freed before another is read.
    QCoro::Task<> drained();
    // The lowercase hex digest; the hasher starts over.
    QCoro::Task<QByteArray> finishHex();

private:
    static std::shared_ptr<const Position> startPosition();
    std::shared_ptr<const Position> fedOn(const std::shared_ptr<const Position> &from, QByteArray bytes);

    UploadSource _source;
    // One thread, so that the pieces are hashed in the order they come.
    QThreadPool _thread;
    std::shared_ptr<const Position> _at;
    QFuture<void> _last; // the newest work given to the thread
};

} // namespace kestrova
