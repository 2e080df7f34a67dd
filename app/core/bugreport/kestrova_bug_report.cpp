/*
 * Wires the bug-reporting parts together once per instance. install registers and checks the
 * signals, then builds the log store, buffer, breadcrumbs, outbox, share sink, controller, shake
 * detector, navigator observer and HTTP interceptor in dependency order. Only then does it point
 * the global log sink and HTTP interceptor at them. Every part lives in one Pieces block owned by
 * _pieces, and each accessor throws std::logic_error until install has finished. A failure midway
 * undoes what had started and rethrows.
 */
#include "core/bugreport/kestrova_bug_report.h"

#include "core/bugreport/report_breadcrumb_trail.h"
#include "core/bugreport/bug_report_controller.h"
#include "core/bugreport/bug_report_http_interceptor.h"
#include "core/bugreport/bug_report_interceptor.h"
#include "core/bugreport/bug_report_navigator_observer.h"
#include "core/bugreport/file_log_store.h"
#include "core/bugreport/file_share_sink.h"
#include "core/bugreport/lifecycle_breadcrumbs.h"
#include "core/bugreport/log_buffer.h"
#include "core/bugreport/multi_sink.h"
#include "core/bugreport/outbox.h"
#include "core/bugreport/shake_detector.h"
#include "core/bugreport/signal_registry.h"
#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"

#include <stdexcept>

