/*
 * Serves byte ranges from a single forward pass over content. beginRange and next share the open
 * pass, the position reached and any unread chunk tail, and close resets all three. A range that
 * lies behind the position forces a reopen from 0.
 */
#include "core/files/sequential_reader.h"

namespace kestrova {

void SequentialReader::beginRange(qint64 start)
{
    // A range at or past the position keeps the open pass, and next then skips the bytes in
    // between.
    if (_pass && start >= _position)
        return;
    close();
    _pass = _open();
}

QCoro::Task<std::optional<QByteArray>> SequentialReader::next(qint64 start, qint64 end)
{
    while (_pass && _position < end) {
        QByteArray chunk;
        if (_leftover) {
            chunk = std::move(*_leftover);
            _leftover.reset();
        } else {
            std::optional<QByteArray> read = co_await _pass->next();
            if (!read) {
                close(); // the content ended before the range did
                co_return std::nullopt;
            }
            chunk = std::move(*read);
        }
        // Example: at position 0 with range [100, 300) and a 256-byte chunk, taken is 256 and
        // skipped is 100, so bytes 100 to 255 are returned. On the next call taken is 44 and the
        // remaining 212 bytes become the leftover.
        const qint64 taken = std::min<qint64>(chunk.size(), end - _position);
        if (taken < chunk.size())
            _leftover = chunk.sliced(taken);
        const qint64 skipped = std::clamp<qint64>(start - _position, 0, taken);
        _position += taken;
        // Reaching the announced size closes the pass right away, which sets the position back to
        // 0 so the loop ends and the next range reopens the content.
        if (_position >= _size)
            close();
        // A chunk that lies wholly before start yields nothing, and the loop reads on.
        if (taken - skipped <= 0)
            continue;
        if (skipped == 0 && taken == chunk.size())
            co_return chunk;
        co_return chunk.sliced(skipped, taken - skipped);
    }
    if (_pass && _position >= _size)
        close();
    co_return std::nullopt;
}

void SequentialReader::close()
{
    if (_pass)
        _pass->cancel();
    _pass.reset();
    _leftover.reset();
    _position = 0;
}

} // namespace kestrova
