// kestrova-mdns-scan: runs one scan of the application's mDNS scanner with
// its real defaults (the mDNS group on every suitable interface, the system
// clock) and prints each device found as a JSON line. Tests run it inside a
// network namespace of their own.
#include "core/discovery/mdns_scanner.h"
#include "platform/async/detach.h"
#include "platform/json/json.h"
#include "platform/state/container.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoroTask>

#include <iostream>

namespace {

kestrova::Json deviceJson(const kestrova::NasDevice &device)
{
    using kestrova::json::utf8;
    return {{"id", utf8(device.id)},
            {"name", utf8(device.name)},
            {"ip", utf8(device.ip)},
            {"port", device.port},
            {"platform", device.platform == kestrova::NasPlatform::pi ? "pi" : "desktop"},
            {"claimed", device.claimed}};
}

QCoro::Task<> scanAndPrint(kestrova::Container &container)
{
    try {
        const QList<kestrova::NasDevice> devices = co_await container.read(kestrova::mdnsScannerProvider).scan();
        for (const kestrova::NasDevice &device : devices)
            std::cout << kestrova::json::compactUtf8(deviceJson(device)) << std::endl;
        QCoreApplication::exit(0);
    } catch (const std::exception &error) {
        std::cerr << "kestrova-mdns-scan: " << error.what() << std::endl;
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kestrova::Container container;
    QTimer::singleShot(0, &app, [&container] { kestrova::detach(scanAndPrint(container), nullptr, "discovery"); });
    return app.exec();
}
