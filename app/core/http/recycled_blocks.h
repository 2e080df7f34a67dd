#pragma once

#include <QByteArray>
#include <QIODevice>

#include <vector>

namespace kestrova {

// Buffers for bytes that are handed on without copying: a block is read
// into again once every receiver has let go of it, so a steady stream
// reuses a few blocks instead of allocating, and faulting in, new memory
// for each read.
class RecycledBlocks {
public:
    // Keeps at most `kept` blocks of `blockBytes` bytes.
    RecycledBlocks(qsizetype blockBytes, qsizetype kept);

    // The next bytes of `device`, at most one block; empty when none wait.
    QByteArray read(QIODevice &device);
    // Lets go of the kept blocks; receivers keep the ones they hold.
    void release() { _blocks.clear(); }

private:
    QByteArray &freeBlock(QByteArray &fresh);

    qsizetype _blockBytes;
    qsizetype _kept;
    std::vector<QByteArray> _blocks;
};

} // namespace kestrova
