#pragma once

#include "core/e2ee/aes_gcm.h"
#include "core/e2ee/sealed_stream_format.h"

#include <QByteArray>

namespace kestrova {

// Opens a sealed stream given in chunks of any size and hands each segment's
// plaintext to the sink as one chunk. A frame is opened only once the next
// one has been read whole (or the stream has ended), because only then is it
// known whether it is the last: at most two frames are held at a time.
//
// Malformed input throws E2eeFormatException; a changed, reordered, cut,
// appended or foreign segment throws CipherAuthenticationError. Segments
// before the failing one have already reached the sink: a caller that must
// not use partial content keeps the output until finish() returns. After a
// failure the reader is spent.
class SealedStreamReader {
public:
    // A file key of another length than 32 bytes throws std::invalid_argument.
    SealedStreamReader(QByteArrayView fileKey, ByteChunkSink sink);

    void write(QByteArrayView sealed);
    // The source has ended: opens the last frame, or fails on a stream that
    // ended too early.
    void finish();

private:
    enum class Expecting { header, length, frame };

    // Moves input into the buffer of the element being read; true once it is whole.
    bool fill(QByteArrayView &input);
    void elementComplete();
    void openFrame(const QByteArray &frame, bool last);

    AesGcm _cipher;
    ByteChunkSink _sink;
    sealedStream::Prefix _prefix{};
    uint32_t _index = 0;
    Expecting _expecting = Expecting::header;
    qsizetype _needed = sealedStream::headerLength;
    QByteArray _element;               // the header, length field or frame being read
    QByteArray _current; // the complete frame not yet opened, while _holdsCurrent
    bool _holdsCurrent = false;
    QByteArray _plaintext;
    bool _finished = false;
};

} // namespace kestrova
