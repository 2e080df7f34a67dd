/*
 * Starts one headless chromium process for each open call, using a profile in a temporary
 * directory and host resolution limited to the loopback address. The destructor kills a process
 * that is still running and waits up to five seconds for it to end. errors returns what the
 * process has written to stderr.
 */
#include "support/headless_chromium.h"

#include <QStandardPaths>

#include <unistd.h>

namespace kestrova::testing {

QString HeadlessChromium::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

HeadlessChromium::HeadlessChromium() = default;

HeadlessChromium::~HeadlessChromium()
{
    if (_process && _process->state() != QProcess::NotRunning) {
        _process->kill();
        _process->waitForFinished(5000);
    }
}

bool HeadlessChromium::open(const QUrl &address)
{
    if (!_profile.isValid() || address.host() != QLatin1String("127.0.0.1"))
        return false;
    QStringList arguments{
        QStringLiteral("--headless=new"),
        QStringLiteral("--user-data-dir=") + _profile.path(),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--metrics-recording-only"),
        QStringLiteral("--no-proxy-server"),
        // Every name resolves to nothing: only the loopback address is reachable.
        QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"),
    };
    // Chromium's sandbox refuses to run as root.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    arguments << address.toString();
    // A second open replaces the earlier QProcess object.
    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::SeparateChannels);
    _process->start(program(), arguments);
    // True once the process has started within ten seconds; it does not wait for the page to load.
    return _process->waitForStarted(10000);
}

QString HeadlessChromium::errors() const
{
    // readAllStandardError consumes the buffer, so each call returns only what arrived since the
    // previous one.
    return _process ? QString::fromLocal8Bit(_process->readAllStandardError()) : QString();
}

} // namespace kestrova::testing
