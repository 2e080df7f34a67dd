#include "core/files/upload_hasher.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace kestrova {
namespace {

UploadHasher::Prefix emptyPrefix()
{
    return UploadHasher::Prefix{0, std::make_shared<const Sha256Hasher>()};
}

// Hashes `bytes` slice by slice, each twice while it is still in the cache,
// once `ready` has made the slice's bytes ready and said they are there.
template <typename Ready>
std::optional<UploadHasher::PieceHash> hashSlices(QByteArrayView bytes, UploadHasher::Prefix before, Ready ready)
{
    constexpr qsizetype sliceBytes = 256 * 1024;
    Sha256Hasher piece;
    auto whole = std::make_shared<Sha256Hasher>(*before.state);
    for (qsizetype at = 0; at < bytes.size(); at += sliceBytes) {
        const QByteArrayView slice = bytes.sliced(at, std::min(sliceBytes, bytes.size() - at));
        if (!ready(at, slice.size()))
            return std::nullopt;
        piece.add(slice);
        whole->add(slice);
    }
    const qint64 end = before.end + bytes.size();
    return UploadHasher::PieceHash{piece.finishHex(), std::move(before), UploadHasher::Prefix{end, std::move(whole)}};
}

} // namespace

UploadHasher::UploadHasher(UploadSource source) : _source(std::move(source)), _at(emptyPrefix()) {}

UploadHasher::~UploadHasher()
{
    if (_feeding)
        _feeding->waitForFinished(); // the worker holds what it uses; this only bounds it
}

UploadHasher::PieceHash UploadHasher::hashPiece(const QByteArray &bytes, Prefix before)
{
    return *hashSlices(bytes, std::move(before), [](qsizetype, qsizetype) { return true; });
}

std::optional<UploadHasher::PieceHash> UploadHasher::readAndHashPiece(const UploadSource::ReadIntoFunction &read,
                                                                      qint64 start, QByteArray &into, Prefix before)
{
    char *const data = into.data();
    return hashSlices(into, std::move(before),
                      [&](qsizetype at, qsizetype length) { return read(start + at, data + at, length) == length; });
}

QCoro::Task<> UploadHasher::settle()
{
    if (!_feeding)
        co_return;
    QFuture<Prefix> feeding = *std::exchange(_feeding, std::nullopt);
    _at = co_await feeding;
}

void UploadHasher::feed(QByteArray bytes)
{
    _feeding = QtConcurrent::run([from = _at, bytes = std::move(bytes)] {
        auto state = std::make_shared<Sha256Hasher>(*from.state);
        state->add(bytes);
        return Prefix{from.end + bytes.size(), std::move(state)};
    });
}

QCoro::Task<UploadHasher::Prefix> UploadHasher::current()
{
    co_await settle();
    co_return Prefix(_at); // a copy: QCoro moves from a co_returned lvalue
}

QCoro::Task<> UploadHasher::syncTo(qint64 offset)
{
    co_await settle();
    if (offset < _at.end)
        _at = emptyPrefix();
    if (offset == _at.end)
        co_return;
    ChunkStreamPtr stream = _source.range(_at.end, offset);
    while (std::optional<QByteArray> chunk = co_await stream->next()) {
        co_await settle();
        feed(std::move(*chunk));
    }
    co_await settle();
}

QCoro::Task<> UploadHasher::addIfAt(qint64 start, QByteArray bytes, PieceHash hash)
{
    co_await settle();
    if (start != _at.end)
        co_return;
    if (hash.before.state == _at.state)
        _at = std::move(hash.after);
    else
        feed(std::move(bytes));
}

QCoro::Task<QByteArray> UploadHasher::finishHex()
{
    co_await settle();
    Sha256Hasher last(*_at.state);
    _at = emptyPrefix();
    co_return last.finishHex();
}

} // namespace kestrova
