/*
 * Tests the Uploader against the fake NAS. They cover the choice between one request and a session
 * of pieces, the headers of a single request and the refusal of bad names, and the piece size the
 * NAS announces. They also cover retries and backoff under injected faults, resuming and
 * abandoning sessions by key, sources that come up short, waiting for a route, and sessions that
 * run one at a time. Faults are queued on the fake's upload sessions before an upload and used up
 * as the uploader meets them. The fake's counters add up over a whole test, so tests that upload
 * more than once compare differences.
 */
#include "upload_test_support.h"

#include "core/http/http_error.h"
#include "support/task_outcome.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::failureCode;
using testing::pieceBytes;
using testing::sampleContent;
using Fault = testing::FakeUploadSessions::Fault;

class UploaderTest : public testing::UploaderFixture {};

TEST_F(UploaderTest, ContentUpToOnePieceGoesInOneRequest)
{
    struct Case {
        qint64 size;
        int singles;
        int sessions;
    };
    // An empty source and one of exactly one piece each go in a single request, while one byte
    // more opens a session. Each row's key includes its size so the rows never share a key.
    for (const Case &row : {Case{0, 1, 0}, Case{pieceBytes, 1, 0}, Case{pieceBytes + 1, 0, 1}}) {
        // The fixture's fractions keep growing across rows; clearing them lets each row check only
        // its own progress.
        fractions.clear();
        const int singlesBefore = nas.uploads().singleUploads();
        const int sessionsBefore = nas.uploads().createRequests();
        const QByteArray content = sampleContent(row.size);
        const FileEntry entry = upload(QStringLiteral("up:%1").arg(row.size), content);
        expectStored(entry, content);
        EXPECT_EQ(nas.uploads().singleUploads() - singlesBefore, row.singles) << row.size;
        EXPECT_EQ(nas.uploads().createRequests() - sessionsBefore, row.sessions) << row.size;
        // Progress never goes back; an empty file reports none.
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << row.size;
        // An empty upload may report no fraction at all, so `back()` is read only when there is
        // content.
        if (row.size > 0) {
            EXPECT_EQ(fractions.back(), 1.0) << row.size;
        }
    }
}

TEST_F(UploaderTest, ASingleRequestNamesTheFileInItsHeaders)
{
    // A non-ASCII name checks that X-Filename carries it as the UTF-8 bytes of the literal.
    UploadRequest single = request(QStringLiteral("up:h"), UploadSource::fromBytes("hello"), QStringLiteral("Grüße.txt"));
    single.mimeType = QStringLiteral("text/plain");
    const FileEntry entry = testing::runInVirtualTime(uploader->upload(single), clock);
    EXPECT_EQ(entry.name, QStringLiteral("Grüße.txt"));
    // The last request logged on the single-upload path is the one this upload sent.
    const auto sent = nas.seen("/api/v1/files/upload").back();
    EXPECT_EQ(sent.header("X-Filename"), std::string("Grüße.txt"));
    EXPECT_EQ(sent.header("X-Parent-Id"), std::string("root"));
    EXPECT_EQ(sent.header("X-Idempotency-Key"), std::string("up:h"));
    EXPECT_EQ(sent.header("Content-Type"), std::string("text/plain"));
}

TEST_F(UploaderTest, ANameWithAControlCharacterIsRefusedBeforeSending)
{
    // A CR LF pair could start a new header, and the second name holds a NUL. Both fail with
    // VALIDATION_FILENAME, and the check after the loop shows neither reached the NAS.
    for (const QString &name : {QStringLiteral("a\r\nX-Evil: 1"), QStringLiteral("nul\u0000name")}) {
        EXPECT_EQ(failureCode([&] {
                      testing::runInVirtualTime(uploader->upload(request(QStringLiteral("up:c"), UploadSource::fromBytes("x"), name)), clock);
                  }),
                  "VALIDATION_FILENAME");
    }
    EXPECT_TRUE(nas.seen("/api/v1/files/upload").empty());
}

