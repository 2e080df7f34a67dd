// The application's entry: the host program loads app.so and calls
// runKestrovaApp with its command line.
#include "core/storage/secure_storage_provider.h"
#include "core/theme/app_fonts.h"
#include "core/theme/secure_theme_mode_store.h"
#include "core/theme/theme_context.h"
#include "core/theme/theme_mode_persistence.h"
#include "core/utils/license_registry.h"
#include "features/dev/dev_routes.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/qml/qml_container.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <memory>
#include <optional>

namespace kestrova {
namespace {

struct StartOptions {
    QString screenshotFile;
    QSize size{1280, 800};
    std::optional<ThemeMode> themeMode;
};

std::optional<StartOptions> parseOptions(const QGuiApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kestrova"));
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Render the first screen into <file> (PNG) and exit."),
                                        QStringLiteral("file"));
    const QCommandLineOption themeMode(QStringLiteral("theme-mode"),
                                       QStringLiteral("Use <mode> (system, light, dark) for this run only."),
                                       QStringLiteral("mode"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size, <width>x<height>."),
                                  QStringLiteral("size"));
    parser.addOption(screenshot);
    parser.addOption(themeMode);
    parser.addOption(size);
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return std::nullopt;
    }
    StartOptions options;
    options.screenshotFile = parser.value(screenshot);
    if (parser.isSet(size)) {
        const QStringList parts = parser.value(size).split(QLatin1Char('x'));
        const int width = parts.size() == 2 ? parts[0].toInt() : 0;
        const int height = parts.size() == 2 ? parts[1].toInt() : 0;
        if (width <= 0 || height <= 0) {
            std::fprintf(stderr, "size must be <width>x<height>\n");
            return std::nullopt;
        }
        options.size = QSize(width, height);
    }
    if (parser.isSet(themeMode)) {
        const QString name = parser.value(themeMode);
        if (name != themeModeName(decodeThemeMode(name))) {
            std::fprintf(stderr, "unknown theme mode: %s\n", qPrintable(name));
            return std::nullopt;
        }
        options.themeMode = decodeThemeMode(name);
    }
    return options;
}

// Renders the window once it has shown a settled frame, saves it and quits.
void screenshotAndQuit(QQuickView &view, const QString &file)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&view, file, connection] {
        QObject::disconnect(*connection);
        QTimer::singleShot(500, &view, [&view, file] {
            const bool saved = view.grabWindow().save(file, "PNG");
            if (!saved)
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    });
}

int run(int argc, char **argv, PluginRegistrant registerPlugins)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kestrova"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kestrova"));
    const auto options = parseOptions(app);
    if (!options)
        return 2;

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    AppFonts::load();

    Container container;
    // The stored theme mode is known before anything that shows it is created.
    ThemeMode stored = QCoro::waitFor(SecureThemeModeStore(container.read(secureStorageProvider)).read());
    container.overrideWithValue(initialThemeModeProvider, options->themeMode.value_or(stored));
    container.read(themeModePersistenceProvider);
    registerExtraLicenses(container.read(licenseRegistryProvider));

    int result = 0;
    {
        // The host's plug-ins answer their channels for as long as the window lives.
        PluginRegistrar plugins(container.read(methodChannelRegistryProvider));
        if (registerPlugins)
            registerPlugins(plugins);
        QQmlEngine engine;
        installContainer(engine, container);
        QQuickView view(&engine, nullptr);
        view.setTitle(QStringLiteral("Kestrova"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(options->size);
        auto &theme = container.read(themeContextProvider);
        view.setColor(theme.canvas());
        QObject::connect(&theme, &ThemeContext::themeChanged, &view, [&] { view.setColor(theme.canvas()); });
        view.setSource(devRouteScreen(QString::fromLatin1(themeGalleryRoute)));
        if (view.status() == QQuickView::Error)
            return 1;
        if (!options->screenshotFile.isEmpty())
            screenshotAndQuit(view, options->screenshotFile);
        view.show();
        result = app.exec();
    }
    container.dispose();
    return result;
}

} // namespace
} // namespace kestrova

extern "C" Q_DECL_EXPORT int runKestrovaApp(int argc, char **argv, kestrova::PluginRegistrant registerPlugins)
{
    return kestrova::run(argc, argv, registerPlugins);
}
