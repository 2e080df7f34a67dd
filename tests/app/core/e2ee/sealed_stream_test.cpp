/*
 * Tests the sealed stream format. A stream is a 9-byte header (a version byte and an 8-byte stream
 * prefix) followed by frames, each a 4-byte big-endian length and a segment of ciphertext with a
 * 16-byte tag. SealedStreamWriter pushes the header and each frame to its sink as input arrives.
 * SealedStreamReader accepts the stream in pieces of any size and passes plaintext on segment by
 * segment. The tests pin sizes, error messages and the split between format and authentication
 * errors, and they check that a failed reader or finished writer refuses further calls.
 */
#include "core/e2ee/cipher_authentication_error.h"
#include "core/e2ee/e2ee_format_exception.h"
#include "core/e2ee/key_derivation.h"
#include "core/e2ee/sealed_stream_reader.h"
#include "core/e2ee/sealed_stream_writer.h"
#include "support/process_memory.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::MiB;

// Deterministic bytes. The i / 4093 term shifts the otherwise 256-byte pattern every 4093 bytes,
// so it has no short repeat.
QByteArray patternOf(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4093) & 0xff);
    return bytes;
}

// Feeds the writer in chunks of 65537 bytes by default, a size that doesn't divide a segment, so
// input pieces straddle segment borders.
QByteArray sealAll(QByteArrayView plaintext, const SecretBytes &key, qsizetype chunk = 65537)
{
    QByteArray sealed;
    SealedStreamWriter writer(key.view(), [&](QByteArrayView out) { sealed.append(out); });
    for (qsizetype at = 0; at < plaintext.size(); at += chunk)
        writer.write(plaintext.sliced(at, std::min(chunk, plaintext.size() - at)));
    writer.finish();
    return sealed;
}

// Feeds the reader the same way, so frames and length fields arrive split across writes.
QByteArray unsealAll(QByteArrayView sealed, const SecretBytes &key, qsizetype chunk = 65537)
{
    QByteArray plaintext;
    SealedStreamReader reader(key.view(), [&](QByteArrayView out) { plaintext.append(out); });
    for (qsizetype at = 0; at < sealed.size(); at += chunk)
        reader.write(sealed.sliced(at, std::min(chunk, sealed.size() - at)));
    reader.finish();
    return plaintext;
}

// Offsets of the frames (their length fields) of a sealed stream.
QList<qsizetype> frameOffsets(const QByteArray &sealed)
{
    // Starts just past the 9-byte header and jumps over each 4-byte length field and the length it
    // holds. It assumes a well-formed stream.
    QList<qsizetype> offsets;
    for (qsizetype at = 9; at < sealed.size();
         at += 4 + qsizetype(qFromBigEndian<quint32>(sealed.constData() + at)))
        offsets.append(at);
    return offsets;
}

TEST(SealedStream, SizesFollowTheFormatAndRoundTrip)
{
    const SecretBytes key = generateRandomKey();
    struct Case {
        qsizetype plaintext;
        qsizetype sealed;
        QList<quint32> lengths;
    };
    // Worked sizes: 0 bytes gives 9 + 4 + 16 = 29, with one empty segment. Exactly one MiB needs a
    // second, empty final segment, so 9 + (4 + MiB + 16) + (4 + 16) = 1048625. In each case the
    // last segment is shorter than a full one.
    for (const Case &size : {Case{0, 29, {16}}, Case{1, 30, {17}}, Case{MiB - 1, 1048604, {1048591}},
                             Case{MiB, 1048625, {1048592, 16}}, Case{MiB + 1, 1048626, {1048592, 17}},
                             Case{3 * MiB + 5, 9 + 20 * 4 + 3 * MiB + 5, {1048592, 1048592, 1048592, 21}}}) {
        SCOPED_TRACE(size.plaintext);
        const QByteArray plaintext = patternOf(size.plaintext);
        const QByteArray sealed = sealAll(plaintext, key);
        ASSERT_EQ(sealed.size(), size.sealed);
        QList<quint32> lengths;
        for (const qsizetype at : frameOffsets(sealed))
            lengths.append(qFromBigEndian<quint32>(sealed.constData() + at));
        EXPECT_EQ(lengths, size.lengths);
        // Reading in one huge chunk, in small odd chunks and in chunks just over a frame must all
        // give back the same plaintext.
        for (const qsizetype chunk : {qsizetype(1) << 30, qsizetype(4093), qsizetype(MiB + 3)})
            EXPECT_EQ(unsealAll(sealed, key, chunk), plaintext) << "chunks of " << chunk;
    }
}

