/*
 * Checks the pure text helpers behind the backup screens: a backup row's status line and look, the
 * album picker subtitle, the notice naming who else can see a destination folder, and the space
 * summary. No QML scene is loaded. Each test calls a helper with literal inputs and compares the
 * exact string or enum value, so any change to the wording or the size formatting must be mirrored
 * here.
 */
#include "core/theme/components/backup_row_texts.h"
#include "core/theme/components/space_summary.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace kestrova {
namespace {

// Builds a Timestamp at local noon of the given day, which keeps the instant well away from either
// midnight, so a date shown in local time lands on the day asked for.
Timestamp localDay(int year, int month, int day)
{
    const QDateTime noon(QDate(year, month, day), QTime(12, 0));
    // QDateTime gives milliseconds since the epoch; multiplying by 1000 gives the microseconds
    // that fromMicrosSinceEpoch takes.
    return Timestamp::fromMicrosSinceEpoch(noon.toMSecsSinceEpoch() * 1000, false);
}

TEST(BackupTextsTest, StatusLineJoinsTheStateAndTheLastBackup)
{
    // The state's label and the last backup date are joined by a middle dot; with no timestamp,
    // the second half says nothing has been backed up yet.
    EXPECT_EQ(backupStatusLine(BackupRowState::waitingForWifi, localDay(2026, 10, 24)),
              QStringLiteral("Waiting for Wi-Fi · Last backup 2026-10-24"));
    EXPECT_EQ(backupStatusLine(BackupRowState::idle, std::nullopt), QStringLiteral("Up to date · Not backed up yet"));
    EXPECT_EQ(backupRowLook(BackupRowState::waitingForWifi).tone, BackupRowTone::muted);
    EXPECT_EQ(backupRowLook(BackupRowState::idle).tone, BackupRowTone::success);
    // backupRowLook gives each state both a tone and a text; this line checks a text and the
    // others check tones.
    EXPECT_EQ(backupRowLook(BackupRowState::destinationMissing).text, QStringLiteral("Folder was removed on the NAS"));
    EXPECT_EQ(backupRowLook(BackupRowState::pausedForSpace).tone, BackupRowTone::error);
    EXPECT_EQ(backupRowStateNamed(QStringLiteral("needsForeground")), BackupRowState::needsForeground);
    // A name that matches no state yields nullopt rather than falling back to a default state.
    EXPECT_EQ(backupRowStateNamed(QStringLiteral("sleeping")), std::nullopt);
}

TEST(BackupTextsTest, AlbumSubtitleTakesTheFirstRuleThatApplies)
{
    // Items and bytes may be unknown (nullopt); unknown counts the items whose size could not be
    // read and adds a trailing clause when it is non-zero.
    struct Case {
        std::optional<qint64> items;
        std::optional<qint64> bytes;
        qint64 unknown;
        bool measuring;
        bool failed;
        const char *text;
    };
    // The rows show which rule wins: failed with measuring set beats a known size, a known size is
    // shown even while measuring, measuring with no byte count shows the measuring text, and
    // nothing known gives an empty string. 2'400'000'000 bytes / 1024³ ≈ 2.24, printed as 2.2 GB,
    // so sizes use binary units.
    for (const Case &c : std::vector<Case>{
             {1240, 2'400'000'000, 3, false, false, "1240 items · 2.2 GB · 3 of unknown size"},
             {1, 2048, 0, false, false, "1 items · 2.0 KB"},
             {12, 2048, 0, true, false, "12 items · 2.0 KB"},
             {12, 2048, 0, true, true, "Could not measure this album"},
             {12, std::nullopt, 0, true, false, "Measuring…"},
             {std::nullopt, std::nullopt, 0, false, false, ""},
         }) {
        EXPECT_EQ(albumPickerSubtitle(c.items, c.bytes, c.unknown, c.measuring, c.failed), QString::fromUtf8(c.text));
    }
}

TEST(BackupTextsTest, DestinationNoticeNamesTheOthers)
{
    // With nobody else listed, the notice names only the user and the Admin.
    EXPECT_EQ(destinationNoticeText({}), QStringLiteral("Only you and the Admin can see it"));
    EXPECT_EQ(destinationNoticeText({QStringLiteral("A")}), QStringLiteral("A will also be able to see these files"));
    EXPECT_EQ(destinationNoticeText({QStringLiteral("A"), QStringLiteral("B")}),
              QStringLiteral("A and B will also be able to see these files"));
    // Three or more names are separated by commas, except the last two, which are joined by "and".
    EXPECT_EQ(destinationNoticeText({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
              QStringLiteral("A, B and C will also be able to see these files"));
}

TEST(BackupTextsTest, SpaceSummarySaysWhetherTheSelectionFits)
{
    // One GB here is 2^30 bytes, the same binary unit the sentences print.
    const qint64 gb = 1024LL * 1024 * 1024;
    // Need equal to free space still fits; one byte more is a shortfall.
    EXPECT_EQ(spaceSummaryState(gb, gb), SpaceSummaryState::fits);
    EXPECT_EQ(spaceSummaryState(gb + 1, gb), SpaceSummaryState::shortfall);
    EXPECT_EQ(spaceSummarySentence(gb, gb, QStringLiteral("Drive D"), 0),
              QStringLiteral("Uses about 1.0 GB of 1.0 GB free on Drive D; 0 B left"));
    // 3 GB needed against 2 GB free gives 1.0 GB short; a single unknown item takes the singular
    // "item … is".
    EXPECT_EQ(spaceSummarySentence(3 * gb, 2 * gb, QStringLiteral("Drive D"), 1),
              QStringLiteral("Needs 3.0 GB but Drive D has 2.0 GB free — 1.0 GB short. 1 item of unknown size is "
                             "not counted"));
    // A place name containing %1 comes out unchanged, so the name is not run through a second
    // argument substitution; 5 − 1 leaves 4.0 GB, and two unknown items take the plural.
    EXPECT_EQ(spaceSummarySentence(gb, 5 * gb, QStringLiteral("Drive %1"), 2),
              QStringLiteral("Uses about 1.0 GB of 5.0 GB free on Drive %1; 4.0 GB left. 2 items of unknown size are "
                             "not counted"));
}

} // namespace
} // namespace kestrova
