/*
 * Tests a zoomable media pager and its page counter, using one fixture that loads the same
 * three-page scene before each test. Helpers send real wheel, double-click and drag events to the
 * window and settle afterwards. The tests then read the zoom, offsets, pagingLocked and
 * currentIndex properties back. A zoomable page is found by the name zoomable-page-item- plus its
 * index. The video page, which cannot zoom, has no such item.
 */
#include "qml_snippet.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// Three pages of 400 x 300; the third is a video, which does not zoom.
const char *pagerScene = R"QML(
Item {
    property var reported: []
    MediaPager {
        objectName: "pager"
        width: 400
        height: 300
        itemCount: 3
        initialIndex: 0
        keyOf: index => "item-" + index
        canZoom: index => index !== 2
        pageDelegate: Component {
            Rectangle {
                property int index
                color: index === 0 ? "#336699" : "#993366"
            }
        }
        onPageChanged: index => parent.reported = parent.reported.concat([index])
    }
    PageCounterPill { objectName: "counter"; y: 310; current: 3; total: 12 }
})QML";

class MediaPagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(screen.loadText(scene(pagerScene))) << screen.errors().toStdString(); }

    QQuickItem *pager() { return screen.find("pager"); }
    QQuickItem *page(int index) { return screen.find(QStringLiteral("zoomable-page-item-%1").arg(index)); }
    double zoomOf(int index) { return page(index)->property("zoom").toDouble(); }
    bool locked() { return pager()->property("pagingLocked").toBool(); }
    int current() { return pager()->property("currentIndex").toInt(); }

    void wheel(QPointF at, int notches)
    {
        // One notch is a vertical delta of 120, the usual size of a wheel step, and a positive
        // count zooms in.
        QWheelEvent event(at, screen.window().mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&screen.window(), &event);
        screen.settle();
    }
    void doubleClick(QPointF at)
    {
        QTest::mouseDClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        screen.settle();
    }
    // A slow horizontal drag across most of the page.
    void swipeLeft()
    {
        // The drag presses at x 360 and moves in 20-pixel steps with a 16 ms delay each, down to x
        // 40. That is 320 pixels over 16 moves.
        QTest::mousePress(&screen.window(), Qt::LeftButton, Qt::NoModifier, QPoint(360, 150));
        for (int x = 340; x >= 40; x -= 20)
            QTest::mouseMove(&screen.window(), QPoint(x, 150), 16);
        QTest::mouseRelease(&screen.window(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 150), 16);
        screen.settle();
    }

    QmlScreen screen;
};

TEST_F(MediaPagerTest, WheelZoomStaysBetweenOneAndFourTimesAndLocksPaging)
{
    ASSERT_TRUE(page(0));
    EXPECT_FALSE(locked());

    wheel({200, 150}, 1);
    // One notch gives 1.2×. Twenty more notches are clamped at 4×, and thirty notches back are
    // clamped at 1×, which also resets both offsets and unlocks paging.
    EXPECT_NEAR(zoomOf(0), 1.2, 1e-9);
    EXPECT_TRUE(locked());
    // The point under the pointer stays in place.
    EXPECT_NEAR(page(0)->property("offsetX").toDouble(), 200 - 200 * 1.2, 1e-9);

    wheel({200, 150}, 20);
    EXPECT_DOUBLE_EQ(zoomOf(0), 4);

    wheel({200, 150}, -30);
    EXPECT_DOUBLE_EQ(zoomOf(0), 1);
    EXPECT_EQ(page(0)->property("offsetX").toDouble(), 0);
    EXPECT_EQ(page(0)->property("offsetY").toDouble(), 0);
    EXPECT_FALSE(locked());

    // Just above 1x counts as not zoomed and snaps back to 1x.
    page(0)->setProperty("zoom", 1.005);
    QMetaObject::invokeMethod(page(0), "snapToOneX");
    EXPECT_DOUBLE_EQ(zoomOf(0), 1);
}

TEST_F(MediaPagerTest, DoubleClickZoomsTwiceAroundThePointAndBack)
{
    // The first double click zooms to 2× and keeps (100, 75) in place. The offsets are 100 − 100 ×
    // 2 = −100 and 75 − 75 × 2 = −75. A second double click anywhere returns to 1× and unlocks
    // paging.
    doubleClick({100, 75});
    EXPECT_DOUBLE_EQ(zoomOf(0), 2);
    EXPECT_DOUBLE_EQ(page(0)->property("offsetX").toDouble(), -100);
    EXPECT_DOUBLE_EQ(page(0)->property("offsetY").toDouble(), -75);
    EXPECT_TRUE(locked());

    doubleClick({300, 200});
    EXPECT_DOUBLE_EQ(zoomOf(0), 1);
    EXPECT_EQ(page(0)->property("offsetX").toDouble(), 0);
    EXPECT_FALSE(locked());
}

TEST_F(MediaPagerTest, AZoomedPageKeepsItsPlaceAndDragsPanThePicture)
{
    doubleClick({200, 150});
    ASSERT_TRUE(locked());
    const double before = page(0)->property("offsetX").toDouble();
    // While zoomed, the same swipe pans the picture left, leaves the page at 0 and reports no page
    // change. After zooming out, it moves to page 1, which is reported exactly once.
    swipeLeft();
    EXPECT_EQ(current(), 0);
    EXPECT_LT(page(0)->property("offsetX").toDouble(), before);
    EXPECT_TRUE(screen.root()->property("reported").toList().isEmpty());

    doubleClick({200, 150});
    ASSERT_FALSE(locked());
    swipeLeft();
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(screen.root()->property("reported").toList(), QVariantList{1});
}

TEST_F(MediaPagerTest, AVideoPageNeitherZoomsNorLocksAndRemovedPagesLeaveTheSet)
{
    doubleClick({200, 150});
    ASSERT_TRUE(locked());
    // The pages go away (the viewer closes): their zoom goes with them.
    pager()->setProperty("itemCount", 0);
    screen.settle();
    EXPECT_FALSE(locked());
    EXPECT_TRUE(pager()->property("zoomedKeys").toMap().isEmpty());

    pager()->setProperty("itemCount", 3);
    // The view is moved to the video page before its items are checked. The page exists but has no
    // zoomable item, so neither a double click nor the wheel can lock paging there.
    QMetaObject::invokeMethod(pager(), "positionViewAtIndex", Q_ARG(int, 2), Q_ARG(int, 0));
    pager()->setProperty("currentIndex", 2);
    screen.settle();
    ASSERT_TRUE(screen.find("media-page-item-2"));
    EXPECT_FALSE(page(2));
    doubleClick({200, 150});
    wheel({200, 150}, 3);
    EXPECT_FALSE(locked());
}

TEST_F(MediaPagerTest, PageCounterReadsCurrentOfTotalAndHides)
{
    QQuickItem *counter = screen.find("counter");
    // The counter reads current / total. It is fully opaque while shown and fades to opacity 0
    // when shown is false.
    EXPECT_EQ(screen.find("page-counter-text")->property("text").toString(), QStringLiteral("3 / 12"));
    EXPECT_EQ(counter->opacity(), 1);
    counter->setProperty("shown", false);
    screen.settle();
    EXPECT_EQ(counter->opacity(), 0);
}

} // namespace
} // namespace kestrova
