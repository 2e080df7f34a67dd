/*
 * Exercises how file changes reach the screen state and the NAS. Each change is applied to the
 * loaded entries at once and then sent. When the app is offline, or after a failure that may pass,
 * the change is instead queued as a mutation that is replayed in order on reconnect. Refusals roll
 * the state back through a reload and leave a notice, and undoing a delete restores entries only
 * if the NAS never took it. Paste covers copy with numbered placeholder entries and move with
 * checks against moving a folder into itself, while a read-only drive refuses everything but
 * copying.
 */
#include "files_fixture.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;

// A drive with a folder "Docs" holding "a.txt" and a folder "Sub" with
// "deep.txt", and an empty folder "Target", all loaded.
class FilesChangesTest : public testing::FilesFixture {
protected:
    // Opening Sub and then Docs loads both folders' entries, so deep.txt is known to the state and
    // Docs is the folder on screen.
    FilesChangesTest()
    {
        docs = idOf(nas.files().addFolder("root", "Docs"));
        target = idOf(nas.files().addFolder("root", "Target"));
        file = idOf(nas.files().addFile(docs.toStdString(), "a.txt", "x"));
        sub = idOf(nas.files().addFolder(docs.toStdString(), "Sub"));
        deep = idOf(nas.files().addFile(sub.toStdString(), "deep.txt", "x"));
        openDefaultDrive();
        run(files().openFolder(sub));
        run(files().openFolder(docs));
    }

    void goOffline() { route->goOffline(); }
    // Settling after going online lets the queued replay run to its end before the test checks.
    void reconnect() { route->goOnline(nas.baseUrl()); settle(); }
    QStringList queuedTypes()
    {
        QStringList types;
        for (const QueuedMutation &m : queue().mutations())
            types << mutationTypeName(m.type);
        return types;
    }
    // Returns an empty string when the id is not among the loaded entries.
    QString nameOf(const QString &id) { return state().entryById(id) ? state().entryById(id)->name : QString(); }

    QString docs, target, file, sub, deep;
};

TEST_F(FilesChangesTest, DeletingAFolderRemovesWhatIsLoadedBelowItAndSendsTheFolderAlone)
{
    // Deep and Target go to the clipboard first, so the test can see that deleting Sub drops
    // deep.txt from it while Target stays.
    files().copyToClipboard({deep, target});
    const QList<FileEntry> removed = files().deleteEntries({sub});
    // Sub and the loaded deep.txt make two removed entries, but the NAS receives one operation
    // naming Sub alone.
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(state().entryById(deep), nullptr);
    EXPECT_EQ(state().clipboard, QStringList{target});
    run(files().deletesSettled());
    ASSERT_EQ(nas.fileOperations().size(), 1u);
    EXPECT_EQ(nas.fileOperations()[0]["file_ids"], Json::array({sub.toStdString()}));
    EXPECT_FALSE(nas.files().has(sub.toStdString()));
    EXPECT_TRUE(queue().mutations().empty());

    // Deleting the folder on screen shows the drive root.
    files().deleteEntries({docs});
    EXPECT_EQ(state().currentFolderId, QStringLiteral("root"));
}

TEST_F(FilesChangesTest, AnOfflineDeleteUndoneInTimeNeverReachesTheNas)
{
    goOffline();
    const QList<FileEntry> removed = files().deleteEntries({file, sub});
    ASSERT_EQ(queuedTypes(), QStringList{QStringLiteral("delete")});
    // Two entries deleted together form a single queued delete whose label counts them.
    EXPECT_EQ(json::readString(queue().mutations()[0].payload, "label"), QStringLiteral("2 items"));

    const QStringList restored = run(files().cancelQueuedDelete(removed));
    // Undo restores file, Sub and deep.txt, the loaded entry below Sub, and empties the queue, so
    // reconnecting sends nothing.
    EXPECT_EQ(restored.size(), 3) << "the two items and the loaded file inside one";
    EXPECT_TRUE(queue().mutations().empty());
    EXPECT_NE(state().entryById(deep), nullptr);
    reconnect();
    EXPECT_TRUE(nas.fileOperations().empty());
    EXPECT_TRUE(nas.files().has(file.toStdString()));
}

