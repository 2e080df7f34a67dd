/*
 * Checks the phone-backup row controls (backup, album picker, review, destination notice, space
 * summary and mock value) in one column scene whose `note` function appends to a `log` array.
 * Several rows reuse the same child object names, so the helpers look a child up by name within a
 * named row. Tests compare the displayed text, theme colours and visibility, and check which taps
 * reach the log.
 */
#include "qml_snippet.h"

#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// None of the handlers write the emitted choice or decision back into the row, so each row keeps
// its initial `selected` and `decision`.
const char *rowsScene = R"QML(
Column {
    property var log: []
    function note(entry) { log = log.concat([entry]) }
    width: 480
    BackupRow {
        objectName: "waiting"
        width: parent.width
        name: "Camera"
        detail: "Phone backups/Camera"
        backupState: "waitingForWifi"
        lastBackup: new Date(2026, 9, 24, 12, 0)
        onTapped: parent.note("open")
    }
    BackupRow { objectName: "idle"; width: parent.width; name: "Screenshots"; detail: "Phone backups/Shots" }
    AlbumPickerRow {
        objectName: "album"
        width: parent.width
        name: "Camera"
        selected: true
        itemCount: 1240
        totalBytes: 2400000000
        unknownSizeCount: 3
        onChanged: chosen => parent.note("chosen " + chosen)
        onRetry: parent.note("retry")
    }
    AlbumPickerRow { objectName: "failed"; width: parent.width; name: "Old"; measureFailed: true }
    ReviewFileRow {
        objectName: "review"
        width: parent.width
        name: "IMG_0042.jpg"
        sizeBytes: 3481600
        decision: "leaveOut"
        onDecided: decision => parent.note(decision)
    }
    DestinationNotice { objectName: "private"; width: parent.width }
    DestinationNotice { objectName: "shared"; width: parent.width; others: ["A", "B", "C"] }
    SpaceSummary { objectName: "short"; width: parent.width; neededBytes: 3; freeBytes: 2; destinationLabel: "Drive D" }
    MockValue { objectName: "mock"; value: "1 < 2 & more" }
})QML";

class PhoneBackupRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.loadText(scene(rowsScene), {600, 900})) << screen.errors().toStdString();
    }
    QQuickItem *in(const char *parent, const char *name)
    {
        // Returns the first item with that name lying inside the named row, or null if there is
        // none.
        for (QQuickItem *item : screen.findAll(QString::fromLatin1(name))) {
            if (screen.find(QString::fromLatin1(parent))->isAncestorOf(item))
                return item;
        }
        return nullptr;
    }
    QString textIn(const char *parent, const char *name)
    {
        // A row text is an item holding the plain text and the marked one.
        QQuickItem *item = in(parent, name);
        // The first visible child wins, and its `value` is read in preference to its `text`
        // whenever it defines `value`.
        for (QQuickItem *child : item->childItems()) {
            if (child->isVisible())
                return child->property(child->property("value").isValid() ? "value" : "text").toString();
        }
        return item->property("text").toString();
    }
    QStringList log() { return screen.root()->property("log").toStringList(); }

    QmlScreen screen;
};

TEST_F(PhoneBackupRowsTest, BackupRowsShowTheirStateInItsTone)
{
    const AppTheme &light = AppTheme::light();
    EXPECT_EQ(textIn("waiting", "backup-row-status"), QStringLiteral("Waiting for Wi-Fi · Last backup 2026-10-24"));
    // The "waitingForWifi" state shows a wifi_off icon in onSurfaceVariant. A row with no state
    // reads "Up to date" in the success colour, is at least 44 high, and emits `tapped` on a
    // click.
    EXPECT_EQ(in("waiting", "backup-row-icon")->property("text").toString(), QStringLiteral("wifi_off"));
    EXPECT_EQ(in("waiting", "backup-row-icon")->property("color").value<QColor>(), light.colors.onSurfaceVariant);
    EXPECT_EQ(textIn("idle", "backup-row-status"), QStringLiteral("Up to date · Not backed up yet"));
    EXPECT_EQ(in("idle", "backup-row-icon")->property("color").value<QColor>(), light.status->success);
    EXPECT_GE(screen.find("idle")->height(), 44);
    screen.click(screen.find("waiting"));
    EXPECT_EQ(log(), QStringList{QStringLiteral("open")});
}

