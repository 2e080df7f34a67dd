/*
 * Checks the counters a NAS purge is measured by. A NAS's generation is the global sign-out count
 * plus that NAS's own forget count, and unchangedSinceNow captures these so a later forget or
 * sign-out can be detected per NAS.
 */
#include "core/connection/nas_purge_generations.h"
#include "platform/state/container.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(NasPurgeGenerationsTest, GenerationIsGlobalPlusOwnCount)
{
    NasPurgeGenerations generations;
    const QString a = QStringLiteral("nas-a");
    EXPECT_EQ(generations.of(a), 0);
    // signOut returns the count from before the call (0 here) and raises every NAS's generation,
    // even for ids never seen.
    EXPECT_EQ(generations.signOut(), 0);
    EXPECT_EQ(generations.of(a), 1);
    EXPECT_EQ(generations.of(QStringLiteral("never-seen")), 1);
    // forget returns the NAS's own count after the call: 1, then 2. The generation of "nas-a" is
    // then 1 global + 2 own = 3.
    EXPECT_EQ(generations.forget(a), 1);
    EXPECT_EQ(generations.forget(a), 2);
    EXPECT_EQ(generations.of(a), 3);
    EXPECT_EQ(generations.signOut(), 1);
    EXPECT_EQ(generations.of(a), 4);
}

TEST(NasPurgeGenerationsTest, OneSnapshotServesManyNases)
{
    NasPurgeGenerations generations;
    const QString a = QStringLiteral("nas-a"), b = QStringLiteral("nas-b"), c = QStringLiteral("nas-c");
    generations.forget(b);
    // Taken after b was forgotten, so that earlier forget does not count against the snapshot.
    const auto unchanged = generations.unchangedSinceNow();
    EXPECT_TRUE(unchanged(a) && unchanged(b) && unchanged(c));

    generations.forget(a);
    EXPECT_FALSE(unchanged(a));
    EXPECT_TRUE(unchanged(b) && unchanged(c));

    const auto later = generations.unchangedSinceNow();
    EXPECT_TRUE(later(a));
    generations.signOut();
    // A sign-out fails the snapshot for every id, including one the counters never held.
    EXPECT_FALSE(later(a) || later(b) || later(c) || later(QStringLiteral("not-in-map")));
}

TEST(NasPurgeGenerationsTest, OneInstancePerContainerAndTestsOutliveIt)
{
    NasPurgeGenerations::UnchangedTest unchanged;
    {
        Container container;
        auto &generations = container.read(nasPurgeGenerationsProvider);
        EXPECT_EQ(&generations, &container.read(nasPurgeGenerationsProvider));
        unchanged = generations.unchangedSinceNow();
        generations.forget(QStringLiteral("nas-a"));
    }
    // The test stays callable after the container and its instance are gone, and still sees the
    // forget made before that.
    EXPECT_FALSE(unchanged(QStringLiteral("nas-a")));
    EXPECT_TRUE(unchanged(QStringLiteral("nas-b")));
}

} // namespace
} // namespace kestrova
