// The application's entry: the host program loads app.so and calls
// runKestrovaApp with its command line.
#include "core/bugreport/initial_shake_to_report.h"
#include "core/bugreport/secure_shake_to_report_store.h"
#include "core/identity/firebase_auth_service.h"
#include "core/identity/handoff_step.h"
#include "core/identity/nas_hint.h"
#include "core/identity/user_namespace.h"
#include "core/notifications/local_notifier.h"
#include "core/router/app_router.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/app_fonts.h"
#include "core/theme/secure_theme_mode_store.h"
#include "core/theme/theme_context.h"
#include "core/theme/theme_mode_persistence.h"
#include "core/utils/license_registry.h"
#include "features/auth/auth_controller.h"
#include "features/mount/mount_ask_dialog.h"
#include "features/mount/mount_controller.h"
#include "features/open/open_cache_clearing.h"
#include "features/shell/shell_screens.h"
#include "platform/async/detach.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/logging/bug_report_log.h"
#include "platform/qml/qml_container.h"
#include "wiring/bug_report_wiring.h"
#include "wiring/discovery_demo.h"
#include "wiring/files_wiring.h"
#include "wiring/kestrova_app.h"
#include "wiring/notifications_wiring.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace kestrova {
namespace {

// Settings taken from the command line; each field keeps its default when its option is absent.
struct StartOptions {
    // Empty means no screenshot is taken and the window runs normally.
    QString screenshotFile;
    // Used as the window size unless --size gives another.
    QSize size{1280, 800};
    // Empty means the theme mode read from secure storage is used.
    std::optional<ThemeMode> themeMode;
};

// Parsed options, or the exit code when the command line is all there is to do.
std::variant<StartOptions, int> parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kestrova: your files on your own NAS."));
    const QCommandLineOption help = parser.addHelpOption();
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
    // parse() is used rather than process(), so a bad command line returns exit code 2 here
    // instead of the parser ending the process itself.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    // Help is checked before any other option and ends the run with exit code 0.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    StartOptions options;
    options.screenshotFile = parser.value(screenshot);
    if (parser.isSet(size)) {
        // For example "1920x1080" gives 1920 and 1080; "1920", "1920x1080x2", "0x600" or "axb"
        // each give a zero part and are rejected.
        const QStringList parts = parser.value(size).split(QLatin1Char('x'));
        const int width = parts.size() == 2 ? parts[0].toInt() : 0;
        const int height = parts.size() == 2 ? parts[1].toInt() : 0;
        if (width <= 0 || height <= 0) {
            std::fprintf(stderr, "size must be <width>x<height>\n");
            return 2;
        }
        options.size = QSize(width, height);
    }
    if (parser.isSet(themeMode)) {
        const QString name = parser.value(themeMode);
        // A name is accepted only if decoding it and naming the result gives the same text back,
        // so an unrecognised name fails the round trip.
        if (name != themeModeName(decodeThemeMode(name))) {
            std::fprintf(stderr, "unknown theme mode: %s\n", qPrintable(name));
            return 2;
        }
        options.themeMode = decodeThemeMode(name);
    }
    return options;
}

// Renders the window once it has shown a settled frame, saves it once and quits.
void saveSettledFrameAndQuit(QQuickView &view, const QString &file)
{
    // The connection is kept in shared storage so that the handler, which holds a copy, can
    // disconnect itself.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&view, file, connection] {
        // Only the first frame swap acts; after the connection is cleared, any further call
        // returns at once.
        if (!*connection)
            return;
        QObject::disconnect(*connection);
        *connection = {};
        // The grab waits a further 500 ms after that frame, so the window has time to settle
        // before it is saved.
        QTimer::singleShot(500, &view, [&view, file] {
            const bool saved = view.grabWindow().save(file, "PNG");
            if (!saved)
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            // Exit code 0 when the PNG was written, 1 when it was not.
            QCoreApplication::exit(saved ? 0 : 1);
        });
    });
}

