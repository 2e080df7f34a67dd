#pragma once

#include "core/utils/recycled_buffers.h"

#include <QByteArray>

namespace kestrova {

// Buffers for an upload's pieces, used again once nothing else holds them:
// a fresh 8 MiB buffer costs thousands of page faults, which on a virtual
// machine took longer to read a piece than sending it did.
class PieceBuffers {
public:
    // A buffer and where to fill it. `bytes` may be shared with this pool, so
    // it is filled through `data` before it is handed on, never through
    // `bytes.data()`, which would copy it.
    struct Lease {
        QByteArray bytes;
        char *data = nullptr;
    };

    // A buffer of `size` bytes that nothing but this pool holds.
    Lease take(qsizetype size);

private:
    // The piece on its way, the one read ahead, and the one sent before,
    // which the network's thread may let go of only after its answer came.
    static constexpr qsizetype kept = 3;

    RecycledBuffers _buffers{kept};
};

} // namespace kestrova
