#include "qml_snippet.h"

#include "core/theme/components/glyph_square.h"
#include "core/theme/components/glyph_square_images.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// The largest difference of any channel between two equally sized parts of an image.
int largestDifference(const QImage &image, const QRect &a, const QRect &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = image.pixel(a.x() + x, a.y() + y);
            const QRgb q = image.pixel(b.x() + x, b.y() + y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// The picture looks like the rounded box and text it stands for, drawn by
// the scene graph side by side with it, over a plain and a coloured ground:
// no channel of any pixel differs by more than rounding.
TEST(GlyphSquareTest, LooksLikeATintedRoundedBoxWithItsGlyph)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    component Pair: Row {
        id: pair
        property color ground
        property string glyph
        property color tint
        property real box: 40
        property real icon: 24
        Rectangle {
            width: pair.box; height: pair.box; color: pair.ground
            Rectangle {
                anchors.fill: parent; radius: 6
                color: Qt.rgba(pair.tint.r, pair.tint.g, pair.tint.b, 0.15)
                AppIcon { anchors.centerIn: parent; name: pair.glyph; size: pair.icon; color: pair.tint }
            }
        }
        Rectangle {
            width: pair.box; height: pair.box; color: pair.ground
            GlyphSquare {
                anchors.fill: parent; radius: 6; glyph: pair.glyph; color: pair.tint; iconSize: pair.icon
            }
        }
    }
    Pair { ground: "white"; glyph: "picture_as_pdf"; tint: "#DC2626" }
    Pair { ground: "#1E293B"; glyph: "folder"; tint: "#D97706" }
    Pair { ground: "#E0E7FF"; glyph: "play_circle_fill"; tint: "#9333EA" }
    Pair { ground: "white"; glyph: "image"; tint: "#16A34A"; box: 80; icon: 48 }
})"),
                                      {200, 260}));
    const QImage image = screen.window().grabWindow();
    int top = 0;
    for (int box : {40, 40, 40, 80}) {
        EXPECT_LE(largestDifference(image, {0, top, box, box}, {box, top, box, box}), 2) << "at " << top;
        // The corner is the ground's, the middle of an edge the tint's.
        EXPECT_EQ(image.pixel(box, top), image.pixel(0, top));
        EXPECT_NE(image.pixel(box + 1, top + box / 2), image.pixel(0, top));
        top += box;
    }
}

// Colours no other test uses, so the shared pictures hold none of them yet.
TEST(GlyphSquareTest, SquaresOfOneLookShareOnePicture)
{
    GlyphSquareImages &images = GlyphSquareImages::shared();
    const qsizetype before = images.count();
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    property color tint: "#123457"
    Repeater {
        model: 5
        GlyphSquare { objectName: "square"; width: 40; height: 40; radius: 6; glyph: "folder"; color: parent.tint }
    }
    GlyphSquare { objectName: "other"; width: 40; height: 40; radius: 6; glyph: "folder"; color: "#123458" }
})")));
    EXPECT_EQ(images.count() - before, 2);
    const QList<QQuickItem *> squares = screen.findAll(QStringLiteral("square"));
    ASSERT_EQ(squares.size(), 5);
    const auto pictureOf = [](QQuickItem *item) { return qobject_cast<GlyphSquare *>(item)->image(); };
    EXPECT_EQ(pictureOf(squares.front()).size(), QSize(40, 40));
    EXPECT_EQ(pictureOf(squares.front()).cacheKey(), pictureOf(squares.back()).cacheKey());

    // A change of look takes the other look's picture; no new one is drawn.
    screen.root()->setProperty("tint", QColor(0x12, 0x34, 0x58));
    screen.settle();
    EXPECT_EQ(images.count() - before, 2);
    EXPECT_EQ(pictureOf(squares.front()).cacheKey(), pictureOf(screen.find("other")).cacheKey());

    // Every part of the key draws a picture of its own.
    const GlyphSquareKey key{QStringLiteral("folder"), qRgb(0x12, 0x34, 0x59), QSize(40, 40), 24, 6, 1};
    std::vector<GlyphSquareKey> others(5, key);
    others[0].glyph = QStringLiteral("image");
    others[1].size = QSize(40, 41);
    others[2].iconSize = 25;
    others[3].radius = 5;
    others[4].devicePixelRatio = 2;
    const qint64 first = images.image(key).cacheKey();
    for (const GlyphSquareKey &other : others)
        EXPECT_NE(images.image(other).cacheKey(), first);
    EXPECT_EQ(images.image(others[4]).size(), QSize(80, 80));
    EXPECT_EQ(images.image(key).cacheKey(), first);
}

} // namespace
} // namespace kestrova
