#include "core/files/upload_source.h"

#include "core/files/sequential_reader.h"

#include <QFile>

namespace kestrova {
namespace {

// One chunk viewing [start, end) of bytes that the source keeps alive.
class BytesRangeStream final : public ChunkStream {
public:
    BytesRangeStream(QByteArray bytes, qint64 start, qint64 end) : _bytes(std::move(bytes)), _start(start), _end(end) {}

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (_given)
            co_return std::nullopt;
        _given = true;
        if (_start == 0 && _end == _bytes.size())
            co_return _bytes;
        co_return QByteArray::fromRawData(_bytes.constData() + _start, _end - _start);
    }
    void cancel() override { _given = true; }

private:
    QByteArray _bytes;
    qint64 _start;
    qint64 _end;
    bool _given = false;
};

// [start, end) of a local file in chunks of at most 1 MiB.
class FileRangeStream final : public ChunkStream {
public:
    FileRangeStream(const QString &path, qint64 start, qint64 end) : _file(path), _position(start), _end(end) {}

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (_position >= _end)
            co_return std::nullopt;
        if (!_file.isOpen()) {
            if (!_file.open(QIODevice::ReadOnly) || !_file.seek(_position))
                throw std::runtime_error("Cannot read " + _file.fileName().toStdString() + ": "
                                         + _file.errorString().toStdString());
        }
        constexpr qint64 chunkBytes = 1024 * 1024;
        QByteArray chunk = _file.read(std::min(chunkBytes, _end - _position));
        if (chunk.isEmpty()) {
            if (_file.error() != QFileDevice::NoError)
                throw std::runtime_error("Cannot read " + _file.fileName().toStdString() + ": "
                                         + _file.errorString().toStdString());
            _position = _end; // the file is shorter than announced
            co_return std::nullopt;
        }
        _position += chunk.size();
        co_return chunk;
    }
    void cancel() override
    {
        _position = _end;
        _file.close();
    }

private:
    QFile _file;
    qint64 _position;
    qint64 _end;
};

class SequentialRangeStream final : public ChunkStream {
public:
    SequentialRangeStream(std::shared_ptr<SequentialReader> reader, qint64 start, qint64 end)
        : _reader(std::move(reader)), _start(start), _end(end)
    {
        _reader->beginRange(start);
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        auto reader = _reader;
        if (_done)
            co_return std::nullopt;
        std::optional<QByteArray> chunk = co_await reader->next(_start, _end);
        _done = !chunk;
        co_return chunk;
    }
    void cancel() override
    {
        if (!_done)
            _reader->close();
        _done = true;
    }

private:
    std::shared_ptr<SequentialReader> _reader;
    qint64 _start;
    qint64 _end;
    bool _done = false;
};

} // namespace

UploadSource::UploadSource(qint64 size, RangeFunction range, CloseFunction close)
    : _size(size), _range(std::move(range)), _close(std::move(close))
{
}

UploadSource::UploadSource() : UploadSource(fromBytes({})) {}

UploadSource UploadSource::fromBytes(QByteArray bytes)
{
    const qint64 size = bytes.size();
    return UploadSource(size, [bytes = std::move(bytes)](qint64 start, qint64 end) -> ChunkStreamPtr {
        return std::make_unique<BytesRangeStream>(bytes, start, end);
    });
}

UploadSource UploadSource::fromRange(qint64 size, RangeFunction range)
{
    return UploadSource(size, std::move(range));
}

UploadSource UploadSource::fromFile(const QString &path, qint64 size)
{
    return UploadSource(size, [path](qint64 start, qint64 end) -> ChunkStreamPtr {
        return std::make_unique<FileRangeStream>(path, start, end);
    });
}

UploadSource UploadSource::fromSequential(OpenFunction open, qint64 size)
{
    auto reader = std::make_shared<SequentialReader>(std::move(open), size);
    auto range = [reader](qint64 start, qint64 end) -> ChunkStreamPtr {
        return std::make_unique<SequentialRangeStream>(reader, start, end);
    };
    auto close = [reader]() -> QCoro::Task<> {
        reader->close();
        co_return;
    };
    return UploadSource(size, std::move(range), std::move(close));
}

QCoro::Task<> UploadSource::close() const
{
    if (_close)
        co_await _close();
}

} // namespace kestrova
