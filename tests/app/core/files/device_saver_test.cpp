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
    DownloadService downloads{[this](QString fileId, std::optional<QString> nasId) {
        return repository->download(std::move(fileId), std::nullopt, std::move(nasId));
    }};
    DeviceSaver saver{downloads};
};

TEST_F(DeviceSaverTest, TellsTheScreenWhereTheFileWentOrThatItCouldNotBeSaved)
{
    const FileEntry entry = run(repository->get(QString::fromStdString(nas.files().addFile("root", "a.txt", "hello"))));
    QSignalSpy told(&saver, &DeviceSaver::told);
    EXPECT_EQ(run(saver.saveEntryToDevice(&screen, entry, folder.path(), std::nullopt)), "Saved to " + folder.filePath("a.txt"));
    EXPECT_EQ(run(saver.saveEntryToDevice(&screen, entry, folder.path(), std::nullopt)),
              "Saved to " + folder.filePath("a (1).txt"));
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.at(1).at(0).value<QObject *>(), &screen);

    FileEntry encrypted = entry;
    encrypted.storageKind = QStringLiteral("e2ee");
    EXPECT_EQ(run(saver.saveEntryToDevice(&screen, encrypted, folder.path(), std::nullopt)), "Could not save a.txt")
        << "sealed content is never written out as it is";
    EXPECT_EQ(filesInFolder(), (QStringList{"a (1).txt", "a.txt"}));
}

TEST_F(DeviceSaverTest, SavedBytesNeverReplaceAFile)
{
    const QString name = QStringLiteral("usage.csv");
    EXPECT_EQ(run(saver.saveBytesToDevice(&screen, "a,b", name, folder.path())), "Saved to " + folder.filePath(name));
    EXPECT_EQ(run(saver.saveBytesToDevice(&screen, "c,d", name, folder.path())), "Saved to " + folder.filePath("usage (1).csv"));
    QFile first(folder.filePath(name));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "a,b");
    EXPECT_EQ(run(saver.saveBytesToDevice(&screen, "x", name, folder.filePath("missing"))), "Could not save usage.csv");
}

TEST_F(DeviceSaverTest, AScreenThatWentAwayHearsNothing)
{
    const FileEntry entry = run(repository->get(QString::fromStdString(nas.files().addFile("root", "b.txt", "bye"))));
    QSignalSpy told(&saver, &DeviceSaver::told);
    auto leaving = std::make_unique<QObject>();
    auto saving = saver.saveEntryToDevice(leaving.get(), entry, folder.path(), std::nullopt);
    leaving.reset();
    EXPECT_EQ(run(std::move(saving)), std::nullopt);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(filesInFolder(), QStringList{"b.txt"}); // the file itself is saved
}

} // namespace
} // namespace kestrova
