#include "core/storage/secure_storage_provider.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_context.h"
#include "core/theme/theme_mode_persistence.h"
#include "features/dev/dev_routes.h"
#include "support/memory_secure_storage.h"
#include "support/qml_screen.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QSignalSpy>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::MemorySecureStorage;
using testing::QmlScreen;
using testing::VirtualClock;

class ThemeGalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen.container.override(secureStorageProvider,
                                  [](Container &) { return std::make_unique<MemorySecureStorage>(); });
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
        screen.container.override(platformBrightnessProvider,
                                  [](Container &) { return std::make_unique<PlatformBrightness>(false); });
    }

    bool open(QSize size = {1280, 800})
    {
        const bool ok = screen.loadUrl(devRouteScreen(QString::fromLatin1(themeGalleryRoute)), size);
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        return ok;
    }

    // Scrolls the gallery so that the item is in view.
    void reveal(QQuickItem *item)
    {
        QQuickItem *list = screen.find("theme-gallery-list");
        auto *content = list->property("contentItem").value<QQuickItem *>();
        list->setProperty("contentY", std::max(0.0, item->mapToItem(content, QPointF(0, 0)).y() - 100));
        screen.settle();
    }

    QObject *modal() { return screen.find<QObject>(QStringLiteral("app-modal")); }

    QmlScreen screen;
};

TEST_F(ThemeGalleryTest, ShowsTheControlsInCrispLatoWithBadges)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(devRouteScreen(QStringLiteral("/dev/other")), QUrl());
    EXPECT_TRUE(screen.find("gallery-textfield"));
    EXPECT_EQ(screen.find("gallery-badge-3")->property("label").toString(), QStringLiteral("3"));
    EXPECT_EQ(screen.find("gallery-badge-128")->property("label").toString(), QStringLiteral("99+"));
    int labels = 0;
    for (QQuickItem *text : screen.find("gallery-primary")->findChildren<QQuickItem *>()) {
        if (text->inherits("QQuickText") && text->property("text").toString() == QLatin1String("Primary")) {
            const QFontInfo info(text->property("font").value<QFont>());
            EXPECT_EQ(info.family(), QStringLiteral("Lato"));
            EXPECT_EQ(info.weight(), 700);
            ++labels;
        }
    }
    EXPECT_EQ(labels, 1);
}

TEST_F(ThemeGalleryTest, TheTextButtonTakesTapsJustOutsideItsBox)
{
    ASSERT_TRUE(open());
    QQuickItem *button = screen.find("gallery-text-button");
    ASSERT_EQ(button->height(), 40); // grows by 2 above and below to 44
    QSignalSpy clicked(button, SIGNAL(clicked()));
    screen.click(button, QPointF(button->width() / 2, -1.5));
    EXPECT_EQ(clicked.count(), 1);
    screen.click(button, QPointF(button->width() / 2, -3));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ThemeGalleryTest, TheModeControlMovesOnlyItsOwnSelection)
{
    ASSERT_TRUE(open());
    ThemeContext &theme = screen.container.read(themeContextProvider);
    screen.click(screen.find("segment-dark"));
    EXPECT_TRUE(screen.find("segment-dark")->property("isSelected").toBool());
    EXPECT_FALSE(screen.find("segment-system")->property("isSelected").toBool());
    EXPECT_EQ(theme.mode(), QStringLiteral("system"));
    EXPECT_FALSE(theme.dark());
}

TEST_F(ThemeGalleryTest, OpenModalIsADialogWhenWideAndASheetWhenNarrow)
{
    for (const auto &[size, presentation] :
         std::vector<std::pair<QSize, const char *>>{{{800, 600}, "dialog"}, {{400, 800}, "sheet"}}) {
        QmlScreen &s = screen;
        if (s.root())
            s.resize(size);
        else
            ASSERT_TRUE(open(size));
        QQuickItem *button = s.find("gallery-open-modal");
        reveal(button);
        s.click(button);
        ASSERT_TRUE(modal()) << presentation;
        EXPECT_EQ(modal()->property("presentation").toString(), QLatin1String(presentation));
        EXPECT_EQ(modal()->property("title").toString(), QStringLiteral("Example modal"));
        QQuickItem *close = nullptr;
        for (QQuickItem *item : s.findAll(QString())) {
            if (item->property("text").toString() == QLatin1String("Close") && item->inherits("QQuickAbstractButton"))
                close = item;
        }
        ASSERT_TRUE(close);
        s.click(close);
        EXPECT_FALSE(modal()) << presentation;
    }
}

TEST_F(ThemeGalleryTest, TheMotionDemoExpandsToTheFullWidth)
{
    ASSERT_TRUE(open());
    QQuickItem *button = screen.find("gallery-motion-button");
    QQuickItem *box = screen.find("gallery-motion-box");
    reveal(button);
    EXPECT_EQ(box->size(), QSizeF(96, 48));
    screen.click(button);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Collapse"));
    EXPECT_EQ(box->size(), QSizeF(1280 - 48, 96));
    screen.click(button);
    EXPECT_EQ(box->size(), QSizeF(96, 48));
}

TEST_F(ThemeGalleryTest, TogglingTheThemeRepaintsTheGalleryAndPersistsTheMode)
{
    ASSERT_TRUE(open());
    screen.container.read(themeModePersistenceProvider);
    auto &storage = static_cast<MemorySecureStorage &>(screen.container.read(secureStorageProvider));
    auto &clock = static_cast<VirtualClock &>(screen.container.read(clockProvider));
    ThemeContext &theme = screen.container.read(themeContextProvider);
    QQuickItem *primaryButton = screen.find("gallery-primary");

    for (const auto &[mode, dark] : std::vector<std::pair<const char *, bool>>{
             {"light", false}, {"dark", true}, {"system", false}}) {
        QMetaObject::invokeMethod(&theme, "toggleMode");
        clock.advance(200ms);
        screen.settle();
        EXPECT_EQ(storage.values().value(QStringLiteral("theme_mode")), QLatin1String(mode));
        EXPECT_EQ(theme.dark(), dark) << mode;
        const AppTheme &expected = dark ? AppTheme::dark() : AppTheme::light();
        EXPECT_EQ(primaryButton->property("effectiveFill").value<QColor>(), expected.colors.primary) << mode;
    }
    // The gallery's own selection never moved.
    EXPECT_TRUE(screen.find("segment-system")->property("isSelected").toBool());
}

} // namespace
} // namespace kestrova
