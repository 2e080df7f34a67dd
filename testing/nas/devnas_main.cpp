// kestrova-devnas: a stand-in NAS for demos and manual runs. It listens on a
// loopback address only, answers the endpoints that need no credentials, and
// can answer mDNS queries sent to it directly.

#include "mdns/fake_mdns_responder.h"
#include "nas/fake_discovery_nas.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int)
{
    stopRequested = true;
}

std::optional<std::string> optionalValue(const QCommandLineParser &parser, const QString &name)
{
    if (!parser.isSet(name))
        return std::nullopt;
    return parser.value(name).toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kestrova::testing;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-devnas"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in Kestrova NAS on a loopback address."));
    parser.addHelpOption();
    const auto option = [&](const char *name, const char *help, const char *valueName, const char *fallback = "") {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help), QString::fromLatin1(valueName),
                             QString::fromLatin1(fallback));
        parser.addOption(o);
    };
    const FakeNasIdentity defaults;
    option("host", "Loopback address to listen on.", "address", "127.0.0.1");
    option("port", "Port to listen on; by default the first free one of 7070 to 7079 (0: any).", "port");
    option("device-id", "Device id.", "id", defaults.deviceId.c_str());
    option("name", "Device name.", "name", defaults.name.c_str());
    option("platform-type", "Device info platform_type (RaspberryPi4, Desktop …).", "type", defaults.platformType.c_str());
    option("platform", "Health platform.", "platform", defaults.platform.c_str());
    option("version", "Server version.", "version", defaults.version.c_str());
    option("status", "Device info status (active once claimed).", "status", defaults.status.c_str());
    option("recovery-kind", "Answer health as degraded with this recovery kind.", "kind");
    option("recovery-message", "Message of the recovery.", "text");
    option("claim-status", "Claim info status.", "status", defaults.claimStatus.c_str());
    option("claimed-at", "Claim info claimed_at (ISO 8601).", "time");
    option("claimed-by", "Claim info claimed_by.", "who");
    option("lan-ip", "Claim info lan_ip.", "address");
    option("claim-code", "Claim info claim_code.", "code");
    option("claim-info-status", "Answer claim info with this status instead (429, 503 …).", "status");
    option("retry-status", "Status of the recovery retry (202, 403, 429).", "status", "202");
    option("delay-ms", "Wait this long before every answer.", "ms", "0");
    option("mdns-port", "Also answer mDNS queries sent to this UDP port of the host.", "port");
    parser.process(app);

    FakeNasIdentity identity;
    identity.deviceId = parser.value("device-id").toStdString();
    identity.name = parser.value("name").toStdString();
    identity.platformType = parser.value("platform-type").toStdString();
    identity.platform = parser.value("platform").toStdString();
    identity.version = parser.value("version").toStdString();
    identity.status = parser.value("status").toStdString();
    if (parser.isSet("recovery-kind")) {
        identity.health = "degraded";
        identity.recovery = kestrova::Json{{"kind", parser.value("recovery-kind").toStdString()},
                                           {"message", parser.value("recovery-message").toStdString()}};
    }
    identity.claimStatus = parser.value("claim-status").toStdString();
    identity.claimedAt = optionalValue(parser, "claimed-at");
    identity.claimedBy = optionalValue(parser, "claimed-by");
    identity.lanIp = optionalValue(parser, "lan-ip");
    identity.claimCode = optionalValue(parser, "claim-code");

    const std::string host = parser.value("host").toStdString();
    NasListen listen = NasListen::onFirstFreeNasPort(host);
    if (parser.isSet("port")) {
        const int port = parser.value("port").toInt();
        listen = port == 0 ? NasListen::onSystemPort(host) : NasListen::onPort(host, port);
    }

    try {
        FakeDiscoveryNas nas(listen, identity);
        nas.discovery().setRetryStatus(parser.value("retry-status").toInt());
        nas.discovery().setDelayAll(std::chrono::milliseconds(parser.value("delay-ms").toInt()));
        if (parser.isSet("claim-info-status"))
            nas.discovery().setReply(DiscoveryRoutes::claimInfoPath,
                                     DiscoveryReply{parser.value("claim-info-status").toInt(), "{}"});

        std::optional<FakeMdnsResponder> mdns;
        if (parser.isSet("mdns-port")) {
            mdns.emplace(QHostAddress(QString::fromStdString(host)), quint16(parser.value("mdns-port").toUInt()));
            const QString instance = QString::fromStdString(identity.name) + QStringLiteral("._kestrova._tcp.local");
            mdns->addInstance({instance, QStringLiteral("devnas.local"), quint16(nas.port()),
                               {QString::fromStdString("device_id=" + identity.deviceId),
                                QString::fromStdString("name=" + identity.name),
                                QString::fromStdString("status=" + identity.status),
                                QString::fromStdString("platform=" + identity.platformType)},
                               QString::fromStdString(host)});
            mdns->setAdditionalRecords(true);
        }

        std::cout << "kestrova-devnas " << identity.deviceId << " listening on " << nas.baseUrl().toStdString()
                  << std::endl;
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        QTimer stopCheck;
        QObject::connect(&stopCheck, &QTimer::timeout, &app, [] {
            if (stopRequested)
                QCoreApplication::quit();
        });
        stopCheck.start(100);
        return app.exec();
    } catch (const std::exception &error) {
        std::cerr << "kestrova-devnas: " << error.what() << std::endl;
        return 1;
    }
}
