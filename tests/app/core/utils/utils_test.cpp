/*
 * Covers smaller utilities: classifying a width as a device type, formatting dates, opening
 * website pages, the browser-only stubs, registering extra licences and cancelling the directory
 * picker. The web page test swaps the system URL handlers for a recorder so no browser starts. The
 * picker test loads inline QML and rejects the dialog it opens.
 */
#include "core/utils/browser_only.h"
#include "core/utils/date_format.h"
#include "core/utils/device_type.h"
#include "core/utils/license_registry.h"
#include "core/utils/web_pages.h"
#include "support/qml_screen.h"

#include <gtest/gtest.h>

#include <QDesktopServices>

#include <cmath>
#include <limits>

namespace kestrova {
namespace {

TEST(UtilsTest, DeviceTypeIsDesktopFrom1024AndNeverMobile)
{
    // 1024 itself counts as desktop. Anything below, including 0 and NaN, is tablet, and no width
    // yields mobile.
    for (const auto &[width, type] : std::vector<std::pair<double, DeviceType>>{
             {1023.9, DeviceType::tablet}, {1024, DeviceType::desktop}, {320, DeviceType::tablet},
             {0, DeviceType::tablet}, {std::numeric_limits<double>::quiet_NaN(), DeviceType::tablet},
             {3840, DeviceType::desktop}}) {
        EXPECT_EQ(effectiveDeviceType(width), type) << width;
    }
    ResponsiveContext responsive;
    EXPECT_FALSE(responsive.isMobile(320));
    EXPECT_TRUE(responsive.isTablet(800));
    EXPECT_TRUE(responsive.isDesktop(1280));
    EXPECT_EQ(responsive.deviceType(1280), QStringLiteral("desktop"));
}

TEST(UtilsTest, DayMonthYearInTheTimesOwnZone)
{
    // Dereferences the parsed optional, so each literal here must parse.
    const auto parse = [](const char *iso) { return *Timestamp::parseIso8601(QString::fromLatin1(iso)); };
    EXPECT_EQ(formatDayMonthYear(parse("2026-03-05T12:00:00Z")), QStringLiteral("5 Mar 2026"));
    // A time without a zone is local, and is formatted in that same zone so the date does not
    // shift.
    EXPECT_EQ(formatDayMonthYear(parse("2025-12-31T23:59:00")), QStringLiteral("31 Dec 2025")); // local time
    // The last microsecond of the day still formats as that day.
    EXPECT_EQ(formatDayMonthYear(parse("2025-12-31T23:59:59.999999Z")), QStringLiteral("31 Dec 2025"));
    // The year is padded to four digits.
    EXPECT_EQ(formatDayMonthYear(parse("0999-01-01T00:00:00Z")), QStringLiteral("1 Jan 0999"));
}

TEST(UtilsTest, ShortDatesInTheTimesOwnZone)
{
    const auto parse = [](const char *iso) { return *Timestamp::parseIso8601(QString::fromLatin1(iso)); };
    EXPECT_EQ(formatShortDate(parse("2026-06-01T12:00:00Z")), QStringLiteral("2026-06-01"));
    EXPECT_EQ(formatShortDate(parse("2024-03-07T23:59:59.999999Z")), QStringLiteral("2024-03-07"));
    EXPECT_EQ(formatShortDate(parse("2025-12-31T23:59:00")), QStringLiteral("2025-12-31")); // local time
}

// Registered as a URL handler, so QDesktopServices hands URLs to open instead of launching
// anything.
class UrlRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

TEST(UtilsTest, WebPagesOpenOnlyWebAddressesOfTheConfiguredSite)
{
    // Page URLs are built under this base, keeping its "/site/" path.
    qputenv("KESTROVA_WEBSITE_URL", "http://127.0.0.1:8080/site/");
    EXPECT_EQ(privacyPolicyUrl(), QUrl(QStringLiteral("http://127.0.0.1:8080/site/privacy")));
    EXPECT_EQ(deleteAccountPageUrl(), QUrl(QStringLiteral("http://127.0.0.1:8080/site/delete-account")));

    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    // A file handler is registered too, so a file URL that wrongly got through would be recorded
    // rather than opened.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    EXPECT_TRUE(openPrivacyPolicy());
    EXPECT_TRUE(openDeleteAccountPage(deleteAccountPageUrl()));
    // A file URL and an http URL without a host are both refused. The recorder below holds only
    // the two allowed pages.
    EXPECT_FALSE(openDeleteAccountPage(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(openDeleteAccountPage(QUrl(QStringLiteral("http:///no-host"))));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Cleared so later tests see the default site.
    qunsetenv("KESTROVA_WEBSITE_URL");
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:8080/site/privacy")),
                                            QUrl(QStringLiteral("http://127.0.0.1:8080/site/delete-account"))}));
}

TEST(UtilsTest, BrowserOnlyOperationsAreInert)
{
    // Outside the browser, save throws UnsupportedOperationError, navigation does nothing and the
    // payload reader yields nullopt.
    Container container;
    try {
        container.read(browserSaveProvider)(QStringLiteral("a.txt"), QByteArray("x"));
        FAIL() << "browser save must fail here";
    } catch (const UnsupportedOperationError &error) {
        EXPECT_STREQ(error.what(), "Browser save is only available on web");
    }
    EXPECT_NO_THROW(container.read(ssoWebNavigateProvider)(QStringLiteral("https://example.invalid/")));
    EXPECT_EQ(container.read(ssoWebPayloadReaderProvider)(), std::nullopt);
}

TEST(UtilsTest, ExtraLicencesAreListedInOrderWithTheirTexts)
{
    LicenseRegistry registry;
    registerExtraLicenses(registry);
    // Order is cloudflared, PostgreSQL, FFmpeg.
    ASSERT_EQ(registry.entries().size(), 3);
    EXPECT_EQ(registry.entries()[0].packages, QStringList{QStringLiteral("cloudflared")});
    EXPECT_EQ(registry.entries()[1].packages, QStringList{QStringLiteral("PostgreSQL")});
    EXPECT_EQ(registry.entries()[2].packages, QStringList{QStringLiteral("FFmpeg")});
    EXPECT_TRUE(registry.entries()[0].text().contains(QStringLiteral("Apache License")));
    EXPECT_TRUE(registry.entries()[1].text().contains(QStringLiteral("PostgreSQL Global Development Group")));
    const QString ffmpeg = registry.entries()[2].text();
    const QString offer = licenseAsset(QStringLiteral("assets/licenses/ffmpeg_SOURCE_OFFER.txt"));
    ASSERT_FALSE(offer.isEmpty());
    // The FFmpeg text is the source offer, then a blank line, then the licence.
    EXPECT_TRUE(ffmpeg.startsWith(offer + QStringLiteral("\n\n")));
    EXPECT_TRUE(ffmpeg.contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
}

TEST(UtilsTest, CancellingTheDirectoryChooserGivesNothing)
{
    testing::QmlScreen screen;
    // answer starts as "pending", so a null value later proves the promise resolved with null
    // rather than never resolving.
    ASSERT_TRUE(screen.loadText(QStringLiteral(R"(
import QtQuick
import Kestrova
Item {
    id: root
    property var answer: "pending"
    function pick() { Pickers.pickDirectory(root).then(path => root.answer = path) }
})")));
    QMetaObject::invokeMethod(screen.root(), "pick");
    screen.settle();
    // The dialog is found by object name once settle has let it open.
    QObject *dialog = screen.find<QObject>(QStringLiteral("pick-directory"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("acceptLabel").toString(), QStringLiteral("Save here"));
    QMetaObject::invokeMethod(dialog, "reject");
    screen.settle();
    // Rejecting resolves the promise with null instead of a path.
    EXPECT_TRUE(screen.root()->property("answer").isNull());
}

} // namespace
} // namespace kestrova

#include "utils_test.moc"