TEST(SealedStream, HeaderGoesOutBeforeAnyInputAndEachFrameAsOneChunk)
{
    QList<qsizetype> chunks;
    SealedStreamWriter writer(generateRandomKey().view(), [&](QByteArrayView out) { chunks.append(out.size()); });
    // The header reaches the sink from the constructor, before any write.
    EXPECT_EQ(chunks, QList<qsizetype>{9});
    writer.write(patternOf(MiB + 10));
    // A full segment is sent as soon as it is complete. The 10 bytes left over wait for finish,
    // which seals them as the last frame.
    EXPECT_EQ(chunks, (QList<qsizetype>{9, 4 + MiB + 16}));
    writer.finish();
    EXPECT_EQ(chunks, (QList<qsizetype>{9, 4 + MiB + 16, 4 + 10 + 16}));
    // After finish the writer refuses input with std::logic_error.
    EXPECT_THROW(writer.write("late"), std::logic_error);
}

TEST(SealedStream, TwoStreamsOfOnePlaintextDiffer)
{
    const SecretBytes key = generateRandomKey();
    // Bytes 1 to 8 are the stream prefix. Two seals of the same text under the same key must pick
    // different prefixes.
    EXPECT_NE(sealAll("same", key).mid(1, 8), sealAll("same", key).mid(1, 8));
}

QByteArray header()
{
    // A well-formed header: version 1 and an 8-byte prefix, enough to get past the header checks.
    return QByteArray("\x01", 1) + QByteArray(8, 'p');
}

QByteArray lengthField(quint32 length)
{
    QByteArray field(4, '\0');
    qToBigEndian(length, field.data());
    return field;
}

TEST(SealedStream, MalformedStreamsFailWithTheirMessages)
{
    const SecretBytes key = generateRandomKey();
    struct Case {
        const char *name;
        QByteArray sealed;
        QString message;
    };
    for (const Case &bad : {
             // The messages tell apart where the stream stops: no byte, a partial header, a header
             // with no frame, a partial length field, a length without its bytes, or a frame cut
             // short. A length under 16 can't hold a tag, and one of MiB + 17 is more than a full
             // segment.
             Case{"nothing", {}, "empty sealed stream"},
             Case{"one byte", "\x01", "unexpected end of sealed stream"},
             Case{"eight bytes", header().first(8), "unexpected end of sealed stream"},
             Case{"header only", header(), "sealed stream has no segments (truncated to header only)"},
             Case{"version 2", QByteArray("\x02", 1) + QByteArray(8, 'p') + lengthField(16) + QByteArray(16, 't'),
                  "unsupported format version"},
             Case{"header and one length byte", header() + QByteArray(1, '\0'), "unexpected end of sealed stream"},
             Case{"header and three length bytes", header() + QByteArray(3, '\0'), "unexpected end of sealed stream"},
             Case{"a length and nothing after it", header() + lengthField(20), "truncated sealed stream segment"},
             Case{"length 0", header() + lengthField(0), "sealed segment shorter than MAC"},
             Case{"length 15 with its bytes", header() + lengthField(15) + QByteArray(15, 'c'),
                  "sealed segment shorter than MAC"},
             Case{"length 1 with its byte", header() + lengthField(1) + QByteArray(1, 'c'),
                  "sealed segment shorter than MAC"},
             Case{"frame cut short", header() + lengthField(40) + QByteArray(39, 'c'),
                  "unexpected end of sealed stream"},
             Case{"length above a full segment", header() + lengthField(1048593), "sealed segment length too large"},
         }) {
        SCOPED_TRACE(bad.name);
        try {
            unsealAll(bad.sealed, key);
            ADD_FAILURE() << "accepted";
        } catch (const E2eeFormatException &error) {
            EXPECT_EQ(error.message(), bad.message);
        }
    }
}

