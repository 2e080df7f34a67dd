/*
 * Checks tile components used for browsing media: whether a tile's favourite appears as a static
 * mark or as a focusable button, how far the caption keeps from the right edge, and a collection
 * tile's count badge and hover look. It also checks the layout of the section bar, the collection
 * row and the date header. A fixture holds one QmlScreen plus helpers that find a named child
 * inside a named tile. This is needed because every tile reuses the same inner object names.
 */
#include "qml_snippet.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// The plain tile sets no favourite. The mark tile sets favourite without any toggle, so it gets
// only a mark. The heart tile binds favourite to the parity of toggles and provides
// toggleFavourite, which makes it a button. The glyph collection tile's count of 150 is above 99,
// and the picture tile's count is 0.
const char *tilesScene = R"QML(
Row {
    property int toggles: 0
    property var log: []
    spacing: 8
    MediaTile { objectName: "plain"; title: "IMG_0001" }
    MediaTile { objectName: "mark"; title: "IMG_0002"; favourite: false }
    MediaTile {
        objectName: "heart"
        title: "IMG_0003"
        favourite: parent.toggles % 2 === 1
        toggleFavourite: () => parent.toggles++
        onTapped: parent.log = parent.log.concat(["tap"])
    }
    CollectionTile { objectName: "glyph"; coverIcon: "favorite"; title: "Favourites"; count: 150 }
    CollectionTile {
        objectName: "picture"
        cover: Component { Rectangle { color: "teal" } }
        title: "Holiday"
        count: 0
    }
})QML";

class MediaControlsTest : public ::testing::Test {
protected:
    // Returns the first item with the given name below the named parent, or nullptr if there is
    // none. It searches again on every call, so it picks up items that were recreated after a
    // change.
    QQuickItem *in(const char *parent, const char *name)
    {
        for (QQuickItem *item : screen.findAll(QString::fromLatin1(name))) {
            if (screen.find(QString::fromLatin1(parent))->isAncestorOf(item))
                return item;
        }
        return nullptr;
    }
    // Measures the distance from the tile's right edge to the caption's right edge, both in scene
    // coordinates.
    double captionRightInset(const char *tile)
    {
        const QRectF caption = QmlScreen::sceneRect(in(tile, "media-tile-caption"));
        return QmlScreen::sceneRect(screen.find(QString::fromLatin1(tile))).right() - caption.right();
    }

    QmlScreen screen;
};

TEST_F(MediaControlsTest, TheHeartIsAMarkOrAButtonAndTheCaptionNeverRunsUnderIt)
{
    ASSERT_TRUE(screen.loadText(scene(tilesScene), {800, 300})) << screen.errors().toStdString();
    EXPECT_FALSE(in("plain", "media-tile-favourite-mark"));
    EXPECT_FALSE(in("plain", "media-tile-favourite"));
    EXPECT_DOUBLE_EQ(captionRightInset("plain"), 8);

    QQuickItem *mark = in("mark", "media-tile-favourite-mark");
    ASSERT_TRUE(mark);
    EXPECT_FALSE(in("mark", "media-tile-favourite"));
    // With a mark the inset grows from 8 to 36, which keeps the caption clear of the 44-by-44
    // mark.
    EXPECT_DOUBLE_EQ(captionRightInset("mark"), 36);
    EXPECT_EQ(mark->size(), QSizeF(44, 44));

    // The button toggles by pointer and by Enter; its ring shows only with keyboard focus.
    QQuickItem *button = in("heart", "media-tile-favourite");
    ASSERT_TRUE(button);
    QQuickItem *ring = in("heart", "media-tile-favourite-focus-ring");
    // A click on the button toggles the favourite once and does not emit tapped, so the log stays
    // empty. Pointer focus must not show the ring.
    screen.click(button);
    EXPECT_EQ(screen.root()->property("toggles").toInt(), 1);
    EXPECT_TRUE(screen.root()->property("log").toList().isEmpty());
    EXPECT_FALSE(ring->isVisible());
    // The button is looked up again after the toggle, and the focus checks below compare against
    // this fresh pointer.
    button = in("heart", "media-tile-favourite");
    // The click gave it the focus without the highlight; the keyboard brings the highlight.
    screen.key(Qt::Key_Tab);
    // After one Tab, Backtab is pressed up to eight times until the button has active focus. The
    // bound keeps the loop finite, and the ASSERT stops the test if focus never arrives.
    for (int i = 0; i < 8 && screen.window().activeFocusItem() != button; ++i)
        screen.key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(screen.window().activeFocusItem(), button);
    EXPECT_TRUE(in("heart", "media-tile-favourite-focus-ring")->isVisible());
    screen.key(Qt::Key_Return);
    EXPECT_EQ(screen.root()->property("toggles").toInt(), 2);

    // A click at (30, 30), away from the button, counts as a tap on the tile and is logged.
    screen.click(screen.find("heart"), QPointF(30, 30));
    EXPECT_EQ(screen.root()->property("log").toList(), QVariantList{QStringLiteral("tap")});
}

