#pragma once

#include "core/files/chunk_stream.h"

#include <functional>
#include <optional>

namespace kestrova {

// Serves byte ranges from content that can only be read forwards. It keeps
// its pass open between ranges, so ascending ranges continue where the last
// one stopped, and holds at most the unread tail of one chunk.
class SequentialReader {
public:
    SequentialReader(std::function<ChunkStreamPtr()> open, qint64 size) : _open(std::move(open)), _size(size) {}

    // Starts serving a range: a range behind the position reopens the content.
    void beginRange(qint64 start);
    // The next chunk of [start, end): a whole chunk when nothing of it is cut,
    // otherwise the cut part; none once the range is served (shorter when
    // the content ends early).
    QCoro::Task<std::optional<QByteArray>> next(qint64 start, qint64 end);
    // Cancels the pass, drops the tail, and starts again at 0 next time.
    void close();

private:
    std::function<ChunkStreamPtr()> _open;
    qint64 _size;
    ChunkStreamPtr _pass;
    std::optional<QByteArray> _leftover;
    qint64 _position = 0;
};

} // namespace kestrova
