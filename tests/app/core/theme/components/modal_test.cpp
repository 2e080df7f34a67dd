/*
 * Checks how app modals and choice sheets are presented and how they end, through a QML scene
 * whose root functions open one and record its promise into the root's `result` property. The
 * fixture loads that scene at a chosen window size and calls the root's `open` with a body kind,
 * an action flag and a dismiss-blocking flag. It settles the screen so the popup exists before the
 * tests look for the `app-modal` object. The tests then resize, press keys or click, and read
 * `result`: "pending" while open, "none" after a dismissal, or the value passed to `finish`.
 */
#include "qml_snippet.h"

#include "core/theme/app_theme.h"

#include <gtest/gtest.h>


namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// A scene that opens modals and records how they end ("pending", "none" when
// dismissed, or the result).
const char *modalScene = R"(
Item {
    id: root
    property var result: "pending"
    property QtObject blocker: QtObject { property bool value: true }

    function record(promise) {
        result = "pending"
        promise.then(r => root.result = (r === undefined ? "none" : r))
    }
    function open(body, withAction, prevent) {
        record(Modals.showAppModal(root, body === "tall" ? tallBody : shortBody, "Title",
            { actions: withAction ? [okAction] : [], preventDismiss: prevent ? blocker : undefined }))
    }
    function choose(allDisabled) {
        record(Modals.showChoiceSheet(root, [
            { value: "copy", icon: "content_copy", title: "Copy", subtitle: "Keep both", enabled: !allDisabled, key: "choice-copy" },
            { value: "move", icon: "drive_file_move", title: "Move", subtitle: "Not here", enabled: false, key: "choice-move" }
        ], "Choose"))
    }

    Component { id: shortBody; Item { implicitHeight: 40 } }
    Component { id: tallBody; Item { implicitHeight: 5000 } }
    Component {
        id: okAction
        AppTextButton { objectName: "ok"; property var modal; text: "OK"; onClicked: modal.finish("ok") }
    }
})";

class ModalTest : public ::testing::Test {
protected:
    // Reports QML load errors as a non-fatal failure and still returns the outcome, so each test
    // can stop with ASSERT_TRUE on a bad scene.
    bool load(QSize size)
    {
        const bool ok = screen.loadText(scene(modalScene), size);
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        return ok;
    }
    void open(const char *body = "short", bool withAction = false, bool prevent = false)
    {
        // The QML `open` takes untyped parameters, so every argument goes through as a QVariant,
        // with the body kind as a string ("short" or "tall").
        QMetaObject::invokeMethod(screen.root(), "open", Q_ARG(QVariant, QString::fromLatin1(body)),
                                  Q_ARG(QVariant, withAction), Q_ARG(QVariant, prevent));
        screen.settle();
    }
    // Returns null once the modal is gone, which the tests use to check that it closed.
    QObject *modal() { return screen.find<QObject>(QStringLiteral("app-modal")); }
    QString result() { return screen.root()->property("result").toString(); }
    // The popup's exit transition and the promise's reaction.
    void finishClosing() { screen.settle(); }

    QmlScreen screen;
};

TEST_F(ModalTest, TheWindowWidthPicksDialogOrSheet)
{
    ASSERT_TRUE(load({600, 700}));
    // 600 gives a dialog and 599 a sheet, so the switch sits at a window width of 600. Each case
    // must be dismissed before the next so only one modal is open at a time.
    for (const auto &[width, presentation] : std::vector<std::pair<int, const char *>>{
             {600, "dialog"}, {599, "sheet"}, {1400, "dialog"}, {400, "sheet"}}) {
        screen.resize({width, 700});
        open();
        ASSERT_TRUE(modal()) << width;
        EXPECT_EQ(modal()->property("presentation").toString(), QLatin1String(presentation)) << width;
        // A dialog is capped at 560 wide, while a sheet spans the whole window width.
        if (QLatin1String(presentation) == QLatin1String("dialog"))
            EXPECT_LE(modal()->property("width").toReal(), 560) << width;
        else
            EXPECT_EQ(modal()->property("width").toReal(), width);
        // Escape dismisses without a result, so the promise resolves with undefined and the scene
        // records "none".
        screen.key(Qt::Key_Escape);
        finishClosing();
        EXPECT_EQ(result(), QStringLiteral("none"));
    }
}