TEST_F(FilesChangesTest, UndoDuringTheReplayWaitsForItsOutcome)
{
    goOffline();
    const QList<FileEntry> removed = files().deleteEntries({file});
    // Holding operations lets the test reach the moment where the replay has sent the delete but
    // no answer has come back.
    nas.holdFileOperations();
    reconnect(); // the replay is sending the delete
    ASSERT_TRUE(testing::waitUntil([&] { return nas.heldFileOperations() == 1; }));
    auto undo = testing::startTask(files().cancelQueuedDelete(removed));
    settle();
    EXPECT_FALSE(undo->done) << "too late to take it out: the undo waits for the replay";
    EXPECT_EQ(queue().mutations().size(), 1u);
    nas.releaseFileOperations();
    ASSERT_TRUE(testing::waitUntil([&] { return undo->done; }));
    // Once the held delete passes, undo resolves with no ids and the file stays off the list.
    EXPECT_TRUE(undo->value->isEmpty()) << "the NAS took it: the screen restores it from the trash";
    EXPECT_EQ(state().entryById(file), nullptr);
}

TEST_F(FilesChangesTest, UndoAfterTheNasTookTheDeleteRestoresNothing)
{
    const QList<FileEntry> removed = files().deleteEntries({file});
    // Online, the delete is sent at once. The undo that follows restores no ids, and the file
    // stays gone.
    EXPECT_TRUE(run(files().cancelQueuedDelete(removed)).isEmpty());
    EXPECT_EQ(state().entryById(file), nullptr);
}

TEST_F(FilesChangesTest, ChangesMadeOfflineReplayInOrderAfterReconnecting)
{
    goOffline();
    files().rename(file, QStringLiteral("b.txt"));
    EXPECT_EQ(run(files().createFolderHere(QStringLiteral("New"))),
              QStringLiteral("You are offline. \"New\" will be created when you are back online."));
    files().copyToClipboard({file});
    run(files().openFolder(target)); // listed from the cache of entries; the load fails quietly offline
    files().paste();
    // Three offline changes queue in the order they were made, and nothing reaches the NAS yet.
    EXPECT_EQ(queuedTypes(), (QStringList{"rename", "mkdir", "copy"}));
    const Json rename = queue().mutations()[0].payload;
    // The rename payload carries the entry's version 1 and its old name as the label.
    EXPECT_EQ(rename, (Json{{"id", file.toStdString()}, {"name", "b.txt"}, {"version", 1}, {"label", "a.txt"}}));
    EXPECT_TRUE(nas.fileOperations().empty());

    reconnect();
    // Reconnecting replays them in the same order, empties the queue and leaves no notice.
    EXPECT_EQ(operations(), (std::vector<std::string>{"rename", "mkdir", "copy"}));
    EXPECT_TRUE(queue().mutations().empty());
    EXPECT_TRUE(state().notices.isEmpty());
}

TEST_F(FilesChangesTest, ARefusedReplayIsAnnouncedAndReloadsTheFolder)
{
    goOffline();
    const QList<FileEntry> removed = files().deleteEntries({file});
    // A 403 answer refuses the replayed delete. The notice names the entry, the sharing side is
    // told to discard it, and the sharing side reloads once.
    nas.answerNext("DELETE", "/api/v1/files", {403, R"({"error_code": "PERMISSION_DENIED", "message": "no"})"});
    reconnect();
    EXPECT_EQ(state().notices,
              QStringList{QStringLiteral("Couldn't finish a change made offline — a.txt was not deleted.")});
    EXPECT_EQ(sharing->discarded, QStringList{file});
    EXPECT_EQ(sharing->reloads, 1);
    EXPECT_EQ(nameOf(file), QStringLiteral("a.txt")) << "the reload brings it back";
    EXPECT_EQ(run(files().cancelQueuedDelete(removed)), QStringList{file}) << "refused: not restored from the trash";

    goOffline();
    files().rename(file, QStringLiteral("x"));
    files().rename(sub, QStringLiteral("y"));
    // Clearing the earlier notice first leaves only the summary of this second replay.
    files().clearNotices();
    // The first pass answers the file's rename and the second answers Sub's, both with a 409
    // version conflict, which gives one notice counting two.
    for (int i = 0; i < 2; ++i)
        nas.answerNext("PUT", "/api/v1/files/" + (i ? sub : file).toStdString() + "/rename",
                       {409, R"({"error_code": "CONFLICT_VERSION", "message": "changed"})"});
    reconnect();
    EXPECT_EQ(state().notices, QStringList{QStringLiteral("Couldn't finish 2 changes made offline.")});
}

