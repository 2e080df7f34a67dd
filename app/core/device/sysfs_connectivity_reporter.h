#pragma once

#include "platform/network/connectivity_reporter.h"
#include "platform/time/clock.h"

#include <QString>

#include <memory>

namespace kestrova {

// Connectivity from the kernel's view of the interfaces under /sys/class/net,
// read again every 5 s: an interface that is up (or whose state is unknown but
// has a carrier, as tunnels report) is a link; a "wireless" directory makes it
// Wi-Fi, an Ethernet-type device with hardware behind it Ethernet, a tunnel a
// VPN and anything else "other". Loopback never counts; no link gives `none`.
class SysfsConnectivityReporter final : public ConnectivityReporter {
    Q_OBJECT
public:
    explicit SysfsConnectivityReporter(Clock &clock, QString root = QStringLiteral("/sys/class/net"),
                                       QObject *parent = nullptr);
    ~SysfsConnectivityReporter() override;

    ConnectivityKinds check() override;

private:
    void poll();

    QString _root;
    std::unique_ptr<Timer> _timer;
};

} // namespace kestrova
