#include "core/files/piece_buffers.h"

namespace kestrova {

PieceBuffers::Lease PieceBuffers::take(qsizetype size)
{
    QByteArray unkept;
    QByteArray &buffer = _buffers.take(size, unkept);
    char *const data = buffer.data(); // before it is shared: this would copy it then
    return Lease{buffer, data};
}

} // namespace kestrova