TEST_F(FilesChangesTest, RenameSendsTheExpectedVersionAndARefusalIsUndone)
{
    files().rename(file, QStringLiteral("b.txt"));
    EXPECT_EQ(nameOf(file), QStringLiteral("b.txt"));
    settle();
    ASSERT_EQ(nas.fileOperations().size(), 1u);
    // The first rename expects version 1, which the NAS accepts.
    EXPECT_EQ(nas.fileOperations()[0]["expected_version"], 1);
    EXPECT_EQ(nas.files().entry(file.toStdString())->value("name", ""), "b.txt");

    // The entry still says version 1; the NAS is at 2 now.
    files().rename(file, QStringLiteral("c.txt"));
    EXPECT_EQ(nameOf(file), QStringLiteral("c.txt"));
    settle();
    // The second rename still sends version 1, so the NAS refuses it. The reload brings back
    // b.txt, and a notice names it.
    EXPECT_EQ(nameOf(file), QStringLiteral("b.txt")) << "rolled back by the reload";
    EXPECT_EQ(state().notices, QStringList{QStringLiteral("Couldn't finish a change — b.txt was not renamed.")});
    EXPECT_TRUE(queue().mutations().empty()) << "a refusal is not queued";
}

TEST_F(FilesChangesTest, AFailureThatMayPassQueuesTheChange)
{
    // A 503 busy answer to the move counts as a failure that may pass later. The move is queued
    // with Target as its destination, and no notice shows.
    nas.answerNext("PUT", "/api/v1/files/move", {503, R"({"error_code": "UNAVAILABLE_NAS_BUSY", "message": "busy"})"});
    files().cutToClipboard({file});
    run(files().openFolder(target));
    files().paste();
    settle();
    EXPECT_EQ(queuedTypes(), QStringList{QStringLiteral("move")});
    EXPECT_EQ(json::readString(queue().mutations()[0].payload, "destId"), target);
    EXPECT_TRUE(state().notices.isEmpty());
}

TEST_F(FilesChangesTest, PastingACopyShowsNumberedPlaceholders)
{
    files().copyToClipboard({docs});
    run(files().openFolder(target));
    files().paste();
    // A copy paste empties the clipboard.
    EXPECT_TRUE(state().clipboard.isEmpty());
    std::map<QString, FileEntry> clones; // by name
    for (const FileEntry &entry : state().entries)
        if (entry.id.startsWith(QLatin1String("new-")))
            clones[entry.name] = entry;
    // Docs, a.txt, Sub and deep.txt each get a placeholder. Docs is new-1, and its children hang
    // under it.
    ASSERT_EQ(clones.size(), 4u);
    EXPECT_EQ(clones[QStringLiteral("Docs")].id, QStringLiteral("new-1"));
    EXPECT_EQ(clones[QStringLiteral("Docs")].parentId, target);
    EXPECT_EQ(clones[QStringLiteral("a.txt")].parentId, QStringLiteral("new-1"));
    EXPECT_EQ(clones[QStringLiteral("Sub")].parentId, QStringLiteral("new-1"));
    const int subNumber = clones[QStringLiteral("Sub")].id.mid(4).toInt();
    // Depth first means Sub's own child is numbered right after Sub: if Sub were new-2, deep.txt
    // would be new-3.
    EXPECT_EQ(clones[QStringLiteral("deep.txt")].id, QStringLiteral("new-%1").arg(subNumber + 1)) << "depth first";
    EXPECT_EQ(clones[QStringLiteral("deep.txt")].parentId, clones[QStringLiteral("Sub")].id);
    settle();
    // Only one copy operation goes to the NAS, naming Target as the destination.
    ASSERT_EQ(operations(), std::vector<std::string>{"copy"});
    EXPECT_EQ(nas.fileOperations()[0]["dest_parent_id"], target.toStdString());

    files().copyToClipboard({file});
    files().paste();
    EXPECT_NE(state().entryById(QStringLiteral("new-1")), nullptr) << "numbering starts afresh per paste";
}

