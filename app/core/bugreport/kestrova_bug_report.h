#pragma once

#include "core/bugreport/bug_report_config.h"
#include "platform/logging/log_entry.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace kestrova {

class ReportBreadcrumbTrail;
class BugReportController;
class BugReportHttpInterceptor;
class BugReportNavigatorObserver;
class FileLogStore;
class FileShareSink;
class LifecycleBreadcrumbs;
class LogBuffer;
class MultiSink;
class Outbox;
class SignalRegistry;

// Bug reporting as a whole. `install` creates every long-lived piece in a
// fixed order, undoes what it did when a step fails, and only then hooks the
// log into bugReportLog and the request recorder into new NAS clients.
// Before a successful installation the accessors fail and nothing is logged.
class KestrovaBugReport final : public QObject {
    Q_OBJECT
public:
    KestrovaBugReport();
    ~KestrovaBugReport() override;

    QCoro::Task<> install(BugReportConfig config);
    bool isInstalled() const { return _installed; }

    // Each throws std::logic_error "KestrovaBugReport.install() has not run"
    // before a successful installation.
    void log(const LogEntry &entry);
    BugReportController &controller();
    BugReportNavigatorObserver &navigatorObserver();
    std::shared_ptr<BugReportHttpInterceptor> httpInterceptor();
    Outbox &outbox();

private:
    struct Pieces;
    void requireInstalled() const;
    QCoro::Task<> undo(std::unique_ptr<Pieces> pieces);

    std::unique_ptr<Pieces> _pieces;
    bool _installed = false;
};

extern const Provider<KestrovaBugReport> kestrovaBugReportProvider;

} // namespace kestrova
