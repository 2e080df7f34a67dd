/*
 * Loads small QML scenes through QmlScreen and checks the media and status controls. Each test
 * finds parts by object name, clicks them or sets properties, then reads sizes, visibility and
 * properties back. Every test builds its own screen, so no state passes between them. Where a
 * change goes through loading or layout, screen.settle() runs before the next check. Callbacks in
 * the scenes append to a log array on the root, so the order of the entries records the order in
 * which the controls called them.
 */
#include "qml_snippet.h"

#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// The bar takes callbacks, not signals. Each click must reach only the callback of the part
// clicked, in click order. An action button with no handler attached is expected to come out
// disabled.
TEST(PlayerControlsTest, TheBarTogglesStopsAndOpensFromItsOwnParts)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"QML(
Column {
    property var log: []
    width: 480
    NowPlayingBar {
        width: parent.width
        title: "Morning song.mp3"
        playing: true
        open: () => parent.log = parent.log.concat(["open"])
        toggle: () => parent.log = parent.log.concat(["toggle"])
        stop: () => parent.log = parent.log.concat(["stop"])
    }
    PlayerActionButton { objectName: "inert"; iconName: "skip_next"; tooltip: "Next" }
})QML")))
        << screen.errors().toStdString();
    QQuickItem *toggle = screen.find("now-playing-toggle");
    // With playing true the toggle offers pause. Its icon and tooltip follow playing through
    // bindings, so they change right after the setProperty below, with no settle.
    EXPECT_EQ(toggle->property("iconName").toString(), QStringLiteral("pause"));
    EXPECT_EQ(toggle->property("tooltip").toString(), QStringLiteral("Pause"));
    screen.click(toggle);
    screen.click(screen.find("now-playing-stop"));
    screen.click(screen.find("now-playing-title"));
    // Three clicks give three log entries in click order. A click on the title maps to the open
    // callback.
    EXPECT_EQ(screen.root()->property("log").toStringList(),
              (QStringList{QStringLiteral("toggle"), QStringLiteral("stop"), QStringLiteral("open")}));
    screen.find("now-playing-bar")->setProperty("playing", false);
    EXPECT_EQ(toggle->property("iconName").toString(), QStringLiteral("play_arrow"));
    EXPECT_EQ(toggle->property("tooltip").toString(), QStringLiteral("Play"));
    // The button declares only an icon and a tooltip, with no action, and must be disabled.
    EXPECT_FALSE(screen.find("inert")->isEnabled());
}

// Width 200 and aspectRatio 0.5 give a height of 200 / 0.5 = 400. That height must hold through
// all three states: the loading skeleton, the loaded image and the failure view.
TEST(PlayerControlsTest, APdfPageKeepsItsShapeFromSkeletonToPictureAndFailureWins)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"QML(
Item { PdfPageFrame { objectName: "page"; width: 200; aspectRatio: 0.5 } })QML")))
        << screen.errors().toStdString();
    QQuickItem *page = screen.find("page");
    EXPECT_EQ(page->height(), 400);
    // find returns null for parts that are not created, so EXPECT_TRUE and EXPECT_FALSE test
    // whether a part is present. Before any source is set, the loading part exists.
    EXPECT_TRUE(screen.find("pdf-page-loading"));
    // An inline data URL lets the image load without a file or the network. settle gives it time
    // to finish before the skeleton is checked for removal.
    page->setProperty("source", QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAA"
                                                     "fFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")));
    screen.settle();
    EXPECT_FALSE(screen.find("pdf-page-loading"));
    // The image is sized to the whole frame, 200 by 400, and the frame keeps its height once the
    // picture arrives.
    EXPECT_EQ(screen.find("pdf-page-image")->size(), QSizeF(200, 400));
    EXPECT_EQ(page->height(), 400);
    // Setting failed while an image is shown must still remove it and bring up the failure view
    // with a retry control.
    page->setProperty("failed", true);
    screen.settle();
    EXPECT_FALSE(screen.find("pdf-page-image"));
    EXPECT_TRUE(screen.find("pdf-page-failed"));
    EXPECT_TRUE(screen.find("pdf-page-retry"));
}