TEST_F(PhoneBackupRowsTest, AlbumRowsAskForTheOppositeChoiceAndOfferARetryOnlyWhenTheyCan)
{
    // 2 400 000 000 bytes are shown as "2.2 GB" because the division is by 1024³ (≈ 2.24).
    EXPECT_EQ(in("album", "album-picker-subtitle")->property("text").toString(),
              QStringLiteral("1240 items · 2.2 GB · 3 of unknown size"));
    // The checkbox and a tap on the row both ask for the opposite of `selected`. Since `selected`
    // stays true, both calls log "chosen false".
    screen.click(in("album", "album-picker-checkbox"));
    screen.click(screen.find("album"), QPointF(300, 20));
    EXPECT_EQ(log(), (QStringList{QStringLiteral("chosen false"), QStringLiteral("chosen false")}));

    EXPECT_EQ(in("failed", "album-picker-subtitle")->property("text").toString(),
              QStringLiteral("Could not measure this album"));
    // A failed measurement shows the retry button only once `canRetry` is also set.
    EXPECT_FALSE(in("failed", "album-measure-retry")->isVisible());
    screen.find("failed")->setProperty("canRetry", true);
    screen.find("album")->setProperty("measureFailed", true);
    screen.find("album")->setProperty("canRetry", true);
    screen.settle();
    EXPECT_TRUE(in("failed", "album-measure-retry")->isVisible());
    screen.click(in("album", "album-measure-retry"));
    EXPECT_EQ(log().last(), QStringLiteral("retry"));
}

TEST_F(PhoneBackupRowsTest, ReviewRowsDrawTheCurrentDecisionAsPrimaryEvenWhenDisabled)
{
    // 3 481 600 bytes ÷ 1 048 576 ≈ 3.32, shown as "3.3 MB".
    EXPECT_EQ(textIn("review", "review-size"), QStringLiteral("3.3 MB"));
    // The current decision is drawn only in its primary form, and the other decision offers a
    // secondary button that emits its own name.
    EXPECT_TRUE(screen.find("review-leaveOut-primary")->isVisible());
    EXPECT_FALSE(screen.find("review-leaveOut-secondary")->isVisible());
    EXPECT_TRUE(screen.find("review-backUpAgain-secondary")->isVisible());
    screen.click(screen.find("review-backUpAgain-secondary"));
    EXPECT_EQ(log(), QStringList{QStringLiteral("backUpAgain")});

    // When disabled, the current decision still shows as primary but is not enabled, and a click
    // on the other button logs nothing.
    screen.find("review")->setProperty("enabled", false);
    screen.settle();
    EXPECT_TRUE(screen.find("review-leaveOut-primary")->isVisible());
    EXPECT_FALSE(screen.find("review-leaveOut-primary")->isEnabled());
    EXPECT_FALSE(screen.find("review-backUpAgain-secondary")->isEnabled());
    screen.click(screen.find("review-backUpAgain-secondary"));
    EXPECT_EQ(log().size(), 1);

    // An "undecided" row shows neither decision as primary.
    screen.find("review")->setProperty("decision", QStringLiteral("undecided"));
    screen.settle();
    EXPECT_FALSE(screen.find("review-leaveOut-primary")->isVisible());
    EXPECT_FALSE(screen.find("review-backUpAgain-primary")->isVisible());
}

TEST_F(PhoneBackupRowsTest, NoticesSummariesAndMockMarks)
{
    const AppTheme &light = AppTheme::light();
    // With no other viewers the notice has a transparent fill. Three names are joined as "A, B and
    // C" on the warningContainer colour.
    EXPECT_EQ(in("private", "destination-notice-text")->property("text").toString(),
              QStringLiteral("Only you and the Admin can see it"));
    EXPECT_EQ(screen.find("private")->property("color").value<QColor>().alpha(), 0);
    EXPECT_EQ(in("shared", "destination-notice-text")->property("text").toString(),
              QStringLiteral("A, B and C will also be able to see these files"));
    EXPECT_EQ(screen.find("shared")->property("color").value<QColor>(), light.status->warningContainer);

    // Needing 3 bytes with 2 free turns the text to the error colour, shows the warning icon, and
    // starts the text with the needed size.
    EXPECT_EQ(in("short", "space-summary-text")->property("color").value<QColor>(), light.colors.error);
    EXPECT_EQ(in("short", "space-summary-icon")->property("text").toString(), QStringLiteral("warning"));
    EXPECT_TRUE(in("short", "space-summary-text")->property("text").toString().startsWith(QStringLiteral("Needs 3 B")));

    // The value is shown as given, markup and all, before the mark.
    const QString marked = screen.find("mock")->property("text").toString();
    // The value's markup characters come out escaped, followed by a bold star in the theme's
    // tertiary colour.
    EXPECT_TRUE(marked.startsWith(QStringLiteral("1 &lt; 2 &amp; more<b><font color=")));
    EXPECT_TRUE(marked.endsWith(QStringLiteral("\">*</font></b>")));
    EXPECT_TRUE(marked.contains(light.colors.tertiary.name()));
}

} // namespace
} // namespace kestrova
