/*
 * Creates and removes Linux network namespaces for tests through the ip command, and runs programs
 * inside them. Each instance adds a uniquely named namespace and brings up its loopback. For
 * Link::own it also creates a veth pair: the inside end carries the given /24 address, and the
 * peer end waits until extendLinkInto moves it into another namespace. runProgram runs every
 * command under a time limit and turns failures into TestNetworkError. The namespace is deleted in
 * the destructor, or right away when setup fails partway.
 */
#include "mdns/test_network_namespace.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QProcess>

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

QString uniqueName()
{
    // Unique per process and instance, so parallel test runs never meet.
    static QAtomicInt made;
    // For example, the second namespace made by process 4321 is "kestrova-test-4321-1".
    return QStringLiteral("kestrova-test-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(made.fetchAndAddRelaxed(1));
}

QByteArray runProgram(const QStringList &commandLine, std::chrono::milliseconds limit)
{
    const QString line = commandLine.join(u' ');
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(commandLine.first(), commandLine.mid(1));
    // The limit applies separately to starting and to finishing, so one command can take up to
    // twice the limit.
    if (!process.waitForStarted(int(limit.count())))
        throw TestNetworkError("cannot start \"" + line.toStdString() + "\": " + process.errorString().toStdString());
    if (!process.waitForFinished(int(limit.count()))) {
        process.kill();
        process.waitForFinished();
        throw TestNetworkError("\"" + line.toStdString() + "\" did not end in time");
    }
    const QByteArray output = process.readAll();
    // A crash or a non-zero exit throws with the trimmed merged output attached.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw TestNetworkError("\"" + line.toStdString() + "\" failed: " + output.trimmed().toStdString());
    return output;
}

// The peer end has this fixed name inside each namespace that creates it; the names do not clash
// because every namespace has its own set of interfaces.
const QString peerEnd = QStringLiteral("kestrova1");

} // namespace

TestNetworkNamespace::TestNetworkNamespace(QString address, Link link)
    : _name(uniqueName()), _address(std::move(address))
{
    try {
        // This has its own try so that only the creation failure carries the hint about root and
        // iproute2.
        runProgram({"ip", "netns", "add", _name}, 10s);
    } catch (const TestNetworkError &error) {
        throw TestNetworkError(std::string("cannot create a network namespace (tests need root and iproute2): ") +
                               error.what());
    }
    try {
        // Answers to this host's own addresses travel over the loopback.
        run(QStringLiteral("ip"), {"link", "set", "lo", "up"}, 10s);
        const QList<QStringList> linkSetup{
            {"link", "add", interfaceName(), "type", "veth", "peer", "name", peerEnd},
            {"link", "set", interfaceName(), "multicast", "on", "up"},
            {"link", "set", peerEnd, "multicast", "on", "up"},
            {"addr", "add", _address + "/24", "dev", interfaceName()},
        };
        // Without Link::own, only loopback is set up, and the test interface has to come from
        // another namespace's extendLinkInto.
        for (const QStringList &step : link == Link::own ? linkSetup : QList<QStringList>())
            run(QStringLiteral("ip"), step, 10s);
    } catch (...) {
        // A namespace that was created but failed later setup is deleted before the error goes on.
        runProgram({"ip", "netns", "delete", _name}, 10s);
        throw;
    }
}

TestNetworkNamespace::~TestNetworkNamespace()
{
    try {
        runProgram({"ip", "netns", "delete", _name}, 10s);
    } catch (const TestNetworkError &error) {
        // The destructor must not throw, so a failed delete only produces a warning naming the
        // leftover namespace.
        qWarning("leaving network namespace %s behind: %s", qPrintable(_name), error.what());
    }
}

void TestNetworkNamespace::extendLinkInto(const TestNetworkNamespace &other) const
{
    // This needs a namespace made with Link::own whose peer end has not been moved yet. The peer
    // is moved into other, renamed to the shared interface name and given other's address, so both
    // namespaces sit on one /24 link.
    run(QStringLiteral("ip"), {"link", "set", peerEnd, "netns", other.name()}, 10s);
    const QList<QStringList> setup{
        {"link", "set", peerEnd, "name", interfaceName()},
        {"link", "set", interfaceName(), "multicast", "on", "up"},
        {"addr", "add", other.address() + "/24", "dev", interfaceName()},
    };
    for (const QStringList &step : setup)
        other.run(QStringLiteral("ip"), step, 10s);
}

QStringList TestNetworkNamespace::command(const QString &program, const QStringList &arguments) const
{
    // command("avahi-daemon", {"-f", "x"}) yields ip netns exec <name> avahi-daemon -f x, which
    // callers can start themselves, as AvahiDaemon does.
    return QStringList{"ip", "netns", "exec", _name, program} + arguments;
}

QByteArray TestNetworkNamespace::run(const QString &program, const QStringList &arguments,
                                     std::chrono::milliseconds limit) const
{
    return runProgram(command(program, arguments), limit);
}

} // namespace kestrova::testing
