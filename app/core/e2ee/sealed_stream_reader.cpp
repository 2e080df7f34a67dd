/*
 * Parses a sealed stream incrementally with a small state machine. The states are header, then
 * length field and frame in turn. fill collects exactly _needed bytes into _element, and
 * elementComplete acts on each complete element and sets up what comes next. A frame is kept in
 * _current until a later length field starts, because only finish can tell which frame is last.
 * The nonce index goes up by one for each frame opened, so frames must open in stream order.
 */
#include "core/e2ee/sealed_stream_reader.h"

#include "core/e2ee/e2ee_format_exception.h"

#include <QtEndian>

#include <stdexcept>

namespace kestrova {

using namespace sealedStream;

namespace {

[[noreturn]] void malformed(const char *message)
{
    throw E2eeFormatException(QString::fromLatin1(message));
}

} // namespace

SealedStreamReader::SealedStreamReader(QByteArrayView fileKey, ByteChunkSink sink)
    : _cipher(fileKey), _sink(std::move(sink))
{
    // Reserving the largest frame size up front means the buffers do not grow while the stream is
    // read.
    _element.reserve(maxFrameLength);
    _current.reserve(maxFrameLength);
    // Sized for a full segment; each frame's plaintext is written into the front of it.
    _plaintext.resize(segmentSize);
}

void SealedStreamReader::write(QByteArrayView sealed)
{
    if (_finished)
        throw std::logic_error("sealed stream already finished");
    // Set while the chunk is being processed: if a frame fails to open or is malformed, the throw
    // leaves the reader refusing further calls.
    _finished = true; // stays so when this chunk fails
    // One chunk can complete several elements; the loop ends when the chunk runs out partway
    // through an element.
    while (fill(sealed))
        elementComplete();
    _finished = false;
}

bool SealedStreamReader::fill(QByteArrayView &input)
{
    // Takes only what the current element still lacks. For example, with 3 of 4 length bytes held
    // and a 10-byte chunk, 1 byte is taken and 9 are left.
    const qsizetype taken = std::min(input.size(), _needed - _element.size());
    _element.append(input.first(taken));
    input = input.sliced(taken);
    return _element.size() == _needed;
}

void SealedStreamReader::elementComplete()
{
    switch (_expecting) {
    case Expecting::header:
        // The first byte must be the version; the remaining 8 bytes become the prefix.
        if (_element.front() != version)
            malformed("unsupported format version");
        std::copy(_element.begin() + 1, _element.end(), _prefix.begin());
        _expecting = Expecting::length;
        _needed = lengthFieldLength;
        break;
    case Expecting::length: {
        const auto length = qFromBigEndian<uint32_t>(_element.constData());
        // The cap limits a hostile length to one segment plus its tag. A length below the tag size
        // is refused only when its frame is opened.
        if (length > maxFrameLength)
            malformed("sealed segment length too large");
        _expecting = Expecting::frame;
        _needed = qsizetype(length);
        break;
    }
    case Expecting::frame:
        // A new frame has arrived, so the one held before it cannot be the last one.
        if (_holdsCurrent)
            openFrame(_current, false);
        std::swap(_current, _element); // both keep their capacity
        _holdsCurrent = true;
        _expecting = Expecting::length;
        _needed = lengthFieldLength;
        break;
    }
    // Clears the element for the next read but keeps its capacity.
    _element.resize(0);
}

void SealedStreamReader::finish()
{
    if (_finished)
        throw std::logic_error("sealed stream already finished");
    _finished = true;
    // Tells a stream that stopped cleanly between elements from one cut off inside an element.
    const bool nothingPending = _element.isEmpty();
    switch (_expecting) {
    case Expecting::header:
        malformed(nothingPending ? "empty sealed stream" : "unexpected end of sealed stream");
    case Expecting::length:
        if (!nothingPending)
            malformed("unexpected end of sealed stream");
        // A header with no frames is refused, because the format always has a last segment, even
        // an empty one.
        if (!_holdsCurrent)
            malformed("sealed stream has no segments (truncated to header only)");
        // The held frame is the only one opened as last, with associated data 0x01.
        openFrame(_current, true);
        return;
    case Expecting::frame:
        malformed(nothingPending ? "truncated sealed stream segment" : "unexpected end of sealed stream");
    }
}

void SealedStreamReader::openFrame(const QByteArray &frame, bool last)
{
    // A frame too short to hold its 16-byte tag cannot be opened.
    if (frame.size() < tagLength)
        malformed("sealed segment shorter than MAC");
    const auto nonce = nonceOf(_prefix, _index);
    const char associatedData = last ? 0x01 : 0x00;
    _cipher.open(QByteArrayView(nonce.data(), qsizetype(nonce.size())), QByteArrayView(&associatedData, 1), frame,
                 reinterpret_cast<unsigned char *>(_plaintext.data()));
    // The index goes up only after the frame opens, so the next frame gets the next nonce.
    ++_index;
    // Plaintext length is the frame length minus the tag, at most 1 MiB because of the length cap.
    _sink(QByteArrayView(_plaintext).first(frame.size() - tagLength));
}

} // namespace kestrova
