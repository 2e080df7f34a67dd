/*
 * Seals plaintext given in chunks of any size into the sealed stream format. The constructor draws
 * the random prefix and sends the header to the sink at once. write seals every full 1 MiB segment
 * and keeps any remainder in _pending. finish seals what is left as the last segment, so every
 * stream ends in exactly one last segment. Each frame is built in one reused buffer and handed to
 * the sink before the next is sealed.
 */
#include "core/e2ee/sealed_stream_writer.h"

#include "core/e2ee/secure_random.h"

#include <QtEndian>

#include <limits>
#include <stdexcept>

namespace kestrova {

using namespace sealedStream;

SealedStreamWriter::SealedStreamWriter(QByteArrayView fileKey, ByteChunkSink sink)
    : _cipher(fileKey), _sink(std::move(sink))
{
    // A new random prefix for each stream keeps nonces from repeating across streams that use the
    // same file key.
    fillSecureRandom(_prefix.data(), prefixLength);
    _pending.reserve(segmentSize);
    // Sized for the longest frame, a length field plus 1 MiB plus the tag, so sealing never
    // reallocates.
    _frame.resize(lengthFieldLength + maxFrameLength);
    char header[headerLength];
    header[0] = version;
    std::copy(_prefix.begin(), _prefix.end(), header + 1);
    // The header reaches the sink during construction, before any segment.
    _sink(QByteArrayView(header, headerLength));
}

void SealedStreamWriter::write(QByteArrayView plaintext)
{
    if (_finished)
        throw std::logic_error("sealed stream already finished");
    // A partial segment from an earlier call is topped up first; if the chunk cannot complete it,
    // nothing is sealed yet.
    if (!_pending.isEmpty()) {
        const qsizetype taken = std::min(plaintext.size(), segmentSize - _pending.size());
        _pending.append(plaintext.first(taken));
        plaintext = plaintext.sliced(taken);
        if (_pending.size() < segmentSize)
            return;
        sealSegment(_pending, false);
        _pending.resize(0); // keeps the buffer for the next segment
    }
    // Whole segments are sealed straight from the caller's chunk.
    while (plaintext.size() >= segmentSize) {
        sealSegment(plaintext.first(segmentSize), false);
        plaintext = plaintext.sliced(segmentSize);
    }
    // Less than one segment remains, possibly nothing. For example, 2.5 MiB written at once seals
    // two segments and keeps 0.5 MiB here.
    _pending.append(plaintext);
}

void SealedStreamWriter::finish()
{
    if (_finished)
        throw std::logic_error("sealed stream already finished");
    _finished = true;
    // Seals whatever is pending, even nothing. For example, exactly 2 MiB written gives two full
    // segments and then an empty last segment.
    sealSegment(_pending, true);
    // Releases the segment buffer, since no further writes are accepted.
    _pending = QByteArray();
}

void SealedStreamWriter::sealSegment(QByteArrayView plaintext, bool last)
{
    // Segment numbers are part of the nonce: they must never wrap.
    if (_index == std::numeric_limits<uint32_t>::max() && !last)
        throw std::length_error("plaintext too long for one sealed stream");
    const auto nonce = nonceOf(_prefix, _index);
    const char associatedData = last ? 0x01 : 0x00;
    auto *out = reinterpret_cast<unsigned char *>(_frame.data());
    // The length field counts ciphertext plus tag; for example, a full segment gives 1048576 + 16
    // = 1048592.
    qToBigEndian(uint32_t(plaintext.size() + tagLength), out);
    _cipher.seal(QByteArrayView(nonce.data(), qsizetype(nonce.size())), QByteArrayView(&associatedData, 1),
                 plaintext, out + lengthFieldLength);
    ++_index;
    // The frame is valid only during this call, because the next segment overwrites the buffer.
    _sink(QByteArrayView(_frame).first(lengthFieldLength + plaintext.size() + tagLength));
}

} // namespace kestrova
