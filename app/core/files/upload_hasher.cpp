#include "core/files/upload_hasher.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace kestrova {

UploadHasher::~UploadHasher()
{
    _feeding.waitForFinished(); // the worker holds its own reference; this only bounds it
}

QCoro::Task<> UploadHasher::settle()
{
    if (_feeding.isValid() && !_feeding.isFinished())
        co_await _feeding;
}

void UploadHasher::feed(QByteArray bytes)
{
    _hashed += bytes.size();
    _feeding = QtConcurrent::run([hasher = _hasher, bytes = std::move(bytes)] { hasher->add(bytes); });
}

QCoro::Task<> UploadHasher::syncTo(qint64 offset)
{
    co_await settle();
    if (offset < _hashed) {
        _hasher = std::make_shared<Sha256Hasher>();
        _hashed = 0;
    }
    if (offset == _hashed)
        co_return;
    ChunkStreamPtr stream = _source.range(_hashed, offset);
    while (std::optional<QByteArray> chunk = co_await stream->next()) {
        co_await settle();
        feed(std::move(*chunk));
    }
    co_await settle();
}

QCoro::Task<> UploadHasher::addIfAt(qint64 start, QByteArray bytes)
{
    co_await settle();
    if (start == _hashed)
        feed(std::move(bytes));
}

QCoro::Task<QByteArray> UploadHasher::finishHex()
{
    co_await settle();
    _hashed = 0;
    co_return _hasher->finishHex();
}

} // namespace kestrova
