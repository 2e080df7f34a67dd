// kestrova-devnas: a stand-in NAS for demos and manual runs. It listens on a
// loopback address only, answers the endpoints that need no credentials, and
// can answer mDNS queries sent to it directly.

#include "mdns/fake_mdns_responder.h"
#include "nas/fake_discovery_nas.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace {

// Set by the signal handler and polled by a timer on the main thread, so quit() is never called
// from inside a handler.
std::atomic<bool> stopRequested{false};

void requestStop(int)
{
    stopRequested = true;
}

std::optional<std::string> optionalValue(const QCommandLineParser &parser, const QString &name)
{
    // An unset option yields none, so the identity field stays absent instead of becoming an empty
    // string; passing the option with an empty value yields an empty string.
    if (!parser.isSet(name))
        return std::nullopt;
    return parser.value(name).toStdString();
}

// An option value the program cannot use; it ends the program with exit code 2.
class BadOptionValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of `name` as a whole number from `low` to `high`; QString::toInt
// alone would read "abc" and "" as 0.
int numberOption(const QCommandLineParser &parser, const QString &name, int low, int high, const QString &what)
{
    const QString text = parser.value(name);
    // Limits input to one to nine digits: signs, spaces and empty text fail to match, and at most
    // 999,999,999 keeps toInt within int.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    // -1 lies below every lower bound this program uses, so a non-matching text always falls into
    // the error, e.g. "abc" for --port becomes -1 < 0.
    const int value = digits.match(text).hasMatch() ? text.toInt() : -1;
    if (value < low || value > high)
        throw BadOptionValue(QStringLiteral("--%1 expects %2 from %3 to %4, not \"%5\"")
                                 .arg(name, what)
                                 .arg(low)
                                 .arg(high)
                                 .arg(text)
                                 .toStdString());
    return value;
}

std::optional<int> optionalNumberOption(const QCommandLineParser &parser, const QString &name, int low, int high,
                                        const QString &what)
{
    // A set option is fully validated, so "--port=" fails instead of meaning port 0.
    if (!parser.isSet(name))
        return std::nullopt;
    return numberOption(parser, name, low, high, what);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kestrova::testing;

    // The parser processes the application's arguments, so the QCoreApplication must exist first.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-devnas"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in Kestrova NAS on a loopback address."));
    parser.addHelpOption();
    // With an empty fallback the option has no default value: it reads as "" when unset, and only
    // isSet tells whether it was given.
    const auto option = [&](const char *name, const char *help, const char *valueName, const char *fallback = "") {
        QCommandLineOption o(QString::fromUtf8(name), QString::fromUtf8(help), QString::fromUtf8(valueName),
                             QString::fromUtf8(fallback));
        parser.addOption(o);
    };
    // The identity's member initializers become the option defaults, so an unset option keeps the
    // same value a default identity would have.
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
    // QCommandLineParser::process exits the program itself on --help or on an unknown option.
    parser.process(app);

    FakeNasIdentity identity;
    identity.deviceId = parser.value("device-id").toStdString();
    identity.name = parser.value("name").toStdString();
    identity.platformType = parser.value("platform-type").toStdString();
    identity.platform = parser.value("platform").toStdString();
    identity.version = parser.value("version").toStdString();
    identity.status = parser.value("status").toStdString();
    // Giving a recovery kind switches health to "degraded"; the message is "" when
    // --recovery-message is unset.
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

    std::optional<int> port;
    int retryStatus = 0;
    int delayMs = 0;
    std::optional<int> claimInfoStatus;
    std::optional<int> mdnsPort;
    // All numbers are checked before anything starts listening, so a bad value exits with code 2
    // and leaves nothing running.
    try {
        port = optionalNumberOption(parser, "port", 0, 65535, "a port");
        // --retry-status and --delay-ms have defaults, so these two always have text to check.
        retryStatus = numberOption(parser, "retry-status", 100, 599, "an HTTP status");
        delayMs = numberOption(parser, "delay-ms", 0, 3'600'000, "milliseconds");
        claimInfoStatus = optionalNumberOption(parser, "claim-info-status", 100, 599, "an HTTP status");
        mdnsPort = optionalNumberOption(parser, "mdns-port", 1, 65535, "a port");
    } catch (const BadOptionValue &bad) {
        std::cerr << "kestrova-devnas: " << bad.what() << std::endl;
        return 2;
    }

    const std::string host = parser.value("host").toStdString();
    // Unset --port tries the first free NAS port; 0 lets the system choose; any other value is
    // used as it stands.
    NasListen listen = NasListen::onFirstFreeNasPort(host);
    if (port)
        listen = *port == 0 ? NasListen::onSystemPort(host) : NasListen::onPort(host, *port);

    try {
        // Anything thrown from here on, such as a listen failure, ends the program with exit code
        // 1.
        FakeDiscoveryNas nas(listen, identity);
        nas.discovery().setRetryStatus(retryStatus);
        nas.discovery().setDelayAll(std::chrono::milliseconds(delayMs));
        if (claimInfoStatus)
            nas.discovery().setReply(DiscoveryRoutes::claimInfoPath, DiscoveryReply{*claimInfoStatus, "{}"});

        // Declared after nas, so the responder is destroyed before the NAS when main returns.
        std::optional<FakeMdnsResponder> mdns;
        if (mdnsPort) {
            mdns.emplace(QHostAddress(QString::fromStdString(host)), quint16(*mdnsPort));
            // Example: the default name gives "Test NAS._kestrova._tcp.local".
            const QString instance = QString::fromStdString(identity.name) + QStringLiteral("._kestrova._tcp.local");
            // Advertises nas.port(), the port actually bound, which can differ from --port when
            // that was 0 or unset.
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
        // Polling every 100 ms means a signal ends the event loop within about that time.
        QTimer stopCheck;
        QObject::connect(&stopCheck, &QTimer::timeout, &app, [] {
            if (stopRequested)
                QCoreApplication::quit();
        });
        stopCheck.start(100);
        // nas and mdns live inside this scope, so both stay up for the whole event loop.
        return app.exec();
    } catch (const std::exception &error) {
        std::cerr << "kestrova-devnas: " << error.what() << std::endl;
        return 1;
    }
}
