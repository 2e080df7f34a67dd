/*
 * Builds UploadSource values from bytes in memory, a local file, a caller's range function or
 * forward-only content, each mapping [start, end) to a ChunkStream. Bytes give a single view.
 * Files are read on a worker in chunks of at most 1 MiB. Forward-only content shares one
 * SequentialReader among all streams of a source, so ranges asked for in rising order continue the
 * same pass. File sources also get a blocking readInto, and only forward-only sources have a close
 * step.
 */
#include "core/files/upload_source.h"

#include "core/files/sequential_reader.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>
#include <string>

namespace kestrova {
namespace {

// One chunk viewing [start, end) of bytes that the source keeps alive.
class BytesRangeStream final : public ChunkStream {
public:
    BytesRangeStream(QByteArray bytes, qint64 start, qint64 end) : _bytes(std::move(bytes)), _start(start), _end(end) {}

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        // The stream gives exactly one chunk, and cancel marks it as given so that any later next
        // ends at once.
        if (_given)
            co_return std::nullopt;
        _given = true;
        // A range covering all the bytes returns the array itself; otherwise fromRawData gives a
        // view that neither copies nor owns the data.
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

// Reads up to `length` bytes at `position` of `file` into `into`, opening the
// file on first use; gives how many there were (fewer where the file ends).
// Blocks: for a worker.
qint64 readFileAt(QFile &file, qint64 position, char *into, qint64 length)
{
    const auto failed = [&file] {
        return std::runtime_error("Cannot read " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
    };
    // The file is opened on first use, so one QFile serves every later read of the same stream.
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw failed();
    // Seeks only when the position differs, so consecutive chunks continue without a seek.
    if (file.pos() != position && !file.seek(position))
        throw failed();
    qint64 done = 0;
    while (done < length) {
        const qint64 read = file.read(into + done, length - done);
        if (read < 0)
            throw failed();
        // A read of 0 means end of file, and the count returned is then below length.
        if (read == 0)
            break;
        done += read;
    }
    return done;
}

// [start, end) of a local file in chunks of at most 1 MiB, read on a worker
// so that a slow disk never holds up the UI thread.
class FileRangeStream final : public ChunkStream {
public:
    FileRangeStream(const QString &path, qint64 start, qint64 end)
        : _file(std::make_shared<QFile>(path)), _position(start), _end(end)
    {
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (_position >= _end)
            co_return std::nullopt;
        constexpr qint64 chunkBytes = 1024 * 1024;
        const qint64 wanted = std::min(chunkBytes, _end - _position);
        // The read runs on Qt's global thread pool while this coroutine waits without blocking its
        // thread.
        QFuture<FileChunk> reading = QtConcurrent::run(readFileChunk, _file, _position, wanted);
        FileChunk read = co_await reading;
        // The worker catches the failure and returns it as text, and it is thrown again here on
        // the side that awaits.
        if (read.failure)
            throw std::runtime_error(*read.failure);
        if (read.bytes.isEmpty()) {
            // Example: a file announced as 10 MiB that holds 9.5 MiB gives a final half-MiB chunk,
            // then an empty read ends the stream. UploadRun::read then throws the source-changed
            // error.
            _position = _end; // the file is shorter than announced
            co_return std::nullopt;
        }
        _position += read.bytes.size();
        co_return std::move(read.bytes);
    }
    void cancel() override { _position = _end; }

private:
    struct FileChunk {
        QByteArray bytes;
        std::optional<std::string> failure;
    };

    static FileChunk readFileChunk(std::shared_ptr<QFile> file, qint64 position, qint64 wanted)
    {
        // The buffer is allocated uninitialised at full size and truncated to the bytes actually
        // read.
        QByteArray bytes(wanted, Qt::Uninitialized);
        try {
            bytes.truncate(readFileAt(*file, position, bytes.data(), wanted));
        } catch (const std::runtime_error &failure) {
            return {{}, failure.what()};
        }
        return {std::move(bytes), std::nullopt};
    }

    // Shared with the worker, which may still read when the stream is dropped.
    std::shared_ptr<QFile> _file;
    qint64 _position;
    qint64 _end;
};

class SequentialRangeStream final : public ChunkStream {
public:
    SequentialRangeStream(std::shared_ptr<SequentialReader> reader, qint64 start, qint64 end)
        : _reader(std::move(reader)), _start(start), _end(end)
    {
        // Creating the stream already moves the shared reader to this range, reopening the content
        // when start lies behind its position.
        _reader->beginRange(start);
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        // The local copy holds the reader for the whole await.
        auto reader = _reader;
        if (_done)
            co_return std::nullopt;
        std::optional<QByteArray> chunk = co_await reader->next(_start, _end);
        // No chunk marks the range as done, so later calls return none without touching the shared
        // reader.
        _done = !chunk;
        co_return chunk;
    }
    void cancel() override
    {
        // Cancelling an unfinished range closes the shared reader, so the source's next range
        // reopens the content from 0.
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
    // The lambda holds the bytes, and each stream gets its own QByteArray that shares them.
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
    UploadSource source(size, [path](qint64 start, qint64 end) -> ChunkStreamPtr {
        return std::make_unique<FileRangeStream>(path, start, end);
    });
    // Each call opens its own QFile, so calls made at the same time share no file position.
    source._readInto = [path](qint64 position, char *into, qint64 length) {
        QFile file(path);
        return readFileAt(file, position, into, length);
    };
    return source;
}

UploadSource UploadSource::fromSequential(OpenFunction open, qint64 size)
{
    // One reader serves every range of this source, and close cancels its pass.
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
    // Sources without a close function complete at once.
    if (_close)
        co_await _close();
}

} // namespace kestrova
