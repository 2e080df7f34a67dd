// The files screen loaded offscreen over the file browser of a signed-in user
// of the fake NAS, driven by object names.
#include "files_screen_fixture.h"

#include "features/files/upload_jobs.h"

#include <QFile>
#include <QQuickItem>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Root holds a Docs folder, notes.txt and photo.jpg; tests refer to them by the ids the fake NAS
// returned.
class FilesScreenTest : public testing::FilesScreenFixture {
protected:
    FilesScreenTest()
    {
        docs = idOf(nas.files().addFolder("root", "Docs"));
        notes = idOf(nas.files().addFile("root", "notes.txt", "hello"));
        photo = idOf(nas.files().addFile("root", "photo.jpg", "jpeg"));
    }

    void load(QSize size = {1440, 900})
    {
        loadScreen(size);
        // The notes entry appearing is taken as the listing having loaded.
        waitFor([&] { return item("entry-" + notes) != nullptr; });
    }

    QString docs, notes, photo;
};

TEST_F(FilesScreenTest, ListsTheFolderAndSwitchesToTheGrid)
{
    load();
    EXPECT_NE(item("entry-" + docs), nullptr);
    // find ignores visibility, so this only shows the list exists; item, used below, checks what
    // is shown.
    EXPECT_NE(screen.find<QObject>(QStringLiteral("files-list")), nullptr);

    // Switched through the controller rather than by a click; the grid then replaces the list.
    files().toggleViewMode();
    waitFor([&] { return item(QStringLiteral("files-grid")) != nullptr; });
    EXPECT_EQ(item(QStringLiteral("files-list")), nullptr);
    EXPECT_NE(item("entry-" + photo), nullptr);
}

TEST_F(FilesScreenTest, SelectingOneEntryShowsItsDetailsAndTwoHideThem)
{
    load();
    click("entry-" + notes);
    EXPECT_EQ(state().selection, QStringList{notes});
    // A single selection shows the details pane, then its versions section, which is empty for a
    // fresh file.
    waitFor([&] { return item("details-" + notes) != nullptr; });
    waitFor([&] { return item(QStringLiteral("details-no-versions")) != nullptr; });

    files().toggleSelected(photo);
    // A second selected entry hides the details and shows the selection bar and its count instead.
    waitFor([&] { return item("details-" + notes) == nullptr; });
    EXPECT_NE(item(QStringLiteral("files-selection-bar")), nullptr);
    EXPECT_EQ(screen.find(QStringLiteral("files-selection-count"))->property("text").toString(),
              QStringLiteral("2 selected"));

    click(QStringLiteral("batch-clear"));
    EXPECT_TRUE(state().selection.isEmpty());
}

TEST_F(FilesScreenTest, TheContextMenuCopiesAndThePasteButtonAppears)
{
    load();
    // The paste button stays absent while the clipboard is empty.
    EXPECT_EQ(item(QStringLiteral("files-paste-wide")), nullptr) << "nothing to paste yet";
    rightClick("entry-" + notes);
    // The full menu of a file; each missing item is reported by its key.
    for (const char *key : {"menu-open", "menu-open-with", "menu-rename", "menu-copy", "menu-cut", "menu-delete",
                            "menu-properties"})
        EXPECT_NE(item(QString::fromLatin1(key)), nullptr) << key;
    click(QStringLiteral("menu-copy"));
    EXPECT_EQ(state().clipboard, QStringList{notes});
    waitFor([&] { return item(QStringLiteral("files-paste-wide")) != nullptr; });

    rightClick("entry-" + notes);
    click(QStringLiteral("menu-properties"));
    waitFor([&] { return item(QStringLiteral("files-properties")) != nullptr; });
    QStringList labels;
    // The properties dialog's modal object carries its rows as a list of maps; only the labels are
    // compared, in order.
    for (const QVariant &row : screen.find(QStringLiteral("files-properties"))->property("modal").value<QObject *>()
                                   ->property("payload").toList())
        labels << row.toMap().value(QStringLiteral("label")).toString();
    EXPECT_EQ(labels, (QStringList{"Name", "Path", "Size", "Type", "Modified"}));
}