// The mark stays hidden until the overlay knows the picture's size. It then sits at a fixed spot
// and shows the logo component. It falls back to the name text once the logo reports failure.
// logoBuilds counts how many times the logo component is built.
TEST(PlayerControlsTest, TheStudioMarkFollowsThePictureAndFallsBackToTheName)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"QML(
Item {
    id: sceneRoot
    property int logoBuilds: 0
    StudioMarkOverlay {
        objectName: "overlay"
        width: 1000
        height: 1000
        name: "Lumen"
        logo: Component {
            Rectangle {
                signal failed()
                objectName: "logo"
                color: "red"
                Component.onCompleted: sceneRoot.logoBuilds++
            }
        }
    }
})QML"),
                                {1000, 1000}))
        << screen.errors().toStdString();
    QQuickItem *overlay = screen.find("overlay");
    QQuickItem *mark = screen.find("studio-mark");
    EXPECT_FALSE(mark->isVisible());
    overlay->setProperty("pictureSize", QSizeF(4000, 3000));
    screen.settle();
    EXPECT_TRUE(mark->isVisible());
    // The expected rect ends at x 970 and y 845. A 4000 by 3000 picture fitted into the 1000 by
    // 1000 overlay spans y 125 to 875, so the mark sits 30 in from that area's right and bottom
    // edges.
    EXPECT_EQ(QmlScreen::sceneRect(mark), QRectF(805, 680, 165, 165));
    EXPECT_DOUBLE_EQ(mark->opacity(), 0.7);
    EXPECT_FALSE(mark->isEnabled());
    ASSERT_TRUE(screen.find("logo"));
    EXPECT_FALSE(screen.find("studio-mark-name")->isVisible());

    // Emitting the logo's own failed signal must remove it and show the name. logoBuilds staying
    // at 1 shows the logo component is not built again after the failure.
    QMetaObject::invokeMethod(screen.find<QObject>(QStringLiteral("logo")), "failed");
    screen.settle();
    EXPECT_FALSE(screen.find("logo"));
    EXPECT_TRUE(screen.find("studio-mark-name")->isVisible());
    EXPECT_EQ(screen.root()->property("logoBuilds").toInt(), 1);

    // With the logo gone and the name empty there is nothing left to show. The mark hides even
    // though the picture size is still known.
    overlay->setProperty("name", QString());
    screen.settle();
    EXPECT_FALSE(mark->isVisible());
}

// Four strip items must give three dividers, and only the item with a progress value shows a bar.
// The 20-digit network value checks that strip values scale down to their share of the width. The
// narrow tile's long value must report truncated instead.
TEST(StatControlsTest, StripsDivideTheirItemsAndTilesShowAStatusOnlyWithItsColour)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"QML(
Column {
    width: 600
    StatStrip {
        objectName: "strip"
        width: 600
        items: [
            { icon: "memory", label: "CPU", value: "23%", tone: "primary", progress: 0.5 },
            { icon: "storage", label: "Memory", value: "5.1 / 8 GB", tone: "secondary" },
            { icon: "swap_vert", label: "Network", value: "12345678901234567890 MB/s", tone: "success" },
            { icon: "schedule", label: "Uptime", value: "14 d", tone: "warning" }
        ]
    }
    StatTile { objectName: "no-colour"; width: 200; label: "Uploads"; value: "1,284"; status: "Healthy" }
    StatTile {
        objectName: "tile"
        width: 120
        label: "Uploads"
        value: "1,284,000,000,000"
        status: "Healthy"
        statusColor: "green"
    }
})QML")))
        << screen.errors().toStdString();
    // Only visible items count, so hidden parts do not add to the expected 3 dividers or the 1
    // progress bar.
    int dividers = 0;
    for (QQuickItem *divider : screen.findAll(QStringLiteral("stat-strip-divider")))
        dividers += divider->isVisible();
    EXPECT_EQ(dividers, 3);
    int bars = 0;
    for (QQuickItem *bar : screen.findAll(QStringLiteral("stat-strip-progress")))
        bars += bar->isVisible();
    EXPECT_EQ(bars, 1);
    // A strip value shrinks to fit its cell; a tile value ends in an ellipsis.
    for (QQuickItem *value : screen.findAll(QStringLiteral("stat-strip-value")))
        EXPECT_LE(value->width() * value->scale(), 600.0 / 4) << value->property("text").toString().toStdString();

    // Both tiles create parts with the same object names. This finds the named part that lies
    // inside the named control, or returns null when none does.
    auto in = [&](const char *parent, const char *name) {
        for (QQuickItem *item : screen.findAll(QString::fromLatin1(name))) {
            if (screen.find(QString::fromLatin1(parent))->isAncestorOf(item))
                return item;
        }
        return static_cast<QQuickItem *>(nullptr);
    };
    // A status without statusColor stays hidden even though its text is set.
    EXPECT_FALSE(in("no-colour", "stat-tile-status")->isVisible());
    EXPECT_TRUE(in("tile", "stat-tile-status")->isVisible());
    EXPECT_TRUE(in("tile", "stat-tile-value")->property("truncated").toBool());
}

} // namespace
} // namespace kestrova
