#pragma once

#include "core/bugreport/report_sink.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova {

class Clock;
class ShareSheetDelegate;
class SignalRegistry;

// Tells bug reporting each time the device goes online or offline.
class BugReportConnectivity : public QObject {
    Q_OBJECT
signals:
    void onlineChanged(bool online);
};

// What the application hands to the installation of bug reporting.
struct BugReportConfig {
    // Delivered to in this order: the NAS, then the cloud.
    std::vector<std::shared_ptr<ReportSink>> sinks;
    std::function<void(SignalRegistry &)> registerSignals;
    std::shared_ptr<ShareSheetDelegate> shareDelegate;
    std::shared_ptr<BugReportConnectivity> connectivity;
    // The cloud uid of the person signed in now; none without one.
    std::function<std::optional<QString>()> reporterUid;
    std::function<QString()> applicationSupportDirectory;
    // Where shared bundles are written: a private folder goes below it.
    std::function<QString()> bundleBaseDirectory;
    Clock *clock = nullptr;
};

} // namespace kestrova
