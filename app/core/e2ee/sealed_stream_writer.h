#pragma once

#include "core/e2ee/aes_gcm.h"
#include "core/e2ee/sealed_stream_format.h"

#include <QByteArray>

namespace kestrova {

// Seals a plaintext given in chunks of any size into the sealed stream
// format, one segment at a time: it holds less than one segment of pending
// plaintext and one frame of output, whatever the length of the stream.
// The header goes to the sink on construction, each frame as one chunk as
// soon as its segment is complete, the last frame on finish().
class SealedStreamWriter {
public:
    // A file key of another length than 32 bytes throws std::invalid_argument.
    SealedStreamWriter(QByteArrayView fileKey, ByteChunkSink sink);

    void write(QByteArrayView plaintext);
    // Seals the last segment (possibly empty). Writing afterwards throws std::logic_error.
    void finish();

private:
    void sealSegment(QByteArrayView plaintext, bool last);

    AesGcm _cipher;
    ByteChunkSink _sink;
    sealedStream::Prefix _prefix;
    uint32_t _index = 0;
    QByteArray _pending;
    QByteArray _frame;
    bool _finished = false;
};

} // namespace kestrova