TEST_F(UploaderTest, TheAnnouncedPieceSizeDecidesLaterUploads)
{
    // With 4 MiB announced, the 9 MiB upload goes as three pieces (4 + 4 + 1). The 6 MiB upload
    // then also needs a session, while the 3 MiB one fits in a single request.
    nas.uploads().setAnnouncedPieceBytes(4 * 1024 * 1024);
    const QByteArray first = sampleContent(9 * 1024 * 1024);
    expectStored(upload(QStringLiteral("up:1"), first), first);
    EXPECT_EQ(uploader->pieceBytes(), 4 * 1024 * 1024);
    EXPECT_EQ(nas.uploads().pieceRequests(), 3);
    // sampleContent gives the same bytes again for the same size and seed, so the second call
    // rebuilds the content that was uploaded.
    expectStored(upload(QStringLiteral("up:2"), sampleContent(6 * 1024 * 1024, 2)), sampleContent(6 * 1024 * 1024, 2));
    EXPECT_EQ(nas.uploads().createRequests(), 2);
    upload(QStringLiteral("up:3"), sampleContent(3 * 1024 * 1024, 3));
    EXPECT_EQ(nas.uploads().createRequests(), 2);
    EXPECT_EQ(nas.uploads().singleUploads(), 1);
}

// Each fault, met once by a session of three pieces: the transient ones are
// ridden out and the file arrives whole; the others end the upload.
TEST_F(UploaderTest, EachFaultOnceDuringASession)
{
    struct Case {
        Fault fault;
        const char *failure; // empty when the upload succeeds
    };
    // Faults the uploader rides out expect no code. Storage full and a 405 answer to session
    // creation end the upload with the codes shown.
    const Case cases[] = {
        {Fault::droppedPiece, ""},       {Fault::tooManyRequests, ""}, {Fault::unavailable, ""},
        {Fault::codeless404, ""},        {Fault::offsetConflict, ""},  {Fault::stagingGone, ""},
        {Fault::cutMidPiece, ""},        {Fault::storageFull, "STORAGE_FULL"},
        {Fault::createWithoutCode405, "VALIDATION_UPLOAD_NEEDS_NAS_UPDATE"},
    };
    int serial = 0;
    for (const Case &row : cases) {
        // Two pieces plus 1000 bytes make a three-piece session. `serial` gives each row its own
        // seed and key.
        const QByteArray content = sampleContent(2 * pieceBytes + 1000, ++serial);
        nas.uploads().inject(row.fault);
        std::optional<FileEntry> entry;
        const QString code = failureCode([&] { entry = upload(QStringLiteral("up:fault-%1").arg(serial), content); });
        EXPECT_EQ(code, QString::fromLatin1(row.failure)) << serial;
        // `entry` is set only when the upload returned normally.
        if (entry)
            expectStored(*entry, content);
        // Each row's single fault must be used up, so none carries over into the next row.
        EXPECT_EQ(nas.uploads().faultsLeft(), 0) << serial;
    }
}

TEST_F(UploaderTest, ACutMidPieceResumesFromTheBytesTheNasHolds)
{
    const QByteArray content = sampleContent(2 * pieceBytes);
    nas.uploads().inject(Fault::cutMidPiece);
    expectStored(upload(QStringLiteral("up:cut"), content), content);
    // The NAS kept half of the first piece: the upload went on from there
    // (a restart from 0 would end with a whole second piece).
    std::vector<std::string> pieces;
    // Records each piece request as "index:Content-Length".
    for (const auto &seen : nas.seen())
        if (seen.path.find("/pieces/") != std::string::npos)
            pieces.push_back(seen.path.substr(seen.path.rfind('/') + 1) + ":" + *seen.header("Content-Length"));
    // At least the cut attempt and the two pieces after it.
    ASSERT_GE(pieces.size(), 3u);
    // Per these lengths, the remaining three quarters of the content went as one full 8388608-byte
    // piece and one of 4194304 bytes.
    EXPECT_EQ(std::vector<std::string>(pieces.end() - 2, pieces.end()),
              (std::vector<std::string>{"0:8388608", "1:4194304"}));
}