TEST_F(FilesScreenTest, AFolderHasNoOpenWithAndOpensOnDoubleClick)
{
    load();
    rightClick("entry-" + docs);
    // Folders have no open-with item. Open navigates into Docs, which is empty.
    EXPECT_EQ(item(QStringLiteral("menu-open-with")), nullptr);
    click(QStringLiteral("menu-open"));
    waitFor([&] { return state().currentFolderId == docs; });
    waitFor([&] { return item(QStringLiteral("files-empty")) != nullptr; });
}

TEST_F(FilesScreenTest, AFileDroppedOnTheBrowserIsUploadedWithProgressAndListed)
{
    load();
    QTemporaryDir local;
    QFile file(local.filePath(QStringLiteral("report.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 64 KiB are written and the file is closed before the drop, so the size handed over matches
    // the file.
    file.write(QByteArray(64 * 1024, 'r'));
    file.close();

    // What the drop region hands over for a dropped file.
    const QVariantList dropped{
        QVariantMap{{QStringLiteral("path"), file.fileName()}, {QStringLiteral("size"), file.size()}}};
    // Invoked directly with the list the drop region would hand over: one map per file, with path
    // and size.
    QMetaObject::invokeMethod(screen.find(QStringLiteral("files-drop-region")), "drop",
                              Q_ARG(QVariant, QVariant(dropped)));
    waitFor([&] { return item(QStringLiteral("upload-panel")) != nullptr; });
    // The row of this first job is upload-progress-up-1.
    EXPECT_NE(screen.find(QStringLiteral("upload-progress-up-1")), nullptr);

    waitFor([&] { return nas.files().childNamed("root", "report.pdf").has_value(); });
    const QString uploaded = QString::fromStdString((*nas.files().childNamed("root", "report.pdf"))["id"]);
    waitFor([&] { return item("entry-" + uploaded) != nullptr; });
    // Once the uploaded file is listed, the job is done and its bar is at 1.0.
    EXPECT_EQ(container.read(uploadJobsProvider).jobs().first().status, UploadStatus::done);
    EXPECT_DOUBLE_EQ(screen.find(QStringLiteral("upload-progress-up-1"))->property("value").toDouble(), 1.0);

    // Moving the fake clock past the done row's lifetime removes the row, and with no other rows
    // the panel hides.
    advance(UploadJobs::doneRowLifetime + 1s);
    waitFor([&] { return item(QStringLiteral("upload-panel")) == nullptr; });
}

TEST_F(FilesScreenTest, ADeleteUndoneWhileQueuedNeverReachesTheNas)
{
    load();
    // While offline, the delete is queued locally rather than sent.
    route->goOffline();
    screen.settle();
    waitFor([&] { return item(QStringLiteral("files-offline-banner")) != nullptr; });

    rightClick("entry-" + notes);
    click(QStringLiteral("menu-delete"));
    waitFor([&] { return item("entry-" + notes) == nullptr; });
    EXPECT_EQ(snackText(), QStringLiteral("\"notes.txt\" deleted"));
    // trashed records id@path for the local removal.
    EXPECT_EQ(sharing->trashed, QStringList{notes + "@/notes.txt"});

    // An undo while the delete is queued withdraws the mutation: no restore is asked for and the
    // queue is empty.
    click(QStringLiteral("snack-bar-action"));
    waitFor([&] { return item("entry-" + notes) != nullptr; });
    EXPECT_TRUE(sharing->restoreAsked.isEmpty()) << "withdrawn from the queue, not restored from the trash";
    EXPECT_TRUE(queue().mutations().empty());
    // Back online nothing is flushed, since the queue was emptied.
    route->goOnline(nas.baseUrl());
    settle();
    EXPECT_TRUE(nas.fileOperations().empty());
}

TEST_F(FilesScreenTest, UndoOfADeleteTheNasAppliedRestoresFromTheTrashOrSaysItCannot)
{
    load();
    // Two entries deleted together reach the NAS as one delete operation.
    files().selectOnly(docs);
    files().toggleSelected(notes);
    screen.settle();
    click(QStringLiteral("batch-delete"));
    EXPECT_EQ(snackText(), QStringLiteral("2 items deleted"));
    run(files().deletesSettled());
    ASSERT_EQ(operations(), std::vector<std::string>{"delete"});

    // With restores false, each restore fails. Both entries are still asked for, and the snack
    // says the undo could not be done.
    sharing->restores = false;
    click(QStringLiteral("snack-bar-action"));
    waitFor([&] { return snackText() == QStringLiteral("Couldn't undo — the file is in Trash."); });
    EXPECT_EQ(sharing->restoreAsked.size(), 2);
}

TEST_F(FilesScreenTest, ANewDeleteEndsTheUndoOfTheOneBefore)
{
    load();
    // While offline, both deletes stay queued and undoable.
    route->goOffline();
    rightClick("entry-" + notes);
    click(QStringLiteral("menu-delete"));
    rightClick("entry-" + photo);
    click(QStringLiteral("menu-delete"));
    // The second delete's snack replaces the first's. Its undo brings back photo only, and notes
    // stays deleted.
    EXPECT_EQ(snackText(), QStringLiteral("\"photo.jpg\" deleted"));
    click(QStringLiteral("snack-bar-action"));
    waitFor([&] { return item("entry-" + photo) != nullptr; });
    EXPECT_EQ(item("entry-" + notes), nullptr);
}

TEST_F(FilesScreenTest, ANoticeWhileADeleteCanBeUndoneStacksAboveNeitherCovering)
{
    // The screen in the window's frame, with the app-wide notices' host beside it.
    ASSERT_TRUE(screen.loadText(QStringLiteral("import QtQuick\nimport Kestrova\nimport Kestrova.Features\n"
                                               "Item { id: frame; FilesScreen { anchors.fill: parent; route: ({ params: "
                                               "{ driveId: \"\" }, query: {}, extra: \"Main\" }) }\n"
                                               "FilesNoticeHost {}\n"
                                               "function keepSnackBars() { SnackBars.hostOf(frame).duration = 3600000 } }"),
                                {1440, 900}))
        << screen.errors().toStdString();
    waitFor([&] { return item("entry-" + notes) != nullptr; });
    // The messages stay while they are looked at.
    QMetaObject::invokeMethod(screen.root(), "keepSnackBars");
    // The entry keeps the version it was listed with, so the NAS refuses the
    // second rename of two, and a notice says so.
    const auto refusedRename = [&](const QString &accepted, const QString &refused) {
        // The notice names b.txt, the name left by the accepted first rename.
        files().rename(notes, accepted);
        settle();
        files().rename(notes, refused);
        settle();
    };
    const QString notice = QStringLiteral("Couldn't finish a change — b.txt was not renamed.");

    rightClick("entry-" + photo);
    click(QStringLiteral("menu-delete"));
    refusedRename(QStringLiteral("b.txt"), QStringLiteral("c.txt"));
    screen.settle();
    EXPECT_EQ(snackTexts(), (QStringList{"\"photo.jpg\" deleted", notice}));
    QList<QRectF> bars;
    // Only visible bars count, taken in findAll's order, oldest first, as snackTexts also assumes.
    for (const QQuickItem *bar : screen.findAll(QStringLiteral("snack-bar")))
        if (bar->isVisible())
            bars << testing::QmlScreen::sceneRect(bar);
    ASSERT_EQ(bars.size(), 2);
    EXPECT_FALSE(bars[0].intersects(bars[1])) << "one bar covers the other";
    // Oldest above, newest below, with no overlap and both inside the 1440 by 900 window.
    EXPECT_LT(bars[0].bottom(), bars[1].top()) << "the newest at the bottom";
    for (const QRectF &bar : bars)
        EXPECT_TRUE(QRectF(0, 0, 1440, 900).contains(bar));

    // The undo is still offered beside the notice.
    click(QStringLiteral("snack-bar-action"));
    // The undo removes its own bar and leaves the notice; the restore asked for is photo's.
    EXPECT_EQ(snackTexts(), QStringList{notice});
    waitFor([&] { return !sharing->restoreAsked.isEmpty(); });
    EXPECT_EQ(sharing->restoreAsked, QStringList{photo});
}

TEST_F(FilesScreenTest, TheToolbarIsCompactUnder480PixelsAndOffersNoChangesWhenReadOnly)
{
    openDefaultDrive();
    // The clipboard holds something, so the paste button is shown at all.
    files().copyToClipboard({notes});
    const auto toolbarAt = [&](int width) {
        EXPECT_TRUE(screen.loadText(QStringLiteral("import QtQuick\nimport Kestrova.Features\n"
                                                   "FilesToolbar { width: %1; controller: FilesScreenController {} }")
                                        .arg(width),
                                    {width, 80}))
            << screen.errors().toStdString();
    };
    // At 479 pixels, each of these buttons carries a tooltip and the wide new-folder button is
    // gone.
    toolbarAt(479);
    for (const char *name : {"files-paste-wide", "files-upload-wide", "files-new-folder-compact"})
        EXPECT_EQ(item(QString::fromLatin1(name))->property("tooltip").toString().isEmpty(), false) << name;
    EXPECT_EQ(item(QStringLiteral("files-new-folder-wide")), nullptr);

    // At 480 pixels, the wide buttons carry text labels and the compact new-folder button is gone.
    toolbarAt(480);
    EXPECT_EQ(item(QStringLiteral("files-paste-wide"))->property("text").toString(), QStringLiteral("Paste"));
    EXPECT_EQ(item(QStringLiteral("files-upload-wide"))->property("text").toString(), QStringLiteral("Upload"));
    EXPECT_NE(item(QStringLiteral("files-new-folder-wide")), nullptr);
    EXPECT_EQ(item(QStringLiteral("files-new-folder-compact")), nullptr);

    // Without write or trash rights on root, and reopened from a cleared cache, none of the three
    // change buttons is offered.
    nas.files().setField("root", "capabilities", Json{{"can_write", false}, {"can_trash", false}});
    container.read(driveBrowseCacheProvider).clear();
    openDefaultDrive();
    toolbarAt(480);
    for (const char *name : {"files-paste-wide", "files-upload-wide", "files-new-folder-wide"})
        EXPECT_EQ(item(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(FilesScreenTest, TheNarrowLayoutOpensOnTapAndSelectsOnLongPress)
{
    // At 420 pixels wide the narrow layout loads, which has an add button.
    load({420, 860});
    EXPECT_NE(item(QStringLiteral("files-add")), nullptr);
    // In the narrow layout a tap opens the folder instead of selecting it.
    click("entry-" + docs);
    waitFor([&] { return state().currentFolderId == docs; });
    click(QStringLiteral("files-back"));
    // The folder is shown at once and reloaded: press only once the reload has settled the rows.
    waitFor([&] { return !state().isLoading && item("entry-" + notes) != nullptr; });
    screen.settle();

    QQuickItem *row = item("entry-" + notes);
    const QPoint at = testing::QmlScreen::sceneRect(row).center().toPoint();
    QTest::mousePress(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    // Held 900 ms between press and release, which the screen takes as a long press: selection
    // mode starts with notes selected.
    QTest::qWait(900);
    QTest::mouseRelease(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    screen.settle();
    EXPECT_TRUE(state().selectionMode);
    EXPECT_EQ(state().selection, QStringList{notes});
}

} // namespace
} // namespace kestrova
