/*
 * Tests the theme mode. It checks how mode names are decoded and cycled. It also checks the
 * container wiring that reads the saved mode at start, animates the theme between light and dark,
 * follows platform brightness in system mode and saves each change to secure storage. App builds a
 * container the way start-up does, over an in-memory store shared between App instances, so a
 * second App sees what the first saved. Time is virtual: animations move only through
 * clock().advance, and VirtualClock::settle runs before storage is inspected so queued writes have
 * happened.
 */
#include "core/storage/secure_storage_provider.h"
#include "core/theme/color_lerp.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/secure_theme_mode_store.h"
#include "core/theme/theme_context.h"
#include "core/theme/theme_mode_persistence.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::MemorySecureStorage;
using testing::VirtualClock;

// Only the three exact lower-case names decode. Changed case, a leading space, an empty string and
// a missing value all give system. Every name themeModeName produces must decode back to its own
// mode.
TEST(ThemeModeTest, DecodesOnlyExactNames)
{
    const std::vector<std::pair<std::optional<QString>, ThemeMode>> cases{
        {QStringLiteral("system"), ThemeMode::system}, {QStringLiteral("light"), ThemeMode::light},
        {QStringLiteral("dark"), ThemeMode::dark},     {QStringLiteral("Dark"), ThemeMode::system},
        {QStringLiteral("LIGHT"), ThemeMode::system},  {QStringLiteral(" dark"), ThemeMode::system},
        {QString(), ThemeMode::system},                {std::nullopt, ThemeMode::system},
    };
    for (const auto &[text, mode] : cases)
        EXPECT_EQ(decodeThemeMode(text), mode) << text.value_or(QStringLiteral("<none>")).toStdString();
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
        EXPECT_EQ(decodeThemeMode(themeModeName(mode)), mode);
}

TEST(ThemeModeTest, ToggleCyclesSystemLightDark)
{
    EXPECT_EQ(nextThemeMode(ThemeMode::system), ThemeMode::light);
    EXPECT_EQ(nextThemeMode(ThemeMode::light), ThemeMode::dark);
    EXPECT_EQ(nextThemeMode(ThemeMode::dark), ThemeMode::system);
}

// A container as the application builds it, over the given credential store.
struct App {
    // Overrides the storage, clock and brightness providers before anything reads them, so every
    // later read in this container gets the test versions.
    explicit App(std::shared_ptr<MemorySecureStorage> storage, bool systemDark = false)
    {
        container.override(secureStorageProvider, [storage](Container &) {
            // Forwards every call to the shared memory store. The container owns this wrapper
            // while the test keeps its own pointer to the same data.
            struct Shared final : SecureStorage {
                std::shared_ptr<MemorySecureStorage> s;
                QCoro::Task<std::optional<QString>> read(QString k) override { return s->read(k); }
                QCoro::Task<> write(QString k, QString v) override { return s->write(k, v); }
                QCoro::Task<> remove(QString k) override { return s->remove(k); }
                QCoro::Task<QMap<QString, QString>> readAll() override { return s->readAll(); }
            };
            auto shared = std::make_unique<Shared>();
            shared->s = storage;
            return shared;
        });
        // Each container gets its own VirtualClock, and clock() reaches it back through the
        // provider.
        container.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
        container.override(platformBrightnessProvider, [systemDark](Container &) {
            auto brightness = std::make_unique<PlatformBrightness>(false);
            // The platform starts in the brightness the test asked for.
            brightness->setDark(systemDark);
            return brightness;
        });
        // As the entry does: the stored mode first, then everything that shows it.
        const ThemeMode stored =
            testing::runTask(SecureThemeModeStore(container.read(secureStorageProvider)).read());
        // The stored mode is read synchronously with runTask and fixed as a value before the
        // persistence provider is first read. The theme then starts in that mode, which is why the
        // second App in TheNextStartOpensInTheChosenMode is not animating.
        container.overrideWithValue(initialThemeModeProvider, stored);
        // The result is discarded. Reading the provider only creates it in the container.
        container.read(themeModePersistenceProvider);
    }

    // The cast holds because the clock provider was overridden with a VirtualClock above.
    VirtualClock &clock() { return static_cast<VirtualClock &>(container.read(clockProvider)); }
    ThemeContext &theme() { return container.read(themeContextProvider); }
    ThemeModeState &mode() { return container.read(themeModeProvider); }

    Container container;
};

