/*
 * Fills blocks from a RecycledBuffers pool in place with a device's bytes, at most blockBytes per
 * read.
 */
#include "core/http/recycled_blocks.h"

#include <algorithm>

namespace kestrova {

RecycledBlocks::RecycledBlocks(qsizetype blockBytes, qsizetype kept) : _blockBytes(blockBytes), _blocks(kept) {}

QByteArray RecycledBlocks::read(QIODevice &device)
{
    QByteArray unkept;
    QByteArray &block = _blocks.take(_blockBytes, unkept);
    const qint64 read = device.read(block.data(), _blockBytes);
    // A failed read (-1) leaves an empty block rather than a negative size.
    block.resize(std::max<qint64>(read, 0));
    return block;
}

} // namespace kestrova
