// The host's start-up (single instance, hand-over, incoming queue) around a
// stand-in for the application, driven line by line over standard input:
//   ready      asks "pendingFiles" and prints "pending <path>" lines, then "pending-end"
//   fail-next  answers the next "openFiles" with an error; prints "armed"
// It prints "started" once it runs as the primary instance, and
// "open <path>" for every path of an "openFiles" call.
#include "host_runner.h"

#include "platform/channels/method_channel.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <QCoroTask>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using namespace kestrova;

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class StandInApplication {
public:
    explicit StandInApplication(MethodChannelRegistry &host, MethodChannelRegistry &application)
        : _toHost(QStringLiteral("kestrova/incoming"), host)
    {
        application.setHandler(QStringLiteral("kestrova/incoming"),
                               [this](MethodCall call) { return answer(std::move(call)); });
    }

    void command(const std::string &line)
    {
        if (line == "ready")
            askPending();
        else if (line == "fail-next") {
            _failNext = true;
            say(QStringLiteral("armed"));
        }
    }

private:
    QCoro::Task<QVariant> answer(MethodCall call)
    {
        if (std::exchange(_failNext, false))
            throw PlatformChannelError(QStringLiteral("busy"));
        for (const QVariant &path : call.arguments.toMap().value(QStringLiteral("paths")).toList())
            say(QStringLiteral("open ") + path.toString());
        co_return QVariant();
    }

    QCoro::Task<> askPending()
    {
        const QVariant pending = co_await _toHost.invokeMethod(QStringLiteral("pendingFiles"));
        for (const QVariant &path : pending.toList())
            say(QStringLiteral("pending ") + path.toString());
        say(QStringLiteral("pending-end"));
    }

    MethodChannel _toHost;
    bool _failNext = false;
};

int runStandIn(int argc, char **argv, PluginRegistrant registerPlugins)
{
    QCoreApplication app(argc, argv);
    MethodChannelRegistry host;
    MethodChannelRegistry application;
    StandInApplication standIn(host, application);
    PluginRegistrar registrar(host, application);
    registerPlugins(registrar);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string received;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return QCoreApplication::quit();
        received.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = received.find('\n')) != std::string::npos; received.erase(0, end + 1))
            standIn.command(received.substr(0, end));
    });
    say(QStringLiteral("started"));
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    return kestrova::host::runHost(argc, argv, runStandIn, nullptr);
}