TEST_F(ModalTest, TallBodiesScrollInsideTheirLimits)
{
    ASSERT_TRUE(load({1400, 600}));
    open("tall");
    EXPECT_EQ(modal()->property("width").toReal(), 560);
    // At 1400×600 a 5000-high body is capped at 85% of the window height: 600 × 0.85 = 510.
    EXPECT_DOUBLE_EQ(modal()->property("height").toReal(), 600 * 0.85);
    // An interactive content item means the capped body scrolls instead of being cut off.
    EXPECT_TRUE(modal()->property("contentItem").value<QQuickItem *>()->property("interactive").toBool());
    screen.key(Qt::Key_Escape);
    finishClosing();

    screen.resize({400, 800});
    open("tall");
    // At 400 wide the sheet is capped at 9/16 of the window height: 800 × 9 / 16 = 450.
    EXPECT_DOUBLE_EQ(modal()->property("height").toReal(), 800 * 9.0 / 16.0);
}

TEST_F(ModalTest, ActionsCloseWithTheirResultAndAnEmptyListShowsNoRow)
{
    ASSERT_TRUE(load({800, 600}));
    open("short", false);
    // An empty actions list hides the action row entirely rather than showing an empty strip.
    EXPECT_FALSE(screen.find("app-modal-actions")->isVisible());
    screen.key(Qt::Key_Escape);
    finishClosing();

    open("short", true);
    QQuickItem *actions = screen.find("app-modal-actions");
    EXPECT_TRUE(actions->isVisible());
    // The OK button calls `modal.finish("ok")`, so the promise resolves with "ok" and no modal is
    // left afterwards.
    screen.click(screen.find("ok"));
    finishClosing();
    EXPECT_EQ(result(), QStringLiteral("ok"));
    EXPECT_FALSE(modal());
}

TEST_F(ModalTest, PreventDismissHoldsTheSheetButNotTheDialog)
{
    ASSERT_TRUE(load({400, 700}));
    // At 400 wide this is a sheet, and the blocker's value is true, so neither Escape nor a tap on
    // the barrier above the short sheet may close it.
    open("short", false, true);
    screen.key(Qt::Key_Escape);
    screen.click(screen.root(), QPointF(200, 20)); // the barrier
    finishClosing();
    ASSERT_TRUE(modal());
    EXPECT_EQ(result(), QStringLiteral("pending"));

    // Setting the blocker to false while the sheet is open lets the next Escape close it, so the
    // flag is read at the moment of dismissal.
    screen.root()->property("blocker").value<QObject *>()->setProperty("value", false);
    screen.key(Qt::Key_Escape);
    finishClosing();
    EXPECT_EQ(result(), QStringLiteral("none"));

    // At 800 wide the same blocker is ignored, because only the sheet presentation honours
    // preventDismiss.
    screen.resize({800, 700});
    screen.root()->property("blocker").value<QObject *>()->setProperty("value", true);
    open("short", false, true);
    screen.key(Qt::Key_Escape);
    finishClosing();
    EXPECT_EQ(result(), QStringLiteral("none"));
}

TEST_F(ModalTest, AChoiceSheetAnswersTheEnabledOptionPicked)
{
    ASSERT_TRUE(load({400, 700}));
    // With false, "copy" is enabled and "move" is disabled in both calls.
    QMetaObject::invokeMethod(screen.root(), "choose", Q_ARG(QVariant, false));
    screen.settle();
    ASSERT_TRUE(screen.find("choice-move"));
    screen.click(screen.find("choice-move")); // disabled: nothing happens
    screen.settle();
    EXPECT_EQ(result(), QStringLiteral("pending"));
    screen.click(screen.find("choice-copy"));
    finishClosing();
    EXPECT_EQ(result(), QStringLiteral("copy"));

    // With every option disabled the sheet can only be dismissed.
    QMetaObject::invokeMethod(screen.root(), "choose", Q_ARG(QVariant, true));
    screen.settle();
    // No result comes from a disabled option here, so the promise stays pending until Escape.
    screen.click(screen.find("choice-copy"));
    EXPECT_EQ(result(), QStringLiteral("pending"));
    screen.key(Qt::Key_Escape);
    finishClosing();
    EXPECT_EQ(result(), QStringLiteral("none"));
}

} // namespace
} // namespace kestrova
