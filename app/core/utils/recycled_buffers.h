#pragma once

#include <QByteArray>

#include <vector>

namespace kestrova {

// Buffers that are handed on without copying and filled again once every
// receiver has let go of them, so that a steady stream reuses a few instead
// of allocating, and faulting in, new memory each time.
class RecycledBuffers {
public:
    // Keeps at most `kept` buffers.
    explicit RecycledBuffers(qsizetype kept);

    // A buffer of `size` bytes that nothing else holds: a kept one that no
    // receiver holds any more, else a new one, kept while fewer than `kept`
    // are and else made in `unkept`. Fill it through this reference, then
    // hand on a copy.
    QByteArray &take(qsizetype size, QByteArray &unkept);
    // Lets go of the kept buffers; receivers keep the ones they hold.
    void release() { _buffers.clear(); }

private:
    QByteArray &freeBuffer(QByteArray &unkept);

    qsizetype _kept;
    std::vector<QByteArray> _buffers;
};

} // namespace kestrova