// The NAS says with an offset conflict that it holds the first piece: the
// piece read ahead goes next, and the whole-file hash reads the first piece
// from the source, since it never saw it accepted.
TEST_F(UploaderTest, AConflictAtAPiecesEndGoesOnWithThePieceReadAhead)
{
    const QByteArray content = sampleContent(2 * pieceBytes + 1000);
    nas.uploads().inject(Fault::storedButConflict);
    expectStored(upload(QStringLiteral("up:stored"), content), content);
    // Three piece requests for three pieces: the conflict caused no piece to be sent twice.
    EXPECT_EQ(nas.uploads().pieceRequests(), 3);
}

TEST_F(UploaderTest, GivesUpAfterSixTransientFailures)
{
    struct Case {
        Fault fault;
        int failures;
        const char *failure;
    };
    // Five unavailable answers still end in success on the sixth attempt. Six of any kind end the
    // upload with a code that depends on the fault.
    const Case cases[] = {{Fault::unavailable, 5, ""},
                          {Fault::unavailable, 6, "UNAVAILABLE_NAS_BUSY"},
                          {Fault::tooManyRequests, 6, "RATE_LIMIT_UPLOAD_SESSIONS"},
                          {Fault::codeless404, 6, "RUNTIME_UPLOAD_FAILED"}};
    int serial = 0;
    for (const Case &row : cases) {
        for (int i = 0; i < row.failures; ++i)
            nas.uploads().inject(row.fault);
        const Timestamp start = clock.now();
        EXPECT_EQ(failureCode([&] { upload(QStringLiteral("up:give-%1").arg(++serial), "small"); }), row.failure);
        // Waits of 1, 2, 4, 8 and 16 s between the attempts; a seventh attempt would add 32 s more. Virtual
        // time also runs while the answers are on their way, so a busy machine adds a few seconds.
        EXPECT_GE(clock.now() - start, std::chrono::seconds(31)) << serial;
        EXPECT_LT(clock.now() - start, std::chrono::seconds(60)) << serial;
        // Uses up any fault still queued with small uploads, so the next row starts clean.
        while (nas.uploads().faultsLeft() > 0)
            upload(QStringLiteral("up:drain-%1").arg(nas.uploads().faultsLeft()), "x");
    }
}

TEST_F(UploaderTest, TheSeventhOffsetConflictOfASessionFailsIt)
{
    // The content is one byte over a piece, so a session is used. Seven conflicts cost seven piece
    // requests, and the seventh fails the session.
    for (int i = 0; i < 7; ++i)
        nas.uploads().inject(Fault::offsetConflict);
    try {
        upload(QStringLiteral("up:disagree"), sampleContent(pieceBytes + 1));
        ADD_FAILURE();
    } catch (const ApiException &error) {
        EXPECT_EQ(error.code(), "RUNTIME_UPLOAD_FAILED");
        EXPECT_EQ(error.message(), "The NAS and this device disagree about the upload");
    }
    EXPECT_EQ(nas.uploads().pieceRequests(), 7);
}