namespace kestrova {

const Provider<KestrovaBugReport> kestrovaBugReportProvider{
    "kestrovaBugReport", [](Container &) { return std::make_unique<KestrovaBugReport>(); }};

// Members are destroyed in reverse order, so the controller, shake detector, observer and
// interceptor go before the buffer, outbox and trail they refer to.
struct KestrovaBugReport::Pieces {
    BugReportConfig config;
    SignalRegistry signalRegistry;
    std::unique_ptr<FileLogStore> store;
    std::unique_ptr<LogBuffer> logBuffer;
    ReportBreadcrumbTrail trail;
    std::unique_ptr<LifecycleBreadcrumbs> lifecycle;
    std::unique_ptr<Outbox> outbox;
    std::unique_ptr<FileShareSink> fileShare;
    std::unique_ptr<BugReportController> controller;
    std::unique_ptr<ShakeDetector> shakeDetector;
    QMetaObject::Connection connectivity;
    std::unique_ptr<BugReportNavigatorObserver> observer;
    std::shared_ptr<BugReportHttpInterceptor> interceptor;
};

KestrovaBugReport::KestrovaBugReport() = default;

KestrovaBugReport::~KestrovaBugReport()
{
    // Only a finished install touched the global sink and interceptor. The body runs before Pieces
    // is freed, so no global still points into it.
    if (!_installed)
        return;
    installBugReportSink({});
    installBugReportInterceptor({});
}

void KestrovaBugReport::requireInstalled() const
{
    if (!_installed)
        throw std::logic_error("KestrovaBugReport.install() has not run");
}

QCoro::Task<> KestrovaBugReport::install(BugReportConfig config)
{
    // Checking _pieces also refuses a second install while the first is still awaiting.
    if (_installed || _pieces)
        throw std::logic_error("KestrovaBugReport.install() already ran");
    auto pieces = std::make_unique<Pieces>();
    // A pointer, not a reference: GCC 12 keeps references across co_await badly.
    Pieces *p = pieces.get();
    p->config = std::move(config);
    if (p->config.registerSignals)
        p->config.registerSignals(p->signalRegistry);
    // Checked before _pieces is set, so missing signals leave the object untouched and install can
    // run again.
    const QStringList missing = p->signalRegistry.missingRequired();
    if (!missing.isEmpty())
        throw std::logic_error(
            QStringLiteral("KestrovaBugReport.install(): BugReportConfig.registerSignals left %1 required signal(s) "
                           "unregistered: %2")
                .arg(missing.size())
                .arg(missing.join(QStringLiteral(", ")))
                .toStdString());

    // The heap block does not move, so p stays valid after ownership passes to _pieces.
    _pieces = std::move(pieces); // marks an installation under way
    std::exception_ptr failure;
    try {
        const QString root = p->config.applicationSupportDirectory() + QStringLiteral("/bugreports");
        p->store = std::make_unique<FileLogStore>(root + QStringLiteral("/logs"));
        p->logBuffer = std::make_unique<LogBuffer>(*p->store);
        co_await p->logBuffer->open();
        // The error hooks are installed only after the buffer's files are open.
        p->logBuffer->installErrorHooks();
        p->lifecycle = std::make_unique<LifecycleBreadcrumbs>(p->trail);
        p->lifecycle->attach();
        auto sinks = std::make_shared<MultiSink>(p->config.sinks);
        p->outbox = std::make_unique<Outbox>(root, std::move(sinks), *p->config.clock);
        p->fileShare = std::make_unique<FileShareSink>(p->config.shareDelegate, p->config.bundleBaseDirectory);
        p->controller = std::make_unique<BugReportController>(BugReportController::Parts{
            *p->logBuffer, p->trail, p->signalRegistry, *p->outbox, *p->fileShare, *p->config.clock, p->config.reporterUid,
            p->config.applicationSupportDirectory});
        BugReportController *controller = p->controller.get();
        // The raw controller pointer stays valid as long as Pieces lives.
        p->shakeDetector = std::make_unique<ShakeDetector>(*p->config.clock, [controller] { controller->requestOpen(); });
        p->shakeDetector->start();
        // Starts an outbox flush without waiting for it. detach runs the task with this as
        // context.
        detach(p->outbox->flush(), this, QStringLiteral("bugreports"));
        if (p->config.connectivity) {
            Outbox *outbox = p->outbox.get();
            p->connectivity = connect(p->config.connectivity.get(), &BugReportConnectivity::onlineChanged, this,
                                     [this, outbox](bool online) {
                                         // Only a change to online starts a flush; going offline
                                         // does nothing.
                                         if (online)
                                             detach(outbox->flush(), this, QStringLiteral("bugreports"));
                                     });
        }
        p->observer = std::make_unique<BugReportNavigatorObserver>(p->trail);
        p->interceptor = std::make_shared<BugReportHttpInterceptor>(p->trail);
    } catch (...) {
        failure = std::current_exception();
    }
    // co_await is not allowed inside a catch handler, so the failure is kept and undone here.
    if (failure) {
        // undo takes ownership, leaving _pieces null so install may run again. The pieces are
        // freed when undo ends.
        co_await undo(std::move(_pieces));
        std::rethrow_exception(failure);
    }
    // Set before the globals are installed, so calls they route in find the accessors ready.
    _installed = true;
    LogBuffer *buffer = p->logBuffer.get();
    installBugReportSink([buffer](const LogEntry &entry) { buffer->record(entry); });
    installBugReportInterceptor(p->interceptor);
}

QCoro::Task<> KestrovaBugReport::undo(std::unique_ptr<Pieces> pieces)
{
    // Only pieces that were built are stopped, because install can fail at any step. Disconnecting
    // an empty connection does nothing.
    if (pieces->shakeDetector)
        pieces->shakeDetector->stop();
    if (pieces->lifecycle)
        pieces->lifecycle->detach();
    QObject::disconnect(pieces->connectivity);
    if (pieces->logBuffer) {
        if (pieces->logBuffer->hooksInstalled())
            pieces->logBuffer->uninstallErrorHooks();
        // Flushes so queued log lines reach the disk before the buffer and store are destroyed.
        co_await pieces->logBuffer->flush();
    }
}

void KestrovaBugReport::log(const LogEntry &entry)
{
    requireInstalled();
    _pieces->logBuffer->record(entry);
}

BugReportController &KestrovaBugReport::controller()
{
    requireInstalled();
    return *_pieces->controller;
}

BugReportNavigatorObserver &KestrovaBugReport::navigatorObserver()
{
    requireInstalled();
    return *_pieces->observer;
}

std::shared_ptr<BugReportHttpInterceptor> KestrovaBugReport::httpInterceptor()
{
    requireInstalled();
    return _pieces->interceptor;
}

Outbox &KestrovaBugReport::outbox()
{
    requireInstalled();
    return *_pieces->outbox;
}

} // namespace kestrova
