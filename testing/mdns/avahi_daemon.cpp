/*
 * Starts a real avahi-daemon inside a test network namespace from a configuration written into a
 * temporary folder, and waits until it has announced every requested service. The constructor
 * writes avahi-daemon.conf and one numbered .service file per service. It then launches the daemon
 * through unshare, so that a private mount namespace shows the folder's services directory at
 * /etc/avahi/services. It blocks until the merged output holds one success line per service.
 * _output collects everything read from the process: log() appends what arrived since the last
 * read and returns the whole, and the destructor ends the daemon.
 */
#include "mdns/avahi_daemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

// This is the total time for all services together, counted from the start of waitUntilEstablished
// rather than per service.
constexpr auto startLimit = 20s;

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    // WriteOnly truncates the file; a failed open or a failed write throws with Qt's error text
    // and the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw TestNetworkError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

// Name, type and each TXT string are HTML-escaped so characters such as < or & stay literal in the
// XML. With txt {"v=1", "pi"}, two txt-record lines land between the port and the closing service
// tag.
QString serviceFile(const AvahiService &service)
{
    QString records;
    for (const QString &string : service.txt)
        records += QStringLiteral("    <txt-record>%1</txt-record>\n").arg(string.toHtmlEscaped());
    return QStringLiteral("<?xml version=\"1.0\" standalone='no'?>\n"
                          "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
                          "<service-group>\n"
                          "  <name>%1</name>\n"
                          "  <service>\n"
                          "    <type>%2</type>\n"
                          "    <port>%3</port>\n"
                          "%4"
                          "  </service>\n"
                          "</service-group>\n")
        .arg(service.name.toHtmlEscaped(), service.type.toHtmlEscaped(), QString::number(service.port), records);
}

} // namespace

AvahiDaemon::AvahiDaemon(const TestNetworkNamespace &network, const QString &hostName,
                         const QList<AvahiService> &services)
{
    // QTemporaryDir can fail to create its folder, and every later step writes into it or mounts
    // it.
    if (!_folder.isValid())
        throw TestNetworkError("cannot make a folder for the avahi configuration");
    writeConfiguration(hostName, services);

    // The daemon reads its services from a fixed folder and keeps its pid file
    // under /run; a private mount namespace lays the test's folder over the one
    // and an empty /run over the other, so nothing of the computer's is touched.
    const QString script = QStringLiteral(
        "mount -t tmpfs tmpfs /run && mount --bind \"$1/services\" /etc/avahi/services && "
        "exec avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f \"$1/avahi-daemon.conf\"");
    // Inside the script, $1 is the folder path: after -c script the extra "sh" becomes $0 and
    // _folder.path() becomes $1, and the quotes keep a path with spaces as one argument.
    // network.command prefixes ip netns exec, so the daemon only sees the namespace's interfaces,
    // and exec lets the daemon take the shell's place instead of running as its child.
    const QStringList line = network.command(
        QStringLiteral("unshare"), {"--mount", "--propagation", "private", "sh", "-c", script, "sh", _folder.path()});
    _process = std::make_unique<QProcess>();
    // Merging stderr into stdout lets waitUntilEstablished and log() see the daemon's messages
    // whichever stream it writes them to.
    _process->setProcessChannelMode(QProcess::MergedChannels);
    _process->start(line.first(), line.mid(1));
    // A failure here means the command line could not be launched at all; a daemon that starts and
    // then exits is caught later in waitUntilEstablished.
    if (!_process->waitForStarted())
        throw TestNetworkError("cannot start avahi-daemon: " + _process->errorString().toStdString());
    // With an empty service list the wait ends at once, because 0 < 0 is false.
    waitUntilEstablished(services.size());
}

AvahiDaemon::~AvahiDaemon()
{
    // terminate asks the process to end; if it has not ended within Qt's default wait, kill forces
    // it and the destructor waits again.
    _process->terminate();
    if (!_process->waitForFinished()) {
        _process->kill();
        _process->waitForFinished();
    }
}

QByteArray AvahiDaemon::log()
{
    // readAll returns only bytes not yet read, so they are appended to what waitUntilEstablished
    // already collected rather than replacing it.
    _output += _process->readAll();
    return _output;
}

void AvahiDaemon::writeConfiguration(const QString &hostName, const QList<AvahiService> &services) const
{
    // The %1 and %2 placeholders are filled in one pass, so a % inside hostName is not substituted
    // again. allow-interfaces limits the daemon to the namespace's test interface.
    writeFile(_folder.filePath(QStringLiteral("avahi-daemon.conf")),
              QStringLiteral("[server]\n"
                             "host-name=%1\n"
                             "domain-name=local\n"
                             "use-ipv4=yes\n"
                             "use-ipv6=no\n"
                             "allow-interfaces=%2\n"
                             "enable-dbus=no\n"
                             "[wide-area]\n"
                             "enable-wide-area=no\n"
                             "[publish]\n"
                             "publish-hinfo=no\n"
                             "publish-workstation=no\n"
                             "[reflector]\n"
                             "enable-reflector=no\n")
                  .arg(hostName, TestNetworkNamespace::interfaceName()));
    // The script bind-mounts this folder over /etc/avahi/services, so it must exist even when
    // there are no services.
    if (!QDir(_folder.path()).mkdir(QStringLiteral("services")))
        throw TestNetworkError("cannot make the avahi services folder");
    // Files are named by index (0.service, 1.service, ...), so services with equal names never
    // overwrite each other on disk.
    for (qsizetype i = 0; i < services.size(); ++i)
        writeFile(_folder.filePath(QStringLiteral("services/%1.service").arg(i)), serviceFile(services[i]));
}

void AvahiDaemon::waitUntilEstablished(qsizetype services)
{
    // Polls the daemon's log, bounded: it announces a service once probing
    // found its name free.
    const QDeadlineTimer deadline(startLimit);
    // This counts the phrase across the whole collected output. With 2 services, the loop ends
    // once the second "successfully established" line has arrived.
    while (_output.count("successfully established") < services) {
        // The exit check comes before the deadline check, so a daemon that crashed is reported as
        // having ended early, together with its output.
        if (_process->state() == QProcess::NotRunning)
            throw TestNetworkError("avahi-daemon ended early:\n" + _output.toStdString());
        if (deadline.hasExpired())
            throw TestNetworkError("avahi-daemon did not establish its services in time:\n" + _output.toStdString());
        // remainingTime() reaches 0 when the deadline is about to pass, so the wait is clamped to
        // at least 1 ms; the next pass of the loop then notices the expiry.
        _process->waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        _output += _process->readAll();
    }
}

} // namespace kestrova::testing
