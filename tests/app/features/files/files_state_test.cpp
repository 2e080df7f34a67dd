/*
 * Tests that FilesState shows only the current folder's children, with folders ahead of files.
 * They are ordered by the chosen sort field and direction, and hidden entries stay out unless
 * showHidden is set. The tests also check that breadcrumb and pathOf walk parent ids up through
 * the loaded entries. The fixture builds one drive rooted at "r", and each test changes the sort
 * or folder fields before it reads these views.
 */
#include "features/files/files_state.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Builds a FileEntry with only the fields these tests read. The folder flag picks the entry type,
// and size defaults to zero.
FileEntry entry(const QString &id, const QString &name, const QString &parent, bool folder = false, qint64 size = 0)
{
    FileEntry made;
    made.id = id;
    made.name = name;
    made.parentId = parent;
    made.type = folder ? EntryType::folder : EntryType::file;
    made.sizeBytes = size;
    return made;
}

QStringList namesOf(const QList<FileEntry> &entries)
{
    QStringList names;
    for (const FileEntry &e : entries)
        names << e.name;
    return names;
}

class FilesStateTest : public ::testing::Test {
protected:
    FilesStateTest()
    {
        state = FilesState::freshDrive(QStringLiteral("d1"), QStringLiteral("Main"));
        state.driveRootId = QStringLiteral("r");
        state.currentFolderId = QStringLiteral("r");
        // Root "r" holds two folders, three files and ".cache", which the default visible list
        // leaves out. "x" sits under d1, so it must never appear among root's children.
        state.entries = {
            entry("f1", "b.txt", "r", false, 10), entry("d1", "Zeta", "r", true, 5), entry("f2", "A.txt", "r", false, 30),
            entry("f3", "c.txt", "r", false, 10), entry("d2", "alpha", "r", true, 50), entry("h", ".cache", "r", true),
            entry("x", "elsewhere", "d1"),
        };
    }
    FilesState state;
};

TEST_F(FilesStateTest, VisibleEntriesAreTheFolderChildrenFoldersFirstSortedAndFiltered)
{
    struct Case {
        FileSortField field;
        bool ascending;
        QStringList expected;
    };
    // Example for size descending: among folders, alpha (50) comes before Zeta (5). Among files,
    // A.txt (30) leads, and the 10-byte tie between b.txt and c.txt falls to reversed name order,
    // giving c then b. Name order ignores case, so "alpha" sorts before "Zeta".
    const Case cases[] = {
        {FileSortField::name, true, {"alpha", "Zeta", "A.txt", "b.txt", "c.txt"}},
        {FileSortField::name, false, {"Zeta", "alpha", "c.txt", "b.txt", "A.txt"}},
        // Equal sizes: the lower-cased names decide, and descending negates that too.
        {FileSortField::size, false, {"alpha", "Zeta", "A.txt", "c.txt", "b.txt"}},
        {FileSortField::size, true, {"Zeta", "alpha", "b.txt", "c.txt", "A.txt"}},
    };
    for (const Case &c : cases) {
        state.sortField = c.field;
        state.sortAscending = c.ascending;
        // The streamed field and direction name the case that failed.
        EXPECT_EQ(namesOf(state.visibleEntries()), c.expected) << int(c.field) << c.ascending;
    }
    state.showHidden = true;
    EXPECT_TRUE(namesOf(state.visibleEntries()).contains(QStringLiteral(".cache")));
}

TEST_F(FilesStateTest, TypeSortsByMimeTypeAMissingTypeFirst)
{
    // Only "b" and "c" get a mime type. The untyped "a" comes first, then image/png ("c") before
    // text/plain ("b").
    state.entries = {entry("1", "b", "r"), entry("2", "a", "r"), entry("3", "c", "r")};
    state.entries[0].mimeType = QStringLiteral("text/plain");
    state.entries[2].mimeType = QStringLiteral("image/png");
    state.sortField = FileSortField::type;
    EXPECT_EQ(namesOf(state.visibleEntries()), (QStringList{"a", "c", "b"}));
}

TEST_F(FilesStateTest, BreadcrumbAndPathWalkUpThroughLoadedFolders)
{
    state.entries << entry("p", "Photos", "r", true) << entry("y", "2024", "p", true) << entry("img", "one.jpg", "y");
    // Gives the "2024" folder (second to last) an "e2ee" storage kind; its expected crumb is built
    // like the others.
    state.entries[state.entries.size() - 2].storageKind = QStringLiteral("e2ee");
    state.currentFolderId = QStringLiteral("y");
    // The root crumb takes the drive name "Main" passed to freshDrive. Only the last crumb, the
    // current folder, carries true.
    EXPECT_EQ(state.breadcrumb(), (QList<Crumb>{{"r", false, "Main"}, {"p", false, "Photos"}, {"y", true, "2024"}}));
    EXPECT_EQ(state.pathOf(QStringLiteral("img")), QStringLiteral("/Photos/2024/one.jpg"));
    EXPECT_EQ(state.pathOf(QStringLiteral("unknown")), QString());

    // Opened directly: its ancestors are not loaded.
    state.entries = {entry("child", "doc.txt", "deep")};
    state.currentFolderId = QStringLiteral("deep");
    state.driveName.clear();
    // The drive name is cleared and no ancestor is loaded, so the breadcrumb falls back to one
    // root crumb named "Home". pathOf yields just the file name under a leading slash.
    EXPECT_EQ(state.breadcrumb(), (QList<Crumb>{{"r", false, "Home"}}));
    EXPECT_EQ(state.pathOf(QStringLiteral("child")), QStringLiteral("/doc.txt"));
}

} // namespace
} // namespace kestrova
