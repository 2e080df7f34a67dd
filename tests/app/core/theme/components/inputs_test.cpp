/*
 * Exercises the text field, search field and segmented control by loading QML scenes into a
 * QmlScreen and sending focus, typed text, keys and clicks through the window. Text fields expose
 * their inner editor as the field property. Tests focus that editor directly before typing,
 * because typed keys go to whichever item has active focus. The segmented tests check a one-way
 * contract: a choice is reported through the changed signal, but the shown selection moves only
 * when the owner writes the new value back into selected.
 */
#include "qml_snippet.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

TEST(InputsTest, TextFieldHonoursMaxLengthWithoutACounter)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    AppTextField { objectName: "code"; width: 300; label: "Code"; maxLength: 6 }
})")));
    QQuickItem *field = screen.find("code");
    // Typing reaches only the focused item, so the inner editor is focused first. Of the eight
    // characters typed, only the first six are kept, and the error line stays hidden.
    field->property("field").value<QQuickItem *>()->forceActiveFocus();
    screen.type(QStringLiteral("12345678"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("123456"));
    EXPECT_FALSE(screen.find("text-field-error")->isVisible());
}

TEST(InputsTest, TheFloatingLabelIsDrawnAtItsRealSizeOnTheBorder)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    AppText { objectName: "above"; text: "Above" }
    AppTextField { objectName: "name"; width: 300; label: "Name" }
})")));
    QQuickItem *control = screen.find("name");
    QQuickItem *input = control->property("field").value<QQuickItem *>();
    QQuickItem *label = screen.find("text-field-label");
    // The label's size is read from its font's pixel size, since the floated state is expected to
    // use a smaller font rather than a transform.
    auto labelSize = [&] { return label->property("font").value<QFont>().pixelSize(); };
    EXPECT_EQ(labelSize(), 14); // at rest, inside the field
    // At rest, the label's vertical centre lines up with the input's centre to within one pixel.
    EXPECT_NEAR(QmlScreen::sceneRect(label).center().y(), QmlScreen::sceneRect(input).center().y(), 1);

    input->forceActiveFocus();
    screen.settle();
    EXPECT_EQ(labelSize(), 12); // floated: a smaller font, not a scaled one
    // Every ancestor up to the root must keep a scale of 1.0, so the 12-pixel font is the size
    // that is actually drawn.
    for (QQuickItem *item = label; item != screen.root(); item = item->parentItem())
        EXPECT_EQ(item->scale(), 1.0);
    // Once floated, the label's centre sits on the input's top edge plus one pixel, which is where
    // the border line runs.
    EXPECT_NEAR(QmlScreen::sceneRect(label).center().y(), QmlScreen::sceneRect(input).top() + 1, 1);
    // Its upper half stays inside the control, clear of what is above it.
    EXPECT_GE(QmlScreen::sceneRect(label).top(), QmlScreen::sceneRect(screen.find("above")).bottom());
    // The border's gap is only as high as the border, so no box shows above the field.
    QQuickItem *gap = nullptr;
    // The gap is taken to be the other visible child of the label's parent; if there are several,
    // the last one wins. It must be 2 high and at least as wide as the label, so that it cuts the
    // border only under the text.
    for (QQuickItem *sibling : label->parentItem()->childItems()) {
        if (sibling != label && sibling->isVisible())
            gap = sibling;
    }
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->height(), 2);
    EXPECT_GE(gap->width(), label->width());

    // Text is typed and then focus is dropped. The label must stay floated, because the field is
    // no longer empty.
    screen.type(QStringLiteral("Ada"));
    input->setFocus(false);
    screen.settle();
    EXPECT_EQ(labelSize(), 12); // text keeps it floated
}

TEST(InputsTest, LabelAboveStaysAboveAndTheErrorShowsUnderTheField)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    AppTextField {
        objectName: "name"; width: 300; label: "Name"; labelAbove: true
        validator: text => text.length === 0 ? "Enter a name" : null
    }
})")));
    QQuickItem *control = screen.find("name");
    QQuickItem *input = control->property("field").value<QQuickItem *>();
    // With labelAbove set, the inner field must not float its label.
    EXPECT_FALSE(input->property("floatingLabel").toBool());

    QVariant valid;
    // validate returns its result through a QVariant. The scene's validator gives a message for
    // empty text and null otherwise, so the first call fails and the call after typing passes.
    QMetaObject::invokeMethod(control, "validate", Q_RETURN_ARG(QVariant, valid));
    screen.settle();
    EXPECT_FALSE(valid.toBool());
    QQuickItem *error = screen.find("text-field-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("Enter a name"));
    // The error shows below the input. The input starts below the control's top, because the label
    // above it takes up space.
    EXPECT_GT(QmlScreen::sceneRect(error).top(), QmlScreen::sceneRect(input).bottom());
    EXPECT_LT(QmlScreen::sceneRect(input).top(), QmlScreen::sceneRect(error).top());
    EXPECT_GT(QmlScreen::sceneRect(input).top(), QmlScreen::sceneRect(control).top()); // the label sits above

    input->forceActiveFocus();
    screen.type(QStringLiteral("Ada"));
    QMetaObject::invokeMethod(control, "validate", Q_RETURN_ARG(QVariant, valid));
    screen.settle();
    EXPECT_TRUE(valid.toBool());
    EXPECT_FALSE(error->isVisible());
}

