// Sealing throughput of the sealed stream writer against `openssl speed -evp
// aes-256-gcm` at 16 KiB blocks on the same machine, in one run. Both rates
// are per second of CPU time, as `openssl speed` counts by default, so that
// other work on a shared machine does not tilt the comparison. A program to
// run by hand (target kestrova_seal_benchmark, not built by default):
//   build/testing/e2ee/kestrova_seal_benchmark [seconds per measurement, default 3]
#include "core/e2ee/key_derivation.h"
#include "core/e2ee/sealed_stream_writer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <ctime>
#include <optional>

using namespace kestrova;

namespace {

constexpr qsizetype blockSize = 16 * 1024;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Bytes per CPU second of plaintext through the writer, fed in chunks of `chunk` bytes.
double sealingRate(qsizetype chunk, double seconds)
{
    const QByteArray plaintext(1024 * 1024, 'p');
    const SecretBytes key = generateRandomKey();
    qint64 sealed = 0;
    SealedStreamWriter writer(key.view(), [&](QByteArrayView out) { sealed += out.size(); });
    const double start = cpuSeconds();
    qint64 fed = 0;
    while (cpuSeconds() - start < seconds) {
        for (qsizetype at = 0; at < plaintext.size(); at += chunk)
            writer.write(QByteArrayView(plaintext).sliced(at, chunk));
        fed += plaintext.size();
    }
    writer.finish();
    return double(fed) / (cpuSeconds() - start);
}

// Bytes per CPU second that `openssl speed` reports for 16 KiB blocks.
std::optional<double> opensslRate(double seconds)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("speed"), QStringLiteral("-evp"), QStringLiteral("aes-256-gcm"),
                   QStringLiteral("-bytes"), QString::number(blockSize), QStringLiteral("-seconds"),
                   QString::number(int(seconds))});
    if (!openssl.waitForFinished(int(seconds * 100'000)) || openssl.exitCode() != 0)
        return std::nullopt;
    // The last line: "AES-256-GCM  1234567.89k" (thousands of bytes per second).
    static const QRegularExpression rate(QStringLiteral("([0-9.]+)k\\s*$"));
    const QString output = QString::fromLocal8Bit(openssl.readAllStandardOutput()).trimmed();
    const auto match = rate.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble() * 1000.0;
}

double mibPerSecond(double bytesPerSecond)
{
    return bytesPerSecond / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 3.0;
    if (seconds < 1) {
        std::fprintf(stderr, "usage: %s [seconds per measurement, at least 1]\n", argv[0]);
        return 2;
    }
    const double ours16k = sealingRate(blockSize, seconds);
    const double oursWhole = sealingRate(1024 * 1024, seconds);
    const auto reference = opensslRate(seconds);
    std::printf("sealed stream, 16 KiB chunks:   %8.1f MiB/s\n", mibPerSecond(ours16k));
    std::printf("sealed stream, 1 MiB chunks:    %8.1f MiB/s\n", mibPerSecond(oursWhole));
    if (!reference) {
        std::fprintf(stderr, "openssl speed did not run or its output was not understood\n");
        return 1;
    }
    std::printf("openssl speed aes-256-gcm 16 KiB: %6.1f MiB/s\n", mibPerSecond(*reference));
    const double ratio = ours16k / *reference;
    std::printf("ratio (16 KiB chunks / openssl): %.2f (goal >= 0.70)\n", ratio);
    return ratio >= 0.7 ? 0 : 1;
}
