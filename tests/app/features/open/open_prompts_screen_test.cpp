// The open feature's prompts as a person sees them: the window's prompt host
// loaded offscreen, the broker's requests answered by clicking. The pictures
// go to KESTROVA_SCREENSHOT_DIR when it is set.
#include "core/files/files_providers.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_mode.h"
#include "features/open/open_prompt_broker.h"
#include "support/qml_screen.h"
#include "support/qt_printers.h"
#include "support/screenshots.h"
#include "support/task_outcome.h"
#include "support/virtual_time_task.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;

// Each test runs once per theme. The scene holds a full-size asking-screen item, which serves as
// the context object for the prompts, and the OpenPromptHost that shows them.
class OpenPromptsScreenTest : public ::testing::TestWithParam<ThemeMode> {
protected:
    void SetUp() override
    {
        // The theme and platform brightness are overridden before the QML is loaded, so the scene
        // reads these values from the start.
        screen.container.overrideWithValue(initialThemeModeProvider, GetParam());
        screen.container.override(platformBrightnessProvider,
                                  [](Container &) { return std::make_unique<PlatformBrightness>(false); });
        ASSERT_TRUE(screen.loadText("import QtQuick\nimport Kestrova\nimport Kestrova.Features\n"
                                    "Rectangle { color: ThemeContext.colors.surface\n"
                                    "  Item { objectName: \"asking-screen\"; anchors.fill: parent }\n"
                                    "  OpenPromptHost {} }",
                                    {1100, 700}))
            << screen.errors().toStdString();
        // The prompts provider must yield the broker itself; the cast checks this before any test
        // uses it.
        broker = dynamic_cast<OpenPromptBroker *>(&screen.container.read(openPromptsProvider));
        ASSERT_TRUE(broker);
        asking = screen.find("asking-screen");
    }

    void picture(const QString &name)
    {
        EXPECT_TRUE(testing::saveScreenshotIfAsked(screen, "open-" + name, GetParam()));
    }

    // The texts of the window's snack bars on screen.
    QStringList shownSnackTexts() const
    {
        // Only visible texts count, so a snack bar that stays in the tree but is hidden is not
        // reported.
        QStringList texts;
        for (const QQuickItem *text : screen.findAll("snack-bar-text"))
            if (text->isVisible())
                texts << text->property("text").toString();
        return texts;
    }

    QmlScreen screen;
    OpenPromptBroker *broker = nullptr;
    QQuickItem *asking = nullptr;
};

TEST_P(OpenPromptsScreenTest, TheFallbackSheetOffersTheBrowserAndSaving)
{
    auto answer = share(broker->fallbackSheet(
        asking, true, "No app on this computer opened this file. Open it in your browser or save it to your device."));
    // Settling lets the sheet appear and lay out before its buttons are looked up and clicked.
    screen.settle();
    ASSERT_TRUE(screen.find("open-fallback-browser"));
    picture("fallback-sheet");
    screen.click(screen.find("open-fallback-browser"));
    // The answer resolves through the event loop after the click, so the test waits for it instead
    // of reading it at once.
    ASSERT_TRUE(testing::waitUntil([&] { return answer->isDone(); }));
    EXPECT_EQ(answer->get(), OpenAction::openInBrowser);

    auto saving = share(broker->fallbackSheet(asking, false, "Kestrova could not open this file here."));
    screen.settle();
    // The browser button still exists when the browser is not offered, but it is hidden.
    EXPECT_FALSE(screen.find("open-fallback-browser")->isVisible());
    screen.click(screen.find("open-fallback-save"));
    ASSERT_TRUE(testing::waitUntil([&] { return saving->isDone(); }));
    EXPECT_EQ(saving->get(), OpenAction::saveToDevice);
}

TEST_P(OpenPromptsScreenTest, OpenWithListsTheAppsWithTheUsualOneFirst)
{
    const QList<DesktopApp> apps{{"player.desktop", "Player", true}, {"vlc.desktop", "VLC media player", false}};
    auto picked = share(broker->chooseApp(asking, apps));
    screen.settle();
    picture("choice-sheet");
    // The second row answers apps[1], so rows keep the order they were given in.
    screen.click(screen.find("open-with-app-1"));
    ASSERT_TRUE(testing::waitUntil([&] { return picked->isDone(); }));
    EXPECT_EQ(picked->get(), apps[1]);
}

TEST_P(OpenPromptsScreenTest, TheDownloadShowsItsProgressAndCanBeCancelled)
{
    const OpenCacheCancel cancel;
    auto progress = broker->showProgress(asking, "Annual report 2026.pdf", cancel);
    screen.settle();
    // Before any fraction is set the dialog shows a spinner; a fraction of 0.4 switches it to the
    // bar.
    ASSERT_TRUE(screen.find("progress-dialog-spinner")->isVisible());
    progress->setFraction(0.4);
    screen.settle();
    EXPECT_TRUE(screen.find("progress-dialog-bar")->isVisible());
    picture("progress");
    screen.click(screen.find("progress-dialog-cancel"));
    EXPECT_TRUE(cancel.fired());
    progress->close();
    screen.settle();
    EXPECT_FALSE(screen.find<QObject>("open-progress-dialog"));

    broker->showOpenFailed(asking, "Holiday.mp4");
    screen.settle();
    picture("snack-bar");
    EXPECT_EQ(shownSnackTexts(), QStringList{"Could not open Holiday.mp4"});
    // The snack bar must have real height, not just text, to count as shown.
    EXPECT_GT(screen.find("snack-bar")->height(), 0);
}

TEST_P(OpenPromptsScreenTest, ASaveIsToldOnTheSnackBar)
{
    DeviceSaver &saver = screen.container.read(deviceSaverProvider);
    emit saver.told(asking, QStringLiteral("Saved to /home/ana/Documents/Annual report.pdf"));
    screen.settle();
    picture("saved");
    EXPECT_EQ(shownSnackTexts(), QStringList{"Saved to /home/ana/Documents/Annual report.pdf"});

    // The next outcome replaces it.
    emit saver.told(asking, QStringLiteral("Could not save Annual report.pdf"));
    // Only the newer outcome remains visible on the snack bar.
    screen.settle();
    EXPECT_EQ(shownSnackTexts(), QStringList{"Could not save Annual report.pdf"});
}

INSTANTIATE_TEST_SUITE_P(Themes, OpenPromptsScreenTest, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace kestrova
