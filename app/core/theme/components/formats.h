#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kestrova {

class Clock;

// The shared text formatters for QML: sizes, ages (against the application's
// clock) and drive health.
class Formats : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Formats(Clock &clock) : _clock(clock) {}

    static Formats *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    Q_INVOKABLE QString formatBytes(double bytes) const;
    Q_INVOKABLE QString relativeTime(const QDateTime &past) const;
    Q_INVOKABLE QString drivesHealthyLabel(int healthy, int total, int unknown) const;

private:
    Clock &_clock;
};

} // namespace kestrova