TEST_F(UploaderTest, AFailedSessionResumesUnderItsKeyAndAFinishedOneSendsNothing)
{
    const QByteArray content = sampleContent(3 * pieceBytes);
    nas.uploads().inject(Fault::droppedPiece); // piece 0 arrives; its answer is lost
    nas.uploads().inject(Fault::storageFull);  // piece 1 is refused
    EXPECT_EQ(failureCode([&] { upload(QStringLiteral("up:resume"), content); }), "STORAGE_FULL");
    // The NAS keeps the first piece under the key after the failure.
    EXPECT_EQ(nas.uploads().receivedBytes("up:resume"), pieceBytes);
    const int piecesBefore = nas.uploads().pieceRequests();
    // Uploading again under the same key resumes the stored session instead of starting over.
    const FileEntry entry = upload(QStringLiteral("up:resume"), content);
    expectStored(entry, content);
    EXPECT_EQ(nas.uploads().pieceRequests() - piecesBefore, 2); // pieces 1 and 2
    // A third upload under the finished key returns the same file id and sends no piece.
    EXPECT_EQ(upload(QStringLiteral("up:resume"), content).id, entry.id);
    EXPECT_EQ(nas.uploads().pieceRequests() - piecesBefore, 2);
}

TEST_F(UploaderTest, ASourceThatShrankFailsTheUpload)
{
    const QByteArray content = sampleContent(100);
    // The source announces 200 bytes, but its reads are clamped to the 100 it holds, so the upload
    // meets fewer bytes than promised.
    const UploadSource shrunk = UploadSource::fromRange(200, [content](qint64 start, qint64 end) {
        return UploadSource::fromBytes(content).range(std::min<qint64>(start, 100), std::min<qint64>(end, 100));
    });
    EXPECT_EQ(failureCode([&] { testing::runInVirtualTime(uploader->upload(request(QStringLiteral("up:s"), shrunk)), clock); }),
              "VALIDATION_UPLOAD_SOURCE_CHANGED");
}

// A file's pieces are read straight into the buffers that are sent; a file
// shorter than announced fails at the piece that comes up short.
TEST_F(UploaderTest, AFileGoesUpInPiecesReadStraightIntoTheirBuffers)
{
    struct Case {
        qint64 stored;
        qint64 announced;
        QString failure;
    };
    // Two pieces plus 300 KiB and 7 bytes make three pieces, the last of an odd length.
    const qint64 size = 2 * pieceBytes + 300 * 1024 + 7;
    // The second row announces one byte more than the file holds. The third stores just over one
    // piece but announces the full size.
    for (const Case &row : {Case{size, size, QString()}, Case{size, size + 1, QStringLiteral("VALIDATION_UPLOAD_SOURCE_CHANGED")},
                            Case{pieceBytes + 5, size, QStringLiteral("VALIDATION_UPLOAD_SOURCE_CHANGED")}}) {
        SCOPED_TRACE(row.stored);
        SCOPED_TRACE(row.announced);
        // Each iteration gets a fresh folder, which is removed when the iteration ends.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("content.bin"));
        const QByteArray content = sampleContent(row.stored, 5);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString key = QStringLiteral("up:file:%1:%2").arg(row.stored).arg(row.announced);
        std::optional<FileEntry> entry;
        const QString failure = failureCode([&] {
            entry = testing::runInVirtualTime(uploader->upload(request(key, UploadSource::fromFile(path, row.announced))),
                                              clock, 1s, 30min);
        });
        EXPECT_EQ(failure, row.failure);
        // `entry` may stay unset even in the passing row if the upload threw.
        if (row.failure.isEmpty() && entry)
            expectStored(*entry, content);
    }
}

TEST_F(UploaderTest, WaitsForARouteWithoutUsingUpAttempts)
{
    // While offline, waitForRoute keeps polling, so ten virtual seconds go by with the upload
    // still waiting and only the waiting status reported.
    offline = true;
    auto running = testing::startTask(uploader->upload(request(QStringLiteral("up:w"), UploadSource::fromBytes("data"))));
    for (int i = 0; i < 10; ++i)
        clock.advance(1s);
    EXPECT_FALSE(running->done);
    EXPECT_EQ(statuses, std::vector<UploaderStatus>{UploaderStatus::waiting});
    offline = false;
    // One more second covers the next 500 ms poll, which now sees the route.
    clock.advance(1s);
    ASSERT_TRUE(testing::waitUntil([&] { return running->done; }));
    EXPECT_FALSE(running->error);
    // The wait cost no attempt: the upload went on to uploading and finished without an error.
    EXPECT_EQ(statuses, (std::vector<UploaderStatus>{UploaderStatus::waiting, UploaderStatus::uploading}));
}

