/*
 * Loads the theme gallery dev route at 1280x800, using in-memory secure storage, a virtual clock
 * and a light platform brightness. It checks the sample navigation controls: the online and
 * offline device cards share a top edge, the path is collapsed without a home crumb, the NAS tabs
 * are visible, and a context menu opens on a right click and closes from an entry without changing
 * its sample.
 */
#include "core/storage/secure_storage_provider.h"
#include "core/theme/platform_brightness.h"
#include "features/dev/dev_routes.h"
#include "support/memory_secure_storage.h"
#include "support/qml_screen.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QTest>

namespace kestrova {
namespace {

using testing::QmlScreen;

class GalleryNavigationControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen.container.override(secureStorageProvider,
                                  [](Container &) { return std::make_unique<testing::MemorySecureStorage>(); });
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
        screen.container.override(platformBrightnessProvider,
                                  [](Container &) { return std::make_unique<PlatformBrightness>(false); });
        // If the route fails to load, the QML errors are printed and the test stops before its
        // body runs.
        ASSERT_TRUE(screen.loadUrl(devRouteScreen(QString::fromLatin1(themeGalleryRoute)), {1280, 800}))
            << screen.errors().toStdString();
    }

    // Scrolls the gallery so that the item's top sits 100 px below the top of the view, clamped at
    // 0; an item at y 60 in the content gives contentY 0.
    void reveal(QQuickItem *item)
    {
        QQuickItem *list = screen.find("theme-gallery-list");
        auto *content = list->property("contentItem").value<QQuickItem *>();
        list->setProperty("contentY", std::max(0.0, item->mapToItem(content, QPointF(0, 0)).y() - 100));
        screen.settle();
    }

    QmlScreen screen;
};

TEST_F(GalleryNavigationControlsTest, ShowsTheSampleCardsAndACollapsedPath)
{
    QQuickItem *online = screen.find("gallery-device-card-online");
    QQuickItem *offline = screen.find("gallery-device-card-offline");
    ASSERT_TRUE(online && offline);
    EXPECT_EQ(QmlScreen::sceneRect(offline).top(), QmlScreen::sceneRect(online).top());
    EXPECT_FALSE(screen.find("crumb-home"));
    EXPECT_TRUE(screen.find("crumb-kestrova"));
    EXPECT_TRUE(screen.find("crumb-design"));
    EXPECT_TRUE(screen.find("gallery-nas-tabs")->isVisible());
}

TEST_F(GalleryNavigationControlsTest, TheContextMenuOpensAndItsEntriesDoNothing)
{
    QQuickItem *region = screen.find("gallery-context-menu");
    reveal(region);
    // A right click 40 px across and 20 px down inside the region, mapped to window coordinates,
    // opens the menu.
    QTest::mouseClick(&screen.window(), Qt::RightButton, Qt::NoModifier, region->mapToScene(QPointF(40, 20)).toPoint());
    screen.settle();
    ASSERT_TRUE(region->property("menuOpen").toBool());
    // Choosing the delete entry only closes the menu.
    screen.click(screen.find("gallery-context-delete"));
    EXPECT_FALSE(region->property("menuOpen").toBool());
    EXPECT_TRUE(screen.find("gallery-context-menu")); // the sample stays as it was
}

} // namespace
} // namespace kestrova