// The first routed page can come well after the first frame (the router
// waits for its gates), so the frame that counts is one after it.
void screenshotAndQuit(QQuickView &view, const AppRouter &router, const QString &file)
{
    // If the router already has its first page, waiting for the next frame is enough.
    if (!router.rootPages().isEmpty())
        return saveSettledFrameAndQuit(view, file);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&router, &AppRouter::rootPagesChanged, &view, [&view, &router, file, connection] {
        // Changes that still leave no root page are ignored; the first non-empty one hands over to
        // the frame wait once.
        if (!*connection || router.rootPages().isEmpty())
            return;
        QObject::disconnect(*connection);
        *connection = {};
        saveSettledFrameAndQuit(view, file);
    });
}

// The one trap for what escapes the application's own handling: one line to
// the bug-report log, and the application goes on.
void logEscapedFailure()
{
    // Stays as the message for exceptions that are not derived from std::exception.
    QString message = QStringLiteral("unknown error");
    try {
        // Rethrows the exception being handled to learn its type, so this must only be called from
        // inside a catch handler.
        throw;
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
    }
    // The failure is logged at error level and then dropped; nothing is rethrown.
    bugReportLog(QStringLiteral("zone"), LogLevel::error, message);
}

class TrappingApplication final : public QApplication {
public:
    using QApplication::QApplication;

    // Every event delivered through the application passes here, so an exception escaping any
    // handler is caught instead of ending the process.
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            logEscapedFailure();
            // The failed event is reported as not handled.
            return false;
        }
    }
};

// The six start-up settings of the container, in their order.
void applyStartSettings(Container &container, const std::shared_ptr<Completion> &cloudSettled, ThemeMode themeMode,
                        bool shakeToReport)
{
    // The completion that run() completes only after the other overrides and the plug-ins are in
    // place.
    container.overrideWithValue(firebaseInitSettledProvider, cloudSettled);
    // Either the command-line mode or the stored one, as chosen by run().
    container.overrideWithValue(initialThemeModeProvider, themeMode);
    container.overrideWithValue(initialShakeToReportProvider, shakeToReport);
    // The mount question is asked through the dialog read from the container; the prompt keeps a
    // reference to that dialog.
    container.override(mountAskPromptProvider, [](Container &c) {
        MountAskDialog &dialog = c.read(mountAskDialogProvider);
        return std::make_unique<MountAskPrompt>(
            [&dialog](QStringList names) { return dialog.showMountAskDialog(std::move(names)); });
    });
    // The start has neither a NAS hint nor a hand-off step.
    container.overrideWithValue(initialNasHintProvider, std::optional<QString>());
    container.overrideWithValue(initialHandoffStepProvider, std::optional<HandoffStep>());
}

// Demos and screenshots of the signed-in screens set KESTROVA_DEMO_SIGNED_IN=1
// to start as a fully signed-in user without a NAS.
void applyDemoSession(Container &container)
{
    // Only the exact value "1" turns the demo session on; any other value or no value leaves
    // authentication as it is.
    if (qEnvironmentVariable("KESTROVA_DEMO_SIGNED_IN") != QLatin1String("1"))
        return;
    // Replaces the auth controller with one that is already fully authenticated, phone-verified
    // and named, so the signed-in screens open without signing in.
    container.override(authControllerProvider, [](Container &) {
        return std::make_unique<AuthController>(AuthState{.status = AuthStatus::fullyAuthenticated,
                                                          .phoneVerified = true,
                                                          .email = QStringLiteral("demo@kestrova.test"),
                                                          .firstName = QStringLiteral("Demo"),
                                                          .lastName = QStringLiteral("User")});
    });
}

// Bug reporting is installed before the first frame; a failure leaves it off
// for this session and the application runs on without it.
QCoro::Task<> installBugReportOrCarryOn(Container &container)
{
    // Only std::exception failures are caught and logged at debug level; the application then runs
    // on without bug reporting.
    try {
        co_await installBugReport(container);
    } catch (const std::exception &error) {
        qDebug().noquote() << "KestrovaBugReport.install() failed -- bug reporting disabled for this session: " +
                                  QString::fromUtf8(error.what());
    }
}

