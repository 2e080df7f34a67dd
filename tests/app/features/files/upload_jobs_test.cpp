/*
 * Tests UploadJobs, which turns picked files into numbered job rows and uploads them into the open
 * folder of the fixture's default drive on the fake NAS. It reloads the folder once they finish
 * and drops done rows after doneRowLifetime. Failures are turned into sentences by
 * uploadErrorMessage, a retry resends under the same idempotency key, and dismissing removes a
 * row. A folder without write permission gets no job at all.
 */
#include "files_fixture.h"

#include "features/files/upload_jobs.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

class UploadJobsTest : public testing::FilesFixture {
protected:
    // Each test starts with the default drive open, so uploads have a target folder.
    UploadJobsTest() { openDefaultDrive(); }

    UploadJobs &uploads() { return container.read(uploadJobsProvider); }
    static PickedUpload picked(const QString &name, const QByteArray &bytes)
    {
        // Content held in memory, sent as text/plain.
        return PickedUpload{name, UploadSource::fromBytes(bytes), QStringLiteral("text/plain")};
    }
    QStringList jobIds()
    {
        QStringList ids;
        for (const UploadJob &job : uploads().jobs())
            ids << job.id;
        return ids;
    }
};

TEST_F(UploadJobsTest, JobsAreNumberedInOrderAndTheirFilesAppearOnceDone)
{
    // startTask does not wait, so the rows can be read while the first is still running. Ids run
    // "up-1", "up-2" in pick order, and sizeBytes is the content's byte count (4 for "bbbb").
    auto both = testing::startTask(uploads().uploadFiles({picked("a.txt", "aaa"), picked("b.txt", "bbbb")}));
    EXPECT_EQ(jobIds(), (QStringList{"up-1", "up-2"}));
    EXPECT_EQ(uploads().jobs()[1].sizeBytes, 4);
    EXPECT_EQ(uploads().jobs()[0].status, UploadStatus::running);
    ASSERT_TRUE(testing::waitUntil([&] { return both->done; }));
    for (const UploadJob &job : uploads().jobs()) {
        EXPECT_EQ(job.status, UploadStatus::done);
        EXPECT_EQ(job.fraction, 1.0);
    }
    EXPECT_TRUE(visibleNames().contains(QStringLiteral("b.txt"))) << "the folder was reloaded";

    // Numbering continues at up-3 after earlier jobs finished, so the counter is not reset.
    run(uploads().uploadFiles({picked("c.txt", "c")}));
    EXPECT_EQ(jobIds(), (QStringList{"up-1", "up-2", "up-3"}));
    // Moving the clock 10 ms past doneRowLifetime clears every done row.
    advance(UploadJobs::doneRowLifetime + 10ms);
    EXPECT_TRUE(uploads().jobs().isEmpty()) << "done rows go 4 s after they finish";
}

TEST_F(UploadJobsTest, NothingIsUploadedIntoAFolderThatMayNotBeWritten)
{
    // Clearing the browse cache makes the reopen reread root with can_write false. After that, no
    // row is created and no upload request is sent.
    nas.files().setField("root", "capabilities", Json{{"can_write", false}});
    container.read(driveBrowseCacheProvider).clear();
    openDefaultDrive();
    run(uploads().uploadFiles({picked("a.txt", "aaa")}));
    EXPECT_TRUE(uploads().jobs().isEmpty());
    EXPECT_TRUE(nas.seen("/api/v1/files/upload").empty());
}

TEST_F(UploadJobsTest, ARefusedUploadFailsWithItsTextAndARetrySucceedsWithTheSameKey)
{
    // The upload route answers once with 507 STORAGE_FULL, so the first attempt fails and the
    // retry gets a normal answer.
    nas.answerNext("POST", "/api/v1/files/upload",
                   testing::FakeReply{507, R"({"error_code":"STORAGE_FULL","message":"The drive is full."})"});
    run(uploads().uploadFiles({picked("a.txt", "aaa")}));
    ASSERT_EQ(uploads().jobs().size(), 1);
    EXPECT_EQ(uploads().jobs()[0].status, UploadStatus::failed);
    EXPECT_EQ(uploads().jobs()[0].errorMessage, QStringLiteral("This NAS is full")) << "the NAS's own words for it";

    run(uploads().retryUpload(QStringLiteral("up-1")));
    EXPECT_EQ(uploads().jobs()[0].status, UploadStatus::done);
    const auto sent = nas.seen("/api/v1/files/upload");
    ASSERT_EQ(sent.size(), 2u);
    // Both requests carry the same x-idempotency-key header.
    EXPECT_EQ(sent[0].header("x-idempotency-key"), sent[1].header("x-idempotency-key"));
}

TEST_F(UploadJobsTest, DismissingAFailedJobRemovesItsRow)
{
    // A 403 PERMISSION_DENIED shows a fixed permission sentence instead of the server's "no".
    nas.answerNext("POST", "/api/v1/files/upload",
                   testing::FakeReply{403, R"({"error_code":"PERMISSION_DENIED","message":"no"})"});
    run(uploads().uploadFiles({picked("a.txt", "aaa")}));
    EXPECT_EQ(uploads().jobs()[0].errorMessage,
              QStringLiteral("You do not have permission to browse this folder. Ask an admin for access or approval."));
    uploads().dismissUpload(QStringLiteral("up-1"));
    EXPECT_TRUE(uploads().jobs().isEmpty());
}

TEST(UploadErrorMessage, MapsRefusalsToTheirSentences)
{
    const QString generic = QStringLiteral("Upload failed. Try again.");
    struct Case {
        std::exception_ptr failure;
        QString text;
    };
    // A non-API exception and an unknown error code both give the generic sentence. STORAGE_FULL
    // passes the server's own message through. PERMISSION_DRIVE_READONLY gets a fixed sentence
    // whatever the message says.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(std::runtime_error("disk")), generic},
        {std::make_exception_ptr(ApiException(QStringLiteral("SOMETHING_NEW"), QStringLiteral("odd"), QString())),
         generic},
        {std::make_exception_ptr(ApiException(QStringLiteral("STORAGE_FULL"), QStringLiteral("Full."), QString())),
         QStringLiteral("Full.")},
        {std::make_exception_ptr(
             ApiException(QStringLiteral("PERMISSION_DRIVE_READONLY"), QStringLiteral("ro"), QString())),
         QStringLiteral("This folder is read-only, so nothing can be added or changed here. On a Mac the top level "
                        "of the system disk is protected — pick a folder such as Desktop or Documents instead.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(uploadErrorMessage(c.failure), c.text);
}

} // namespace
} // namespace kestrova
