/*
 * Tests how the secure theme store turns stored text into a ThemeMode and back. It uses an
 * in-memory secure storage whose values the test edits directly and can make fail. Reading gives
 * system for an absent key, for any text other than exactly "dark" or "light", and for a read
 * failure. Writing stores the lowercase name and swallows a write failure.
 */
#include "core/theme/secure_theme_mode_store.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::MemorySecureStorage;
using testing::runTask;

TEST(SecureThemeModeStoreTest, ReadsTheStoredNameAndFallsBackToSystem)
{
    MemorySecureStorage storage;
    SecureThemeModeStore store(storage);
    EXPECT_EQ(runTask(store.read()), ThemeMode::system); // absent

    // Matching is case-sensitive, so "Dark" falls back to system, as does an empty stored string.
    for (const auto &[text, mode] : std::vector<std::pair<QString, ThemeMode>>{
             {QStringLiteral("dark"), ThemeMode::dark},
             {QStringLiteral("light"), ThemeMode::light},
             {QStringLiteral("Dark"), ThemeMode::system},
             {QString(), ThemeMode::system}}) {
        storage.values()[QStringLiteral("theme_mode")] = text;
        EXPECT_EQ(runTask(store.read()), mode) << text.toStdString();
    }

    storage.values()[QStringLiteral("theme_mode")] = QStringLiteral("dark");
    // The stored value is a valid "dark", so system here can only come from the read failure.
    storage.failWith(SecureStorageError::unavailable, MemorySecureStorage::Operation::read);
    EXPECT_EQ(runTask(store.read()), ThemeMode::system);
}

TEST(SecureThemeModeStoreTest, WritesTheNameAndSwallowsFailures)
{
    MemorySecureStorage storage;
    SecureThemeModeStore store(storage);
    runTask(store.write(ThemeMode::light));
    EXPECT_EQ(storage.values().value(QStringLiteral("theme_mode")), QStringLiteral("light"));

    // A cancelled write must neither throw nor touch storage, so the earlier "light" stays.
    storage.failWith(SecureStorageError::userCancelled, MemorySecureStorage::Operation::write);
    EXPECT_NO_THROW(runTask(store.write(ThemeMode::dark)));
    EXPECT_EQ(storage.values().value(QStringLiteral("theme_mode")), QStringLiteral("light"));
}

} // namespace
} // namespace kestrova