TEST_F(UploaderTest, AbandonCancelsTheRunAndDeletesItsSession)
{
    // The content is one byte over a piece, so a session is used.
    nas.uploads().inject(Fault::unavailable); // the first piece waits 1 s to be retried
    auto running = testing::startTask(
        uploader->upload(request(QStringLiteral("up:a"), UploadSource::fromBytes(sampleContent(pieceBytes + 1)))));
    // Once the fault is used up, the first piece has been refused. The real event pump then lets
    // the uploader reach its retry wait before abandon is called.
    ASSERT_TRUE(testing::waitUntil([&] { return nas.uploads().faultsLeft() == 0; }));
    testing::pumpRealEvents(std::chrono::milliseconds(100));
    testing::runInVirtualTime(uploader->abandon(QStringLiteral("up:a")), clock);
    ASSERT_TRUE(running->done);
    try {
        // The running upload ends with an HTTP cancel error, and one session is deleted on the
        // NAS.
        std::rethrow_exception(running->error);
    } catch (const HttpError &error) {
        EXPECT_EQ(error.type(), HttpErrorType::cancel);
    }
    EXPECT_EQ(nas.uploads().deletedSessions(), 1);
}

TEST_F(UploaderTest, AbandonDeletesAStoredSessionWhenNothingRuns)
{
    // A STORAGE_FULL failure leaves the session stored on the NAS, where abandon can find it with
    // nothing running.
    nas.uploads().inject(Fault::storageFull);
    EXPECT_EQ(failureCode([&] { upload(QStringLiteral("up:left"), sampleContent(pieceBytes + 1)); }), "STORAGE_FULL");
    testing::runInVirtualTime(uploader->abandon(QStringLiteral("up:left")), clock);
    EXPECT_EQ(nas.uploads().deletedSessions(), 1);
    // After deletion the NAS holds no bytes under the key.
    EXPECT_EQ(nas.uploads().receivedBytes("up:left"), std::nullopt);
}

TEST_F(UploaderTest, SessionsToOneNasRunOneAfterAnother)
{
    const QByteArray first = sampleContent(pieceBytes + 10, 1);
    const QByteArray second = sampleContent(pieceBytes + 20, 2);
    // Both uploads start together.
    auto a = testing::startTask(uploader->upload(request(QStringLiteral("up:x"), UploadSource::fromBytes(first))));
    auto b = testing::startTask(uploader->upload(request(QStringLiteral("up:y"), UploadSource::fromBytes(second))));
    ASSERT_TRUE(testing::waitUntil([&] { return a->done && b->done; }, 30s));
    ASSERT_FALSE(a->error);
    ASSERT_FALSE(b->error);
    std::vector<std::string> order;
    // The prefix keeps only session requests; the single-upload path does not match it.
    for (const auto &seen : nas.seen())
        if (seen.path.starts_with("/api/v1/files/uploads"))
            order.push_back(seen.method + " " + seen.path);
    // The second session is created only after the first has completed.
    const std::vector<std::string> expected{
        "POST /api/v1/files/uploads",          "PUT /api/v1/files/uploads/upload-1/pieces/0",
        "PUT /api/v1/files/uploads/upload-1/pieces/1", "POST /api/v1/files/uploads/upload-1/complete",
        "POST /api/v1/files/uploads",          "PUT /api/v1/files/uploads/upload-2/pieces/0",
        "PUT /api/v1/files/uploads/upload-2/pieces/1", "POST /api/v1/files/uploads/upload-2/complete"};
    EXPECT_EQ(order, expected);
}

} // namespace
} // namespace kestrova
