#include "core/files/upload_hasher.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace kestrova {

// The content's first `end` bytes; `state` gives their hash once the
// hasher's thread has got there. Never changed once made.
struct UploadHasher::Position {
    qint64 end = 0;
    QFuture<std::shared_ptr<const Sha256Hasher>> state;
};

UploadHasher::UploadHasher(UploadSource source)
    : _source(std::move(source)), _at(startPosition()), _last(QtFuture::makeReadyFuture())
{
    _thread.setMaxThreadCount(1);
}

std::shared_ptr<const UploadHasher::Position> UploadHasher::startPosition()
{
    std::shared_ptr<const Sha256Hasher> empty = std::make_shared<const Sha256Hasher>();
    return std::make_shared<const Position>(Position{0, QtFuture::makeReadyFuture(std::move(empty))});
}

std::shared_ptr<const UploadHasher::Position> UploadHasher::fedOn(const std::shared_ptr<const Position> &from,
                                                                  QByteArray bytes)
{
    const qint64 end = from->end + bytes.size();
    // The work before this one ran first on the same thread: its state is there.
    QFuture<std::shared_ptr<const Sha256Hasher>> state =
        QtConcurrent::run(&_thread, [before = from->state, bytes = std::move(bytes)]() mutable {
            // Let go of the bytes before the work counts as done.
            const QByteArray taken = std::exchange(bytes, QByteArray());
            auto after = std::make_shared<Sha256Hasher>(*before.result());
            after->add(taken);
            return std::shared_ptr<const Sha256Hasher>(std::move(after));
        });
    _last = state;
    return std::make_shared<const Position>(Position{end, std::move(state)});
}

UploadHasher::Ahead UploadHasher::hashAhead(qint64 start, QByteArray bytes)
{
    Ahead ahead;
    if (start != _at->end)
        return ahead;
    ahead._from = _at;
    ahead._after = fedOn(_at, std::move(bytes));
    return ahead;
}

void UploadHasher::addIfAt(qint64 start, QByteArray bytes, const Ahead &ahead)
{
    if (start != _at->end)
        return;
    _at = ahead._from == _at ? ahead._after : fedOn(_at, std::move(bytes));
}

QCoro::Task<> UploadHasher::syncTo(qint64 offset)
{
    if (offset < _at->end)
        _at = startPosition();
    if (offset == _at->end)
        co_return;
    ChunkStreamPtr stream = _source.range(_at->end, offset);
    while (std::optional<QByteArray> chunk = co_await stream->next()) {
        co_await drained(); // one chunk is hashed while the next is read
        _at = fedOn(_at, std::move(*chunk));
    }
    co_await drained();
}

QCoro::Task<> UploadHasher::drained()
{
    QFuture<void> last = _last;
    co_await last;
}

QCoro::Task<QByteArray> UploadHasher::finishHex()
{
    QFuture<std::shared_ptr<const Sha256Hasher>> state = _at->state;
    const std::shared_ptr<const Sha256Hasher> hashed = co_await state;
    Sha256Hasher last(*hashed);
    _at = startPosition();
    co_return last.finishHex();
}

} // namespace kestrova
