// One GiB through the writer and straight into the reader, without touching
// the disk: the memory of the process must not grow with the stream.
#include "core/e2ee/key_derivation.h"
#include "core/e2ee/sealed_stream_reader.h"
#include "core/e2ee/sealed_stream_writer.h"
#include "support/process_memory.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>

namespace kestrova {
namespace {

using testing::MiB;
using testing::processMemoryKiB;

// A deterministic byte pattern whose period is no multiple of a segment, so
// every segment differs from the one before.
class Pattern {
public:
    Pattern() : _bytes(MiB + 4099, Qt::Uninitialized)
    {
        QRandomGenerator generator(20240601);
        generator.fillRange(reinterpret_cast<quint32 *>(_bytes.data()), _bytes.size() / 4);
    }
    // The bytes from stream offset `at` up to the end of one period.
    QByteArrayView from(qint64 at) const { return QByteArrayView(_bytes).sliced(qsizetype(at % _bytes.size())); }

private:
    QByteArray _bytes;
};

TEST(SealedStreamGigabyte, RoundTripsInBoundedMemory)
{
    constexpr qint64 total = 1024 * MiB;
    constexpr qsizetype chunk = 262147;
    const SecretBytes key = generateRandomKey();
    const Pattern pattern;
    const qint64 residentBefore = processMemoryKiB("VmRSS");
    ASSERT_GT(residentBefore, 0);

    qint64 checked = 0;
    bool matches = true;
    SealedStreamReader reader(key.view(), [&](QByteArrayView plaintext) {
        while (!plaintext.isEmpty()) {
            const QByteArrayView expected = pattern.from(checked).first(std::min(plaintext.size(), pattern.from(checked).size()));
            matches = matches && std::memcmp(plaintext.data(), expected.data(), size_t(expected.size())) == 0;
            checked += expected.size();
            plaintext = plaintext.sliced(expected.size());
        }
    });
    qint64 sealedBytes = 0;
    SealedStreamWriter writer(key.view(), [&](QByteArrayView sealed) {
        sealedBytes += sealed.size();
        reader.write(sealed);
    });
    for (qint64 written = 0; written < total;) {
        const QByteArrayView piece = pattern.from(written).first(qsizetype(std::min<qint64>(
            {qint64(chunk), qint64(pattern.from(written).size()), total - written})));
        writer.write(piece);
        written += piece.size();
    }
    writer.finish();
    reader.finish();

    EXPECT_EQ(sealedBytes, 9 + 20 * (total / MiB + 1) + total);
    EXPECT_EQ(checked, total);
    EXPECT_TRUE(matches);
    const qint64 growthKiB = processMemoryKiB("VmHWM") - residentBefore;
    RecordProperty("peak_resident_growth_kib", growthKiB);
    EXPECT_LT(growthKiB, 64 * 1024) << "peak resident memory grew by " << growthKiB << " KiB";
}

} // namespace
} // namespace kestrova