int run(int argc, char **argv, PluginRegistrant registerPlugins)
{
    // Created first so that every event goes through its trapping notify().
    TrappingApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kestrova"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // Parsed after the application exists because the parser reads app.arguments().
    const auto parsed = parseOptions(app);
    if (const int *exitCode = std::get_if<int>(&parsed))
        return *exitCode;
    const auto &options = std::get<StartOptions>(parsed);

    // Style and text rendering are set before any QML engine or window is created.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    AppFonts::load();

    Container container;
    // Downloaded copies that applications still held at the last sign-out or
    // exit; nothing waits for them to go.
    detach(container.read(openCacheClearingProvider).clearAll(container.read(userNamespaceProvider)), nullptr,
           QStringLiteral("open-cache"));
    // Blocks until the local notifier is set up.
    QCoro::waitFor(container.read(localNotifierProvider).init());
    SecureStorage &storage = container.read(secureStorageProvider);
    // The stored theme mode and shake-to-report setting are read synchronously before the start
    // settings need them.
    const ThemeMode stored = QCoro::waitFor(SecureThemeModeStore(storage).read());
    const bool shakeToReport = QCoro::waitFor(SecureShakeToReportStore(storage).read());
    // The cloud identity provider has nothing to set up on this platform: its
    // set-up settles at once.
    auto cloudSettled = std::make_shared<Completion>();
    // value_or takes the mode given on the command line and otherwise the stored one.
    applyStartSettings(container, cloudSettled, options.themeMode.value_or(stored), shakeToReport);
    // Each of these applies only its own overrides or plug-ins to the container before the
    // completion below is signalled.
    applyDemoSession(container);
    applyDiscoveryDemo(container);
    plugFileBrowser(container);
    plugNotifications(container);
    // Completed only after every override and plug-in above is in place.
    cloudSettled->complete();
    // Blocks until bug reporting is installed or its failure has been logged.
    QCoro::waitFor(installBugReportOrCarryOn(container));
    // Read only so the provider gets created; the returned value is not used.
    container.read(themeModePersistenceProvider);
    registerExtraLicenses(container.read(licenseRegistryProvider));

    // Declared outside the block so the exit code survives the destruction of the window, engine
    // and plug-ins.
    int result = 0;
    {
        // The host's plug-ins answer their channels for as long as the window lives.
        PluginRegistrar plugins(container.read(methodChannelRegistryProvider),
                                container.read(applicationChannelRegistryProvider));
        // A null registrant simply registers no host plug-ins.
        if (registerPlugins)
            registerPlugins(plugins);
        // The engine is declared before the view, so the view is destroyed first at the end of the
        // block.
        QQmlEngine engine;
        // Makes the container reachable from QML before any QML is loaded.
        installContainer(engine, container);
        QQuickView view(&engine, nullptr);
        view.setTitle(QStringLiteral("Kestrova"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(options.size);
        auto &theme = container.read(themeContextProvider);
        view.setColor(theme.canvas());
        // Keeps the window background equal to the theme's canvas colour whenever the theme
        // changes.
        QObject::connect(&theme, &ThemeContext::themeChanged, &view, [&] { view.setColor(theme.canvas()); });
        // Constructed before the frame QML is loaded.
        KestrovaApp root(container, view);
        // Loads the frame screen's QML into the view.
        view.setSource(shellScreen(QStringLiteral("AppFrame")));
        openDiscoveryDemo(container);
        // A frame that failed to load ends the run with exit code 1 before the window is shown.
        if (view.status() == QQuickView::Error)
            return 1;
        // Hooked up before show(), so the first frames can be watched.
        if (!options.screenshotFile.isEmpty())
            screenshotAndQuit(view, container.read(routerProvider), options.screenshotFile);
        view.show();
        // Runs the event loop until the last window closes or the screenshot path calls exit.
        result = app.exec();
    }
    // Disposed only after the block has destroyed the plug-ins, engine, view and root that use it.
    container.dispose();
    return result;
}

} // namespace
} // namespace kestrova

// Exported with C linkage, so the host program can find the function by its plain name in the
// shared library.
extern "C" Q_DECL_EXPORT int runKestrovaApp(int argc, char **argv, kestrova::PluginRegistrant registerPlugins)
{
    return kestrova::run(argc, argv, registerPlugins);
}
