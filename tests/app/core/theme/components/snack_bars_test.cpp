// The window's snack bars: one host per window, messages stacked with at most
// three on screen, and bars whose action belongs to an item that is gone.
#include "qml_snippet.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// host() asks SnackBars for the host of an inner item, and sameHost compares that with the host
// found from the root. offer passes owner as the bar's item, and dropOwner destroys it. The action
// and close callbacks append to told, so told records which callback ran.
const char *snackScene = R"(
Item {
    id: root
    property var told: []

    function host() { return SnackBars.hostOf(inner) }
    function sameHost() { return SnackBars.hostOf(root) === host() }
    function show(text) { host().show(text) }
    function offer(text) {
        host().showWithAction(text, "Undo", () => told = told.concat(["acted " + text]),
                              () => told = told.concat(["closed " + text]), owner)
    }
    function dismissOldest() { host().bars[0].dismiss() }
    function clear() { host().clear() }
    function dropOwner() { owner.destroy() }

    Item { id: inner; Item { id: owner } }
})";

class SnackBarsTest : public ::testing::Test {
protected:
    // A message is shown before the host is looked up by name. The queue is cleared after the
    // duration is raised, so every test starts with no bars.
    void SetUp() override
    {
        ASSERT_TRUE(screen.loadText(scene(snackScene), {900, 600})) << screen.errors().toStdString();
        call("show", "first");
        // Long enough that no message leaves by time while a test looks.
        screen.find<QObject>("snack-bar-host")->setProperty("duration", 3600000);
        call("clear");
    }
    // Asserts that the named QML function exists and ran. The text goes as a QVariant because QML
    // functions take untyped arguments.
    void call(const char *function) { ASSERT_TRUE(QMetaObject::invokeMethod(screen.root(), function)); }
    void call(const char *function, const QString &text)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(screen.root(), function, Q_ARG(QVariant, text)));
    }
    // Settles first so bars added or removed just before are in place, then lists the visible
    // texts in the order findAll returns them.
    QStringList shownTexts()
    {
        screen.settle();
        QStringList texts;
        for (const QQuickItem *text : screen.findAll("snack-bar-text"))
            if (text->isVisible())
                texts << text->property("text").toString();
        return texts;
    }
    QStringList told() { return screen.root()->property("told").toStringList(); }

    QmlScreen screen;
};

TEST_F(SnackBarsTest, EveryItemOfAWindowShowsThroughItsOneHost)
{
    QVariant same;
    ASSERT_TRUE(QMetaObject::invokeMethod(screen.root(), "sameHost", Q_RETURN_ARG(QVariant, same)));
    EXPECT_TRUE(same.toBool());
    // Only one host item exists in the window, whichever item asked for it.
    EXPECT_EQ(screen.findAll("snack-bar-host").size(), 1);
}

// With three bars on screen, "four" stays queued until one leaves. Dismissing the oldest lets it
// in at the end.
TEST_F(SnackBarsTest, AFourthMessageWaitsUntilOneOfTheThreeGoes)
{
    for (const char *text : {"one", "two", "three", "four"})
        call("show", QString::fromLatin1(text));
    EXPECT_EQ(shownTexts(), (QStringList{"one", "two", "three"}));
    call("dismissOldest");
    EXPECT_EQ(shownTexts(), (QStringList{"two", "three", "four"}));
}

// clear runs each bar's close callback, not its action, and bars without callbacks add nothing. A
// clicked action then runs only the action and removes its bar.
TEST_F(SnackBarsTest, ClearingClosesEachMessageWithoutItsAction)
{
    call("offer", "a.txt");
    call("show", "Saved");
    EXPECT_EQ(shownTexts(), (QStringList{"a.txt", "Saved"}));
    call("clear");
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(told(), QStringList{"closed a.txt"});

    call("offer", "b.txt");
    screen.click(screen.find("snack-bar-action"));
    EXPECT_EQ(told(), (QStringList{"closed a.txt", "acted b.txt"}));
    EXPECT_TRUE(shownTexts().isEmpty());
}

// Destroying the owner hides its bar at once. A later clear calls neither its action nor its close
// callback, so told stays empty.
TEST_F(SnackBarsTest, ABarWhoseItemIsGoneHidesAndCallsNothing)
{
    call("offer", "a.txt");
    call("show", "Saved");
    call("dropOwner");
    EXPECT_EQ(shownTexts(), QStringList{"Saved"});
    call("clear");
    EXPECT_TRUE(told().isEmpty());
}

// The ownerless bar frees its slot, so the queued "three" comes on screen behind "one" and "two".
TEST_F(SnackBarsTest, ABarWhoseItemIsGoneGivesUpItsPlace)
{
    call("offer", "a.txt");
    call("show", "one");
    call("show", "two");
    call("show", "three");
    EXPECT_EQ(shownTexts(), (QStringList{"a.txt", "one", "two"}));
    call("dropOwner");
    EXPECT_EQ(shownTexts(), (QStringList{"one", "two", "three"}));
}

} // namespace
} // namespace kestrova