TEST_F(MediaControlsTest, CollectionTilesBadgeTheirCountAndShowHoverByTheirCover)
{
    ASSERT_TRUE(screen.loadText(scene(tilesScene), {800, 300})) << screen.errors().toStdString();
    QQuickItem *glyphBadge = in("glyph", "collection-tile-count");
    EXPECT_TRUE(glyphBadge->isVisible());
    EXPECT_EQ(glyphBadge->property("label").toString(), QStringLiteral("99+"));
    EXPECT_FALSE(in("picture", "collection-tile-count")->isVisible());

    const AppTheme &light = AppTheme::light();
    QQuickItem *glyphFill = in("glyph", "collection-tile-fill");
    EXPECT_EQ(glyphFill->property("color").value<QColor>(), light.colors.surfaceContainerHigh);
    // Hovering the glyph tile changes its fill to the hover colour. Moving onto the picture tile
    // restores the glyph fill and leaves the picture fill unchanged, because a tile with a cover
    // shows hover through its scrim instead.
    screen.hover(screen.find("glyph"), {60, 60});
    screen.settle();
    EXPECT_EQ(glyphFill->property("color").value<QColor>(), AppColors::hoverOf(light));

    screen.hover(screen.find("picture"), {60, 60});
    screen.settle();
    EXPECT_EQ(glyphFill->property("color").value<QColor>(), light.colors.surfaceContainerHigh);
    EXPECT_EQ(in("picture", "collection-tile-fill")->property("color").value<QColor>(),
              light.colors.surfaceContainerHigh);
    EXPECT_EQ(in("picture", "collection-tile-hover-scrim")->opacity(), 1);
    EXPECT_EQ(in("glyph", "collection-tile-hover-scrim")->isVisible(), false);
}

TEST_F(MediaControlsTest, RowsSectionBarAndDateHeader)
{
    ASSERT_TRUE(screen.loadText(scene(R"QML(
Column {
    property var chosen
    width: 600
    MediaCollectionRow {
        objectName: "loading-row"
        width: 600
        loading: true
        tiles: [ CollectionTile { title: "A" } ]
    }
    MediaCollectionRow { objectName: "empty-row"; width: 600 }
    MediaSectionBar {
        objectName: "bar"
        width: 400
        sections: [
            { icon: "photo_library", label: "Photos", value: 0 },
            { icon: "video_library", label: "Videos", value: 2 },
            { icon: "library_music", label: "Music", value: 3 }
        ]
        selected: 2
        onSelectedSection: value => parent.chosen = value
    }
    MediaDateHeader { label: "June 2026" }
})QML"),
                                {1280, 800}))
        << screen.errors().toStdString();
    // A loading row shows its skeleton in place of the strip. A row that has no tiles and is not
    // loading collapses to zero height.
    EXPECT_TRUE(screen.find("media-collection-row-skeleton")->isVisible());
    EXPECT_FALSE(screen.find("media-collection-row-strip")->isVisible());
    EXPECT_EQ(screen.find("empty-row")->height(), 0);

    QQuickItem *photos = screen.find("media-section-photos");
    QQuickItem *videos = screen.find("media-section-videos");
    ASSERT_TRUE(photos && videos && screen.find("media-section-music"));
    QList<QQuickItem *> shownLabels;
    // Only the selected section, value 2 (Videos), shows its label, which makes it wider. The
    // others are icon-only and 36 wide. Clicking Photos reports its value, 0, through
    // onSelectedSection.
    for (QQuickItem *label : screen.findAll(QStringLiteral("media-section-label"))) {
        if (label->isVisible())
            shownLabels.append(label);
    }
    ASSERT_EQ(shownLabels.size(), 1);
    EXPECT_TRUE(videos->isAncestorOf(shownLabels.front()));
    EXPECT_GT(videos->width(), photos->width());
    EXPECT_EQ(photos->width(), 36);
    screen.click(photos);
    EXPECT_EQ(screen.root()->property("chosen").toInt(), 0);

    QQuickItem *header = screen.find("media-date-header");
    // The header upper-cases its label. Its font is 12 pixels in the 1280-wide window and drops to
    // 11 after the resize to 800.
    EXPECT_EQ(header->property("text").toString(), QStringLiteral("JUNE 2026"));
    EXPECT_EQ(header->property("font").value<QFont>().pixelSize(), 12);
    EXPECT_EQ(header->property("color").value<QColor>(), AppTheme::light().status->muted);
    screen.resize({800, 600});
    screen.settle();
    EXPECT_EQ(header->property("font").value<QFont>().pixelSize(), 11);
}

} // namespace
} // namespace kestrova
