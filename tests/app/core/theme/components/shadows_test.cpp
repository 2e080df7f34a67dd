#include "qml_snippet.h"

#include "core/theme/components/shadow_image_cache.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// Colours no other test uses, so the shared cache holds none of their shadows yet.
TEST(BoxShadowTest, IdenticalShadowsShareOneBlurAndRepaintsBlurNothing)
{
    ShadowImageCache &cache = ShadowImageCache::shared();
    const qsizetype before = cache.count();
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Rectangle {
    color: "white"
    property real shift: 0
    Repeater {
        model: 4
        Rectangle {
            x: 40 + index * 140 + parent.shift; y: 40; width: 96; height: 64; radius: 12
            ShadowLayer { shadows: [{ color: "#66123456", x: 0, y: 8, blur: 14, spread: 0 }] }
        }
    }
    Rectangle {
        x: 40; y: 200; width: 96; height: 64; radius: 12
        ShadowLayer { shadows: [{ color: "#66654321", x: 0, y: 8, blur: 14, spread: 0 }] }
    }
})"),
                                      {700, 400}));
    EXPECT_EQ(cache.count() - before, 2);

    // Moving the boxes draws them again from the same images.
    screen.root()->setProperty("shift", 7);
    screen.settle();
    EXPECT_EQ(cache.count() - before, 2);

    // The shadow is drawn: darker below the box than far from it.
    const QImage image = screen.window().grabWindow();
    EXPECT_LT(qGray(image.pixel(47 + 48, 40 + 64 + 6)), 250);
    EXPECT_EQ(image.pixel(47 + 48, 180), qRgb(255, 255, 255));
}

TEST(BoxShadowTest, TheCacheBlursOncePerShapeRadiusBlurAndColour)
{
    ShadowImageCache &cache = ShadowImageCache::shared();
    const ShadowImageKey key{QSize(50, 30), 8, 6.5, qRgba(1, 2, 3, 200), 1};
    const QImage first = cache.image(key);
    EXPECT_EQ(first.size(), QSize(50 + 2 * 20, 30 + 2 * 20)); // 3 sigma on every side
    EXPECT_EQ(cache.image(key).cacheKey(), first.cacheKey());
    std::vector<ShadowImageKey> others(4, key);
    others[0].shape = QSize(51, 30);
    others[1].radius = 9;
    others[2].sigma = 7;
    others[3].color = qRgba(1, 2, 4, 200);
    for (std::size_t i = 0; i < others.size(); ++i)
        EXPECT_NE(cache.image(others[i]).cacheKey(), first.cacheKey()) << i;
}

} // namespace
} // namespace kestrova
