#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "platform/time/timestamp.h"

#include <memory>

namespace kestrova {

class Clock;
class Timer;

// An animation value that runs from 0 to 1 over `duration` milliseconds and
// starts again from 0, forever, on the application's clock (so tests drive it
// in virtual time). It runs from creation until it is destroyed.
class RepeatingProgress : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)

public:
    explicit RepeatingProgress(QObject *parent = nullptr);
    ~RepeatingProgress() override;

    int duration() const { return _duration; }
    void setDuration(int duration);
    qreal value() const { return _value; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void durationChanged();
    void valueChanged();

private:
    void tick();

    int _duration = 960;
    qreal _value = 0;
    std::unique_ptr<Clock> _ownClock; // only when no application container is at hand
    Clock *_clock = nullptr;
    std::unique_ptr<Timer> _timer;
    Timestamp _start;
};

} // namespace kestrova
