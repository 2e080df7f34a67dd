/*
 * Shared helpers for the uploader tests: repeatable sample bytes, a way to turn a thrown
 * ApiException into its code, and a gtest fixture that wires an Uploader to a fake NAS on a
 * virtual clock. The fixture's members are built in the order they are declared: the clock and NAS
 * first, then tokens issued by that NAS, then a client signed with the access token, and the
 * uploader last, in the constructor body. The uploader's settings read `client` and `offline`
 * through lambdas that capture the fixture, so a test that changes either one affects the
 * uploader's next call. Every request built by `request` appends its progress fractions and
 * statuses to the fixture's two vectors, which keep growing until a test clears them.
 */
#pragma once

#include "core/api/api_exception.h"
#include "core/files/uploader.h"
#include "core/utils/sha256_hasher.h"
#include "nas/fake_nas.h"
#include "support/virtual_time_task.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace kestrova::testing {

inline constexpr qint64 pieceBytes = Uploader::defaultPieceBytes;

// Content that is the same for the same size and seed.
inline QByteArray sampleContent(qint64 size, quint32 seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // Only whole 32-bit words come from the seeded generator. For size 10, bytes 0 to 7 are random
    // and the loop below fills bytes 8 and 9.
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    // The tail bytes after the last whole word take their own index, truncated to char, so they
    // also depend only on the size.
    for (qint64 i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(i);
    return bytes;
}

// The code of the ApiException that `run` throws; empty when it succeeds.
template <class Run>
QString failureCode(Run run)
{
    // Only ApiException is caught here; any other exception reaches the caller.
    try {
        run();
    } catch (const ApiException &error) {
        return error.code();
    }
    return {};
}

// An uploader of the fake NAS, signed in, on virtual time. The route to the
// NAS can be taken away and given back.
class UploaderFixture : public ::testing::Test {
protected:
    UploaderFixture() { uploader = std::make_unique<Uploader>(clock, settings()); }

    UploaderSettings settings()
    {
        UploaderSettings made;
        made.client = [this] { return client; };
        made.isOffline = [this] { return offline; };
        // Polls `offline` every 500 ms of virtual time. It returns only once a test clears the
        // flag and the clock has passed the next poll.
        made.waitForRoute = [this]() -> QCoro::Task<> {
            while (offline)
                co_await clock.sleep(std::chrono::milliseconds(500));
        };
        // The uploader is declared after `gate`, so it is destroyed before the gate it points at.
        made.gate = &gate;
        return made;
    }

    UploadRequest request(const QString &key, const UploadSource &source, std::optional<QString> name = std::nullopt)
    {
        UploadRequest made;
        made.idempotencyKey = key;
        // With no name given, the file is named after its idempotency key.
        made.fileName = name.value_or(key);
        made.parentId = QStringLiteral("root");
        made.source = source;
        made.onProgress = [this](double fraction) { fractions.push_back(fraction); };
        made.onStatus = [this](UploaderStatus status) { statuses.push_back(status); };
        return made;
    }

    FileEntry upload(const QString &key, const QByteArray &content)
    {
        // Runs the upload to its end on the fixture's virtual clock. A failure comes out as an
        // exception, which is why tests wrap this call in failureCode.
        return runInVirtualTime(uploader->upload(request(key, UploadSource::fromBytes(content))), clock,
                                std::chrono::seconds(1), std::chrono::minutes(30));
    }

    // The stored file's content digest is the source's.
    void expectStored(const FileEntry &entry, const QByteArray &content)
    {
        // Both sides are compared as hex strings: the NAS's digest of what it stored and the
        // digest of the source bytes.
        EXPECT_EQ(nas.files().sha256Of(entry.id.toStdString()), Sha256Hasher::hexDigest(content).toStdString());
        EXPECT_EQ(entry.sizeBytes, content.size());
    }

    // Static, with the clock and NAS passed in, so it can run in the `client` member's initializer
    // before the fixture is fully built.
    static std::shared_ptr<HttpClient> signedClient(Clock &clock, const FakeNas &nas, const QString &access)
    {
        HttpClientOptions options;
        options.baseUrl = nas.baseUrl();
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + access);
        return HttpClient::create(clock, options);
    }

    VirtualClock clock;
    FakeNas nas;
    // It depends on `nas` above it, and `client` below depends on it, so these declarations must
    // keep their order.
    FakeNas::TokenPair tokens = nas.issueTokens();
    std::shared_ptr<HttpClient> client = signedClient(clock, nas, tokens.access);
    UploadGate gate;
    bool offline = false;
    std::unique_ptr<Uploader> uploader;
    std::vector<double> fractions;
    std::vector<UploaderStatus> statuses;
};

} // namespace kestrova::testing
