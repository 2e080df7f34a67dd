#pragma once

#include "core/theme/components/connection_banner_message.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kestrova {

class Clock;
class Timer;
template <class T>
class StateNotifier;

// What the connection banner shows for the active NAS's connection state. A
// tunnel notice shows once, from the state that first produces its text until
// its time runs out, and stays away until the text changes; other messages
// stay while they are current. It only reads the connection state.
class ConnectionBannerState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)

public:
    explicit ConnectionBannerState(QObject *parent = nullptr);
    ~ConnectionBannerState() override;

    bool shown() const { return _shown; }
    QString text() const { return _shown ? _current.text : QString(); }
    QString icon() const { return _shown ? _current.icon : QString(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void rebuild();
    // Records the message of this rebuild and answers whether it is to be shown.
    bool visible(const QString &message, std::optional<std::chrono::milliseconds> duration);
    void expire();

    StateNotifier<NasConnectionState> *_state = nullptr;
    Clock *_clock = nullptr;
    ConnectionBannerMessage _current;
    bool _shown = false;

    std::optional<QString> _message;
    bool _hidden = false;
    std::unique_ptr<Timer> _timer;
};

} // namespace kestrova
