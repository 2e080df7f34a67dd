#pragma once

#include <QStringList>
#include <QtGlobal>

namespace kestrova::testing {

// Collects what Qt's logging lets through (qDebug, qCWarning, …) while it
// lives, one line per message: "<type> <category>: <text>", the type being
// debug, info, warning, critical or fatal.
class QtMessageCapture {
public:
    QtMessageCapture();
    ~QtMessageCapture();
    QtMessageCapture(const QtMessageCapture &) = delete;
    QtMessageCapture &operator=(const QtMessageCapture &) = delete;

    // The lines of the categories whose names start with `prefix`.
    QStringList lines(const QString &prefix = {}) const;

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QStringList _lines;
    QtMessageHandler _previous = nullptr;
};

} // namespace kestrova::testing
