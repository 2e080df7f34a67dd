#pragma once

#include "core/files/upload_source.h"
#include "core/utils/sha256_hasher.h"

#include <QFuture>

#include <memory>
#include <optional>

namespace kestrova {

// The SHA-256 of a whole upload, taken on from the pieces the NAS accepted
// and, after a resume or a change of offset, from the source itself. Hashing
// runs on workers while the next piece is read and sent.
class UploadHasher {
public:
    // The hash of the content's first `end` bytes. The state is never changed
    // once made, so a worker can hash on from it while the upload moves on.
    struct Prefix {
        qint64 end = 0;
        std::shared_ptr<const Sha256Hasher> state;
    };

    // A piece's own SHA-256 (lowercase hex) and the whole-file hash before
    // and after it, made in one pass over its bytes.
    struct PieceHash {
        QByteArray hex;
        Prefix before;
        Prefix after;
    };

    explicit UploadHasher(UploadSource source);
    ~UploadHasher();

    // Hashes `bytes`, which follow `before` in the content (a worker's job).
    static PieceHash hashPiece(const QByteArray &bytes, Prefix before);
    // Fills `into` from the content at `start` with `read` and hashes it in
    // the same pass, as hashPiece does (a worker's job). None when the
    // content ends before `into` is full; throws what `read` throws.
    static std::optional<PieceHash> readAndHashPiece(const UploadSource::ReadIntoFunction &read, qint64 start,
                                                     QByteArray &into, Prefix before);

    // Where the hash stands.
    QCoro::Task<Prefix> current();
    // Brings the hash to `offset`, starting over when it is already past it.
    QCoro::Task<> syncTo(qint64 offset);
    // Takes the piece `bytes` at `start` when the hash stands there: its
    // `after` when it was hashed on from this very hash, else the bytes.
    QCoro::Task<> addIfAt(qint64 start, QByteArray bytes, PieceHash hash);
    // The lowercase hex digest; the hasher starts over.
    QCoro::Task<QByteArray> finishHex();

private:
    QCoro::Task<> settle();
    void feed(QByteArray bytes);

    UploadSource _source;
    Prefix _at;
    // A worker hashing on from `_at`; it gives the next `_at`.
    std::optional<QFuture<Prefix>> _feeding;
};

} // namespace kestrova