TEST(SealedStream, EveryTamperingIsRefused)
{
    const SecretBytes key = generateRandomKey();
    const QByteArray sealed = sealAll(patternOf(3 * MiB + 100), key); // frames of 1 MiB, 1 MiB, 1 MiB, 100 B
    const QList<qsizetype> at = frameOffsets(sealed);
    ASSERT_EQ(at.size(), 4);
    // frame(i) copies frame i with its length field, up to the next frame or the stream's end.
    // flipped changes one bit at the given offset.
    const auto frame = [&](int i) { return sealed.mid(at[i], (i + 1 < at.size() ? at[i + 1] : sealed.size()) - at[i]); };
    const auto flipped = [&](qsizetype offset) {
        QByteArray changed = sealed;
        changed[offset] = char(changed[offset] ^ 0x04);
        return changed;
    };
    const QByteArray other = sealAll(patternOf(3 * MiB + 100), key);

    struct Case {
        const char *name;
        QByteArray sealed;
        bool formatError;
    };
    for (const Case &tampered : {
             // formatError marks cases caught by structure checks: the version, a length field, a
             // truncation. Every other case must pass the format checks and fail authentication,
             // including a dropped, reordered, repeated, appended or foreign segment and a changed
             // prefix. at[1] + 3 is the low byte of the second length field, and at[1] - 1 is the
             // last tag byte of the first segment.
             Case{"bit in the version byte", flipped(0), true},
             Case{"bit in the stream prefix (every nonce)", flipped(5), false},
             Case{"bit in a length field", flipped(at[1] + 3), true},
             Case{"bit in the ciphertext", flipped(at[1] + 4 + 1000), false},
             Case{"bit in the tag of the first segment", flipped(at[1] - 1), false},
             Case{"bit in the tag of the last segment", flipped(sealed.size() - 1), false},
             Case{"last segment removed", sealed.first(at[3]), false},
             Case{"last segment cut inside", sealed.chopped(10), true},
             Case{"two segments swapped", sealed.first(at[1]) + frame(2) + frame(1) + frame(3), false},
             Case{"a segment duplicated", sealed.first(at[2]) + frame(1) + sealed.sliced(at[2]), false},
             Case{"a segment appended after the last", sealed + frame(3), false},
             Case{"a segment of another stream", sealed.first(at[1]) + other.mid(at[1], at[2] - at[1])
                                                      + sealed.sliced(at[2]),
                  false},
         }) {
        SCOPED_TRACE(tampered.name);
        try {
            unsealAll(tampered.sealed, key);
            ADD_FAILURE() << "accepted";
        } catch (const CipherAuthenticationError &) {
            EXPECT_FALSE(tampered.formatError);
        } catch (const E2eeFormatException &) {
            EXPECT_TRUE(tampered.formatError);
        }
    }
    EXPECT_THROW(unsealAll(sealed, generateRandomKey()), CipherAuthenticationError);
}

TEST(SealedStream, SegmentsBeforeAFailureHaveReachedTheSinkButNotTheFailingOne)
{
    const SecretBytes key = generateRandomKey();
    QByteArray sealed = sealAll(patternOf(2 * MiB + 1), key);
    // Flips a bit in the tag of the last frame, which holds one byte of plaintext.
    sealed[sealed.size() - 1] = char(sealed.back() ^ 1);
    QList<qsizetype> received;
    SealedStreamReader reader(key.view(), [&](QByteArrayView out) { received.append(out.size()); });
    reader.write(sealed);
    EXPECT_EQ(received, (QList<qsizetype>{MiB, MiB})) << "the last frame waits until the stream's end is known";
    EXPECT_THROW(reader.finish(), CipherAuthenticationError);
    // The failing segment delivers nothing.
    EXPECT_EQ(received, (QList<qsizetype>{MiB, MiB}));
}

TEST(SealedStream, AFailedReaderTakesNoMoreInput)
{
    SealedStreamReader reader(generateRandomKey().view(), [](QByteArrayView) {});
    // A length above a full segment fails the first write. After that, both write and finish throw
    // std::logic_error instead of resuming.
    EXPECT_THROW(reader.write(header() + lengthField(1048593)), E2eeFormatException);
    EXPECT_THROW(reader.write(lengthField(16)), std::logic_error);
    EXPECT_THROW(reader.finish(), std::logic_error);
}

TEST(SealedStream, WrongKeyLengthIsRefused)
{
    // A 16-byte key is refused by both constructors.
    EXPECT_THROW(SealedStreamWriter(QByteArray(16, 'k'), [](QByteArrayView) {}), std::invalid_argument);
    EXPECT_THROW(SealedStreamReader(QByteArray(16, 'k'), [](QByteArrayView) {}), std::invalid_argument);
}

} // namespace
} // namespace kestrova
