// The mount prompt: its sentence for one or more NASes, and the answers a
// person gives in the window's host, loaded offscreen. The picture goes to
// KESTROVA_SCREENSHOT_DIR when it is set.
#include "features/mount/mount_ask_dialog.h"
#include "features/mount/mount_controller.h"
#include "support/qml_screen.h"
#include "support/run_task.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;

// One name stands alone and two are joined with "and". Three or more take commas with a comma
// before "and", and "a drive" becomes "drives" past one name.
TEST(MountAskTextTest, NamesTheNasesInOneSentence)
{
    const struct {
        QStringList names;
        QString text;
    } cases[] = {
        {{"A"}, "Mount A as a drive on this computer?"},
        {{"A", "B"}, "Mount A and B as drives on this computer?"},
        {{"A", "B", "C"}, "Mount A, B, and C as drives on this computer?"},
        {{"Home", "Office", "Cabin", "Studio"}, "Mount Home, Office, Cabin, and Studio as drives on this computer?"},
    };
    // The streamed names show which case failed.
    for (const auto &each : cases)
        EXPECT_EQ(mountAskText(each.names), each.text) << each.names.join(',').toStdString();
}

// A bare container has no loaded host, so both the dialog and the default prompt answer false
// without showing anything.
TEST(MountAskDialogTest, WithoutAWindowTheAnswerIsNoAndSoIsTheDefaultPrompt)
{
    Container container;
    EXPECT_FALSE(testing::runTask(container.read(mountAskDialogProvider).showMountAskDialog({"A"})));
    EXPECT_FALSE(testing::runTask(container.read(mountAskPromptProvider)({"A"})));
}

class MountAskHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loads a MountAskHost inside a themed rectangle at 1100×700 and prints the load errors if
        // loading fails.
        ASSERT_TRUE(screen.loadText("import QtQuick\nimport Kestrova\nimport Kestrova.Features\n"
                                    "Rectangle { color: ThemeContext.colors.surface\n  MountAskHost {} }",
                                    {1100, 700}))
            << screen.errors().toStdString();
        dialog = &screen.container.read(mountAskDialogProvider);
    }

    std::shared_ptr<testing::TaskOutcome<bool>> ask(const QStringList &names)
    {
        // Starts the question without awaiting it, then settles the screen so the dialog is up
        // before any click.
        auto answer = testing::startTask(dialog->showMountAskDialog(names));
        screen.settle();
        return answer;
    }

    QmlScreen screen;
    MountAskDialog *dialog = nullptr;
};

TEST_F(MountAskHostTest, MountAnswersYesNotNowAndDismissingAnswerNo)
{
    auto mounting = ask({"A", "B", "C"});
    ASSERT_TRUE(screen.find("mount-ask-text"));
    EXPECT_EQ(screen.find("mount-ask-text")->property("text").toString(),
              "Mount A, B, and C as drives on this computer?");
    // A screenshot is saved only when the variable names a folder.
    if (const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR"); !folder.isEmpty()) {
        EXPECT_TRUE(screen.window().grabWindow().save(folder + "/mount-ask.png", "PNG"));
    }
    // Confirming answers true. The decline button and Escape below each answer false, and each new
    // question is asked only after the last one finished.
    screen.click(screen.find("mount-ask-confirm"));
    ASSERT_TRUE(testing::waitUntil([&] { return mounting->done; }));
    EXPECT_EQ(mounting->value, true);

    auto declining = ask({"A"});
    screen.click(screen.find("mount-ask-decline"));
    ASSERT_TRUE(testing::waitUntil([&] { return declining->done; }));
    EXPECT_EQ(declining->value, false);

    auto dismissing = ask({"A"});
    screen.key(Qt::Key_Escape);
    ASSERT_TRUE(testing::waitUntil([&] { return dismissing->done; }));
    EXPECT_EQ(dismissing->value, false);
}

} // namespace
} // namespace kestrova
