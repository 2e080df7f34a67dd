/*
 * Tests the device saver over a repository served by the fixture's NAS. A save asks the host for a
 * folder through folderRequested, then downloads the entry or writes the bytes there under a free
 * name. It reports to the asking screen through told and through the returned text. hostChoosing
 * stands in for the window and answers each request with one folder or with a cancel; without it,
 * no folder is ever asked for.
 */
#include "core/files/files_repository.h"
#include "core/files/device_saver.h"

#include "upload_test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using testing::runInVirtualTime;

class DeviceSaverTest : public testing::UploaderFixture {
protected:
    DeviceSaverTest()
    {
        FilesRepositorySettings settings{clock};
        // Both callbacks read the fixture's client and uploader on every call, so the repository
        // follows whatever the fixture holds.
        settings.activeClient = [this] { return client; };
        settings.activeUploader = [this]() -> Uploader & { return *uploader; };
        repository = std::make_unique<FilesRepository>(settings);
    }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        return runInVirtualTime(std::move(task), clock);
    }

    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir folder;
    QObject screen;
    std::unique_ptr<FilesRepository> repository;
    // Downloads always fetch the whole file, with no byte range.
    DownloadService downloads{[this](QString fileId, std::optional<QString> nasId) {
        return repository->download(std::move(fileId), std::nullopt, std::move(nasId));
    }};
    DeviceSaver saver{[this]() -> DownloadService & { return downloads; }};

    // The window's host: every folder asked for is `chosen`, or the choice is
    // cancelled when that is empty.
    void hostChoosing(const QString &chosen)
    {
        // Drops the previous answerer, so a second call replaces the chosen folder instead of
        // adding a second answer.
        QObject::disconnect(hostAnswers);
        // attachHost is called once per fixture; later calls only change the answer.
        if (!hosted)
            saver.attachHost();
        hosted = true;
        hostAnswers = QObject::connect(&saver, &DeviceSaver::folderRequested, &saver, [this, chosen](int id, QObject *) {
            // An empty QVariant is the cancel.
            saver.answerFolder(id, chosen.isEmpty() ? QVariant() : QVariant(chosen));
        });
    }

    bool hosted = false;
    QMetaObject::Connection hostAnswers;
};

TEST_F(DeviceSaverTest, TellsTheScreenWhereTheFileWentOrThatItCouldNotBeSaved)
{
    const FileEntry entry = run(repository->get(QString::fromStdString(nas.files().addFile("root", "a.txt", "hello"))));
    QSignalSpy told(&saver, &DeviceSaver::told);
    hostChoosing(folder.path());
    EXPECT_EQ(run(saver.saveEntryToDevice(&screen, entry, std::nullopt)), "Saved to " + folder.filePath("a.txt"));
    // The first save took a.txt, so the second lands under a (1).txt.
    EXPECT_EQ(run(saver.saveEntryToDevice(&screen, entry, std::nullopt)), "Saved to " + folder.filePath("a (1).txt"));
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.at(1).at(0).value<QObject *>(), &screen);

    FileEntry encrypted = entry;
    encrypted.storageKind = QStringLiteral("e2ee");
    EXPECT_EQ(run(saver.saveEntryToDevice(&screen, encrypted, std::nullopt)), "Could not save a.txt")
        << "sealed content is never written out as it is";
    // The encrypted attempt left no file beside the two saves.
    EXPECT_EQ(filesInFolder(), (QStringList{"a (1).txt", "a.txt"}));
}

TEST_F(DeviceSaverTest, ACancelledFolderChoiceSavesAndTellsNothing)
{
    const FileEntry entry = run(repository->get(QString::fromStdString(nas.files().addFile("root", "c.txt", "cc"))));
    QSignalSpy told(&saver, &DeviceSaver::told);
    QSignalSpy asked(&saver, &DeviceSaver::folderRequested);
    // Before any host is attached, the save ends at once with no result.
    EXPECT_EQ(run(saver.saveEntryToDevice(&screen, entry, std::nullopt)), std::nullopt) << "no host: nobody to ask";
    EXPECT_TRUE(asked.isEmpty());

    hostChoosing({});
    EXPECT_EQ(run(saver.saveEntryToDevice(&screen, entry, std::nullopt)), std::nullopt);
    EXPECT_EQ(run(saver.saveBytesToDevice(&screen, "x", "c.csv")), std::nullopt);
    EXPECT_EQ(asked.size(), 2);
    // The second argument of folderRequested is the screen that asked.
    EXPECT_EQ(asked.at(0).at(1).value<QObject *>(), &screen);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(DeviceSaverTest, SavedBytesNeverReplaceAFile)
{
    const QString name = QStringLiteral("usage.csv");
    hostChoosing(folder.path());
    EXPECT_EQ(run(saver.saveBytesToDevice(&screen, "a,b", name)), "Saved to " + folder.filePath(name));
    EXPECT_EQ(run(saver.saveBytesToDevice(&screen, "c,d", name)), "Saved to " + folder.filePath("usage (1).csv"));
    QFile first(folder.filePath(name));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "a,b");
    // A folder that does not exist makes the write fail, and the failure comes back as the text.
    hostChoosing(folder.filePath("missing"));
    EXPECT_EQ(run(saver.saveBytesToDevice(&screen, "x", name)), "Could not save usage.csv");
}

TEST_F(DeviceSaverTest, AScreenThatWentAwayHearsNothing)
{
    const FileEntry entry = run(repository->get(QString::fromStdString(nas.files().addFile("root", "b.txt", "bye"))));
    QSignalSpy told(&saver, &DeviceSaver::told);
    hostChoosing(folder.path());
    auto leaving = std::make_unique<QObject>();
    // The task is made before the screen goes away; running it afterwards still writes the file,
    // but it returns nothing and emits no told signal.
    auto saving = saver.saveEntryToDevice(leaving.get(), entry, std::nullopt);
    leaving.reset();
    EXPECT_EQ(run(std::move(saving)), std::nullopt);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(filesInFolder(), QStringList{"b.txt"}); // the file itself is saved
}

} // namespace
} // namespace kestrova
