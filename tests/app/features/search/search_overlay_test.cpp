// The search dialog over the shell, opened by the shortcut, driven by object names.
#include "core/api/active_route.h"
#include "core/connection/connection_providers.h"
#include "core/router/app_router.h"
#include "core/theme/platform_brightness.h"
#include "features/auth/auth_controller.h"
#include "features/files/files_controller.h"
#include "features/search/global_search_controller.h"
#include "features/shell/shell_screens.h"
#include "nas/fake_nas.h"
#include "support/fake_active_route.h"
#include "support/qml_screen.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"
#include "wiring/notifications_wiring.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

class SearchOverlayTest : public ::testing::Test {
protected:
    // Every override is installed before anything reads the providers, so the shell built later
    // sees only these versions.
    SearchOverlayTest()
    {
        Container &c = screen.container;
        storage.installIn(c);
        // The container owns the clock; the fixture keeps a raw pointer, which stays null until
        // something reads the clock provider.
        c.override(clockProvider, [this](Container &) {
            auto made = std::make_unique<testing::VirtualClock>();
            clock = made.get();
            return std::unique_ptr<Clock>(std::move(made));
        });
        c.override(platformBrightnessProvider, [](Container &) { return std::make_unique<PlatformBrightness>(false); });
        // The route has an active profile and is online at the fake NAS's address, so requests
        // from the shell reach it.
        c.override(activeRouteProvider, [this](Container &) {
            auto made = std::make_unique<testing::FakeActiveRoute>();
            made->setHasActiveProfile(true);
            made->goOnline(nas.baseUrl());
            return std::unique_ptr<ActiveRoute>(std::move(made));
        });
        // A fully authenticated, phone-verified user is let into the shell.
        c.override(authControllerProvider, [](Container &) {
            return std::make_unique<AuthController>(AuthState{.status = AuthStatus::fullyAuthenticated, .phoneVerified = true});
        });
        plugNotifications(c);
        const auto tokens = nas.issueTokens();
        // Tokens the fake NAS issued are saved before the screen loads, so the shell's requests
        // carry them.
        testing::runTask(c.read(tokenStoreProvider).save(tokens.access, tokens.refresh));
        // Two files match "report", one in Docs and one in root, so each result opens a different
        // folder.
        docsId = QString::fromStdString(nas.files().addFolder("root", "Docs"));
        nas.files().addFile(docsId.toStdString(), "report.pdf", "pdf");
        nas.files().addFile("root", "report-old.txt", "text");
    }

    // Loads the shell at 1280 by 800 and turns QML load errors into a test failure.
    bool open()
    {
        const bool ok = screen.loadUrl(shellScreen(QStringLiteral("AppFrame")), {1280, 800});
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        screen.settle();
        return ok;
    }
    bool shown(const char *name)
    {
        // An item that does not exist counts as not shown.
        QQuickItem *item = screen.find(name);
        return item && item->isVisible();
    }
    // Types into the field and lets the 300 ms pass and the answer arrive.
    void search(const QString &text)
    {
        screen.type(text);
        // Dereferences clock, so it must come after open() has caused the clock provider to be
        // built.
        clock->advance(300ms);
        // Each poll settles the screen before asking whether the search has finished loading.
        ASSERT_TRUE(waitUntil([&] {
            screen.settle();
            return !screen.container.read(globalSearchControllerProvider).loading();
        }));
    }
    QString searchedFolder()
    {
        // Looks only at the latest search request; it needs at least one, and an absent folder_id
        // gives an empty string.
        const auto requests = nas.seen("/api/v1/files/search");
        const auto folder = requests.back().params.find("folder_id");
        return folder == requests.back().params.end() ? QString() : QString::fromStdString(folder->second);
    }

    testing::FakeNas nas;
    testing::TestSecureStorage storage;
    testing::VirtualClock *clock = nullptr;
    // Declared after nas, storage and clock, so it is destroyed first and its container goes while
    // the fake NAS still exists.
    testing::QmlScreen screen;
    QString docsId;
};

TEST_F(SearchOverlayTest, TheShortcutOpensItAndAResultOpensItsFolder)
{
    ASSERT_TRUE(open());
    // Ctrl+K opens the overlay with the focus in its field and no "no results" message yet.
    screen.key(Qt::Key_K, Qt::ControlModifier);
    screen.settle();
    ASSERT_TRUE(shown("search-overlay"));
    EXPECT_TRUE(screen.find("search-field")->hasActiveFocus());
    EXPECT_FALSE(shown("search-no-results"));

    search(QStringLiteral("nothing-like-it"));
    EXPECT_TRUE(shown("search-no-results"));
    EXPECT_EQ(searchedFolder(), QString()) << "away from the files, the whole NAS";

    // The first Escape only empties the field; the overlay stays and the message goes.
    screen.key(Qt::Key_Escape);
    screen.settle();
    EXPECT_TRUE(shown("search-overlay")) << "the first Escape empties the field";
    EXPECT_EQ(screen.find("search-field")->property("text").toString(), QString());
    EXPECT_FALSE(shown("search-no-results"));

    search(QStringLiteral("report"));
    ASSERT_TRUE(shown("search-results"));
    // Two results are needed; their order is not fixed, so the expected folder is taken from
    // whichever name comes first.
    ASSERT_TRUE(screen.find("search-result-1"));
    const QString firstName = screen.find("search-result-0")->property("entry").value<FileEntry>().name;
    screen.click(screen.find("search-result-0"));
    screen.settle();
    EXPECT_FALSE(shown("search-overlay"));
    // report.pdf lies in Docs, and report-old.txt in root.
    const QString expected = QStringLiteral("/files/folder?id=")
                             + (firstName == QLatin1String("report.pdf") ? docsId : QStringLiteral("root"));
    EXPECT_EQ(screen.container.read(routerProvider).location(), expected);

    // Reopened from the top bar, the overlay still holds the last text and its results.
    screen.click(screen.find("top-bar-search"));
    screen.settle();
    ASSERT_TRUE(shown("search-overlay"));
    EXPECT_EQ(screen.find("search-field")->property("text").toString(), "report") << "the last search is kept";
    EXPECT_TRUE(shown("search-results"));
    screen.key(Qt::Key_Escape);
    // With text present, the first Escape clears it and the second, in an empty field, closes the
    // overlay.
    screen.key(Qt::Key_Escape);
    screen.settle();
    EXPECT_FALSE(shown("search-overlay")) << "Escape in an empty field closes it";
}

TEST_F(SearchOverlayTest, InsideAFolderOfTheFilesTheSearchIsLimitedToIt)
{
    ASSERT_TRUE(open());
    // Going to the files route first makes the files screen the current one before a folder is
    // opened in it.
    screen.container.read(routerProvider).go(QStringLiteral("/files/browse/drive-1"));
    screen.settle();
    // The files screen opens the drive's root; the person then goes into a folder.
    auto &files = screen.container.read(filesControllerProvider);
    // Opening the drive at Docs makes Docs the current folder, which the search then uses as its
    // scope.
    testing::runTask(files.openDrive(QStringLiteral("drive-1"), QStringLiteral("Main"), std::nullopt, docsId));
    screen.settle();
    screen.key(Qt::Key_K, Qt::ControlModifier);
    screen.settle();
    search(QStringLiteral("report"));
    EXPECT_EQ(searchedFolder(), docsId);
}

} // namespace
} // namespace kestrova
