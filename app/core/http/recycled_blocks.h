#pragma once

#include "core/utils/recycled_buffers.h"

#include <QByteArray>
#include <QIODevice>

namespace kestrova {

// Blocks that a device's bytes are read into and handed on in, without
// copying; a block is read into again once every receiver has let go of it.
class RecycledBlocks {
public:
    // Keeps at most `kept` blocks of `blockBytes` bytes.
    RecycledBlocks(qsizetype blockBytes, qsizetype kept);

    // The next bytes of `device`, at most one block; empty when none wait.
    QByteArray read(QIODevice &device);
    // Lets go of the kept blocks; receivers keep the ones they hold.
    void release() { _blocks.release(); }

private:
    qsizetype _blockBytes;
    RecycledBuffers _blocks;
};

} // namespace kestrova
