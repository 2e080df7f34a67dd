/*
 * Checks the writer that batches changes into a JSON state file. markChanged() schedules a write
 * for later rather than writing at once. Each write takes one snapshot from the callback, and
 * changes made during a write cause exactly one more write. Destroying the writer writes whatever
 * is still due. A failed write is logged under the writer's component and flushed() reports it as
 * false. The fixture's snapshot counts writes and records the current version, so the numbers show
 * how many writes ran and which state reached the disk.
 */
#include "platform/files/json_state_file_writer.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using testing::runTask;

// A document with a version that the test raises, and a count of the writes
// (each write takes one snapshot).
class JsonStateFileWriterTest : public ::testing::Test {
protected:
    std::unique_ptr<JsonStateFileWriter> makeWriter(const QString &path)
    {
        return std::make_unique<JsonStateFileWriter>(
            JsonStateFile(path),
            [this] {
                ++writes;
                // The document is built before onSnapshot runs. Changes made in that hook are
                // therefore left out of this write.
                const Json document{{"version", version}};
                if (onSnapshot)
                    onSnapshot();
                return document;
            },
            QStringLiteral("test"));
    }
    void change()
    {
        ++version;
        writer->markChanged();
    }
    Json onDisk() const { return JsonStateFile(path).read(); }

    QTemporaryDir dir;
    QString path = QDir(dir.path()).filePath(QStringLiteral("state.json"));
    int version = 0;
    int writes = 0;
    std::function<void()> onSnapshot;
    // Declared after path and the counters, because member initializers run in declaration order
    // and makeWriter uses them.
    std::unique_ptr<JsonStateFileWriter> writer = makeWriter(path);
};

TEST_F(JsonStateFileWriterTest, TheChangesOfOneTurnAreOneWriteAfterIt)
{
    for (int i = 0; i < 1000; ++i)
        change();
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing is written within the turn";
    EXPECT_TRUE(runTask(writer->flushed()));
    EXPECT_EQ(writes, 1);
    // Only the last of the 1000 versions reaches the disk, and it takes a single write.
    EXPECT_EQ(onDisk(), (Json{{"version", 1000}}));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
}

TEST_F(JsonStateFileWriterTest, ChangesMadeWhileAWriteRunsAreOneMoreWrite)
{
    // The snapshot is taken as the write starts: these changes come during it.
    onSnapshot = [this] {
        // Only the first snapshot makes changes. Its 50 changes raise the version from 1 to 51
        // after that snapshot was built, so a second write carries 51.
        if (writes == 1)
            for (int i = 0; i < 50; ++i)
                change();
    };
    change();
    EXPECT_TRUE(runTask(writer->flushed()));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(onDisk(), (Json{{"version", 51}}));

    EXPECT_TRUE(runTask(writer->flushed())) << "nothing due: done at once";
    EXPECT_EQ(writes, 2);
}

TEST_F(JsonStateFileWriterTest, WhatIsDueWhenTheWriterGoesIsWrittenAsItGoes)
{
    // Before the first write started, and while one runs.
    for (const bool writeStarted : {false, true}) {
        // Assigning a new writer destroys the previous one, so each case starts with no write
        // pending.
        writer = makeWriter(path);
        change();
        if (writeStarted) {
            // Waits until the first write has taken its snapshot. The change that follows is then
            // due while that write runs.
            ASSERT_TRUE(testing::waitUntil([&] { return writes == 1; }));
            change();
        }
        // Destruction alone, with no flush, must leave the latest version on disk.
        writer.reset();
        EXPECT_EQ(onDisk(), (Json{{"version", version}})) << writeStarted;
    }
}

TEST_F(JsonStateFileWriterTest, AFailedWriteIsLoggedAndReported)
{
    testing::LogCapture log;
    // A plain file sits where the folder should be, so creating state.json beneath it fails.
    QFile blocker(QDir(dir.path()).filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    writer = makeWriter(QDir(blocker.fileName()).filePath(QStringLiteral("state.json")));
    change();
    EXPECT_FALSE(runTask(writer->flushed()));
    ASSERT_EQ(log.messages(QStringLiteral("test")).size(), 1);
    EXPECT_TRUE(log.messages(QStringLiteral("test"))[0].startsWith(QStringLiteral("could not store state.json: ")));
}

} // namespace
} // namespace kestrova
