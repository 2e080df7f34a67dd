#pragma once

#include "core/files/upload_source.h"
#include "core/utils/sha256_hasher.h"

#include <QFuture>

#include <memory>

namespace kestrova {

// The SHA-256 of a whole upload, fed from the pieces the NAS accepted and,
// after a resume or a change of offset, from the source itself. The hashing
// runs on a worker while the next piece is read and sent.
class UploadHasher {
public:
    explicit UploadHasher(UploadSource source) : _source(std::move(source)) {}
    ~UploadHasher();

    // Brings the hash to `offset`, starting over when it is already past it.
    QCoro::Task<> syncTo(qint64 offset);
    // Feeds `bytes` when they start where the hash stands.
    QCoro::Task<> addIfAt(qint64 start, QByteArray bytes);
    // The lowercase hex digest; the hasher starts over.
    QCoro::Task<QByteArray> finishHex();

private:
    QCoro::Task<> settle();
    void feed(QByteArray bytes);

    UploadSource _source;
    // Shared with the worker that is feeding it.
    std::shared_ptr<Sha256Hasher> _hasher = std::make_shared<Sha256Hasher>();
    QFuture<void> _feeding;
    qint64 _hashed = 0;
};

} // namespace kestrova
