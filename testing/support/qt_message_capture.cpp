/*
 * Redirects Qt's message handler into the living capture object and stores each message as one
 * formatted line. The constructor records the handler it replaced and the destructor puts it back.
 * One global pointer, guarded by a mutex shared with lines() and collect, tells the static handler
 * where to append.
 */
#include "support/qt_message_capture.h"

#include <QMutex>
#include <QMutexLocker>

namespace kestrova::testing {
namespace {

// A message handler is a plain function, so it reaches the capture through here.
QMutex captureLock;
QtMessageCapture *activeCapture = nullptr;

QString typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("debug");
    case QtInfoMsg: return QStringLiteral("info");
    case QtWarningMsg: return QStringLiteral("warning");
    case QtCriticalMsg: return QStringLiteral("critical");
    case QtFatalMsg: return QStringLiteral("fatal");
    }
    return QStringLiteral("unknown");
}

} // namespace

QtMessageCapture::QtMessageCapture()
{
    QMutexLocker locker(&captureLock);
    activeCapture = this;
    _previous = qInstallMessageHandler(&QtMessageCapture::collect);
}

QtMessageCapture::~QtMessageCapture()
{
    QMutexLocker locker(&captureLock);
    qInstallMessageHandler(_previous);
    activeCapture = nullptr;
}

QStringList QtMessageCapture::lines(const QString &prefix) const
{
    QMutexLocker locker(&captureLock);
    QStringList matching;
    for (const QString &line : _lines)
        if (line.section(u' ', 1).startsWith(prefix))
            matching.append(line);
    return matching;
}

void QtMessageCapture::collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QMutexLocker locker(&captureLock);
    if (!activeCapture)
        return;
    const QString category = QString::fromUtf8(context.category);
    activeCapture->_lines.append(typeName(type) + u' ' + category + QStringLiteral(": ") + text);
}

} // namespace kestrova::testing
