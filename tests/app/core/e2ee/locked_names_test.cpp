/*
 * Checks hideIfLocked, which takes a session state and a listing. While the session is locked, it
 * swaps the names of entries whose storageKind is "e2ee" for a placeholder that depends on the
 * entry's type. In every other case it hands back the very same shared list. It also checks that a
 * fresh Container reports a locked session.
 */
#include "core/e2ee/e2ee_session_state.h"
#include "core/e2ee/locked_names.h"
#include "platform/state/container.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Builds an entry with a fixed size and e2ee metadata, so comparisons of whole entries can only
// differ in the name. storageKind defaults to empty, and such entries are left as they are even
// while locked.
FileEntry entryOf(const char *id, const char *name, EntryType type, const char *storageKind = "")
{
    FileEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.name = QString::fromLatin1(name);
    entry.type = type;
    entry.sizeBytes = 1234;
    entry.storageKind = QString::fromLatin1(storageKind);
    entry.e2eeMeta = "meta";
    return entry;
}

const E2eeSessionState locked{false};
const E2eeSessionState unlocked{true};

TEST(LockedNames, TheSessionStartsLocked)
{
    Container container;
    EXPECT_EQ(container.read(e2eeSessionProvider).value(), locked);
}

TEST(LockedNames, ListsWithoutEncryptedItemsOrWhileUnlockedComeBackAsTheSameList)
{
    const QList<FileEntry> plain{entryOf("a", "a.txt", EntryType::file), entryOf("b", "B", EntryType::folder)};
    // isSharedWith compares Qt's implicitly shared data, so these checks prove that no copy was
    // made, not merely that the contents are equal.
    EXPECT_TRUE(hideIfLocked(locked, plain).isSharedWith(plain));

    const QList<FileEntry> mixed{entryOf("c", "sealed-c", EntryType::file, "e2ee"), plain.front()};
    EXPECT_TRUE(hideIfLocked(unlocked, mixed).isSharedWith(mixed));
    EXPECT_TRUE(hideIfLocked(unlocked, plain).isSharedWith(plain));
}

TEST(LockedNames, LockedEncryptedItemsShowThePlaceholderOfTheirTypeAndKeepEverythingElse)
{
    const QList<FileEntry> listing{entryOf("f1", "sealed-folder", EntryType::folder, "e2ee"),
                                   entryOf("p1", "holiday.jpg", EntryType::file),
                                   entryOf("f2", "sealed-file", EntryType::file, "e2ee")};
    const QList<FileEntry> shown = hideIfLocked(locked, listing);

    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].name, QStringLiteral("Encrypted folder"));
    EXPECT_EQ(shown[1], listing[1]);
    EXPECT_EQ(shown[2].name, QStringLiteral("Encrypted file"));
    for (const int i : {0, 2}) {
        // Putting the original name back must give the original entry, so id, type, size,
        // storageKind and metadata all survive hiding.
        EXPECT_EQ(shown[i].copyWith({.name = listing[i].name}), listing[i]) << "only the name changes";
    }
    EXPECT_EQ(listing[0].name, QStringLiteral("sealed-folder")) << "the given list is left alone";
}

} // namespace
} // namespace kestrova
