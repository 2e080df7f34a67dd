/*
 * Drives pull-to-refresh with real mouse drags over a two-row list and checks what the control
 * calls and when its busy state ends. The scene's probe returns a promise that resolves, rejects
 * or stays pending, as probeOutcome says. Both probe and refresh append to the root's log, so the
 * log shows whether refresh ran after the check. SetUp gives each test a fresh scene.
 */
#include "qml_snippet.h"

#include <gtest/gtest.h>

#include <QTest>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// A short list under pull-to-refresh whose connection check the test controls.
const char *pullScene = R"(
Item {
    id: root
    property var log: []
    property string probeOutcome: "ok"   // ok, fail or hold
    property var releaseProbe: null

    AppPullRefresh {
        objectName: "pull"
        anchors.fill: parent
        probe: function () {
            root.log = root.log.concat(["probe"])
            if (root.probeOutcome === "fail")
                return Promise.reject("offline")
            if (root.probeOutcome === "hold")
                return new Promise(resolve => root.releaseProbe = resolve)
            return Promise.resolve()
        }
        refresh: function () { root.log = root.log.concat(["refresh"]) }

        ListView {
            anchors.fill: parent
            model: 2
            delegate: Text { text: "row " + index; height: 30 }
        }
    }
})";

class PullRefreshTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(screen.loadText(scene(pullScene), {400, 600})) << screen.errors().toStdString(); }

    // Presses at y 40 and moves down in 10-pixel steps to y 300, a 260-pixel pull. The moves
    // between press and release deliver the drag in steps, not as one jump.
    void pull()
    {
        QWindow *window = &screen.window();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 40));
        for (int y = 50; y <= 300; y += 10)
            QTest::mouseMove(window, QPoint(200, y));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
        screen.settle();
    }
    QStringList log() { return screen.root()->property("log").toStringList(); }
    // refreshing is the control's busy flag. It stays true while the probe's promise is pending.
    bool busy() { return screen.find("pull")->property("refreshing").toBool(); }

    QmlScreen screen;
};

TEST_F(PullRefreshTest, APullOnAShortListChecksTheConnectionThenRefreshes)
{
    pull();
    EXPECT_EQ(log(), (QStringList{QStringLiteral("probe"), QStringLiteral("refresh")}));
    EXPECT_FALSE(busy());
}

TEST_F(PullRefreshTest, TheIndicatorStaysUntilTheCheckHasAnswered)
{
    screen.root()->setProperty("probeOutcome", QStringLiteral("hold"));
    pull();
    EXPECT_TRUE(busy());
    EXPECT_TRUE(screen.find("pull-refresh-indicator")->isVisible());
    EXPECT_EQ(log(), QStringList{QStringLiteral("probe")});
    // Calling the saved resolve function answers the held probe. settle lets the promise
    // continuation run and refresh be called before the checks.
    screen.root()->property("releaseProbe").value<QJSValue>().call();
    screen.settle();
    EXPECT_FALSE(busy());
    EXPECT_EQ(log(), (QStringList{QStringLiteral("probe"), QStringLiteral("refresh")}));
}

TEST_F(PullRefreshTest, AFailedCheckSkipsTheRefreshAndEndsTheIndicator)
{
    screen.root()->setProperty("probeOutcome", QStringLiteral("fail"));
    pull();
    // A rejected probe never reaches refresh, and it still clears the busy flag and hides the
    // indicator.
    EXPECT_EQ(log(), QStringList{QStringLiteral("probe")});
    EXPECT_FALSE(busy());
    EXPECT_FALSE(screen.find("pull-refresh-indicator")->isVisible());
}

} // namespace
} // namespace kestrova