// The switch to dark takes 200 ms. After 100 ms the colours are at the halfway point, and after
// the second 100 ms the animation has ended on the exact dark theme.
TEST(ThemeModeTest, ChangingTheModeAnimatesTheThemeOver200Milliseconds)
{
    App app(std::make_shared<MemorySecureStorage>());
    ThemeContext &theme = app.theme();
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(theme.current().colors.primary, AppTheme::light().colors.primary);

    app.mode().set(ThemeMode::dark);
    EXPECT_TRUE(theme.animating());
    app.clock().advance(100ms);
    // Halfway through, every status colour is the midpoint of its light and dark values.
    const StatusColors expected = StatusColors::light().lerp(&StatusColors::dark(), 0.5);
    EXPECT_EQ(*theme.current().status, expected);
    // The status map exposed to QML must give the same midpoint for success as the lerped
    // StatusColors.
    EXPECT_EQ(theme.status()->value(QStringLiteral("success")).value<QColor>(), argb(0xFF30A87A));
    EXPECT_EQ(theme.current().colors.primary,
              lerpColor(AppTheme::light().colors.primary, AppTheme::dark().colors.primary, 0.5));

    app.clock().advance(100ms);
    EXPECT_FALSE(theme.animating());
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(*theme.current().status, StatusColors::dark());
    EXPECT_EQ(theme.canvas(), argb(0xFF0B121A));
    EXPECT_EQ(theme.colors()->value(QStringLiteral("primary")).value<QColor>(), argb(0xFF48B3EC));
}

// With the platform dark, system mode starts dark. Back in system mode, a platform switch to light
// shows once 200 ms have passed.
TEST(ThemeModeTest, SystemModeFollowsThePlatformBrightness)
{
    App app(std::make_shared<MemorySecureStorage>(), /*systemDark=*/true);
    EXPECT_TRUE(app.theme().dark());

    // Choosing dark while the system is dark changes nothing on screen.
    app.mode().set(ThemeMode::dark);
    EXPECT_FALSE(app.theme().animating());

    app.mode().set(ThemeMode::system);
    app.container.read(platformBrightnessProvider).setDark(false);
    app.clock().advance(200ms);
    EXPECT_FALSE(app.theme().dark());
}

TEST(ThemeModeTest, TogglingSavesEveryNewModeAndNothingElse)
{
    auto storage = std::make_shared<MemorySecureStorage>();
    App app(storage);
    // Setting the mode already in use writes nothing. Each of the three toggles after that writes
    // one value, three in all.
    app.mode().set(ThemeMode::system); // the mode already in use: nothing to save
    VirtualClock::settle();
    EXPECT_TRUE(storage->writtenKeys().isEmpty());

    // From system, toggleMode steps to light, dark, then system. Both the stored theme_mode and
    // the theme's mode name follow each step.
    for (const char *expected : {"light", "dark", "system"}) {
        app.theme().toggleMode();
        VirtualClock::settle();
        EXPECT_EQ(storage->values().value(QStringLiteral("theme_mode")), QLatin1String(expected));
        EXPECT_EQ(app.theme().mode(), QLatin1String(expected));
    }
    EXPECT_EQ(storage->writtenKeys().size(), 3);
}

TEST(ThemeModeTest, TheNextStartOpensInTheChosenMode)
{
    auto storage = std::make_shared<MemorySecureStorage>();
    {
        App first(storage, /*systemDark=*/false);
        // No stored key means system mode, and the platform here is light.
        EXPECT_FALSE(first.theme().dark()); // key absent: follows the system
        first.mode().set(ThemeMode::dark);
        VirtualClock::settle();
    }
    App second(storage, /*systemDark=*/false);
    EXPECT_EQ(second.mode().value(), ThemeMode::dark);
    // The second App over the same storage starts dark at once, without animating.
    EXPECT_TRUE(second.theme().dark());
    EXPECT_FALSE(second.theme().animating());
}

TEST(ThemeModeTest, AFailedSaveKeepsTheChosenModeForThisRun)
{
    auto storage = std::make_shared<MemorySecureStorage>();
    storage->values().insert(QStringLiteral("theme_mode"), QStringLiteral("light"));
    App app(storage);
    // Only writes fail from here on, so reading the stored light value at start still worked.
    storage->failWith(SecureStorageError::failed, MemorySecureStorage::Operation::write);
    app.mode().set(ThemeMode::dark);
    app.clock().advance(200ms);
    // The dark choice applies for this run even though the store still holds light.
    EXPECT_TRUE(app.theme().dark());
    EXPECT_EQ(storage->values().value(QStringLiteral("theme_mode")), QStringLiteral("light"));
}

} // namespace
} // namespace kestrova