TEST_F(FilesChangesTest, MovingACutFolderAndNeverIntoItself)
{
    files().cutToClipboard({sub});
    run(files().openFolder(sub));
    // Pasting Sub into Sub changes nothing and keeps the cut on the clipboard.
    files().paste();
    EXPECT_EQ(state().clipboard, QStringList{sub}) << "into itself: nothing happens";
    // Reopening the drive and walking down to Sub makes Sub a loaded descendant of Docs for the
    // next check.
    run(files().openDrive(std::nullopt, QStringLiteral("Main"), std::nullopt));
    run(files().openFolder(docs));
    run(files().openFolder(sub));
    files().cutToClipboard({docs});
    files().paste();
    EXPECT_EQ(state().clipboard, QStringList{docs}) << "into a loaded descendant: nothing happens";

    run(files().openFolder(target));
    files().paste();
    // Moving Docs into Target re-parents it, and Sub keeps Docs as its parent, so it moves along
    // with Docs.
    EXPECT_EQ(state().entryById(docs)->parentId, target);
    EXPECT_EQ(state().entryById(sub)->parentId, docs) << "descendants follow their parent";
    settle();
    EXPECT_EQ(operations(), std::vector<std::string>{"move"});
    EXPECT_EQ(nas.files().entry(docs.toStdString())->value("parent_id", ""), target.toStdString());
}

TEST_F(FilesChangesTest, CreatingAFolderReportsANameTakenAndQueuesNothing)
{
    // A successful create returns no message, and the new folder is listed.
    EXPECT_EQ(run(files().createFolderHere(QStringLiteral("Fresh"))), std::nullopt);
    EXPECT_TRUE(visibleNames().contains(QStringLiteral("Fresh")));
    // A 409 name conflict becomes a message naming the folder, and nothing is queued.
    nas.answerNext("POST", "/api/v1/files/mkdir", {409, R"({"error_code": "CONFLICT_NAME_EXISTS", "message": "x"})"});
    EXPECT_EQ(run(files().createFolderHere(QStringLiteral("Sub"))),
              QStringLiteral("A folder or file named \"Sub\" already exists here."));
    EXPECT_TRUE(queue().mutations().empty());
}

TEST_F(FilesChangesTest, AViewOnlyFolderRefusesEveryChange)
{
    other.files().addFile("root", "theirs.txt", "x");
    // The Other drive comes from a second NAS, and it is the one expected to refuse changes.
    run(files().openDrive(std::nullopt, QStringLiteral("Other"), otherNas));
    const FilesState before = state();
    const QString theirs = state().entries.front().id;
    EXPECT_TRUE(files().deleteEntries({theirs}).isEmpty());
    files().rename(theirs, QStringLiteral("mine.txt"));
    files().cutToClipboard({theirs});
    // Delete, rename and cut leave the state exactly as it was, compared as a whole.
    EXPECT_EQ(state(), before);
    EXPECT_EQ(run(files().createFolderHere(QStringLiteral("X"))),
              QStringLiteral("This folder is read-only, so nothing can be added here."));
    files().copyToClipboard({theirs});
    EXPECT_EQ(state().clipboard, QStringList{theirs}) << "copying is allowed anywhere";
    settle();
    // Nothing reached the second NAS, not even from the copy.
    EXPECT_TRUE(other.fileOperations().empty());
}

} // namespace
} // namespace kestrova