TEST(InputsTest, SearchFieldClearsOnEscapeOnceThenLetsEscapeThrough)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    id: root
    property var changes: []
    property int screenEscapes: 0
    focus: true
    Keys.onEscapePressed: root.screenEscapes++
    SearchField {
        objectName: "search"; width: 320; hint: "Search files and folders"
        onChanged: text => root.changes = root.changes.concat([text])
    }
})")));
    QQuickItem *search = screen.find("search");
    QQuickItem *clear = screen.find("search-clear");
    search->forceActiveFocus();
    EXPECT_FALSE(clear->isVisible());
    screen.type(QStringLiteral("abc"));
    EXPECT_TRUE(clear->isVisible());

    // The first Escape, while the field has text, clears it and reports an empty string through
    // changed. The root's count stays at 0, so this Escape must not reach the root.
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(search->property("text").toString(), QString());
    EXPECT_EQ(screen.root()->property("changes").toStringList().last(), QString());
    EXPECT_EQ(screen.root()->property("screenEscapes").toInt(), 0);
    EXPECT_FALSE(clear->isVisible());

    // With the field already empty, the next Escape is allowed through and the root counts it.
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(screen.root()->property("screenEscapes").toInt(), 1);

    // Emptied by typing: the clear button goes at once.
    screen.type(QStringLiteral("x"));
    EXPECT_TRUE(clear->isVisible());
    // Backspace empties the field by typing alone, and the clear button must hide right away
    // without any Escape.
    screen.key(Qt::Key_Backspace);
    EXPECT_FALSE(clear->isVisible());

    screen.type(QStringLiteral("yz"));
    // Clicking the clear button empties the text and also reports the empty string through
    // changed.
    screen.click(clear);
    EXPECT_EQ(search->property("text").toString(), QString());
    EXPECT_EQ(screen.root()->property("changes").toStringList().last(), QString());
}

TEST(InputsTest, SegmentedReportsAChoiceAndShowsWhatItsOwnerSelects)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    id: root
    property var picked: null
    AppSegmented {
        objectName: "segments"
        segments: [{ value: "system", label: "System" }, { value: "light", label: "Light" }, { value: "dark", label: "Dark" }]
        selected: "system"
        onChanged: value => root.picked = value
    }
})")));
    // Each segment item is named "segment-" plus its value and exposes isSelected.
    auto selected = [&](const char *name) { return screen.find(name)->property("isSelected").toBool(); };
    EXPECT_TRUE(selected("segment-system"));
    // The click reports "dark" through onChanged. The highlight stays on system until the test
    // writes the new value into selected.
    screen.click(screen.find("segment-dark"));
    EXPECT_EQ(screen.root()->property("picked").toString(), QStringLiteral("dark"));
    EXPECT_TRUE(selected("segment-system")); // until the owner sets the new value
    screen.find("segments")->setProperty("selected", QStringLiteral("dark"));
    screen.settle();
    EXPECT_TRUE(selected("segment-dark"));
    EXPECT_FALSE(selected("segment-system"));
}

TEST(InputsTest, SegmentedTakesTheFocusByTabAndChoosesWithTheArrows)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    id: root
    property string mode: "system"
    AppTextField { objectName: "before"; width: 200 }
    AppSegmented {
        objectName: "segments"
        segments: [{ value: "system", label: "System" }, { value: "light", label: "Light" }, { value: "dark", label: "Dark" }]
        selected: root.mode
        onChanged: value => root.mode = value
    }
})")));
    screen.find("before")->property("field").value<QQuickItem *>()->forceActiveFocus();
    // Tab from the previous field must land on the segmented control itself, not on one of its
    // segments.
    screen.key(Qt::Key_Tab);
    QQuickItem *segments = screen.find("segments");
    ASSERT_TRUE(segments->hasActiveFocus());
    auto mode = [&] { return screen.root()->property("mode").toString(); };
    // onChanged writes root.mode, and selected is bound to it, so each key press both reports the
    // choice and moves the highlight. Right from dark stays on dark, so the choice does not wrap;
    // Left then goes back to light.
    for (const auto &[key, expected] : std::vector<std::pair<Qt::Key, const char *>>{
             {Qt::Key_Right, "light"}, {Qt::Key_Right, "dark"}, {Qt::Key_Right, "dark"}, {Qt::Key_Left, "light"}}) {
        screen.key(key);
        EXPECT_EQ(mode(), QLatin1String(expected));
    }
    EXPECT_TRUE(screen.find("segment-light")->property("isSelected").toBool());
}

} // namespace
} // namespace kestrova
