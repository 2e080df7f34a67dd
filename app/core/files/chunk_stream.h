#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace kestrova {

// Bytes that arrive in chunks: a download's body or a range of an upload's
// content. The reader takes chunks until none is left, or cancels.
class ChunkStream {
public:
    virtual ~ChunkStream() = default;

    // The next chunk; none once the stream ended. A failure of what feeds the
    // stream (a read error, a broken transfer) is thrown unchanged.
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // Stops early and releases what the stream holds.
    virtual void cancel() = 0;
};

using ChunkStreamPtr = std::unique_ptr<ChunkStream>;

} // namespace kestrova
