#pragma once

#include "core/files/chunk_stream.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace kestrova {

// What an upload sends, without holding it all: the content's size and a way
// to stream any byte range of it, any number of times, plus an optional
// release step. Copies share one source.
class UploadSource {
public:
    // A stream of exactly the bytes [start, end) of the content, unless the
    // content changed (then it is shorter or longer).
    using RangeFunction = std::function<ChunkStreamPtr(qint64 start, qint64 end)>;
    using CloseFunction = std::function<QCoro::Task<>()>;
    using OpenFunction = std::function<ChunkStreamPtr()>;
    // Reads `length` bytes at `position` into `into` in one blocking call,
    // for a worker; gives how many there were (fewer where the content ends).
    // Throws std::runtime_error when reading fails.
    using ReadIntoFunction = std::function<qint64(qint64 position, char *into, qint64 length)>;

    // Empty content.
    UploadSource();
    // Bytes in memory; a range is one chunk that views them without copying.
    static UploadSource fromBytes(QByteArray bytes);
    static UploadSource fromRange(qint64 size, RangeFunction range);
    // A local file, read at any offset in chunks of a bounded size.
    static UploadSource fromFile(const QString &path, qint64 size);
    // Content that can only be read from its first byte: ranges asked in
    // ascending order read it once; a range behind the position reopens it.
    static UploadSource fromSequential(OpenFunction open, qint64 size);

    qint64 size() const { return _size; }
    ChunkStreamPtr range(qint64 start, qint64 end) const { return _range(start, end); }
    // Set for content a worker can read straight into a buffer (a file).
    const ReadIntoFunction &readInto() const { return _readInto; }
    // Releases the source; called once, when its upload ended.
    QCoro::Task<> close() const;

private:
    UploadSource(qint64 size, RangeFunction range, CloseFunction close = {});

    qint64 _size = 0;
    RangeFunction _range;
    CloseFunction _close;
    ReadIntoFunction _readInto;
};

} // namespace kestrova
